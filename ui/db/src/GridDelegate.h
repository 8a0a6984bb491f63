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
    // Numbers and dates too wide for their cell are cut short with a visible mark: clipped, they
    // would read as another value. The text cells of the classic grid clip.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // The whole value as a tooltip, for a cell that cannot show it whole.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static bool isModified(const QWidget* editor);
    static void setModified(QWidget* editor, bool on);
    static QVariant editorValue(const QWidget* editor);  // text, or the chosen row's ID
    // The user changed the value the editor was opened with (typing it back is no change).
    static bool changesValue(const QWidget* editor);

    // Shows the cell's value again, dropping what was typed.
    void revert(QWidget* editor, const QModelIndex& index) const;

private:
    DBGrid* grid_;
};

}  // namespace ui
