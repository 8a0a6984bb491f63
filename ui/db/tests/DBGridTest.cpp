/*
 * Drives a ui::DBGrid with mouse and key events and checks both sides of it: the current cell,
 * editor and model of the grid, and the record number, state and fields of the table behind it.
 * The fixture fills a data module with three categories and three products, and each test then
 * puts its own grids on a shared window. The window has to be shown and the grid focused before
 * keys are sent, because they go to whichever widget has the focus. The key and click helpers let
 * events settle before anything is checked. Grid rows and record numbers both count from 0, so
 * they can be compared directly.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <memory>

#include "TestSupport.h"
#include "ui/db/DBGrid.h"

namespace {

using store::Table;
using ui::DBGrid;
using ui::GridColumn;

// A grid that edits in place, with its editor open on the current cell. Several tests depend on
// single flags: dgCancelOnExit drops an untouched new row when the focus leaves, and
// dgConfirmDelete asks before a delete.
constexpr unsigned kEditable = ui::dgEditing | ui::dgAlwaysShowEditor | ui::dgTitles | ui::dgIndicator |
                               ui::dgColumnResize | ui::dgColLines | ui::dgRowLines | ui::dgTabs |
                               ui::dgConfirmDelete | ui::dgCancelOnExit;
// The same grid with the two editing flags taken out and whole-row selection added, so differences
// in behaviour between the two come from these flags alone.
constexpr unsigned kReadOnly = (kEditable & ~(ui::dgEditing | ui::dgAlwaysShowEditor)) | ui::dgRowSelect;
constexpr unsigned kPicker = ui::dgRowSelect | ui::dgConfirmDelete | ui::dgCancelOnExit;

// The tests address these columns by number: 0 name, 1 category, 2 PRICE1, 3 PRICE2, 4 currency.
// The number after the title is the width, and the 20 on the category is the most rows its
// drop-down shows. The prices give no width and get a default one.
std::vector<GridColumn> productColumns() {
    return {{"NAME", "Наименование", 250},
            {"Category1Name", "Категория", 120, 20},
            {"PRICE1", "Цена"},
            {"PRICE2", "Себестоимость"},
            {"Currency1Name", "Валюта", 50}};
}

// Sends the key to the focused widget, which may be an open cell editor or a drop-down list and
// not the grid itself. A failed assertion here leaves only this helper, and the test goes on.
void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    ui::test::settle();
}

// Clicks the middle of the cell as it lies now, so the row must be scrolled into view. Rows are
// counted with a new, unsaved row included: after an insert at row 1, the old row 1 is row 2.
void click(DBGrid& grid, int row, int column) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, column)).center());
    ui::test::settle();
}

class DBGridTest : public ::testing::Test {
protected:
    // Rows keep the order of adding: products are "Молоко", "Хлеб", "Мыло" and categories
    // "Продукты", "Хозтовары", "Книги". Both tables are then put on record 0, where the tests
    // expect to start.
    void SetUp() override {
        food = fx.addCategory("Продукты");
        household = fx.addCategory("Хозтовары");
        fx.addCategory("Книги");
        fx.addProduct("Молоко", food, 12.5);
        fx.addProduct("Хлеб", food, 3);
        fx.addProduct("Мыло", household, 20.25);
        fx.dm->Products.First();
        fx.dm->Categories.First();
        window.resize(700, 500);
    }
    void TearDown() override {
        // Controls let go of their data sources before the data module goes.
        for (DBGrid* g : window.findChildren<DBGrid*>()) g->setDataSource(nullptr);
    }
    // The window owns the grid through the parent link, so callers do not delete it. A second call
    // adds a second grid at the same place on the same data source.
    DBGrid& productsGrid(unsigned options = kEditable) {
        auto* grid = new DBGrid(&window);
        grid->setGeometry(0, 40, 650, 300);
        grid->setOptions(options);
        grid->setColumns(productColumns());
        grid->setDataSource(&fx.dm->SProducts);
        return *grid;
    }
    // Looks up the widget on the current cell at the time of the call. The result is null when no
    // editor is open and also when the editor is a combo box, as on lookup columns. Fetch it again
    // after each move, since the current cell has changed.
    QLineEdit* cellEditor(DBGrid& grid) {
        return qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
    }

    // Members are destroyed in reverse order, so the window and the grids it owns go before the
    // data module they were connected to.
    ui::test::StoreFixture fx;
    std::int32_t food = 0, household = 0;
    QWidget window;
};

// Follows the options and column definitions through to Qt's own header and view settings. PRICE1
// has no width of its own, so only a lower bound can be checked for it.
TEST_F(DBGridTest, ShowsRowsTitlesAndWidths) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_FALSE(grid.horizontalHeader()->isHidden());
    EXPECT_FALSE(grid.verticalHeader()->isHidden());
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Категория"));
    EXPECT_EQ(grid.columnWidth(0), 250);
    EXPECT_EQ(grid.columnWidth(1), 120);
    EXPECT_GT(grid.columnWidth(2), 40) << "platform width for a number";
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_TRUE(grid.showGrid());
    EXPECT_TRUE(grid.tabKeyNavigation());
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

TEST_F(DBGridTest, SelectingARowMovesTheTableAndEveryGridOnIt) {
    auto* a = new DBGrid(&window);
    auto* b = new DBGrid(&window);
    a->setGeometry(0, 0, 300, 200);
    b->setGeometry(320, 0, 300, 200);
    for (DBGrid* g : {a, b}) {
        g->setOptions(kEditable);
        g->setColumns({{"NAME", "Наименование", 200}});
        g->setDataSource(&fx.dm->SCategories);
    }
    ui::test::showActive(window);
    click(*a, 2, 0);
    EXPECT_EQ(fx.dm->Categories.RecNo(), 2);
    EXPECT_EQ(b->currentIndex().row(), 2);
    // Key_Up goes to the focused widget, so the first grid is given the focus explicitly before
    // the key is sent.
    a->setFocus();
    ui::test::settle();
    key(Qt::Key_Up);
    EXPECT_EQ(fx.dm->Categories.RecNo(), 1);
    EXPECT_EQ(b->currentIndex().row(), 1);
    fx.dm->Categories.First();  // a move by code
    // Nothing settles between First and these checks: both grids must have followed the table by
    // the time the call returns.
    EXPECT_EQ(a->currentIndex().row(), 0);
    EXPECT_EQ(b->currentIndex().row(), 0);
}

TEST_F(DBGridTest, KeyboardDeleteAsksFirst) {
    ui::test::ScopedFakeDialogs dialogs;
    DBGrid& grid = productsGrid(kReadOnly);
    ui::test::showActive(window);
    grid.setFocus();
    click(grid, 1, 0);
    // The refusal comes first, to show that asking alone removes nothing. The same record is then
    // still there for the second question.
    dialogs.answer = ui::IDNO;
    key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Удалить запись?"));
    EXPECT_EQ(dialogs.boxes[0].caption, ui::Application::Title());
    EXPECT_EQ(dialogs.boxes[0].flags, 0x24);
    EXPECT_EQ(fx.dm->Products.RecordCount(), 3);

    dialogs.answer = ui::IDYES;
    key(Qt::Key_Delete, Qt::ControlModifier);
    // The fake dialogs keep each box they were asked to show, so the count runs on from the first
    // question.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(fx.dm->Products.RecordCount(), 2);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    // With "Хлеб" gone from row 1, "Мыло" moves up from row 2 into its place.
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 0)).toString(), QStringLiteral("Мыло"));
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(DBGridTest, DeleteFromAnOpenEditorAsksToo) {
    ui::test::ScopedFakeDialogs dialogs;
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    ui::test::settle();
    // The open editor holds the focus and gets the key. A line edit has its own use for
    // Ctrl+Delete, deleting to the end of the word, so the grid has to take the key before the
    // editor does.
    ASSERT_NE(cellEditor(grid), nullptr);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dm->Products.RecordCount(), 2);
}

// The texts of the menu a context-menu request on target shows (closed at once); empty for none.
QStringList menuFor(QWidget* target, QContextMenuEvent::Reason reason) {
    // The list is shared with the timer's function, so it stays valid even if that function runs
    // later than expected.
    auto shown = std::make_shared<QStringList>();
    // Set before the event is sent, because a menu run with exec holds up sendEvent until it
    // closes. The timer then fires inside the menu's own event loop, reads the entries and closes
    // it. With no menu up it finds no popup and the list stays empty.
    QTimer::singleShot(0, [shown] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) *shown << a->text();
            menu->close();
        }
    });
    const QPoint at = target->rect().center();
    QContextMenuEvent request(reason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &request);
    ui::test::settle();
    return *shown;
}

TEST_F(DBGridTest, TheGridsMenuComesUpOnItsOpenEditorToo) {
    DBGrid& grid = productsGrid();
    grid.addAction(new QAction(QStringLiteral("Сохранить в файл…"), &grid));
    grid.setContextMenuPolicy(Qt::ActionsContextMenu);
    ui::test::showActive(window);
    grid.setFocus();
    ui::test::settle();
    QLineEdit* line = cellEditor(grid);
    ASSERT_NE(line, nullptr);
    // Leaves an unsaved change in the editor, so that the later checks can tell whether opening a
    // menu ended or reset the editing.
    key(Qt::Key_X);
    const QString typed = line->text();
    const QStringList gridMenu{QStringLiteral("Сохранить в файл…")};
    // The request is made by mouse and by keyboard, on the editor and on the grid around it; all
    // four must bring up the same menu.
    for (auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
        EXPECT_EQ(menuFor(line, reason), gridMenu) << reason;
        EXPECT_EQ(menuFor(grid.viewport(), reason), gridMenu) << reason;
    }
    // What was typed stays in the editor, still open on its cell.
    EXPECT_EQ(cellEditor(grid), line);
    EXPECT_EQ(line->text(), typed);
    // Takes back the typed letter, so the grid can move on to the next cell without a change
    // waiting to be stored.
    QTest::keyClick(line, Qt::Key_Escape);
    ui::test::showActive(window);  // a closed menu leaves the window without focus here

    grid.setFocus();
    click(grid, 1, 1);
    // A lookup column is edited in a combo box, not a line edit, so it has to pass on the menu
    // request as well.
    auto* combo = qobject_cast<QComboBox*>(grid.indexWidget(grid.currentIndex()));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(menuFor(combo, QContextMenuEvent::Mouse), gridMenu);

    // A grid without a menu of its own leaves the editor its cut and paste.
    DBGrid& plain = productsGrid();
    plain.setGeometry(0, 40, 650, 300);
    plain.show();
    plain.raise();
    ui::test::showActive(window);
    plain.setFocus();
    ui::test::settle();
    QLineEdit* plainLine = cellEditor(plain);
    ASSERT_NE(plainLine, nullptr);
    const QStringList own = menuFor(plainLine, QContextMenuEvent::Mouse);
    // The entries of a line edit's menu belong to Qt and may be translated, so the test asks only
    // for more than one entry and for the absence of the grid's own.
    EXPECT_GT(own.size(), 1) << own.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(own.contains(gridMenu[0]));
}

TEST_F(DBGridTest, EditingACellAndMovingPostsIt) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    ui::test::settle();
    QLineEdit* editor = cellEditor(grid);
    ASSERT_NE(editor, nullptr) << "the editor is shown on the current cell";
    EXPECT_EQ(editor->text(), QStringLiteral("Молоко"));
    // The field ends up as exactly "Кефир", so the typing has to replace the old name and not add
    // to it.
    ui::test::typeText(editor, QStringLiteral("Кефир"));
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Edit) << "typing starts editing the row";
    // The row header marks the state of the row: "I" while it is being edited and, as a later test
    // shows, "*" while it is new.
    EXPECT_EQ(grid.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("I"));
    key(Qt::Key_Down);
    // Moving to another row posts the edited one, so the table is back in Browse without an
    // explicit Post.
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    EXPECT_EQ(fx.dm->Products.RecNo(), 1);
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), QStringLiteral("Кефир"));

    // A number typed with a decimal comma, then Tab to the next cell and a post by moving up.
    click(grid, 1, 2);
    // The earlier pointer belonged to the editor on row 0 and must not be used for this cell.
    editor = cellEditor(grid);
    ASSERT_NE(editor, nullptr);
    ui::test::typeText(editor, QStringLiteral("4,75"));
    // Tab only goes from column 2 to column 3 of the same row. It is Up, leaving row 1 for row 0,
    // that posts the row; SetRecNo(1) then returns to it to read the price.
    key(Qt::Key_Tab);
    EXPECT_EQ(grid.currentIndex().column(), 3);
    key(Qt::Key_Up);
    fx.dm->Products.SetRecNo(1);
    EXPECT_DOUBLE_EQ(fx.dm->ProductsPRICE1->AsFloat(), 4.75);

    // Stored for good: a new data module reads it back.
    grid.setDataSource(nullptr);
    fx.dm.reset();
    fx.open();
    fx.dm->Products.First();
    EXPECT_EQ(fx.dm->ProductsNAME->AsString(), "Кефир");
}

TEST_F(DBGridTest, APostByOthersTakesTheUnfinishedEditor) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    ui::test::settle();
    QLineEdit* editor = cellEditor(grid);
    ASSERT_NE(editor, nullptr);
    ui::test::typeText(editor, QStringLiteral("Ряженка"));
    fx.dm->Products.Post();  // as the navigator's post button does, the editor still open
    // No key, click or change of focus has ended the editor, so Post itself has to fetch the typed
    // text into the field before the row is written.
    EXPECT_EQ(fx.dm->ProductsNAME->AsString(), "Ряженка");
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
}

TEST_F(DBGridTest, EscapeTakesBackTheCellThenTheRow) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    ui::test::settle();
    // Escape works in two steps. The first puts the stored text back into the editor, which stays
    // open; the second cancels the edit of the row and returns the table to Browse.
    ui::test::typeText(cellEditor(grid), QStringLiteral("Сметана"));
    key(Qt::Key_Escape);
    ASSERT_NE(cellEditor(grid), nullptr) << "the editor stays shown";
    EXPECT_EQ(cellEditor(grid)->text(), QStringLiteral("Молоко"));
    key(Qt::Key_Escape);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    EXPECT_EQ(fx.dm->ProductsNAME->AsString(), "Молоко");
}

// A number its column refuses goes to the error box and stays in its editor, on its cell, however
// the user tried to leave it; the row stays where it was until the value is mended or taken back.
TEST_F(DBGridTest, ARefusedNumberKeepsItsEditorOpenAsTyped) {
    ui::test::ScopedFakeDialogs dialogs;
    DBGrid& grid = productsGrid();
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 0, 100, 20);
    ui::test::showActive(window);
    grid.setFocus();
    // One way of leaving the cell. The cases run in turn on the same grid, so each round has to
    // end with the table as it was at the start.
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Down", [] { key(Qt::Key_Down); }},
        {"Up", [] { key(Qt::Key_Up); }},
        {"Tab", [] { key(Qt::Key_Tab); }},
        {"Enter", [] { key(Qt::Key_Return); }},
        {"Insert", [] { key(Qt::Key_Insert); }},
        {"a click on another row", [&] { click(grid, 2, 0); }},
        {"a click on another cell of the row", [&] { click(grid, 1, 0); }},
        {"another control", [&] {
             other->setFocus();
             ui::test::settle();
         }},
        {"a post by code", [&] { ui::guarded([&] { fx.dm->Products.Post(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.errors.clear();
        click(grid, 1, 2);
        ASSERT_NE(cellEditor(grid), nullptr);
        ui::test::typeText(cellEditor(grid), QStringLiteral("abc"));
        c.leave();
        // Exactly one error is expected. Leaving a cell can also move the focus, and the same bad
        // value must not be reported a second time on that account.
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Значение 'abc' недопустимо для поля 'PRICE1': ожидается число")))
            << dialogs.errors[0].toStdString();
        EXPECT_EQ(grid.currentIndex(), grid.model()->index(1, 2));
        ASSERT_NE(cellEditor(grid), nullptr);
        EXPECT_EQ(cellEditor(grid)->text(), QStringLiteral("abc"));
        // This holds even for the case that gave the focus to another control: the refused value
        // brings it back to the editor.
        EXPECT_TRUE(cellEditor(grid)->hasFocus());
        // The row neither moves nor grows: Down and Tab stay on record 1, and Insert adds no row.
        // The field keeps its old value, 3, because "abc" never got past the editor.
        EXPECT_EQ(fx.dm->Products.RecNo(), 1);
        EXPECT_EQ(fx.dm->Products.RecordCount(), 3);
        EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Edit);
        EXPECT_DOUBLE_EQ(fx.dm->ProductsPRICE1->AsFloat(), 3);
        key(Qt::Key_Escape);  // takes back the cell
        EXPECT_EQ(cellEditor(grid)->text(), QStringLiteral("3"));
        key(Qt::Key_Escape);  // and the row
        EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    }

    // Mended, it is stored by the move.
    dialogs.errors.clear();
    click(grid, 1, 2);
    ui::test::typeText(cellEditor(grid), QStringLiteral("abc"));
    key(Qt::Key_Down);
    // The refused text is still in the editor, so it is selected in full for the new number to
    // replace it.
    cellEditor(grid)->selectAll();
    ui::test::typeText(cellEditor(grid), QStringLiteral("3,25"));
    key(Qt::Key_Down);
    EXPECT_EQ(fx.dm->Products.RecNo(), 2);
    fx.dm->Products.SetRecNo(1);
    EXPECT_DOUBLE_EQ(fx.dm->ProductsPRICE1->AsFloat(), 3.25);
    // The single error is the one for "abc"; the mended 3,25 must add none.
    EXPECT_EQ(dialogs.errors.size(), 1u);
}

TEST_F(DBGridTest, LookupDropDownSetsTheKeyColumn) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    click(grid, 0, 1);
    auto* combo = qobject_cast<QComboBox*>(grid.indexWidget(grid.currentIndex()));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    // The drop-down offers the names of the categories table, one for each of its three records
    // and in the same order.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Продукты"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Книги"));
    // The list opens below the cell, as many rows high as there are names (at most 20).
    combo->showPopup();
    ui::test::settle();
    auto* list = combo->findChild<QListView*>(QStringLiteral("lookupList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->currentIndex().row(), 0);
    // The bounds leave room for a frame around three rows but not for a fourth row, so a list of
    // fixed height would fail.
    EXPECT_GE(list->height(), 3 * list->sizeHintForRow(0));
    EXPECT_LT(list->height(), 4 * list->sizeHintForRow(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    ui::test::settle();
    EXPECT_FALSE(list->isVisible());
    // Choosing a name writes the key of the chosen category to CATEGORY1_ID, and the name shown in
    // the cell follows from that key.
    EXPECT_EQ(fx.dm->ProductsCATEGORY1_ID->AsInteger(), household);
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 1)).toString(), QStringLiteral("Хозтовары"));
    key(Qt::Key_Down);  // a closed list's arrows move between rows
    EXPECT_EQ(fx.dm->Products.RecNo(), 1);
    fx.dm->Products.First();
    EXPECT_EQ(fx.dm->ProductsCATEGORY1_ID->AsInteger(), household);
    EXPECT_EQ(fx.dm->ProductsCategory1Name->AsString(), "Хозтовары");

    // And by keyboard: Alt+Down opens the list, Down and Enter choose.
    ui::test::settle();
    // The grid has been to row 1 and back since the first combo box was fetched, so the editor on
    // this cell is looked up afresh.
    combo = qobject_cast<QComboBox*>(grid.indexWidget(grid.currentIndex()));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Хозтовары"));
    key(Qt::Key_Down, Qt::AltModifier);
    list = combo->findChild<QListView*>(QStringLiteral("lookupList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    // The list opens on the current name, item 1. Down goes to item 2, "Книги", and Enter takes
    // it.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(fx.dm->ProductsCategory1Name->AsString(), "Книги");
    // The choice is only in the edited row so far; it is not stored until the row is posted.
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Edit);
}

// Keys that move about the grid do not choose a name in a closed list: Home and End would
// otherwise put the first or last category on the row without the user opening the list.
TEST_F(DBGridTest, MovingKeysLeaveAClosedListsChoiceAlone) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    click(grid, 2, 1);
    ASSERT_NE(qobject_cast<QComboBox*>(grid.indexWidget(grid.currentIndex())), nullptr);
    // Some of these keys may lead to another row, so the product is remembered by its ID and found
    // again before its category is checked.
    const std::int32_t product = fx.dm->ProductsID->AsInteger();
    // The starting choice matters: from the middle item a step either way, or a jump to either
    // end, would change the category and be noticed.
    ASSERT_EQ(fx.dm->ProductsCATEGORY1_ID->AsInteger(), household);  // the middle one of three
    for (Qt::Key k : {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right}) {
        for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            SCOPED_TRACE(testing::Message() << k << " " << mods);
            click(grid, 2, 1);
            key(k, mods);
            // Browse shows that the key did not even start an edit, which a check of the category
            // alone could miss.
            EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
            ASSERT_TRUE(fx.dm->Products.Locate(product));
            EXPECT_EQ(fx.dm->ProductsCATEGORY1_ID->AsInteger(), household);
        }
    }
    EXPECT_EQ(fx.dm->ProductsCategory1Name->AsString(), "Хозтовары");
}

TEST_F(DBGridTest, ReadOnlyColumnsAndGridsRefuseEditing) {
    DBGrid& editable = productsGrid();
    std::vector<GridColumn> columns = productColumns();
    // Only the currency column is made read-only. The grid still has its editing options, so the
    // refusal that follows comes from the column.
    columns[4].readOnly = true;
    editable.setColumns(columns);
    ui::test::showActive(window);
    editable.setFocus();
    click(editable, 0, 4);  // a read-only lookup
    EXPECT_EQ(editable.indexWidget(editable.currentIndex()), nullptr);
    key(Qt::Key_A);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);

    // Changes the options of a grid already in use; the open-editor behaviour has to go without a
    // new grid or data source.
    editable.setOptions(kReadOnly);
    EXPECT_EQ(editable.selectionBehavior(), QAbstractItemView::SelectRows);
    click(editable, 1, 0);
    EXPECT_EQ(editable.indexWidget(editable.currentIndex()), nullptr);
    // From here each usual way into editing is tried: double click, a letter, F2, Insert and
    // moving past the end. The first Down goes from row 1 to row 2, the last; the second would
    // append a row in an editable grid.
    QTest::mouseDClick(editable.viewport(), Qt::LeftButton, {},
                       editable.visualRect(editable.model()->index(1, 0)).center());
    key(Qt::Key_B);
    key(Qt::Key_F2);
    key(Qt::Key_Insert);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(editable.indexWidget(editable.currentIndex()), nullptr);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    EXPECT_EQ(fx.dm->Products.RecordCount(), 3) << "no insert or append without editing";
}

TEST_F(DBGridTest, NewUnchangedRowIsDroppedWhenTheGridLosesFocus) {
    DBGrid& grid = productsGrid();
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 0, 100, 20);
    ui::test::showActive(window);
    grid.setFocus();
    click(grid, 1, 0);
    key(Qt::Key_Insert);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Insert);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    // Insert puts the new row at the current position, so it becomes row 1 and the old row 1 moves
    // down.
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    other->setFocus();
    ui::test::settle();
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(fx.dm->Products.RecordCount(), 3);

    // A named one stays.
    grid.setFocus();
    ui::test::settle();
    key(Qt::Key_Insert);
    // A typed name is what makes the row worth keeping. Losing the focus then neither drops nor
    // posts it: the table stays in Insert until Post is called.
    ui::test::typeText(cellEditor(grid), QStringLiteral("Сыр"));
    other->setFocus();
    ui::test::settle();
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Insert);
    fx.dm->Products.Post();
    EXPECT_EQ(fx.dm->Products.RecordCount(), 4);
    EXPECT_EQ(fx.dm->ProductsNAME->AsString(), "Сыр");
}

// Moving off a new row nobody filled in gives it up, as the classic grid does, instead of
// storing an empty row: Down then Up at the end of the table leaves no blank product behind.
TEST_F(DBGridTest, MovingOffAnUntouchedNewRowGivesItUp) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    // A way of making an untouched new row and a way of leaving it; -1 chooses the keyboard for
    // either step.
    struct Case {
        const char* name;
        int insertAt;           // -1: Down on the last row
        int clickRow;           // -1: Up
        const char* landsOn;    // the product current afterwards
    };
    const Case cases[] = {
        {"Down then Up at the end", -1, -1, "Мыло"},
        {"Insert, then a click below", 1, 3, "Мыло"},
        {"Insert, then a click above", 1, 0, "Молоко"},
        {"Insert, then Up", 1, -1, "Молоко"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.insertAt < 0) {
            // Down on row 2, the last, appends row 3. Up returns to row 2, "Мыло", and the empty
            // row is dropped.
            click(grid, 2, 0);
            key(Qt::Key_Down);
        } else {
            // After the insert the rows are "Молоко", the new one, "Хлеб", "Мыло". A click on row
            // 3 therefore means "Мыло", which becomes row 2 once the new row goes. The grid must
            // end on that product and not on the number clicked.
            click(grid, c.insertAt, 0);
            key(Qt::Key_Insert);
        }
        ASSERT_EQ(fx.dm->Products.GetState(), Table::State::Insert);
        ASSERT_EQ(grid.model()->rowCount(), 4);
        if (c.clickRow < 0) key(Qt::Key_Up);
        else click(grid, c.clickRow, 0);
        EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
        EXPECT_EQ(fx.dm->Products.RecordCount(), 3);
        EXPECT_EQ(grid.model()->rowCount(), 3);
        EXPECT_EQ(fx.dm->ProductsNAME->AsString(), c.landsOn);
        // The table and the grid are checked separately, since removing a row above the target
        // could leave the grid pointing one row too far.
        EXPECT_EQ(grid.model()->data(grid.currentIndex()).toString(), QString::fromUtf8(c.landsOn));
    }

    // A named one is stored by the move.
    click(grid, 1, 0);
    key(Qt::Key_Insert);
    ui::test::typeText(cellEditor(grid), QStringLiteral("Сыр"));
    // The same click as in the second case, but the name typed before it makes the grid store the
    // row, so the count rises to 4.
    click(grid, 3, 0);
    EXPECT_EQ(fx.dm->Products.RecordCount(), 4);
    EXPECT_EQ(fx.dm->ProductsNAME->AsString(), "Мыло");
}

// A real message box is a window of its own and takes the focus while it asks.
struct FocusTakingDialogs : ui::test::ScopedFakeDialogs {
    // Shows and focuses another window before answering, so the grid loses the focus in the middle
    // of its delete. That is also the event on which it drops an untouched new row.
    int MessageBox(const QString& text, const QString& caption, int flags) override {
        QLineEdit box;
        ui::test::showActive(box);
        box.setFocus();
        ui::test::settle();
        return ScopedFakeDialogs::MessageBox(text, caption, flags);
    }
};

TEST_F(DBGridTest, DeletingAnUntouchedNewRowDeletesOnlyThatRow) {
    FocusTakingDialogs dialogs;
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    click(grid, 1, 0);
    key(Qt::Key_Insert);
    ASSERT_EQ(fx.dm->Products.GetState(), Table::State::Insert);
    // If the loss of focus dropped the new row first, the confirmed delete would hit a stored
    // product and leave 2 records. A count of 3 shows that only the new row went.
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    EXPECT_EQ(fx.dm->Products.RecordCount(), 3) << "the question did not drop the new row before it was asked about";
}

TEST_F(DBGridTest, DownOnTheLastRowAppendsAndEscapeCancels) {
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    // The table is moved by code and the grid follows, so the Down below starts from row 2.
    fx.dm->Products.Last();
    ui::test::settle();
    key(Qt::Key_Down);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Insert);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    key(Qt::Key_Down);
    EXPECT_EQ(grid.model()->rowCount(), 4) << "no second new row below an untouched one";
    key(Qt::Key_Escape);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    EXPECT_EQ(grid.model()->rowCount(), 3);
    // Cancelling returns to the last stored row, from which the append began.
    EXPECT_EQ(grid.currentIndex().row(), 2);
}

// Tab runs along the rows as in the classic grid: past the last cell of the last row it begins a
// new row (a grid that cannot edit stays on its row), and Shift+Tab stops at the first row.
// Wrapping round to the other end of the table would lose the user's place in a long table.
TEST_F(DBGridTest, TabStopsAtTheEndsOfTheTable) {
    ui::test::ScopedFakeDialogs dialogs;
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    // With five columns this is 4. Starting at column 3, the first Tab reaches the last cell and
    // the second goes past it.
    const int last = grid.model()->columnCount() - 1;
    click(grid, 2, last - 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(2, last));
    key(Qt::Key_Tab);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Insert) << "past the end begins a new row";
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(3, 0));
    ASSERT_NE(cellEditor(grid), nullptr);
    // Naming the row decides what the next Tab past the end does: a named row is stored and
    // followed by another new one, while an untouched row stays the only new one.
    ui::test::typeText(cellEditor(grid), QStringLiteral("Соль"));
    click(grid, 3, last);
    key(Qt::Key_Tab);  // stores the named row and begins the next
    EXPECT_EQ(fx.dm->Products.RecordCount(), 4);
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(4, 0));
    click(grid, 4, last);
    key(Qt::Key_Tab);  // an untouched new row gets no second one below it
    EXPECT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(4, 0));
    // Drops the untouched row, so the Shift+Tab check starts from a table in Browse.
    key(Qt::Key_Escape);

    click(grid, 0, 0);
    // Qt reports Shift+Tab as Key_Backtab. From the first cell it goes to the last cell of the
    // same row, so the table stays on record 0.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(0, last));
    EXPECT_EQ(fx.dm->Products.RecNo(), 0);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(DBGridTest, TabInAReadOnlyGridStaysOnTheLastRow) {
    DBGrid& grid = productsGrid(kReadOnly);
    ui::test::showActive(window);
    grid.setFocus();
    fx.dm->Products.Last();
    ui::test::settle();
    // Six Tabs for five columns are enough to go past the last cell from whichever column the grid
    // starts in.
    for (int i = 0; i < grid.model()->columnCount() + 1; ++i) key(Qt::Key_Tab);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_EQ(fx.dm->Products.RecNo(), 2);
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
}

TEST_F(DBGridTest, TypingInAReadOnlyGridDoesNotJumpToARow) {
    DBGrid& grid = productsGrid(kReadOnly);
    ui::test::showActive(window);
    grid.setFocus();
    fx.dm->Products.First();
    ui::test::settle();
    const int before = fx.dm->Products.RecNo();
    const QString last = grid.model()->index(2, 0).data().toString();
    ASSERT_FALSE(last.isEmpty());
    // The first letter of another row's name would make Qt's view jump there.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, last.left(1));
    QApplication::sendEvent(&grid, &press);
    ui::test::settle();
    EXPECT_EQ(fx.dm->Products.RecNo(), before);
}

TEST_F(DBGridTest, AnEmptyTableFillsFromTheKeyboard) {
    auto* grid = new DBGrid(&window);
    grid->setGeometry(0, 0, 400, 200);
    grid->setOptions(kEditable);
    grid->setColumns({{"NAME", "Название покупателя", 300}});
    // The fixture adds no customers, so this grid starts with no rows and no current cell to edit.
    grid->setDataSource(&fx.dm->SCustomers);
    ui::test::showActive(window);
    grid->setFocus();
    ui::test::settle();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // With no last row to stand on, Down still has to begin a new row and open an editor on it.
    key(Qt::Key_Down);
    ASSERT_EQ(fx.dm->Customers.GetState(), Table::State::Insert);
    ASSERT_NE(cellEditor(*grid), nullptr);
    ui::test::typeText(cellEditor(*grid), QStringLiteral("ООО Ромашка"));
    key(Qt::Key_Down);  // stores the named row and begins the next
    EXPECT_EQ(fx.dm->Customers.RecordCount(), 1);
    EXPECT_EQ(fx.dm->Customers.GetState(), Table::State::Insert);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    // Drops the second, untouched row and leaves the stored customer as the current record.
    key(Qt::Key_Escape);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0)).toString(), QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(fx.dm->CustomersID->AsInteger(), 1);
}

TEST_F(DBGridTest, BatchModeKeepsTheGridStill) {
    DBGrid& grid = productsGrid(kReadOnly);
    ui::test::showActive(window);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    // In batch mode the table moves without the grid following, so after Last the grid is still on
    // row 0 while the table is on row 2.
    fx.dm->Products.F_SetBatchMode(true);
    fx.dm->Products.Last();
    ui::test::settle();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    fx.dm->Products.F_SetBatchMode(false);
    // Nothing settles in between: ending batch mode must itself bring the grid to the table's
    // record.
    EXPECT_EQ(grid.currentIndex().row(), 2);
}

// A number too wide for its column is cut short with a visible mark and shown whole as a tooltip;
// clipped, "12,970092773" would read as "970092773". A real the handheld holds (a single) shows,
// and is edited, as the single's shortest text; leaving that editor unchanged writes nothing.
TEST_F(DBGridTest, NumbersReadTrueAndAnUnchangedEditorWritesNothing) {
    // As a double this is about 61.86000061, not 61.86. The difference is what later shows whether
    // the value was written again from its shown text.
    const double handheld = static_cast<double>(61.86f);
    fx.dm->Products.First();
    fx.dm->Products.Edit();
    fx.dm->ProductsPRICE1->SetAsFloat(12.970092773);
    fx.dm->ProductsPRICE2->SetAsFloat(handheld);
    fx.dm->Products.Post();
    DBGrid& grid = productsGrid();
    ui::test::showActive(window);
    grid.setFocus();
    const QModelIndex wide = grid.model()->index(0, 2), single = grid.model()->index(0, 3);
    // Wide enough for all the digits, so the first tooltip check has a value that is not cut.
    grid.setColumnWidth(2, 150);
    EXPECT_EQ(grid.shownText(wide), QStringLiteral("12,970092773"));
    EXPECT_EQ(grid.shownText(single), QStringLiteral("61,86"));

    // Hides any earlier tooltip first, so an old one cannot pass for the answer, then sends the
    // help event directly instead of waiting for the mouse to rest. An empty result means that no
    // tooltip came up.
    auto tooltipAt = [&](const QModelIndex& index) {
        QToolTip::hideText();
        const QPoint at = grid.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(wide), QString()) << "a value shown whole needs no tooltip";
    grid.setColumnWidth(2, 40);
    const QString shown = grid.shownText(wide);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without the mark at its end, the cut text must be the start of the number: the leading
    // digits are kept and the trailing ones dropped.
    EXPECT_TRUE(QStringLiteral("12,970092773").startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(grid.fontMetrics().horizontalAdvance(shown), 40);
    EXPECT_EQ(tooltipAt(wide), QStringLiteral("12,970092773"));
    QToolTip::hideText();

    // The editor shows what the cell shows; going through it, or typing the same text again, leaves
    // the value as it was, to the last bit.
    click(grid, 0, 3);
    ASSERT_NE(cellEditor(grid), nullptr);
    EXPECT_EQ(cellEditor(grid)->text(), QStringLiteral("61,86"));
    key(Qt::Key_Down);
    // Opening the editor and leaving it unchanged must not start an edit, so moving down has
    // nothing to post.
    EXPECT_EQ(fx.dm->Products.GetState(), Table::State::Browse);
    click(grid, 0, 3);
    // Typing the text already shown is the harder case: "61,86" read as a number gives 61.86,
    // which would replace the stored single with a slightly different value.
    ui::test::typeText(cellEditor(grid), QStringLiteral("61,86"));
    key(Qt::Key_Down);
    fx.dm->Products.First();
    // An exact comparison on purpose; one with a tolerance would accept the value changed by
    // rewriting. The next check confirms that the two numbers do differ.
    EXPECT_EQ(fx.dm->ProductsPRICE2->AsFloat(), handheld);
    EXPECT_NE(fx.dm->ProductsPRICE2->AsFloat(), 61.86);
}

// Standing on the last row, a grid shows whole rows from its top, not the top row half under the
// column titles; whole rows also after it was hidden while the rows came in, and after a resize.
TEST_F(DBGridTest, ScrolledToTheEndShowsWholeRows) {
    auto* grid = new DBGrid(&window);
    grid->setOptions(kEditable);
    grid->setColumns({{"NAME", "Наименование", 300}});
    grid->setDataSource(&fx.dm->SCategories);
    // Needs the current row to be the last one and its editor open. A failed assertion ends only
    // this function, and the trace around each call tells which step it came from.
    auto topRowWhole = [&] {
        const int top = grid->rowAt(0);
        ASSERT_GE(top, 0);
        // Position 0 means that the top row starts exactly at the upper edge; a negative one would
        // mean that part of it is hidden under the titles.
        EXPECT_EQ(grid->rowViewportPosition(top), 0) << "top row " << top;
        const int last = grid->model()->rowCount() - 1;
        EXPECT_LE(grid->rowViewportPosition(last) + grid->rowHeight(last), grid->viewport()->height());
        EXPECT_GE(grid->rowViewportPosition(last), 0);
        const QWidget* editor = grid->indexWidget(grid->currentIndex());
        ASSERT_NE(editor, nullptr);
        // The editor is a widget laid over the cell, so it has to be moved along whenever the rows
        // are shifted to line up.
        EXPECT_EQ(editor->geometry().top(), grid->visualRect(grid->currentIndex()).top()) << "the editor on its row";
    };
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    // The height allows for about seven and a half rows below the titles, so whole rows cannot
    // fill the view exactly and a plain scroll to the bottom would cut the top one.
    grid->setGeometry(0, 0, 400, grid->horizontalHeader()->sizeHint().height() + 7 * rowHeight + rowHeight / 2);
    ui::test::showActive(window);
    grid->setFocus();
    // Brings the table to 33 categories, far more than fit, so that going to the last one must
    // scroll.
    for (int i = 0; i < 30; ++i) fx.addCategory("Категория " + std::to_string(i));
    fx.dm->Categories.Last();
    ui::test::settle();
    {
        SCOPED_TRACE("after Last");
        topRowWhole();
    }
    // Rows added while the grid is hidden arrive when it has no visible layout to scroll, so the
    // position has to be put right when it is shown again.
    grid->hide();
    for (int i = 0; i < 5; ++i) fx.addCategory("Ещё " + std::to_string(i));
    fx.dm->Categories.Last();
    grid->show();
    ui::test::settle();
    {
        SCOPED_TRACE("shown again");
        topRowWhole();
    }
    // Adds a third of a row, which gives another height that is no whole number of rows.
    grid->resize(400, grid->height() + rowHeight / 3);
    ui::test::settle();
    {
        SCOPED_TRACE("resized");
        topRowWhole();
    }
    // Hiding the grid took the focus from it, and the keys below need it back.
    grid->setFocus();
    ui::test::settle();
    key(Qt::Key_Up);
    key(Qt::Key_Down);
    {
        SCOPED_TRACE("up and down");
        topRowWhole();
    }
}

// Runs the same data through a grid used as a picker: one row high, without titles, editing or
// grid lines, where scrolling changes the current record.
class PickerTest : public DBGridTest {
protected:
    DBGrid& picker() {
        auto* grid = new DBGrid(&window);
        grid->setGeometry(184, 8, 241, 20);
        // kPicker leaves out the titles, the indicator and the lines, so the height of 20 set
        // above is left to a single row.
        grid->setOptions(kPicker);
        grid->setColumns({{"NAME", "", 200}});
        grid->setDataSource(&fx.dm->SCategories);
        return *grid;
    }
    // Compares the rows at the first and last pixel of the view. If they are the same, that row
    // fills it; -2 stands for more than one row and cannot be confused with the -1 Qt gives where
    // there is no row.
    static int shownRow(DBGrid& g) {
        const int top = g.rowAt(0), bottom = g.rowAt(g.viewport()->height() - 1);
        return top == bottom ? top : -2;
    }
};

TEST_F(PickerTest, ShowsExactlyOneRow) {
    DBGrid& p = picker();
    ui::test::showActive(window);
    EXPECT_TRUE(p.horizontalHeader()->isHidden());
    EXPECT_TRUE(p.verticalHeader()->isHidden());
    EXPECT_FALSE(p.showGrid());
    EXPECT_EQ(p.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(shownRow(p), 0);
    // The row is stretched to the height of the view, so no part of a neighbouring row can show.
    EXPECT_EQ(p.rowHeight(0), p.viewport()->height());
    EXPECT_EQ(p.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(p.verticalScrollBar()->isVisible());
}

TEST_F(PickerTest, ArrowKeysAndScrollBarMoveTheTable) {
    DBGrid& p = picker();
    ui::test::showActive(window);
    p.setFocus();
    ui::test::settle();
    key(Qt::Key_Down);
    EXPECT_EQ(fx.dm->Categories.RecNo(), 1);
    EXPECT_EQ(shownRow(p), 1);
    key(Qt::Key_Down);
    EXPECT_EQ(fx.dm->Categories.RecNo(), 2);
    // The table is already on the last of its three categories, and without editing there is no
    // row to append.
    key(Qt::Key_Down);
    EXPECT_EQ(fx.dm->Categories.RecNo(), 2) << "no new row in a picker";
    EXPECT_EQ(fx.dm->Categories.GetState(), Table::State::Browse);

    QScrollBar* bar = p.verticalScrollBar();
    // Steps the scroll bar by one, as its upper arrow does. In a picker the row in view is the
    // current record, so scrolling has to move the table as well.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ui::test::settle();
    EXPECT_EQ(fx.dm->Categories.RecNo(), 1);
    EXPECT_EQ(shownRow(p), 1);
    // A real click on the lower arrow.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
    ui::test::settle();
    EXPECT_EQ(fx.dm->Categories.RecNo(), 2);
    EXPECT_EQ(shownRow(p), 2);
}

TEST_F(PickerTest, FollowsTheCategoriesGrid) {
    DBGrid& p = picker();
    // A full grid on the same data source as the picker. The click goes to this one, and the
    // picker must scroll its only visible row to the record chosen there.
    auto* categories = new DBGrid(&window);
    categories->setGeometry(0, 100, 400, 200);
    categories->setOptions(kEditable);
    categories->setColumns({{"NAME", "Наименование", 300}});
    categories->setDataSource(&fx.dm->SCategories);
    ui::test::showActive(window);
    click(*categories, 2, 0);
    EXPECT_EQ(shownRow(p), 2);
    EXPECT_EQ(p.currentIndex().row(), 2);
    EXPECT_EQ(p.model()->data(p.model()->index(shownRow(p), 0)).toString(), QStringLiteral("Книги"));
}

TEST_F(PickerTest, RaisesDrawColumnCellAfterPainting) {
    DBGrid& p = picker();
    QSignalSpy drawn(&p, &DBGrid::drawColumnCell);
    ui::test::showActive(window);
    // Showing the window already painted the grid, so those signals are cleared. repaint paints
    // before it returns, and what is counted next comes from that one painting.
    drawn.clear();
    p.viewport()->repaint();
    ASSERT_GE(drawn.count(), 1);
    EXPECT_EQ(drawn.last().at(1).toInt(), 0);
    EXPECT_EQ(drawn.last().at(2).toInt(), 0);
}

TEST_F(PickerTest, DeletesAfterConfirmation) {
    ui::test::ScopedFakeDialogs dialogs;
    DBGrid& p = picker();
    ui::test::showActive(window);
    p.setFocus();
    ui::test::settle();
    // As in the full grid, a refusal must leave the three categories alone and only the second,
    // confirmed question removes one.
    dialogs.answer = ui::IDNO;
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(fx.dm->Categories.RecordCount(), 3);
    dialogs.answer = ui::IDYES;
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(fx.dm->Categories.RecordCount(), 2);
    EXPECT_EQ(dialogs.boxes.size(), 2u);
}

}  // namespace
