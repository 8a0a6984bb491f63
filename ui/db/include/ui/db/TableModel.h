#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

#include "store/DataSource.h"
#include "store/Table.h"

namespace ui {

// Rows of a lookup column's drop-down list when the column names none, as in the classic grid.
constexpr int kDefaultDropDownRows = 7;

// One column of a data grid.
struct GridColumn {
    QString field;          // field name in the table, lookups included
    QString title;          // empty: the field name
    int width = -1;         // pixels; -1: the platform's width for the field
    int dropDownRows = 0;   // lookup columns: rows of the drop-down list of names; 0: the grid's default
    bool readOnly = false;
};

// The rows of a data source as a Qt model. Every model on one data source follows the table's
// current row; nothing is read until a view asks for it, so a view shows a long table as fast
// as a short one. Rows are in view positions: a pending new row counts at its place.
class TableModel : public QAbstractTableModel, public store::DataLink {
    Q_OBJECT
public:
    explicit TableModel(QObject* parent = nullptr);
    ~TableModel() override;

    // nullptr unbinds. The data source must outlive the binding.
    void setDataSource(store::DataSource* ds);
    store::DataSource* dataSource() const { return ds_; }
    store::Table* table() const;

    // No columns: every field of the table, in its order.
    void setColumns(std::vector<GridColumn> columns);
    const GridColumn& column(int index) const { return bound_[static_cast<std::size_t>(index)].def; }
    store::Field* field(int column) const;  // nullptr when the table has no such field
    // The key behind a lookup cell (the ID it shows the name of); invalid when empty.
    QVariant lookupKey(const QModelIndex& index) const;

    // Cells may be edited at all (the grid's editing option); single columns still may refuse.
    void setEditable(bool on);
    bool columnEditable(int column) const;
    int dropDownRows(int column) const;  // of a lookup column's list

    // True while a notification of the table is being passed on: views must not move the table then.
    bool notifying() const { return notifying_ > 0; }

    int currentRow() const;  // the table's current row in view positions, -1 when none
    // Makes the row the table's current one; a pending row is stored first (or kept, when it is the row).
    void moveToRow(int row);
    // Writes what the user entered; the table goes into edit mode. Throws what the table throws.
    // Lookup columns take the ID of the chosen lookup row and set the key field behind them.
    void writeCell(const QModelIndex& index, const QVariant& value);

    // Asked right before a post: views put an unfinished editor value into its field. May throw.
    std::function<void()> onUpdateData;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // store::DataLink
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled() override;
    void RecordChanged(const store::Field* field) override;
    void StateChanged() override;
    void UpdateData() override;

signals:
    void currentRowMoved();  // the table's current row moved, or the rows changed under it
    void tableStateChanged();

private:
    struct BoundColumn {
        GridColumn def;
        store::Field* field = nullptr;
    };
    struct Notifying;
    void bindColumns();
    void syncRows();  // brings the row count in line with the table's, telling views what changed
    void indicatorChanged();

    store::DataSource* ds_ = nullptr;
    std::vector<GridColumn> requested_;
    std::vector<BoundColumn> bound_;
    int notifying_ = 0;
    bool editable_ = false;
    int rows_ = 0;
    int indicatorRow_ = -1;
};

}  // namespace ui
