#pragma once
#include <QStyledItemDelegate>

namespace ui {

class DBGrid;

// Cell editors of a data grid: a line edit, or for lookup columns a list of the lookup table's
// names. An editor remembers whether the user changed it: only then does it write its field, so
// opening and closing editors (always shown on the current cell) never touches the table.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DBGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    static bool isModified(const QWidget* editor);
    static void setModified(QWidget* editor, bool on);
    static QVariant editorValue(const QWidget* editor);  // text, or the chosen row's ID

    // Shows the cell's value again, dropping what was typed.
    void revert(QWidget* editor, const QModelIndex& index) const;

private:
    DBGrid* grid_;
};

}  // namespace ui
