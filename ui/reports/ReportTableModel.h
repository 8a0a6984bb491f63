#pragma once
#include <QAbstractTableModel>

#include "reports/Reports.h"

namespace ui {

// A report's rows as the window's table shows them, followed by one totals row per currency
// ("Итого", bold). Read-only.
class ReportTableModel : public QAbstractTableModel {
public:
    explicit ReportTableModel(QObject* parent = nullptr);

    void setResult(const reports::ReportResult* result);  // not owned; nullptr empties

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int reportRowCount() const;  // rows before the totals

private:
    const reports::ReportResult* result_ = nullptr;
    std::vector<std::vector<std::string>> totals_;
};

}  // namespace ui
