/*
 * Presents the table behind a data source as a Qt model, with the row header serving as the
 * indicator column. Reads go through the table's view functions by row number, while writes move
 * the table to the cell's row and then set a field. Changes come back through the link methods,
 * ActiveChanged() to UpdateData(), which adjust rows_ and emit the Qt signals. rows_ is a cached
 * count that changes only between a begin and an end call, so the views and the model agree on it.
 * Read errors are swallowed where a view is painting; writes run inside guarded().
 */
#include "ui/db/TableModel.h"

#include "store/Field.h"
#include "ui/Toolkit.h"
#include "ui/db/CellText.h"

namespace ui {

using store::Table;

namespace {

// Row markers of the indicator column: the current row, the row being edited, the new row.
const QString kCurrentMark = QStringLiteral("\u25B6");
const QString kEditMark = QStringLiteral("I");
const QString kInsertMark = QStringLiteral("*");

bool isNumber(store::FieldType t) { return t == store::FieldType::Integer || t == store::FieldType::Float; }

}  // namespace

// Marks the span of a notification, also when a view's reaction to it throws.
struct TableModel::Notifying {
    // A count rather than a flag, so a notification nested in another does not end the outer span.
    explicit Notifying(TableModel& m) : model(m) { ++model.notifying_; }
    ~Notifying() { --model.notifying_; }
    TableModel& model;
};

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

TableModel::~TableModel() {
    if (ds_) ds_->RemoveLink(this);
}

Table* TableModel::table() const { return ds_ ? &ds_->DataSet() : nullptr; }

void TableModel::setDataSource(store::DataSource* ds) {
    if (ds == ds_) return;
    Notifying n(*this);
    beginResetModel();
    if (ds_) ds_->RemoveLink(this);
    ds_ = ds;
    if (ds_) ds_->AddLink(this);
    // Must come after ds_ is replaced, since the columns are bound to the fields of the new table.
    bindColumns();
    Table* t = table();
    rows_ = 0;
    try {
        rows_ = t ? t->ViewRowCount() : 0;
    } catch (...) {
        // An unreadable table shows no rows; the error comes again at the next table operation.
    }
    indicatorRow_ = currentRow();
    endResetModel();
    // Sent after the reset has ended, so that listeners see the new rows and columns.
    emit currentRowMoved();
}

void TableModel::setColumns(std::vector<GridColumn> columns) {
    Notifying n(*this);
    beginResetModel();
    requested_ = std::move(columns);
    bindColumns();
    endResetModel();
}

// bound_ holds raw pointers to the current table's fields and has to be rebuilt when the table
// changes; requested_ is kept for that. With no columns requested every field gets one, titled by
// its name. A requested field that is not found keeps its column with a null pointer: its cells
// are blank and cannot be edited.
void TableModel::bindColumns() {
    bound_.clear();
    Table* t = table();
    if (requested_.empty()) {
        if (!t) return;
        for (const auto& f : t->Fields()) {
            const QString name = QString::fromStdString(f->FieldName());
            bound_.push_back({GridColumn{name, name}, f.get()});
        }
        return;
    }
    for (const GridColumn& c : requested_)
        bound_.push_back({c, t ? t->FindField(c.field.toStdString()) : nullptr});
}

store::Field* TableModel::field(int column) const {
    if (column < 0 || column >= static_cast<int>(bound_.size())) return nullptr;
    return bound_[static_cast<std::size_t>(column)].field;
}

void TableModel::setEditable(bool on) { editable_ = on; }

bool TableModel::columnEditable(int column) const {
    const store::Field* f = field(column);
    // A non-null field also proves that the column is in range, so bound_ can be indexed after it.
    if (!editable_ || !f || bound_[static_cast<std::size_t>(column)].def.readOnly) return false;
    if (!f->IsLookup()) return true;
    // A lookup shows another table's value: it is edited by choosing a row of that table, which
    // sets the key column behind it.
    const store::LookupDef& d = f->Lookup();
    return d.LookupDataSet && d.LookupDataSet->FindField(d.ResultField) && f->DataSet().FindField(d.KeyField);
}

int TableModel::dropDownRows(int column) const {
    if (column < 0 || column >= static_cast<int>(bound_.size())) return kDefaultDropDownRows;
    const int rows = bound_[static_cast<std::size_t>(column)].def.dropDownRows;
    return rows > 0 ? rows : kDefaultDropDownRows;
}

QVariant TableModel::lookupKey(const QModelIndex& index) const {
    const store::Field* f = field(index.column());
    Table* t = table();
    if (!t || !f || !f->IsLookup() || index.row() < 0 || index.row() >= rows_) return {};
    const store::Field* key = t->FindField(f->Lookup().KeyField);
    if (!key) return {};
    try {
        const store::Value v = t->ViewValue(index.row(), key->Index());
        if (auto i = std::get_if<std::int64_t>(&v)) return QVariant::fromValue(static_cast<qlonglong>(*i));
        // A key held as a float is cut to its whole part, 7.0 giving 7. Other kinds of value fall
        // through to an invalid result, which leaves the editor without a chosen row.
        if (auto d = std::get_if<double>(&v)) return QVariant::fromValue(static_cast<qlonglong>(*d));
    } catch (...) {
    }
    return {};
}

// The result is -1 for no table, a closed one or one that cannot be read, so painting code can
// call this without catching.
int TableModel::currentRow() const {
    Table* t = table();
    if (!t || !t->Active()) return -1;
    try {
        return t->ViewCurrentRow();
    } catch (...) {
        return -1;
    }
}

void TableModel::moveToRow(int row) {
    Table* t = table();
    if (!t || !t->Active() || row < 0 || row == t->ViewCurrentRow()) return;
    t->ViewSetCurrentRow(row);
}

void TableModel::writeCell(const QModelIndex& index, const QVariant& value) {
    Table* t = table();
    store::Field* f = field(index.column());
    if (!t || !f || !index.isValid() || !columnEditable(index.column())) return;
    // The field setters take no row and act on the table's current one, so the move has to come
    // first.
    if (currentRow() != index.row()) moveToRow(index.row());
    if (f->IsLookup()) {
        // What is written is the key column of this table, not the name shown in the cell. An
        // invalid or null value empties the key.
        store::Field& key = t->FieldByName(f->Lookup().KeyField);
        if (!value.isValid() || value.isNull()) key.Clear();
        else key.SetAsInteger(static_cast<std::int32_t>(value.toLongLong()));
    } else {
        f->SetAsString(cellInput(value.toString(), f->DataType()));
    }
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(bound_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columnCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole && role != Qt::ToolTipRole)
        return {};
    const store::Field* f = field(index.column());
    // Numbers and date-times may not fit their narrow columns; the tooltip shows them whole.
    if (role == Qt::ToolTipRole &&
        (!f || f->DataType() == store::FieldType::Text || f->DataType() == store::FieldType::Memo))
        return {};
    if (role == Qt::TextAlignmentRole) {
        const bool right = f && isNumber(f->DataType());
        return static_cast<int>((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    // Display, edit and tooltip roles all get the same text from here, so an editor opens with the
    // value in the form the cell shows, and the delegate can compare the tooltip with what is
    // painted.
    Table* t = table();
    if (!t || !f) return QString();
    try {
        return cellText(t->ViewValue(index.row(), f->Index()), f->DataType());
    } catch (...) {
        return QString();  // painting must go on; the store's error shows at the next operation
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        if (role == Qt::DisplayRole) {
            const GridColumn& c = column(section);
            return c.title.isEmpty() ? c.field : c.title;
        }
        if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    if (section < 0 || section >= rows_) return {};
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    // Past this line the section equals a current row of 0 or more, which means table() is not
    // null below.
    if (section != currentRow()) return QString();
    switch (table()->GetState()) {
    case Table::State::Edit: return kEditMark;
    case Table::State::Insert: return kInsertMark;
    default: return kCurrentMark;
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (columnEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !columnEditable(index.column())) return false;
    // No dataChanged() is emitted here; that is done by RecordChanged() and DataSetChanged().
    return guarded([&] { writeCell(index, value); });
}

void TableModel::syncRows() {
    Table* t = table();
    int n = 0;
    try {
        n = t && t->Active() ? t->ViewRowCount() : 0;
    } catch (...) {
        // An unreadable count keeps the old rows, whereas ActiveChanged() falls back to none.
        n = rows_;
    }
    // Rows are positions, not identities: growing or shrinking at the end and repainting the rest
    // keeps the views' editors and scroll positions where a reset would throw them away.
    if (n > rows_) {
        // Going from 5 rows to 7 inserts rows 5 to 6; going from 5 to 3 removes rows 3 to 4.
        beginInsertRows({}, rows_, n - 1);
        rows_ = n;
        endInsertRows();
    } else if (n < rows_) {
        beginRemoveRows({}, n, rows_ - 1);
        rows_ = n;
        endRemoveRows();
    }
}

void TableModel::indicatorChanged() {
    const int row = currentRow();
    // The old row may be gone after a shrink, so it is checked against rows_; that is why callers
    // run syncRows() first. The current row is announced even if it did not move, since its mark
    // also depends on the table's state.
    if (indicatorRow_ >= 0 && indicatorRow_ < rows_ && indicatorRow_ != row)
        emit headerDataChanged(Qt::Vertical, indicatorRow_, indicatorRow_);
    if (row >= 0 && row < rows_) emit headerDataChanged(Qt::Vertical, row, row);
    indicatorRow_ = row;
}

void TableModel::ActiveChanged() {
    Notifying n(*this);
    // Opening or closing replaces all rows at once, so this resets the model where the other
    // notifications adjust it.
    beginResetModel();
    Table* t = table();
    rows_ = 0;
    try {
        rows_ = t && t->Active() ? t->ViewRowCount() : 0;
    } catch (...) {
    }
    indicatorRow_ = currentRow();
    endResetModel();
    emit currentRowMoved();
}

void TableModel::DataSetChanged() {
    Notifying n(*this);
    syncRows();
    // syncRows() has to come before this so that the range fits the present rows. An empty table
    // has no last cell to name and is skipped.
    if (rows_ > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    indicatorChanged();
    emit currentRowMoved();
}

// The cells keep their values when the table moves, so only the row count and the two header marks
// are brought up to date.
void TableModel::DataSetScrolled() {
    Notifying n(*this);
    syncRows();
    indicatorChanged();
    emit currentRowMoved();
}

// The changed field is ignored and the whole row repainted, because a new key also changes the
// lookup columns that depend on it.
void TableModel::RecordChanged(const store::Field*) {
    Notifying n(*this);
    const int row = currentRow();
    if (row >= 0 && row < rows_ && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TableModel::StateChanged() {
    Notifying n(*this);
    // Starting or dropping a new row can change the count along with the state.
    syncRows();
    indicatorChanged();
    emit tableStateChanged();
}

void TableModel::UpdateData() {
    if (onUpdateData) onUpdateData();
}

}  // namespace ui
