// The find bar of the real window over a small store of its own, in both builds, driven by keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include "FindBar.h"
#include "Fixture.h"
#include "MainForm.h"
#include "TestApp.h"
#include "WindowTest.h"
#include "find/Find.h"
#include "store/DataModule.h"
#include "ui/PageControl.h"
#include "ui/StatusBar.h"
#include "ui/db/CellText.h"
#include "ui/db/DBGrid.h"
#include "ui/db/DBNavigator.h"
#include "ui/db/TableModel.h"

namespace ui {
namespace {

using test::settle;

// Drives the find bar by key presses, as a user would, and checks where the search lands, what the
// bar's note and the status bar say, and how the bar shares the page with the grid. The usual path
// is seek, which opens the bar and types the text, then F3, Shift+F3 or Enter through key, after
// which the current grid cell and table row are compared with the fixture's data. Keys go to
// whatever widget holds the focus, so the window must be active and the focus in the right place
// first. The last test ties the finder's column lists to the grids.
class FindWindow : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this test
        // the lines below would go on and use a form that may not exist.
        if (HasFatalFailure()) return;
        // Focus belongs to the active window. key looks up the focused widget, so without
        // activation the shortcuts would go to the form itself instead of the grid or box under
        // test.
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        (void)QTest::qWaitForWindowActive(form.get());
        bar = form->FindBar1;
        settle();
    }
    // Products: Чай чёрный (Напитки), Кофе молотый (Канцелярия), Сахар-песок (Хозтовары),
    // Мыло хозяйственное (Бакалея); requests 1 and customer 1 are ООО «Ромашка».
    void fill(store::TDM& d) override { test::fillFixture(d, 4); }

    // The target is looked up anew for every press, because a key may move the focus: Ctrl+F takes
    // it to the find box, Escape gives it back. With nothing focused the key goes to the form.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : form.get(), static_cast<Qt::Key>(k), mods);
        settle();
    }
    // Ctrl+F, the text typed over what was there.
    void seek(const QString& text) {
        key(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(bar->FindText->hasFocus());
        // The box may still hold the text of an earlier search in the same test, and the new text
        // would otherwise be added to it.
        bar->FindText->clear();
        test::typeText(bar->FindText, text);
    }
    QString currentCell(DBGrid* grid) const { return grid->currentIndex().data().toString(); }
    QString status() const { return form->StatusBar->SimpleText(); }

    FindBar* bar = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Builds, FindWindow,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         test::buildName);

// Open, the bar lies under the grid and the grid is shorter by it; closed, every control is where
// it was.
TEST_P(FindWindow, TheBarTakesRoomUnderTheGridOnlyWhileOpen) {
    for (auto [sheet, grid] : {std::pair<QWidget*, DBGrid*>{form->TabSheet1, form->DBGrid1},
                               {form->TabSheet4, form->DBGrid4}, {form->TabSheet9, form->DBGrid7}}) {
        form->PageControl1->setCurrentPage(sheet);
        grid->setFocus();
        settle();
        std::vector<QRect> before;
        // Direct children are enough, since nested controls move with their parents. Their places
        // are stored by index, so this list has to stay unchanged until the comparison after
        // closing.
        const QList<QWidget*> controls = sheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* w : controls) before.push_back(w->geometry());
        const QRect status = form->StatusBar->geometry();

        key(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->parentWidget(), sheet);
        EXPECT_TRUE(bar->FindText->hasFocus());
        // QRect::bottom() is the last row inside the rectangle, not the one after it. A grid with
        // top 0 and height 300 has bottom 299, so a bar lying directly under it starts at 300.
        EXPECT_EQ(bar->geometry().top(), grid->geometry().bottom() + 1);
        // The height the bar takes must come from the grid alone; the status bar keeps its place.
        EXPECT_EQ(grid->height(), before[static_cast<std::size_t>(controls.indexOf(grid))].height() - bar->height());
        EXPECT_EQ(form->StatusBar->geometry(), status);

        // Its controls side by side, none over another, and room for what the note says.
        const QList<QWidget*> parts = {bar->findChild<QWidget*>(QStringLiteral("FindLabel")), bar->FindText,
                                       bar->FindAllTables, bar->FindNextButton, bar->FindPriorButton, bar->FindNote,
                                       bar->FindClose};
        for (int i = 0; i + 1 < parts.size(); ++i) {
            EXPECT_LT(parts[i]->geometry().right(), parts[i + 1]->x()) << parts[i]->objectName().toStdString();
            if (parts[i] == bar->FindNote) continue;  // the note takes what is left
            EXPECT_GE(parts[i]->width(), parts[i]->sizeHint().width()) << parts[i]->objectName().toStdString();
        }
        EXPECT_GE(bar->FindNote->width(), bar->FindNote->fontMetrics().horizontalAdvance(QStringLiteral("скрыто фильтром")));
        key(Qt::Key_Escape);
        EXPECT_FALSE(bar->isVisible());
        // Focus may return to the grid itself or to a cell editor inside it, and either counts as
        // back in the grid.
        EXPECT_TRUE(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
        for (int i = 0; i < controls.size(); ++i) {
            // The bar changes parent as it opens on different pages, so it can be in this list;
            // its own geometry is not expected to be restored.
            if (controls[i] == bar) continue;
            EXPECT_EQ(controls[i]->geometry(), before[static_cast<std::size_t>(i)]) << i;
        }
    }
}

TEST_P(FindWindow, F3FindsLookupNamesAndReadsYoAsYe) {
    seek(QStringLiteral("ЧЕРНЫЙ"));
    key(Qt::Key_F3);
    EXPECT_EQ(currentCell(form->DBGrid1), QStringLiteral("Чай чёрный"));
    EXPECT_EQ(form->DBGrid1->currentIndex().column(), 0);

    seek(QStringLiteral("бакал"));
    key(Qt::Key_F3);
    // The text is in the category column, not in the product's own name, so the table must land on
    // the product while the grid's current cell is the category. Row numbers in the status count
    // from 1, hence 4 for the last product.
    EXPECT_EQ(dm->ProductsNAME->AsString(), "Мыло хозяйственное");
    EXPECT_EQ(currentCell(form->DBGrid1), QStringLiteral("Бакалея"));
    EXPECT_TRUE(bar->FindText->hasFocus());  // typing on goes on in the box
    EXPECT_TRUE(status().contains(QStringLiteral("строка 4"))) << status().toStdString();
}

TEST_P(FindWindow, AtTheEndTheSearchWrapsAndSaysSo) {
    seek(QStringLiteral("ло"));  // Кофе молотый, Мыло хозяйственное
    std::vector<std::string> seen;
    // Three presses for two matches: rows 2 and 4, then round the end to row 2 again. Going back
    // from there passes the beginning and lands on row 4, which brings the other message.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_F3);
        seen.push_back(dm->ProductsNAME->AsString());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Кофе молотый", "Мыло хозяйственное", "Кофе молотый"}));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Поиск дошёл до конца и продолжен с начала"))) << status().toStdString();
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(dm->ProductsNAME->AsString(), "Мыло хозяйственное");
    EXPECT_TRUE(status().startsWith(QStringLiteral("Поиск дошёл до начала и продолжен с конца"))) << status().toStdString();
    key(Qt::Key_Escape);  // F3 goes on with the bar closed, and opens it again
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_TRUE(bar->isVisible());
    // From row 4 the previous match is row 2, with no wrap on the way, so the status is the plain
    // found message again.
    EXPECT_EQ(dm->ProductsNAME->AsString(), "Кофе молотый");
    EXPECT_TRUE(status().startsWith(QStringLiteral("Найдено: Перечень товаров, строка 2"))) << status().toStdString();
}

TEST_P(FindWindow, ARowHiddenByTheFilterIsNotFoundAndTheBarSaysSo) {
    form->ProductsCategoryCheck->click();  // the first category: Напитки, so only the tea shows
    settle();
    ASSERT_EQ(dm->Products.RecordCount(), 1);
    seek(QStringLiteral("сахар"));
    key(Qt::Key_F3);
    // The sugar row exists but its category is filtered out, so the note differs from the one for
    // text that is nowhere. In both cases the current row stays on the tea.
    EXPECT_EQ(bar->FindNote->text(), QStringLiteral("скрыто фильтром"));
    EXPECT_EQ(dm->ProductsNAME->AsString(), "Чай чёрный");
    seek(QStringLiteral("нигде нет"));
    key(Qt::Key_F3);
    EXPECT_EQ(bar->FindNote->text(), QStringLiteral("не найдено"));
}

TEST_P(FindWindow, InAllTablesTheSearchGoesOnInTabOrder) {
    seek(QStringLiteral("ромашка"));
    key(Qt::Key_F3);
    EXPECT_EQ(bar->FindNote->text(), QStringLiteral("не найдено"));  // not among the products
    bar->FindAllTables->setChecked(true);
    key(Qt::Key_F3);
    // The match is on another page, so the page is brought to the front and the bar moves there
    // with it. Requests come before customers in tab order, and with one match in each the third
    // press wraps back to requests.
    EXPECT_EQ(form->PageControl1->page(form->PageControl1->currentIndex()), form->TabSheet8);
    EXPECT_EQ(bar->parentWidget(), form->TabSheet8);
    EXPECT_EQ(currentCell(form->DBGrid10), QStringLiteral("ООО «Ромашка»"));
    key(Qt::Key_F3);
    EXPECT_EQ(form->PageControl1->page(form->PageControl1->currentIndex()), form->TabSheet9);
    EXPECT_EQ(currentCell(form->DBGrid7), QStringLiteral("ООО «Ромашка»"));
    key(Qt::Key_F3);  // round to the first again
    EXPECT_EQ(form->PageControl1->page(form->PageControl1->currentIndex()), form->TabSheet8);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Поиск дошёл до конца"))) << status().toStdString();
}

// The Export/Import tab has no table of its own: the bar lies at its foot and searches them all.
TEST_P(FindWindow, FromTheExportTabEveryTableIsSearched) {
    form->PageControl1->setCurrentPage(form->TabSheet7);
    form->ImportPath->setFocus();
    settle();
    // FindAllTables is left unticked here, yet the search reaches the requests page, because this
    // tab offers no single table to limit it to.
    seek(QStringLiteral("ромашка"));
    EXPECT_EQ(bar->parentWidget(), form->TabSheet7);
    key(Qt::Key_F3);
    EXPECT_EQ(form->PageControl1->page(form->PageControl1->currentIndex()), form->TabSheet8);
    EXPECT_EQ(currentCell(form->DBGrid10), QStringLiteral("ООО «Ромашка»"));
}

TEST_P(FindWindow, APendingEditIsStoredBeforeTheSearch) {
    form->PageControl1->setCurrentPage(form->TabSheet2);
    form->DBGrid2->setFocus();
    settle();
    dm->Categories.Last();
    settle();
    // The grid keeps a live line edit in its current cell. Text typed there is not yet in the
    // table, and this test never posts it itself.
    QWidget* editor = form->DBGrid2->indexWidget(form->DBGrid2->currentIndex());
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->selectAll();
    test::typeText(line, QStringLiteral("Особая"));
    seek(QStringLiteral("особ"));
    key(Qt::Key_F3);
    // The new name can be found only if it reached the table before the search ran. Searching
    // first would leave the edit pending and the note saying nothing was found.
    EXPECT_EQ(dm->Categories.GetState(), store::Table::State::Browse);
    EXPECT_EQ(dm->CategoriesNAME->AsString(), "Особая");
    EXPECT_EQ(bar->FindNote->text(), QString());
}

TEST_P(FindWindow, EnterListsEveryMatchAndThePickedOneIsGoneTo) {
    bar->FindAllTables->setChecked(true);
    seek(QStringLiteral("киоск"));
    // The answer is set before Enter is pressed, because the list is offered and answered while
    // that key is handled. Rows count from zero, so this picks the second match.
    dialogs.row = 1;
    key(Qt::Key_Return);
    ASSERT_GE(dialogs.offered.size(), 2u);
    // An offered row holds the tab title, the row number, the column title and the cell text, in
    // that order; the checks below read them by these positions.
    EXPECT_EQ(dialogs.offered[0].join(QLatin1Char('|')).toStdString(),
              QStringLiteral("Товары на складе|3|Склад|Киоск у вокзала 3").toStdString());
    for (const QStringList& row : dialogs.offered) EXPECT_EQ(row.value(3), QStringLiteral("Киоск у вокзала 3"));
    const QStringList picked = dialogs.offered[1];
    QWidget* shown = form->PageControl1->page(form->PageControl1->currentIndex());
    EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->currentIndex()), picked[0]);
    auto* grid = shown->findChild<DBGrid*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(grid, nullptr);
    // The list numbers rows from 1 and the grid from 0, so the current row is raised by one before
    // comparing.
    EXPECT_EQ(grid->currentIndex().row() + 1, picked[1].toInt());
    EXPECT_EQ(currentCell(grid), picked[3]);
}

// What the converter searches is what the grids show.
TEST_P(FindWindow, TheGridsShowTheColumnsTheFinderSearches) {
    // Pairs each grid with the table it is expected to show. The comparison includes column order,
    // so adding, removing or moving a grid column calls for the same change in find::shownColumns.
    const std::pair<DBGrid*, store::TableId> grids[] = {
        {form->DBGrid1, store::TableId::Products},   {form->DBGrid2, store::TableId::Categories},
        {form->DBGrid3, store::TableId::Currencies}, {form->DBGrid4, store::TableId::StoresState},
        {form->DBGrid5, store::TableId::StoresList}, {form->DBGrid6, store::TableId::ReqPos},
        {form->DBGrid10, store::TableId::Requests},  {form->DBGrid7, store::TableId::Customers}};
    for (const auto& [grid, id] : grids) {
        std::vector<std::string> shown;
        for (int c = 0; c < grid->tableModel()->columnCount(); ++c)
            shown.push_back(grid->tableModel()->column(c).field.toStdString());
        EXPECT_EQ(shown, find::shownColumns(id)) << static_cast<int>(id);
    }
}

}  // namespace
}  // namespace ui
