#pragma once
#include <QAbstractListModel>
#include <cstdint>

#include "store/Table.h"

namespace ui {

// The names of a lookup table for a drop-down list, read row by row as the list shows them.
// It lives only while one editor is open, so it takes the row count once.
class LookupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;

    LookupListModel(store::Table* table, const store::Field* name, const store::Field* id, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int rowOfId(std::int64_t id) const;  // -1 when no row has it

private:
    std::int64_t idAt(int row, bool* ok) const;

    store::Table* table_;
    const store::Field* name_;
    const store::Field* id_;
    int rows_ = 0;
};

}  // namespace ui
