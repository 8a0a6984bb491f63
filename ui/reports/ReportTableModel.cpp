/*
 * Presents a report result as a flat, read-only table: the report's rows come first and the totals
 * rows follow. setResult keeps a pointer to the result and works out the totals once, so it must
 * be called again when the result changes and with null before the result goes away. Without a
 * result the table is empty.
 */
#include "ReportTableModel.h"

#include <QFont>

namespace ui {

ReportTableModel::ReportTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportTableModel::setResult(const reports::ReportResult* result) {
    // The reset spans both assignments, so views never see new rows beside old totals.
    beginResetModel();
    result_ = result;
    totals_ = result ? reports::TotalRows(*result) : std::vector<std::vector<std::string>>{};
    endResetModel();
}

int ReportTableModel::reportRowCount() const { return result_ ? static_cast<int>(result_->rows.size()) : 0; }

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !result_) return 0;
    return reportRowCount() + static_cast<int>(totals_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !result_) return 0;
    return static_cast<int>(result_->def->columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !result_) return {};
    const auto column = static_cast<std::size_t>(index.column());
    const reports::ReportColumn& def = result_->def->columns[column];
    // With 5 report rows and 2 totals, rows 5 and 6 are totals, and row 6 reads totals_[1].
    const bool total = index.row() >= reportRowCount();
    switch (role) {
    case Qt::DisplayRole: {
        if (!total)
            return QString::fromStdString(
                reports::cellText(def, result_->rows[static_cast<std::size_t>(index.row())][column]));
        return QString::fromStdString(totals_[static_cast<std::size_t>(index.row() - reportRowCount())][column]);
    }
    case Qt::TextAlignmentRole:
        // Text goes left and other types right, but the first cell of a totals row goes right even
        // in a text column.
        return def.type == store::FieldType::Text && !(total && column == 0)
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        if (total) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default: return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !result_) return {};
    // Report rows are numbered from 1; totals rows get no number.
    if (orientation == Qt::Vertical) return section < reportRowCount() ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= columnCount()) return {};
    return QString::fromUtf8(result_->def->columns[static_cast<std::size_t>(section)].caption);
}

}  // namespace ui
