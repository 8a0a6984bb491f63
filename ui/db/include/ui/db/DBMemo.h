#pragma once
#include <QPlainTextEdit>
#include <QString>

#include "store/DataSource.h"

namespace ui {

// A memo on one field of a data source's current row. Each change the user makes is written to
// the field at once (the table goes into edit mode), so a post or a move never misses it.
// Read-only while the table is closed.
class DBMemo : public QPlainTextEdit, public store::DataLink {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;

    // nullptr unbinds; the source must outlive the binding.
    void setDataSource(store::DataSource* ds, const QString& field = QStringLiteral("NOTES"));
    store::DataSource* dataSource() const { return ds_; }

    // store::DataLink
    void ActiveChanged() override { load(); }
    void DataSetChanged() override { load(); }
    void DataSetScrolled() override { load(); }
    void RecordChanged(const store::Field* field) override;

private:
    void load();
    void userChanged();

    store::DataSource* ds_ = nullptr;
    store::Field* field_ = nullptr;
    bool loading_ = false;
    bool writing_ = false;
};

}  // namespace ui
