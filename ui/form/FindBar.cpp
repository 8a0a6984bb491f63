/*
 * Runs the text search over the grids of the main form. A search first stores the pending row of
 * the current table, then makes a Finder from the typed text and gives it the table and shown
 * field columns of one tab after another. FindNext stops at the first match, ListMatches collects
 * matches up to a limit and lets the user choose, and both finish in goTo, which moves the tab,
 * the table and the grid in that order. When nothing is found, a second look past the filters
 * decides the wording of the note. The bar is a single widget that moves between the sheets, so
 * its parent changes during its life.
 */
#include "FindBar.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "MainForm.h"
#include "find/Find.h"
#include "store/DataModule.h"
#include "ui/PageControl.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"
#include "ui/db/DBGrid.h"

namespace ui {

namespace {

constexpr int kBarHeight = 25;
// A list longer than this shows its first rows: nobody reads further, and the dialog stays quick.
constexpr std::size_t kListLimit = 5000;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// Passing the length keeps a text with a zero byte inside from being cut there.
QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

// The form must have built its tabs and grids already, since their pointers are copied and
// connected here. The bar starts as a child of the first sheet but has no place in its layout
// until placeOnCurrentPage() gives it one.
FindBar::FindBar(TForm1& form) : QFrame(form.TabSheet1), form_(form) {
    setObjectName(QStringLiteral("FindBar"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFixedHeight(kBarHeight);
    // Hidden explicitly, because otherwise showing the form would show this child as well.
    hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 2, 1);
    layout->setSpacing(6);
    auto* label = named(new QLabel(text("Найти:"), this), "FindLabel");
    FindText = named(new QLineEdit(this), "FindText");
    FindText->setFixedWidth(130);
    label->setBuddy(FindText);
    FindAllTables = named(new QCheckBox(text("во всех таблицах"), this), "FindAllTables");
    FindAllTables->setStyle(classicStyle());
    // Its whole caption from the start, laid out or not yet.
    FindAllTables->ensurePolished();
    FindAllTables->setMinimumWidth(FindAllTables->sizeHint().width());
    FindAllTables->resize(FindAllTables->sizeHint());
    FindNextButton = named(new QPushButton(text("Найти далее"), this), "FindNextButton");
    FindPriorButton = named(new QPushButton(text("Найти ранее"), this), "FindPriorButton");
    for (QPushButton* b : {FindNextButton, FindPriorButton}) {
        b->setAutoDefault(false);
        b->setFixedHeight(kBarHeight - 4);
    }
    FindNote = named(new QLabel(this), "FindNote");
    // The room left over is the note's, whatever it would like: the controls before it keep theirs.
    FindNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FindClose = named(new QToolButton(this), "FindClose");
    FindClose->setText(QStringLiteral("×"));
    FindClose->setAutoRaise(true);
    FindClose->setToolTip(text("Закрыть (Esc)"));
    // A click on the cross must not take the focus, so that Close() still sees whether the focus
    // was in the bar and can pass it to the grid.
    FindClose->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(label);
    layout->addWidget(FindText);
    layout->addWidget(FindAllTables);
    layout->addWidget(FindNextButton);
    layout->addWidget(FindPriorButton);
    layout->addWidget(FindNote, 1);
    layout->addWidget(FindClose);

    // Listed in tab order, which the sort in ListMatches relies on. The positions in this list are
    // the page numbers used by currentPage() and searchOrder(); they are not tab indexes.
    pages_ = {{form.TabSheet1, form.DBGrid1}, {form.TabSheet2, form.DBGrid2}, {form.TabSheet3, form.DBGrid3},
              {form.TabSheet4, form.DBGrid4}, {form.TabSheet5, form.DBGrid5}, {form.TabSheet6, form.DBGrid6},
              {form.TabSheet8, form.DBGrid10}, {form.TabSheet9, form.DBGrid7}};

    // The lambda drops the checked flag that clicked carries. Connected directly, its false would
    // be taken as the direction and search backward.
    connect(FindNextButton, &QPushButton::clicked, this, [this] { FindNext(true); });
    connect(FindPriorButton, &QPushButton::clicked, this, [this] { FindNext(false); });
    connect(FindClose, &QToolButton::clicked, this, &FindBar::Close);
    connect(FindText, &QLineEdit::returnPressed, this, &FindBar::ListMatches);
    // A note holds for one text and one scope, so changing either clears it.
    connect(FindText, &QLineEdit::textChanged, FindNote, &QLabel::clear);
    connect(FindAllTables, &QCheckBox::toggled, FindNote, &QLabel::clear);
    FindText->installEventFilter(this);
    connect(form.PageControl1, &PageControl::currentChanged, this, [this] {
        // Asks isHidden() and not isVisible(): an open bar on a sheet that is no longer shown is
        // not visible, yet it was never closed and must follow to the new tab.
        if (!isHidden()) placeOnCurrentPage();
    });

    auto shortcut = [&](QKeySequence keys, auto&& run) {
        // Owned by the form and not by the bar, because the shortcuts of a hidden widget do not
        // fire and these keys must work while the bar is closed.
        auto* s = new QShortcut(keys, &form);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { Open(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { FindNext(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindNext(false); });
}

// Compares sheet pointers, so the result does not depend on tab indexes.
int FindBar::currentPage() const {
    QWidget* shown = form_.PageControl1->page(form_.PageControl1->currentIndex());
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].sheet == shown) return static_cast<int>(i);
    return -1;
}

// Under the grid, before the notes and the navigator; on the Export/Import tab at its foot.
void FindBar::placeOnCurrentPage() {
    const int cur = currentPage();
    QWidget* sheet = cur >= 0 ? pages_[static_cast<std::size_t>(cur)].sheet : form_.TabSheet7;
    auto* layout = qobject_cast<QVBoxLayout*>(sheet->layout());
    if (!layout) return;
    // The parent alone does not tell whether the bar is in place: at first it belongs to TabSheet1
    // without being in its layout, and the first opening there still has to insert it.
    if (parentWidget() != sheet || layout->indexOf(this) < 0) {
        if (QWidget* old = parentWidget(); old && old->layout()) old->layout()->removeWidget(this);
        // On the first sheet the panel is item 0 and the grid item 1, so the bar goes in at 2.
        // Inserting also changes the parent, which hides a widget, hence the show() at the end.
        const int at = cur >= 0 ? layout->indexOf(pages_[static_cast<std::size_t>(cur)].grid) + 1 : layout->count();
        layout->insertWidget(at, this);
    }
    show();
}

void FindBar::Open() {
    // Asked before the bar moves, since a change of sheet can take the focus away. Ctrl+F pressed
    // while typing keeps the cursor and selection; coming from elsewhere it selects the whole
    // text.
    const bool typing = FindText->hasFocus();
    placeOnCurrentPage();
    FindText->setFocus(Qt::ShortcutFocusReason);
    if (!typing) FindText->selectAll();
}

void FindBar::Close() {
    // Must be read before hide(), which takes the focus away from the bar. If the focus was
    // elsewhere it stays there, and on the Export/Import tab there is no grid to give it to.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    const int cur = currentPage();
    if (hadFocus && cur >= 0) pages_[static_cast<std::size_t>(cur)].grid->setFocus();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FindText && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Close();
        // True swallows the key, so neither the text box nor the window acts on it as well. Escape
        // is watched in the text box alone, not in the bar's buttons.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// The grid's columns that show a field, and the grid column of each.
find::Target FindBar::targetOf(const Page& page, std::vector<int>* gridColumns) const {
    // target.columns and gridColumns grow together, so an index into one fits the other. A match
    // counts field columns only: with fields in grid columns 0, 1 and 3, its column 2 is grid
    // column 3. Without a data source the table stays null, and callers test for that before
    // searching.
    find::Target target;
    store::DataSource* ds = page.grid->dataSource();
    if (!ds) return target;
    target.table = &ds->DataSet();
    const TableModel* model = page.grid->tableModel();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (const store::Field* f = model->field(c)) {
            target.columns.push_back(f);
            if (gridColumns) gridColumns->push_back(c);
        }
    }
    return target;
}

// A pending row is stored before the search reads the store, as a move would store it; a refused
// value keeps the row, and the search does not start.
bool FindBar::storePending(const Page& page) {
    store::DataSource* ds = page.grid->dataSource();
    // A missing or closed table has no pending row, which counts as success so that the search can
    // go on to other tables.
    if (!ds || !ds->DataSet().Active()) return true;
    return guarded([&] { ds->DataSet().CheckBrowseMode(); });
}

// The pages in the order a search goes through them, the current one first.
std::vector<int> FindBar::searchOrder(bool forward) const {
    const int n = static_cast<int>(pages_.size());
    const int cur = currentPage();
    // Without a current table, as on the Export/Import tab, the check box has no say and all pages
    // are searched.
    if (cur >= 0 && !FindAllTables->isChecked()) return {cur};
    const int start = cur >= 0 ? cur : (forward ? 0 : n - 1);
    std::vector<int> order;
    // From page 2 of 8 the forward order is 2, 3, 4, 5, 6, 7, 0, 1 and the backward one 2, 1, 0,
    // 7, 6, 5, 4, 3. Adding n keeps the left side of % from going negative.
    for (int k = 0; k < n; ++k) order.push_back(forward ? (start + k) % n : (start - k + n) % n);
    return order;
}

void FindBar::goTo(const Page& page, const find::Match& match, int gridColumn, const QString& note) {
    // Remembered because changing the tab or the current cell can move the focus. It is given back
    // below, so that the user can go on typing in the box.
    const bool typing = FindText->hasFocus();
    if (form_.PageControl1->page(form_.PageControl1->currentIndex()) != page.sheet)
        form_.PageControl1->setCurrentPage(page.sheet);
    store::Table& table = *match.table;
    // The table moves before the grid, because the row to show is read from the table's new
    // position. If the move fails, the grid's current cell and the messages stay as they were.
    if (!guarded([&] { table.Locate(match.rowid); })) return;
    const int row = table.ViewCurrentRow();
    page.grid->setCurrentIndex(page.grid->model()->index(row, gridColumn));
    page.grid->scrollTo(page.grid->currentIndex());
    if (typing) FindText->setFocus();
    FindNote->clear();
    const QString where =
        text("Найдено: %1, строка %2, столбец «%3»")
            .arg(form_.PageControl1->tabText(form_.PageControl1->indexOf(page.sheet)))
            .arg(table.RecNo() + 1)
            .arg(page.grid->model()->headerData(gridColumn, Qt::Horizontal).toString());
    form_.StatusBar->SetSimpleText(note.isEmpty() ? where : note + QStringLiteral(". ") + where);
}

bool FindBar::FindNext(bool forward) {
    // With nothing to look for, F3 opens the bar for typing; false says that no match was reached.
    if (FindText->text().isEmpty()) {
        Open();
        return false;
    }
    if (isHidden()) placeOnCurrentPage();  // F3 after Escape: the bar shows what it found or why not
    const int cur = currentPage();
    if (cur >= 0 && !storePending(pages_[static_cast<std::size_t>(cur)])) return false;
    find::Finder finder(FindText->text().toStdString());

    // Where the search starts: the current cell of the current tab's grid.
    std::optional<find::Cell> from;
    // from stays empty on the Export/Import tab, for a closed table and when there is no current
    // row. The page is then searched from its edge, and the extra round at the end is left out.
    if (cur >= 0) {
        const Page& page = pages_[static_cast<std::size_t>(cur)];
        std::vector<int> gridColumns;
        const find::Target target = targetOf(page, &gridColumns);
        if (target.table && target.table->Active()) {
            if (const auto rowid = target.table->CurrentRowid()) {
                const int column = page.grid->currentIndex().column();
                // Used when the current grid column shows no field: the start then lies before the
                // row's first field going forward and after its last going backward. With three
                // fields that is -1 or 3.
                int at = forward ? -1 : static_cast<int>(gridColumns.size());
                for (std::size_t i = 0; i < gridColumns.size(); ++i)
                    if (gridColumns[i] == column) at = static_cast<int>(i);
                from = find::Cell{*rowid, at};
            }
        }
    }

    const std::vector<int> order = searchOrder(forward);
    const QString wrapped =
        forward ? text("Поиск дошёл до конца и продолжен с начала") : text("Поиск дошёл до начала и продолжен с конца");
    // Turns false when a search fails. That ends the loop and also prevents the "not found" note,
    // since a failure says nothing about matches.
    bool ok = true;
    auto tryPage = [&](int p, std::optional<find::Cell> start, const QString& note) {
        const Page& page = pages_[static_cast<std::size_t>(p)];
        std::vector<int> gridColumns;
        const find::Target target = targetOf(page, &gridColumns);
        if (!target.table) return false;
        std::optional<find::Match> m;
        ok = ok && guarded([&] { m = finder.next(target, start, forward); });
        if (!m) return false;
        goTo(page, *m, gridColumns[static_cast<std::size_t>(m->column)], note);
        return true;
    };
    for (std::size_t k = 0; k < order.size() && ok; ++k) {
        const int p = order[k];
        // The order runs round the end of the list: forward from page 2, pages 0 and 1 come after
        // page 7, and being below 2 they get the wrapped note. With no current page there is no
        // starting point to pass.
        const bool passedEnd = cur >= 0 && (forward ? p < cur : p > cur);
        // The first page alone starts at the current cell; later ones are searched from their
        // edge.
        if (tryPage(p, k == 0 ? from : std::nullopt, passedEnd ? wrapped : QString())) return true;
    }
    // Round to the current table's first (last) match, when the search began inside it.
    if (ok && cur >= 0 && from && tryPage(cur, std::nullopt, wrapped)) return true;
    if (!ok) return false;

    sayNothingShown(finder, order);
    return false;
}

// Nothing shown matches: says whether rows the filters hide do.
void FindBar::sayNothingShown(find::Finder& finder, const std::vector<int>& order) {
    bool hidden = false;
    for (int p : order) {
        const find::Target target = targetOf(pages_[static_cast<std::size_t>(p)], nullptr);
        // A table without a filter is skipped, as the search before has already covered its rows.
        // Once one hidden match is known, the remaining tables are not searched.
        if (target.table && !hidden && !target.table->parsedFilter().empty())
            guarded([&] { hidden = finder.next(target, std::nullopt, true, false).has_value(); });
    }
    FindNote->setText(hidden ? text("скрыто фильтром") : text("не найдено"));
}

void FindBar::ListMatches() {
    if (FindText->text().isEmpty()) return;
    const int cur = currentPage();
    if (cur >= 0 && !storePending(pages_[static_cast<std::size_t>(cur)])) return;
    find::Finder finder(FindText->text().toStdString());

    // found and rows are filled side by side, so the index the dialog returns for a row also picks
    // its entry here. gridColumn is kept because match.column counts field columns only.
    struct Found {
        int page;
        find::Match match;
        int gridColumn;
    };
    std::vector<Found> found;
    std::vector<QStringList> rows;
    std::vector<int> order = searchOrder(true);
    std::sort(order.begin(), order.end());  // the list reads in tab order
    // One guard covers all tables: a failure in any of them drops the whole list, and no partial
    // result is offered.
    const bool ok = guarded([&] {
        for (int p : order) {
            const Page& page = pages_[static_cast<std::size_t>(p)];
            std::vector<int> gridColumns;
            const find::Target target = targetOf(page, &gridColumns);
            if (!target.table) continue;
            const QString caption = form_.PageControl1->tabText(form_.PageControl1->indexOf(page.sheet));
            // The tables share one limit: after 4990 matches the next table may add 10. The break
            // below leaves before a table would be asked for 0.
            for (find::Match& m : finder.all(target, kListLimit - found.size())) {
                const int column = gridColumns[static_cast<std::size_t>(m.column)];
                // The text is copied into the row before the match is moved into found; the other
                // way round it could be empty.
                rows.push_back({caption, QString::number(m.position + 1),
                                page.grid->model()->headerData(column, Qt::Horizontal).toString(), fromUtf8(m.text)});
                found.push_back({p, std::move(m), column});
            }
            if (found.size() >= kListLimit) break;
        }
    });
    if (!ok) return;
    if (found.empty()) {
        sayNothingShown(finder, order);
        return;
    }
    // Reaching the limit is worded as "the first 5000", even when there happen to be exactly that
    // many.
    const QString title = found.size() >= kListLimit ? text("Найдено: первые %1").arg(found.size())
                                                     : text("Найдено: %1").arg(found.size());
    const std::optional<int> chosen = dialogs().ChooseRow(
        &form_, title, {text("Таблица"), text("Строка"), text("Столбец"), text("Текст")}, rows);
    // A cancelled dialog or an index outside the list leaves the tab, table and grid where they
    // are.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(found.size())) return;
    const Found& f = found[static_cast<std::size_t>(*chosen)];
    goTo(pages_[static_cast<std::size_t>(f.page)], f.match, f.gridColumn, QString());
}

}  // namespace ui
