#pragma once
#include <QFrame>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace find {
class Finder;
struct Match;
struct Target;
}  // namespace find

namespace ui {

class DBGrid;
class TForm1;

// The find bar: opened by Ctrl+F under the grid of the tab shown (it takes room only while open),
// F3 and Shift+F3 find the next and the previous cell whose text holds the one typed, Enter in the
// text lists every match, Escape closes it. It searches the rows the grid shows (its filter in
// force), the current table or all eight in tab order, moving the grid as a user's move would.
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(TForm1& form);

    void Open();   // shows the bar under the current tab's grid, its text selected for typing
    void Close();  // hides it, the grid taking its room back and the focus
    // Moves to the next (previous) match, wrapping around at the end; false when none was found.
    bool FindNext(bool forward = true);
    void ListMatches();  // all matches in a list to pick one from; the one picked is gone to

    QLineEdit* FindText;
    QCheckBox* FindAllTables;
    QPushButton* FindNextButton;
    QPushButton* FindPriorButton;
    QLabel* FindNote;  // why nothing was found
    QToolButton* FindClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page {
        QWidget* sheet;
        DBGrid* grid;
    };
    void placeOnCurrentPage();
    int currentPage() const;  // index into pages_, -1 on the Export/Import tab
    find::Target targetOf(const Page& page, std::vector<int>* gridColumns) const;
    bool storePending(const Page& page);
    void goTo(const Page& page, const find::Match& match, int gridColumn, const QString& note);
    std::vector<int> searchOrder(bool forward) const;
    void sayNothingShown(find::Finder& finder, const std::vector<int>& order);

    TForm1& form_;
    std::vector<Page> pages_;
};

}  // namespace ui
