#pragma once
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <vector>

#include "store/DataSource.h"
#include "ui/db/TableModel.h"

namespace ui {

class GridDelegate;

enum GridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgConfirmDelete = 1u << 8,
    dgCancelOnExit = 1u << 9,
    dgRowSelect = 1u << 10,
};

// A data grid on a data source: its current cell is on the table's current row, moving it moves
// the table, and it follows moves made by anyone else (except in batch mode, when the table is
// silent). Keys of the classic grid: Ctrl+Delete deletes the row (asking first with
// dgConfirmDelete), Insert inserts one, Down on the last row appends one, Escape cancels.
// A grid too low for two rows shows one row, and its scroll bar moves the current row.
// One current row: the row marker, the highlight and the editor always sit on the table's
// current row. A value its column refuses keeps the editor open on its cell, as typed.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setOptions(unsigned options);
    unsigned options() const { return options_; }
    void setColumns(std::vector<GridColumn> columns);
    void setDataSource(store::DataSource* ds);  // nullptr unbinds; the source must outlive the binding
    store::DataSource* dataSource() const;
    TableModel* tableModel() const { return model_; }

    // The keyboard commands, also for code; table errors go to the error box.
    void deleteCurrentRow();
    void insertRow();
    void appendRow();
    void cancelEdit();

    // The text the cell shows, cut short as it is painted when it does not fit.
    QString shownText(const QModelIndex& index) const;

signals:
    // After the grid's own drawing, once for every cell painted (view row and column).
    void drawColumnCell(const QRect& rect, int row, int column);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Typing never jumps to a row: the classic grid has no type-to-find, and in a picker a jump
    // would change a filter.
    void keyboardSearch(const QString&) override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridDelegate;
    void editorOpened(QWidget* editor, const QModelIndex& index);
    void userEdited();

    QWidget* openEditor() const;
    void followTable();
    void stateChanged();
    void commitEditor();
    void writeEditorValue(QWidget* editor);
    bool writeEditor();
    void selectCurrent();
    void alignTopRow();
    void closeEditorQuietly();
    void scheduleEditor();
    void showEditorIfWanted();
    bool holdsFocus(const QWidget* w) const;
    bool untouchedNewRow() const;
    void focusChanged(QWidget* old, QWidget* now);
    void moveTableTo(int row);
    void scrollAction(int action);
    void applyColumnWidths();
    void updateRowGeometry();
    int defaultColumnWidth(int column) const;
    bool editing() const { return options_ & dgEditing; }

    TableModel* model_;
    GridDelegate* delegate_;
    unsigned options_ = 0;
    int rowHeight_;
    bool oneRow_ = false;
    bool syncing_ = false;   // the view follows the table: no move back
    bool moving_ = false;    // the grid moves the table: follow once, at the end
    bool scrollPending_ = false;  // hidden while the table moved: scroll to it when shown
    bool editorScheduled_ = false;
    bool writing_ = false;     // an editor's value is being written (an error box may be up)
    bool refusedNow_ = false;  // a value was refused in the event being handled
    QPointer<QWidget> editor_;
    QPersistentModelIndex editorIndex_;
};

}  // namespace ui
