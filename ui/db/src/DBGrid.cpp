#include "ui/db/DBGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>

#include "GridDelegate.h"
#include "store/Field.h"
#include "ui/Toolkit.h"

namespace ui {

using store::Table;

namespace {

const QString kDeleteQuestion = QStringLiteral("Удалить запись?");

// Characters a column shows when its width is left to the platform, by field type.
int displayChars(const store::Field* f) {
    if (!f) return 10;
    switch (f->DataType()) {
    case store::FieldType::Integer: return 11;
    case store::FieldType::Float: return 10;
    case store::FieldType::DateTime: return 18;
    case store::FieldType::Boolean: return 5;
    case store::FieldType::Text:
    case store::FieldType::Memo: break;
    }
    return f->Size() > 0 ? std::min(f->Size(), 30) : 10;
}

// The row indicator has one width whatever the rows say: Qt would otherwise measure sections
// for its size at every change of the row count, which a table that grows row by row pays for
// at every row.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return {width(), defaultSectionSize()}; }
};

}  // namespace

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), model_(new TableModel(this)), delegate_(new GridDelegate(this)) {
    rowHeight_ = fontMetrics().height() + 3;
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);  // a narrow column clips its text, as the classic grid does
    setCornerButtonEnabled(false);
    setSortingEnabled(false);

    // Fixed row heights: Qt then never measures rows, whatever the table's length.
    setVerticalHeader(new IndicatorHeader(this));
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(rowHeight_);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setFixedWidth(std::max(12, fontMetrics().horizontalAdvance(QStringLiteral("\u25B6")) + 6));
    rows->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStyle(classicStyle());  // titles as near their edges as the classic grid's

    model_->onUpdateData = [this] { commitEditor(); };
    connect(model_, &TableModel::currentRowMoved, this, &DBGrid::followTable);
    connect(model_, &TableModel::tableStateChanged, this, &DBGrid::stateChanged);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &DBGrid::scrollAction);
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusChanged);
    setOptions(0);
}

DBGrid::~DBGrid() {
    model_->onUpdateData = nullptr;
    model_->setDataSource(nullptr);
}

void DBGrid::setOptions(unsigned options) {
    options_ = options;
    horizontalHeader()->setVisible(options & dgTitles);
    verticalHeader()->setVisible(options & dgIndicator);
    horizontalHeader()->setSectionResizeMode((options & dgColumnResize) ? QHeaderView::Interactive
                                                                        : QHeaderView::Fixed);
    // Qt draws both kinds of grid lines or neither.
    setShowGrid(options & (dgColLines | dgRowLines));
    setTabKeyNavigation(options & dgTabs);
    setSelectionBehavior((options & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setEditTriggers(editing() ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                              : QAbstractItemView::NoEditTriggers);
    model_->setEditable(editing());
    if (!editing()) closeEditorQuietly();
    updateRowGeometry();
    scheduleEditor();
}

void DBGrid::setColumns(std::vector<GridColumn> columns) {
    closeEditorQuietly();
    model_->setColumns(std::move(columns));
    applyColumnWidths();
    followTable();
}

void DBGrid::setDataSource(store::DataSource* ds) {
    closeEditorQuietly();
    model_->setDataSource(ds);
    applyColumnWidths();
    followTable();
}

store::DataSource* DBGrid::dataSource() const { return model_->dataSource(); }

int DBGrid::defaultColumnWidth(int column) const {
    const QFontMetrics fm = fontMetrics();
    // Measured on a digit, as the classic grid does: bitmap fonts may report no usable average.
    int w = displayChars(model_->field(column)) * fm.horizontalAdvance(QLatin1Char('0')) + 4;
    if (options_ & dgTitles) {
        const QString title = model_->headerData(column, Qt::Horizontal).toString();
        const int margin = horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr,
                                                                     horizontalHeader());
        w = std::max(w, fm.horizontalAdvance(title) + 2 * margin);
    }
    return w;
}

void DBGrid::applyColumnWidths() {
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int w = model_->column(c).width;
        setColumnWidth(c, w >= 0 ? w : defaultColumnWidth(c));
    }
}

void DBGrid::updateRowGeometry() {
    int room = height() - 2 * frameWidth();
    if (!horizontalHeader()->isHidden()) room -= horizontalHeader()->sizeHint().height();
    const bool one = room < 2 * rowHeight_;
    const int h = one ? std::max(1, room) : rowHeight_;
    if (verticalHeader()->defaultSectionSize() != h) verticalHeader()->setDefaultSectionSize(h);
    if (one != oneRow_) {
        oneRow_ = one;
        // A one-row grid has no room for a horizontal bar: it would hide the row.
        setHorizontalScrollBarPolicy(one ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
}

void DBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateRowGeometry();
    if (oneRow_ && currentIndex().isValid()) scrollTo(currentIndex());
}

// ---- following the table ----

QWidget* DBGrid::openEditor() const {
    if (!editor_ || !editorIndex_.isValid()) return nullptr;
    return indexWidget(editorIndex_) == editor_ ? editor_.data() : nullptr;
}

void DBGrid::followTable() {
    if (moving_ || model_->columnCount() == 0) return;
    const int row = model_->currentRow();
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const QModelIndex target = row >= 0 && row < model_->rowCount() ? model_->index(row, column) : QModelIndex();
    if (target == current) {
        selectCurrent();
        return;
    }
    syncing_ = true;
    closeEditorQuietly();
    if (target.isValid()) {
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        if (options_ & dgRowSelect) flags |= QItemSelectionModel::Rows;
        selectionModel()->setCurrentIndex(target, flags);
    } else {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    syncing_ = false;
    // A grid nobody sees scrolls when it is shown: scrolling lays the view out, which a table that
    // grows row by row (an import) would pay for at every row.
    if (target.isValid() && isVisible()) scrollTo(target);
    else scrollPending_ = target.isValid();
    scheduleEditor();
}

void DBGrid::selectCurrent() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (options_ & dgRowSelect) flags |= QItemSelectionModel::Rows;
    const QItemSelection wanted = (options_ & dgRowSelect)
                                      ? QItemSelection(model_->index(current.row(), 0),
                                                       model_->index(current.row(), model_->columnCount() - 1))
                                      : QItemSelection(current, current);
    if (selectionModel()->selection() != wanted) selectionModel()->select(current, flags);
}

void DBGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    // The highlight is the current cell (or row) and nothing else. Qt selects what lies under the
    // rectangle it was given, which is another row once storing a new row has moved the rows, or
    // when the table refused to move.
    if (!currentIndex().isValid()) {
        QTableView::setSelection(rect, command);
        return;
    }
    selectCurrent();
}

// ---- whole rows ----

void DBGrid::alignTopRow() {
    // Scrolled to the end, Qt puts the last row at the bottom edge, which leaves the top row half
    // under the titles. The classic grid shows whole rows from the top.
    const QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() != ScrollPerItem || bar->maximum() <= 0 || bar->value() != bar->maximum()) return;
    QHeaderView* rows = verticalHeader();
    const int top = rows->logicalIndex(bar->value());
    if (top < 0 || rows->offset() == rows->sectionPosition(top)) return;
    rows->setOffsetToSectionPosition(bar->value());
    updateEditorGeometries();  // the editor moved with the rows Qt scrolled, not with these
    viewport()->update();
}

void DBGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy) alignTopRow();
}

void DBGrid::updateGeometries() {
    QTableView::updateGeometries();
    alignTopRow();
}

void DBGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (scrollPending_ && currentIndex().isValid()) scrollTo(currentIndex());
    scrollPending_ = false;
}

void DBGrid::stateChanged() {
    Table* t = model_->table();
    const bool editingRow = t && (t->GetState() == Table::State::Edit || t->GetState() == Table::State::Insert);
    // A cancelled or posted row: what is still in the editor is no longer wanted.
    if (QWidget* e = openEditor(); e && !editingRow && GridDelegate::isModified(e)) delegate_->revert(e, editorIndex_);
    viewport()->update();
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);  // writes the editor of the cell left first
    if (!syncing_ && previous.isValid() && current != previous && openEditor() && editorIndex_ == previous &&
        GridDelegate::isModified(openEditor())) {
        // Its column refused what was typed there: the cell keeps it, and stays current.
        syncing_ = true;
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
        syncing_ = false;
        selectCurrent();
        return;
    }
    if (!syncing_ && !model_->notifying() && current.isValid()) moveTableTo(current.row());
    scheduleEditor();
}

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Tab runs along the rows as in the classic grid. Qt would wrap round to the other end of the
    // table, which in a long table loses the user's place: past the last cell the grid begins a
    // new row (when it edits) and goes to the row's first cell; before the first cell of the first
    // row it goes to that row's last cell.
    const QModelIndex current = currentIndex();
    // A value typed in the cell is written before the cell is left; a refused one keeps the user there.
    if (!writeEditor()) return current;
    if ((action != MoveNext && action != MovePrevious) || !current.isValid() || model_->rowCount() == 0)
        return QTableView::moveCursor(action, modifiers);
    const QHeaderView* header = horizontalHeader();
    int first = -1, last = -1;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (isColumnHidden(c)) continue;
        if (first < 0) first = c;
        last = c;
    }
    if (first < 0) return QTableView::moveCursor(action, modifiers);
    const int visual = header->visualIndex(current.column());
    if (action == MoveNext && current.row() == model_->rowCount() - 1 && visual >= header->visualIndex(last)) {
        if (editing()) appendRow();  // keeps an untouched new row rather than adding a second one
        const int row = model_->currentRow();
        return model_->index(row >= 0 ? row : current.row(), first);
    }
    if (action == MovePrevious && current.row() == 0 && visual <= header->visualIndex(first))
        return model_->index(0, last);
    return QTableView::moveCursor(action, modifiers);
}

void DBGrid::moveTableTo(int row) {
    moving_ = true;
    // A new row nobody filled in is given up by the table itself when the grid moves off it.
    guarded([&] { model_->moveToRow(row); });
    moving_ = false;
    followTable();  // where the table is now, whether it moved or refused
}

void DBGrid::scrollAction(int action) {
    // In a one-row grid a scrolled-to row that is not current would show a value nobody chose.
    if (!oneRow_ || syncing_ || action == QAbstractSlider::SliderNoAction) return;
    const int row = verticalScrollBar()->sliderPosition();
    const QModelIndex current = currentIndex();
    if (row < 0 || row >= model_->rowCount() || (current.isValid() && current.row() == row)) return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (options_ & dgRowSelect) flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(model_->index(row, current.isValid() ? current.column() : 0), flags);
}

// ---- editors ----

void DBGrid::editorOpened(QWidget* editor, const QModelIndex& index) {
    editor_ = editor;
    editorIndex_ = index;
    editor->installEventFilter(this);
}

void DBGrid::userEdited() {
    Table* t = model_->table();
    if (t && t->GetState() == Table::State::Browse) guarded([&] { t->Edit(); });
}

void DBGrid::commitEditor() {
    QWidget* e = openEditor();
    if (!e || !GridDelegate::isModified(e)) return;
    // Only the row being posted takes the value; an editor left on another row has nothing to say.
    if (editorIndex_.row() != model_->currentRow()) return;
    writeEditorValue(e);  // a refused value refuses the post and stays in the editor
}

void DBGrid::writeEditorValue(QWidget* editor) {
    // Typing the value back as it was is no change: nothing is written.
    if (GridDelegate::changesValue(editor)) model_->writeCell(editorIndex_, GridDelegate::editorValue(editor));
    GridDelegate::setModified(editor, false);
}

bool DBGrid::writeEditor() {
    QPointer<QWidget> e = openEditor();
    if (!e || !GridDelegate::isModified(e)) return true;
    // The error box takes the focus from the editor, and a click moves the focus before it moves
    // the cell: one user action is told of a refused value once.
    if (writing_ || refusedNow_) return false;
    writing_ = true;
    const bool written = guarded([&] { writeEditorValue(e); });
    writing_ = false;
    if (written) return true;
    refusedNow_ = true;
    QMetaObject::invokeMethod(this, [this] { refusedNow_ = false; }, Qt::QueuedConnection);
    if (e && isActiveWindow()) e->setFocus();
    return false;
}

void DBGrid::commitData(QWidget* editor) {
    if (editor != openEditor()) {
        QTableView::commitData(editor);
        return;
    }
    // With another window in front the value waits in its editor for the next move or post.
    if (writing_ || !isActiveWindow()) return;
    writeEditor();
}

void DBGrid::closeEditorQuietly() {
    if (QWidget* e = openEditor()) {
        GridDelegate::setModified(e, false);
        closeEditor(e, QAbstractItemDelegate::NoHint);
    }
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // A value not written (refused, or waiting for another window to go) keeps its editor open.
    if (editor == openEditor() && hint != QAbstractItemDelegate::RevertModelCache && GridDelegate::isModified(editor))
        return;
    // Escape on a changed cell takes back the cell; on an unchanged one, the whole row's changes.
    const bool undoRow = hint == QAbstractItemDelegate::RevertModelCache && !GridDelegate::isModified(editor);
    GridDelegate::setModified(editor, false);
    QTableView::closeEditor(editor, hint);
    if (undoRow) cancelEdit();
    scheduleEditor();
}

void DBGrid::scheduleEditor() {
    if (editorScheduled_ || !(options_ & dgAlwaysShowEditor)) return;
    editorScheduled_ = true;
    // Later, once Qt has finished the move or close that asked for it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            editorScheduled_ = false;
            showEditorIfWanted();
        },
        Qt::QueuedConnection);
}

void DBGrid::showEditorIfWanted() {
    if (!editing() || !(options_ & dgAlwaysShowEditor) || !isVisible()) return;
    if (state() == QAbstractItemView::EditingState || openEditor()) return;
    if (!holdsFocus(QApplication::focusWidget())) return;
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable)) return;
    edit(current, QAbstractItemView::AllEditTriggers, nullptr);
}

bool DBGrid::holdsFocus(const QWidget* w) const {
    // Walks across windows too: a drop-down list is a window of its own.
    for (; w; w = w->parentWidget())
        if (w == this) return true;
    return false;
}

void DBGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    scheduleEditor();
}

void DBGrid::focusChanged(QWidget* old, QWidget* now) {
    if (!(options_ & dgCancelOnExit) || !now || !holdsFocus(old) || holdsFocus(now)) return;
    // Leaving means going to another control of this window; a message box asking about the
    // row (delete it?) must find it where it was.
    if (now->window() != window()) return;
    Table* t = model_->table();
    if (untouchedNewRow()) guarded([&] { t->Cancel(); });
}

bool DBGrid::untouchedNewRow() const {
    const Table* t = model_->table();
    if (!t || t->GetState() != Table::State::Insert || t->Modified()) return false;
    // Typed but not yet written counts as touched.
    const QWidget* e = openEditor();
    return !(e && GridDelegate::isModified(e));
}

// ---- keyboard ----

void DBGrid::deleteCurrentRow() {
    Table* t = model_->table();
    if (!t || !t->Active() || model_->rowCount() == 0) return;
    guarded([&] {
        if ((options_ & dgConfirmDelete) &&
            dialogs().MessageBox(kDeleteQuestion, Application::Title(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        t->Delete();
    });
}

void DBGrid::insertRow() {
    Table* t = model_->table();
    if (!t || !t->Active()) return;
    guarded([&] { t->Insert(); });  // the table gives up an untouched new row first
}

void DBGrid::appendRow() {
    Table* t = model_->table();
    if (!t || !t->Active()) return;
    if (untouchedNewRow()) return;
    guarded([&] { t->Append(); });
}

void DBGrid::cancelEdit() {
    Table* t = model_->table();
    if (t && (t->GetState() == Table::State::Edit || t->GetState() == Table::State::Insert))
        guarded([&] { t->Cancel(); });
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier) {
            deleteCurrentRow();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && editing()) {
            insertRow();
            return;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier && editing() &&
            (model_->rowCount() == 0 || currentIndex().row() == model_->rowCount() - 1)) {
            appendRow();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (mods == Qt::NoModifier) {
            cancelEdit();
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    // A click elsewhere leaves the cell: a value its column refuses keeps the user there.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at != currentIndex() && !writeEditor()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
    // The editor is always open on the current cell, so its own cut-and-paste menu would hide the
    // grid's wherever the user clicks the row being worked on; a grid without a menu of its own
    // leaves the editor its menu.
    if (watched == editor_ && event->type() == QEvent::ContextMenu && contextMenuPolicy() != Qt::DefaultContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        QContextMenuEvent forwarded(request->reason(), editor_->mapTo(viewport(), request->pos()),
                                    request->globalPos(), request->modifiers());
        QApplication::sendEvent(viewport(), &forwarded);
        return true;
    }
    if (watched == editor_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel)) {
        const bool list = qobject_cast<QComboBox*>(editor_.data());
        if (event->type() == QEvent::Wheel) return list;  // a turn of the wheel chooses nothing
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool gridKey = (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier) ||
                             (key->key() == Qt::Key_Insert && mods == Qt::NoModifier);
        // The arrows of a closed list move between rows, as in every other cell.
        const bool rowKey = list && mods == Qt::NoModifier &&
                            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                             key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown);
        // Home and End move about the grid too; in the list they would choose its first or last
        // name for the row without the list ever being opened.
        const bool endKey = list && (mods == Qt::NoModifier || mods == Qt::ControlModifier) &&
                            (key->key() == Qt::Key_Home || key->key() == Qt::Key_End);
        if (gridKey || rowKey || endKey) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// ---- painting ----

QString DBGrid::shownText(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    delegate_->initStyleOption(&option, index);
    return option.text;
}

void DBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    static const QMetaMethod drawn = QMetaMethod::fromSignal(&DBGrid::drawColumnCell);
    if (!isSignalConnected(drawn) || model_->rowCount() == 0) return;
    const QRect area = event->rect();
    const int rows = model_->rowCount(), columns = model_->columnCount();
    int first = rowAt(area.top()), last = rowAt(area.bottom());
    if (first < 0) return;
    if (last < 0) last = rows - 1;
    int left = columnAt(area.left()), right = columnAt(area.right());
    if (left < 0) return;
    if (right < 0) right = columns - 1;
    for (int r = first; r <= last; ++r)
        for (int c = left; c <= right; ++c) {
            if (isColumnHidden(c)) continue;
            emit drawColumnCell(visualRect(model_->index(r, c)), r, c);
            // A handler that changed this grid's rows ends the round; the change repaints anyway.
            if (model_->rowCount() != rows || model_->columnCount() != columns) return;
        }
}

}  // namespace ui
