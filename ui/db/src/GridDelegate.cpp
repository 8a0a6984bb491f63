/*
 * Creates the grid's cell editors, fills them from the model and writes them back only after a
 * real change by the user. The state of an edit lives on the editor widget as two dynamic
 * properties: a modified flag and the text it was loaded with. User input sets the flag and tells
 * the grid; setModelData() and revert() clear it, and while it is set setEditorData() leaves the
 * editor alone. The painting side shortens values that are too wide, and the tooltip relies on
 * that same shortening.
 */
#include "GridDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>

#include "LookupComboBox.h"
#include "LookupListModel.h"
#include "store/Field.h"
#include "ui/db/DBGrid.h"
#include "ui/db/TableModel.h"

namespace ui {

namespace {

constexpr const char* kModifiedProperty = "dbModified";
constexpr const char* kOpenedWithProperty = "dbOpenedWith";

// Null when the index belongs to another kind of model; createEditor() then falls back to Qt's own
// editor.
const TableModel* tableModel(const QModelIndex& index) { return qobject_cast<const TableModel*>(index.model()); }

}  // namespace

GridDelegate::GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

bool GridDelegate::isModified(const QWidget* editor) {
    // A new editor lacks the property, which reads as false, so it starts unmodified.
    return editor && editor->property(kModifiedProperty).toBool();
}

void GridDelegate::setModified(QWidget* editor, bool on) {
    if (editor) editor->setProperty(kModifiedProperty, on);
}

QVariant GridDelegate::editorValue(const QWidget* editor) {
    // With no row chosen this is an invalid value, which TableModel::writeCell() takes as clearing
    // the key.
    if (auto* combo = qobject_cast<const QComboBox*>(editor)) return combo->currentData(LookupListModel::IdRole);
    if (auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
    return {};
}

bool GridDelegate::changesValue(const QWidget* editor) {
    if (!isModified(editor)) return false;
    // A line opened with "12", typed to "123" and back to "12" is modified but changes nothing. A
    // combo box has no such test: choosing the same row again counts as a change.
    if (auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text() != editor->property(kOpenedWithProperty).toString();
    return true;
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const TableModel* model = tableModel(index);
    const store::Field* f = model ? model->field(index.column()) : nullptr;
    if (!f || f->DataType() == store::FieldType::Text || f->DataType() == store::FieldType::Memo) return;
    // The style keeps a margin on either side of the text, and one pixel spares rounding.
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    // With a cell 60 wide and a style margin of 2, margin is 3 and room is 60 - 6 - 1 = 53. In a
    // very narrow cell room turns negative, hence the max() with 0 below.
    const int room = option->rect.width() - 2 * margin - 1;
    if (option->fontMetrics.horizontalAdvance(option->text) > room)
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(0, room));
}

bool GridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    if (!event || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString whole = index.data(Qt::ToolTipRole).toString();
    QStyleOptionViewItem shown = option;
    // Running the same shortening on a copy shows whether the painted text differs from the whole
    // value. Text and memo cells give no tooltip value, so they end in the branch that hides the
    // tip.
    initStyleOption(&shown, index);
    if (whole.isEmpty() || shown.text == whole) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), whole, view, view ? view->visualRect(index) : QRect());
    return true;
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const TableModel* model = tableModel(index);
    if (!model) return QStyledItemDelegate::createEditor(parent, option, index);
    // The view calls this through a const method, but the connections need a delegate that can
    // emit commitData().
    auto* self = const_cast<GridDelegate*>(this);
    const store::Field* f = model->field(index.column());
    QWidget* editor = nullptr;
    if (f && f->IsLookup()) {
        const store::LookupDef& d = f->Lookup();
        store::Table* other = d.LookupDataSet;
        const store::Field* name = other ? other->FindField(d.ResultField) : nullptr;
        const store::Field* id = other ? other->FindField("ID") : nullptr;
        auto* combo = new LookupComboBox(parent);
        combo->setFrame(false);
        // Sizing to the contents would measure every name of a long table.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(1);
        combo->setMaxVisibleItems(model->dropDownRows(index.column()));
        // The combo box is the model's parent, so the list goes away with the editor. A missing
        // table or name field gives an empty list.
        combo->setModel(new LookupListModel(other, name, id, combo));
        // activated() comes from a user's choice and not from setCurrentIndex(), so loading the
        // editor does not mark it. The flag must be set before commitData(), because
        // setModelData() drops an editor that is not modified.
        connect(combo, QOverload<int>::of(&QComboBox::activated), self, [self, combo](int) {
            setModified(combo, true);
            self->grid_->userEdited();
            emit self->commitData(combo);
        });
        editor = combo;
    } else {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        if (f && f->DataType() == store::FieldType::Text && f->Size() > 0) line->setMaxLength(f->Size());
        // textEdited() is silent on setText(), so filling the line is no edit. The grid is told at
        // the first keystroke only, until the flag is cleared again.
        connect(line, &QLineEdit::textEdited, self, [self, line] {
            if (isModified(line)) return;
            setModified(line, true);
            self->grid_->userEdited();
        });
        editor = line;
    }
    grid_->editorOpened(editor, index);
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (isModified(editor)) return;  // what the user typed stays until it is written or cancelled
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        auto* list = qobject_cast<LookupListModel*>(combo->model());
        const QVariant key = tableModel(index) ? tableModel(index)->lookupKey(index) : QVariant();
        combo->setCurrentIndex(list && key.isValid() ? list->rowOfId(key.toLongLong()) : -1);
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const QString text = index.data(Qt::EditRole).toString();
        // Kept for changesValue(), which compares the line with it.
        line->setProperty(kOpenedWithProperty, text);
        if (line->text() != text) line->setText(text);
        line->selectAll();  // typing replaces the value, as in the classic grid
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    // The order matters: changesValue() reads the flag, so it comes before the clearing, and the
    // clearing comes before setData() so that a reload set off by the write is not refused by
    // setEditorData().
    const bool changed = changesValue(editor);
    setModified(editor, false);
    if (changed) model->setData(index, editorValue(editor), Qt::EditRole);
}

void GridDelegate::revert(QWidget* editor, const QModelIndex& index) const {
    // Without this setEditorData() would return at once and keep the typed text.
    setModified(editor, false);
    setEditorData(editor, index);
}

}  // namespace ui
