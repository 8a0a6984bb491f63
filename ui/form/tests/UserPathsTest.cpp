// What a user does in the window, driven through the real controls on a small store.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QListView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Fixture.h"
#include "MainForm.h"
#include "TestApp.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "ui/PageControl.h"
#include "ui/db/DBGrid.h"
#include "ui/db/DBMemo.h"
#include "ui/db/DBNavigator.h"

namespace ui {
namespace {

using store::Table;

// Drives the main window with mouse and key events and checks both what the controls show and what
// the data module's tables hold. Each test gets a temporary working folder, a store filled with
// fixture rows and a shown, active window bound to it. The helpers that send input end with
// settle(), which runs the event loop three times, so that work posted by one handler, and by the
// work that follows from it, is done before the next check. Dialogs are answered by a fake that
// records them.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Text of any script, one character at a time (QTest's key clicks know only ASCII).
void typeText(QWidget* w, const QString& text) {
    // A QChar is one UTF-16 unit, so a character outside the basic plane would arrive as two
    // halves. The texts used here stay within it: "☕" is a single unit and becomes a single '?'.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
    settle();
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    // A failed ASSERT leaves only this helper, not the test that called it. There is a focus
    // widget only while a window of the program is active, which SetUp waits for.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k, mods);
    settle();
}

void clickCell(DBGrid* grid, int row, int column) {
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // grid itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, column)).center());
    settle();
}

void clickButton(DBNavigator* navigator, NavigateBtn b) {
    QAbstractButton* button = navigator->button(b);
    // A disabled button swallows clicks without a word, so a wrong navigator state is reported
    // here rather than as a puzzling failure later.
    ASSERT_TRUE(button->isEnabled()) << b;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

QString cell(DBGrid* grid, int row, int column) {
    return grid->model()->data(grid->model()->index(row, column)).toString();
}

// The row of `table` whose text field `field` holds `text`, made current; false when none.
bool locate(Table& table, const char* field, const std::string& text) {
    // The search moves the table's own current record, so controls bound to the table follow it.
    // On success the loop stops on the match; on failure the table is left at its end.
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName(field).AsString() == text) return true;
    return false;
}

// Owns the store's folder, the data module and the window. The window uses the data module through
// a plain pointer, so it has to be unbound before the module is destroyed, both in TearDown and in
// reopen(). The folder is declared first and so outlives everything that works in it.
class UserPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        openStore();
        // The rows are written before the window is bound, so it meets a filled store.
        test::fillFixture(*dm, 4);
        form = std::make_unique<TForm1>(store::BuildTraits::KD());
        form->BindDataModule(dm.get());
        form->show();
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        // Keyboard focus depends on an active window; without this wait key() could find no focus
        // widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        settle();
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT stopped SetUp, so the window may not have been made
        // yet.
        if (form) form->BindDataModule(nullptr);
        form.reset();
        dm.reset();
        // The working folder is moved away before the temporary folder is removed by its
        // destructor.
        QDir::setCurrent(previous);
    }

    void openStore() {
        const auto& kd = store::BuildTraits::KD();
        // The file name is the same at each call, so a second call opens what the first one left
        // on disk.
        dm = std::make_unique<store::TDM>(kd, store::makeStore(kd, dir.filePath("Sundukon14.mdb").toStdString()));
        dm->DMCreate();
    }
    // Closing and starting again: the window lets go, the store is closed and opened anew.
    void reopen() {
        form->BindDataModule(nullptr);
        dm->DMDestroy();
        dm.reset();
        openStore();
        form->BindDataModule(dm.get());
        settle();
    }
    void turnTo(QWidget* sheet) {
        form->PageControl1->setCurrentPage(sheet);
        settle();
    }

    QTemporaryDir dir;
    QString previous;
    test::ScopedFakeDialogs fake;
    std::unique_ptr<store::TDM> dm;
    std::unique_ptr<TForm1> form;
};

TEST_F(UserPathsTest, AddAProductNameItPickACategoryWriteNotesAndFindItAgain) {
    DBGrid* grid = form->DBGrid1;
    grid->setFocus();
    settle();
    const int rowsBefore = dm->Products.RecordCount();

    clickButton(form->DBNavigator1, nbInsert);
    ASSERT_EQ(dm->Products.GetState(), Table::State::Insert);
    // The grid's current row follows the inserted record, which tells where to click next.
    const int row = grid->currentIndex().row();
    ASSERT_GE(row, 0);

    clickCell(grid, row, 0);
    // The editor is found as the widget set on the current cell, so the click above must have made
    // this cell current.
    auto* name = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    ASSERT_NE(name, nullptr) << "the name cell shows its editor";
    typeText(name, QString::fromUtf8("Пряники тульские"));

    clickCell(grid, row, 1);
    auto* category = qobject_cast<QComboBox*>(grid->indexWidget(grid->currentIndex()));
    ASSERT_NE(category, nullptr) << "the category cell offers the list of categories";
    EXPECT_EQ(category->maxVisibleItems(), 20);
    ASSERT_EQ(category->count(), dm->Categories.RecordCount());
    category->showPopup();
    settle();
    // The popup's list is looked up by object name, after showPopup and a settle have brought it
    // up.
    auto* list = category->findChild<QListView*>(QStringLiteral("lookupList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    const int pick = 2;
    const QString pickedName = list->model()->index(pick, 0).data().toString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(pick, 0)).center());
    settle();
    // The picked name shows in the cell while the record is still being inserted, before the post.
    EXPECT_EQ(cell(grid, row, 1), pickedName);

    QTest::mouseClick(form->DBMemo1->viewport(), Qt::LeftButton);
    settle();
    typeText(form->DBMemo1, QString::fromUtf8("Печатные, с повидлом"));

    clickButton(form->DBNavigator1, nbPost);
    EXPECT_EQ(dm->Products.GetState(), Table::State::Browse);
    EXPECT_EQ(dm->Products.RecordCount(), rowsBefore + 1);
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(fake.errors.empty()) << fake.errors.front().toStdString();

    // Opening the store anew makes the checks below read what was saved, not what the old tables
    // held in memory.
    reopen();
    ASSERT_TRUE(locate(dm->Products, "NAME", "Пряники тульские"));
    EXPECT_EQ(QString::fromStdString(dm->ProductsCategory1Name->AsString()), pickedName);
    // The name shown in the product comes by way of its category number; following that number by
    // hand must lead to the same category.
    ASSERT_TRUE(dm->Categories.Locate(dm->ProductsCATEGORY1_ID->AsInteger()));
    EXPECT_EQ(QString::fromStdString(dm->CategoriesNAME->AsString()), pickedName);
    EXPECT_EQ(dm->ProductsNOTES->AsString(), "Печатные, с повидлом");
    // The window shows it too, with its notes.
    settle();
    EXPECT_EQ(cell(grid, grid->currentIndex().row(), 0), QString::fromUtf8("Пряники тульские"));
    EXPECT_EQ(form->DBMemo1->toPlainText(), QString::fromUtf8("Печатные, с повидлом"));
}

TEST_F(UserPathsTest, TypedCharactersTheHandheldCannotHoldShowAsQuestionMarks) {
    turnTo(form->TabSheet2);
    DBGrid* grid = form->DBGrid2;
    clickCell(grid, 0, 0);
    auto* name = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    ASSERT_NE(name, nullptr);
    // Selecting everything first makes the typed text replace the old name instead of joining it.
    name->selectAll();
    typeText(name, QString::fromUtf8("Кофе «Café» ☕"));
    clickButton(form->DBNavigator2, nbPost);
    // Cyrillic letters and the « » quotes are kept; "é" and "☕" each turn into one '?'.
    EXPECT_EQ(dm->CategoriesNAME->AsString(), "Кофе «Caf?» ?");
    EXPECT_EQ(cell(grid, 0, 0), QString::fromUtf8("Кофе «Caf?» ?"));

    // The notes memo shows the '?' as soon as the character is typed, the cursor going on after it.
    turnTo(form->TabSheet5);
    QTest::mouseClick(form->DBMemo2->viewport(), Qt::LeftButton);
    settle();
    form->DBMemo2->selectAll();
    typeText(form->DBMemo2, QString::fromUtf8("Straße → 5"));
    // Each replacement is one character for one, here "ß" and "→", so the ten typed characters
    // stay ten and later ones land in their places.
    EXPECT_EQ(form->DBMemo2->toPlainText(), QString::fromUtf8("Stra?e ? 5"));
    // No post comes before this check: the field already holds the typed text while the record is
    // being edited.
    EXPECT_EQ(dm->StoresListNOTES->AsString(), "Stra?e ? 5");
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(UserPathsTest, MovingAGridMovesThePickersOnItsTable) {
    struct Case {
        QWidget* sheet;
        DBGrid* grid;
        Table* table;
        std::vector<DBGrid*> pickers;
    };
    const std::vector<Case> cases = {
        {form->TabSheet2, form->DBGrid2, &dm->Categories,
         {form->ProductsCategoryGrid, form->StoresStateCategoryGrid}},
        {form->TabSheet5, form->DBGrid5, &dm->StoresList, {form->StoresStateStoreGrid, form->ReqPosStoreGrid}},
        {form->TabSheet3, form->DBGrid3, &dm->Currencies, {form->ReqPosCurrencyGrid}},
        {form->TabSheet9, form->DBGrid7, &dm->Customers, {form->RequestsCustomerGrid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        turnTo(c.sheet);
        clickCell(c.grid, 2, 0);
        // RecNo counts from zero here, matching the grid row that was clicked.
        EXPECT_EQ(c.table->RecNo(), 2);
        for (DBGrid* picker : c.pickers) {
            SCOPED_TRACE(picker->objectName().toStdString());
            // Checked while the picker's tab is still behind: it must follow the table without
            // being shown.
            EXPECT_EQ(picker->currentIndex().row(), 2);
            // When its tab comes to the front, the picker's one visible row is that row.
            turnTo(picker->parentWidget()->parentWidget());  // panel, then its tab
            EXPECT_EQ(picker->rowAt(picker->viewport()->height() / 2), 2);
            EXPECT_EQ(cell(picker, 2, 0), cell(c.grid, 2, 0));
            // Back to the grid's own tab, so that the next picker is also checked from behind.
            turnTo(c.sheet);
        }
    }
}

TEST_F(UserPathsTest, RevenueAndRequestsCannotBeEditedButRowsCanBeDeleted) {
    struct Case {
        QWidget* sheet;
        DBGrid* grid;
        DBNavigator* navigator;
        Table* table;
    };
    for (const Case& c : {Case{form->TabSheet6, form->DBGrid6, form->DBNavigator6, &dm->ReqPos},
                          Case{form->TabSheet8, form->DBGrid10, form->DBNavigator8, &dm->Requests}}) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        turnTo(c.sheet);
        c.grid->setFocus();
        clickCell(c.grid, 1, 1);
        const QString before = cell(c.grid, 1, 1);
        // A double click, F2, a typed letter and Insert are each tried as a way into editing; none
        // may open an editor or leave Browse.
        QTest::mouseDClick(c.grid->viewport(), Qt::LeftButton, {},
                           c.grid->visualRect(c.grid->model()->index(1, 1)).center());
        settle();
        key(Qt::Key_F2);
        key(Qt::Key_X);
        key(Qt::Key_Insert);
        EXPECT_EQ(c.grid->indexWidget(c.grid->currentIndex()), nullptr);
        EXPECT_EQ(c.table->GetState(), Table::State::Browse);
        EXPECT_EQ(cell(c.grid, 1, 1), before);
        // isVisibleTo asks whether the button itself was hidden, whatever the state of the windows
        // above it.
        for (NavigateBtn b : {nbInsert, nbEdit, nbPost, nbCancel})
            EXPECT_FALSE(c.navigator->button(b)->isVisibleTo(c.navigator)) << b;

        const int rows = c.table->RecordCount();
        // Answering No must keep the row. The later Yes stays in force for the navigator's delete
        // too, so of the original rows two go in all.
        fake.answer = IDNO;
        key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(c.table->RecordCount(), rows);
        fake.answer = IDYES;
        key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(c.table->RecordCount(), rows - 1);
        clickButton(c.navigator, nbDelete);
        EXPECT_EQ(c.table->RecordCount(), rows - 2);
        // Two from Ctrl+Delete, the refused one included, and one from the navigator button.
        ASSERT_EQ(fake.boxes.size(), 3u);
        for (const auto& box : fake.boxes) EXPECT_EQ(box.flags, MB_YESNO | MB_ICONQUESTION);
        // Cleared so that the second grid also counts its boxes from zero.
        fake.boxes.clear();
    }
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(UserPathsTest, RequestNotesStayEditable) {
    turnTo(form->TabSheet8);
    clickCell(form->DBGrid10, 0, 2);
    // The number is remembered because the later click moves to another request, and the notes
    // must be read from this one.
    const std::int32_t request = dm->RequestsID->AsInteger();
    QTest::mouseClick(form->DBMemo4->viewport(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(form->DBMemo4->isReadOnly());
    form->DBMemo4->selectAll();
    typeText(form->DBMemo4, QString::fromUtf8("Позвонить заранее"));
    EXPECT_EQ(dm->Requests.GetState(), Table::State::Edit);
    clickCell(form->DBGrid10, 1, 2);  // a move posts it
    EXPECT_EQ(dm->Requests.GetState(), Table::State::Browse);
    // Returns to the edited request by its number, since the current record is now the one
    // clicked.
    ASSERT_TRUE(dm->Requests.Locate(request));
    EXPECT_EQ(dm->RequestsNOTES->AsString(), "Позвонить заранее");
}

TEST_F(UserPathsTest, TheCategorySwitchGivesNewProductsTheChosenCategory) {
    // The data module asks the window's check box when it makes a new product.
    turnTo(form->TabSheet2);
    // The current row of the categories table is the chosen category; turning back to the products
    // tab leaves it in place.
    clickCell(form->DBGrid2, 3, 0);
    const std::int32_t category = dm->CategoriesID->AsInteger();
    turnTo(form->TabSheet1);
    form->ProductsCategoryCheck->setChecked(true);
    // The callback is tested for being set before it is called, so an unbound one fails the check
    // instead of crashing.
    ASSERT_TRUE(dm->ProductsCategoryCheckOn && dm->ProductsCategoryCheckOn());
    form->DBGrid1->setFocus();
    clickButton(form->DBNavigator1, nbInsert);
    EXPECT_EQ(dm->ProductsCATEGORY1_ID->AsInteger(), category);
    // Drops the unfinished product, so that no insert is pending when the window is unbound.
    clickButton(form->DBNavigator1, nbCancel);
}

}  // namespace
}  // namespace ui
