#include "GridDelegate.h"

#include <QComboBox>
#include <QLineEdit>

#include "LookupComboBox.h"
#include "LookupListModel.h"
#include "store/Field.h"
#include "ui/db/DBGrid.h"
#include "ui/db/TableModel.h"

namespace ui {

namespace {

constexpr const char* kModifiedProperty = "dbModified";

const TableModel* tableModel(const QModelIndex& index) { return qobject_cast<const TableModel*>(index.model()); }

}  // namespace

GridDelegate::GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

bool GridDelegate::isModified(const QWidget* editor) {
    return editor && editor->property(kModifiedProperty).toBool();
}

void GridDelegate::setModified(QWidget* editor, bool on) {
    if (editor) editor->setProperty(kModifiedProperty, on);
}

QVariant GridDelegate::editorValue(const QWidget* editor) {
    if (auto* combo = qobject_cast<const QComboBox*>(editor)) return combo->currentData(LookupListModel::IdRole);
    if (auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
    return {};
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const TableModel* model = tableModel(index);
    if (!model) return QStyledItemDelegate::createEditor(parent, option, index);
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
        combo->setMaxVisibleItems(model->column(index.column()).dropDownRows);
        combo->setModel(new LookupListModel(other, name, id, combo));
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
        if (line->text() != text) line->setText(text);
        line->selectAll();  // typing replaces the value, as in the classic grid
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (!isModified(editor)) return;
    setModified(editor, false);
    model->setData(index, editorValue(editor), Qt::EditRole);
}

void GridDelegate::revert(QWidget* editor, const QModelIndex& index) const {
    setModified(editor, false);
    setEditorData(editor, index);
}

}  // namespace ui
