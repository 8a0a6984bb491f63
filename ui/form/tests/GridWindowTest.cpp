// The grids of the real window over a small store of its own, in both builds, driven by keys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <functional>
#include <string>

#include "Fixture.h"
#include "MainForm.h"
#include "TestApp.h"
#include "WindowTest.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "ui/PageControl.h"
#include "ui/db/DBGrid.h"
#include "ui/db/DBNavigator.h"
#include "ui/db/TableModel.h"

namespace ui {
namespace {

using store::Table;

using test::settle;

// The target is looked up at each press, because the cell editor that holds the focus is replaced
// as the current cell moves. A failed ASSERT here leaves this helper only; the calling test goes
// on and fails at its next check.
void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    settle();
}

// Sends key events that carry the character as text and no key code, so Cyrillic can be typed as
// well as Latin. The focus is asked for again before each character, since the first one may
// change which widget takes the rest.
void typeText(const QString& text) {
    for (const QChar c : text) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
    settle();
}

// Each test gets a window over a store of four rows per table, small enough that the first, middle
// and last rows can be named by number. Tests turn to a tab with show() and then act through
// whatever has the focus.
class GridWindow : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this check
        // the lines below would use a window that may not exist.
        if (HasFatalFailure()) return;
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        (void)QTest::qWaitForWindowActive(form.get());
        settle();
    }
    void fill(store::TDM& d) override { test::fillFixture(d, 4); }

    void show(QWidget* sheet, DBGrid* grid) {
        // The page has to be current before the grid is given the focus, since a widget on a
        // hidden page cannot take it.
        form->PageControl1->setCurrentPage(sheet);
        grid->setFocus();
        settle();
    }
};

INSTANTIATE_TEST_SUITE_P(Builds, GridWindow,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         test::buildName);

// Null both when the grid has no current cell and when that cell has no open editor, so callers
// check the result before using it.
QWidget* editorOf(DBGrid* grid) {
    return grid->currentIndex().isValid() ? grid->indexWidget(grid->currentIndex()) : nullptr;
}

// Marker, highlight, editor and navigator all say what the table says its current row is.
void expectOneCurrentRow(DBGrid* grid, DBNavigator* navigator) {
    // The table is the authority here: its row is read once, and each part of the grid is compared
    // with it rather than with another part.
    Table& t = grid->dataSource()->DataSet();
    const int row = t.ViewCurrentRow(), rows = grid->model()->rowCount();
    ASSERT_GE(row, 0);
    EXPECT_EQ(rows, t.ViewRowCount());
    EXPECT_EQ(grid->currentIndex().row(), row) << "current cell";
    // Exactly one row header may hold a marker. The comparison fails both when the current row has
    // none and when another row has one.
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(grid->model()->headerData(r, Qt::Vertical).toString().isEmpty(), r != row) << "marker on " << r;
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    // An empty selection would let the loop below pass without checking anything.
    ASSERT_FALSE(selected.isEmpty()) << "highlight";
    for (const QModelIndex& i : selected) EXPECT_EQ(i.row(), row) << "highlight";
    QWidget* editor = editorOf(grid);
    ASSERT_NE(editor, nullptr);
    // The focus may sit on the editor itself or on a widget inside it.
    EXPECT_TRUE(editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget()));
    // Being on the last row is not enough to disable Next: the table must also report Eof. With 4
    // rows, row 2 always enables the button, while row 3 enables it only as long as Eof is false.
    EXPECT_EQ(navigator->button(nbNext)->isEnabled(), row < rows - 1 || !t.Eof()) << "next";
    EXPECT_EQ(navigator->button(nbLast)->isEnabled(), row < rows - 1 || !t.Eof()) << "last";
    if (row < rows - 1) {
        EXPECT_TRUE(navigator->button(nbNext)->isEnabled()) << "rows lie below";
    }
    // Checked one way only: rows above demand an enabled Prior, but nothing is claimed about the
    // button on row 0.
    if (row > 0) {
        EXPECT_TRUE(navigator->button(nbPrior)->isEnabled()) << "rows lie above";
    }
}

// A new row typed in and stored by Down (the classic way to add several): the new row goes to its
// place by ID, and everything shows the row the table stands on.
TEST_P(GridWindow, OneCurrentRowAfterANewRowIsStoredByDown) {
    DBGrid* grid = form->DBGrid2;
    DBNavigator* navigator = form->DBNavigator2;
    show(form->TabSheet2, grid);
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    // Record numbers count from 0, so SetRecNo(2) is the third of the four rows.
    const Case cases[] = {
        {"first row", [&] { dm->Categories.First(); }},
        {"a middle row", [&] { dm->Categories.SetRecNo(2); }},
        {"the last row, by the navigator", [&] { QTest::mouseClick(navigator->button(nbLast), Qt::LeftButton); }},
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        settle();
        expectOneCurrentRow(grid, navigator);
        QTest::mouseClick(navigator->button(nbInsert), Qt::LeftButton);
        settle();
        ASSERT_EQ(dm->Categories.GetState(), Table::State::Insert);
        expectOneCurrentRow(grid, navigator);
        // The number makes each pass's name unique, so the check of the last row cannot be met by
        // a row left from an earlier pass.
        const QString name = QStringLiteral("Новая %1").arg(++added);
        typeText(name);
        key(Qt::Key_Down);
        ASSERT_EQ(dm->Categories.GetState(), Table::State::Browse);
        expectOneCurrentRow(grid, navigator);
        // The new row takes the highest ID and therefore sorts last wherever the insert began; the
        // first pass makes the count 5 and puts "Новая 1" on row 4.
        const int rows = grid->model()->rowCount();
        EXPECT_EQ(grid->model()->index(rows - 1, 0).data().toString(), name) << "stored at the end, by its ID";
        key(Qt::Key_Down);
        // A second Down from the last row opens yet another new row, and from a row higher up it
        // merely moves. Escape drops the empty row in the first case, so every pass adds exactly
        // one row.
        if (dm->Categories.GetState() == Table::State::Insert) key(Qt::Key_Escape);
        expectOneCurrentRow(grid, navigator);
        key(Qt::Key_Up);
        expectOneCurrentRow(grid, navigator);
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

// The same after every other way of moving, adding and dropping rows from the keyboard and the
// navigator, on a tab with a notes memo too.
TEST_P(GridWindow, OneCurrentRowWhateverMovesIt) {
    DBGrid* grid = form->DBGrid5;
    DBNavigator* navigator = form->DBNavigator5;
    show(form->TabSheet5, grid);
    // The steps build on each other: each starts from the row and state the one before it left, so
    // moving or dropping one changes what the later ones test.
    const struct Step {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"Last", [&] { QTest::mouseClick(navigator->button(nbLast), Qt::LeftButton); }},
        {"Down on the last row", [] { key(Qt::Key_Down); }},
        {"typing", [] { typeText(QStringLiteral("Склад у реки")); }},
        {"Down stores and begins another", [] { key(Qt::Key_Down); }},
        {"Escape", [] { key(Qt::Key_Escape); }},
        {"Insert in the middle", [&] {
             // First and then Down put the table on its second row, so that the insert happens
             // with rows on both sides.
             QTest::mouseClick(navigator->button(nbFirst), Qt::LeftButton);
             key(Qt::Key_Down);
             key(Qt::Key_Insert);
         }},
        {"typing", [] { typeText(QStringLiteral("Склад у моря")); }},
        {"Up stores", [] { key(Qt::Key_Up); }},
        {"Prior", [&] { QTest::mouseClick(navigator->button(nbPrior), Qt::LeftButton); }},
        {"Next", [&] { QTest::mouseClick(navigator->button(nbNext), Qt::LeftButton); }},
        {"Refresh", [&] { QTest::mouseClick(navigator->button(nbRefresh), Qt::LeftButton); }},
        {"Ctrl+Delete", [] { key(Qt::Key_Delete, Qt::ControlModifier); }},
        {"Last again", [&] { QTest::mouseClick(navigator->button(nbLast), Qt::LeftButton); }},
        {"Ctrl+Delete at the end", [] { key(Qt::Key_Delete, Qt::ControlModifier); }},
        {"a click on the first row", [&] {
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(0, 0)).center());
             settle();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        expectOneCurrentRow(grid, navigator);
    }
    // Four rows at the start, two stored by Down and Up, two removed by Ctrl+Delete. A count of 5
    // would mean that Escape kept its row or that a delete did not go through.
    EXPECT_EQ(dm->StoresList.RecordCount(), 4);
    EXPECT_TRUE(dialogs.errors.empty());
}

// Every lookup column that is not read-only, in every grid that edits, offers a list of the
// other table's names (the column's own row count, else 7) that sets the key column behind it.
TEST_P(GridWindow, EveryEditableLookupColumnOffersItsList) {
    struct Grid {
        QWidget* sheet;
        DBGrid* grid;
    };
    const Grid grids[] = {{form->TabSheet1, form->DBGrid1}, {form->TabSheet2, form->DBGrid2},
                          {form->TabSheet3, form->DBGrid3}, {form->TabSheet4, form->DBGrid4},
                          {form->TabSheet5, form->DBGrid5}, {form->TabSheet6, form->DBGrid6},
                          {form->TabSheet8, form->DBGrid10}, {form->TabSheet9, form->DBGrid7}};
    int lists = 0;
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.grid->objectName().toStdString());
        show(g.sheet, g.grid);
        TableModel* model = g.grid->tableModel();
        // Without dgEditing no column of the grid may offer a list, whatever its own read-only
        // flag says; this rules out the grids of takings and requests.
        const bool edits = g.grid->options() & dgEditing;
        for (int c = 0; c < model->columnCount(); ++c) {
            const store::Field* f = model->field(c);
            ASSERT_NE(f, nullptr) << c;
            if (!f->IsLookup()) continue;
            SCOPED_TRACE(f->FieldName());
            const bool offers = edits && !model->column(c).readOnly;
            EXPECT_EQ(model->columnEditable(c), offers);
            if (!offers) continue;
            ++lists;
            // The category column asks for 20 rows, while the currency column gives 0 and so falls
            // back to 7.
            const int rows = model->column(c).dropDownRows > 0 ? model->column(c).dropDownRows : 7;
            // Reached with the keys, as the user would: Tab along the row to the column.
            QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {},
                              g.grid->visualRect(model->index(0, 0)).center());
            settle();
            // Tab moves one column at a time from column 0, so the currency in column 4 takes four
            // presses.
            for (int i = 0; i < c; ++i) key(Qt::Key_Tab);
            ASSERT_EQ(g.grid->currentIndex(), model->index(0, c));
            auto* combo = qobject_cast<QComboBox*>(editorOf(g.grid));
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->maxVisibleItems(), rows);
            key(Qt::Key_Down, Qt::AltModifier);
            auto* list = combo->findChild<QListView*>(QStringLiteral("lookupList"));
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(list->isVisible());
            EXPECT_LE(list->height(), rows * list->sizeHintForRow(0) + 2 * 2);
            key(Qt::Key_End);
            key(Qt::Key_Return);
            EXPECT_FALSE(list->isVisible());
            const store::LookupDef& d = f->Lookup();
            // End took the last name in the list, so the lookup table's own last row says which ID
            // and name to expect. This moves that table, not the one being edited.
            d.LookupDataSet->Last();
            const std::int32_t chosen = d.LookupDataSet->FieldByName("ID").AsInteger();
            const std::string chosenName = d.LookupDataSet->FieldByName(d.ResultField).AsString();
            // The key field must already hold the choice while the row is still unsaved; the same
            // check after the store below shows that it was kept.
            EXPECT_EQ(f->DataSet().FieldByName(d.KeyField).AsInteger(), chosen);
            key(Qt::Key_Down);  // stores the row
            EXPECT_EQ(f->DataSet().GetState(), Table::State::Browse);
            // Down left the edited row, so the table has to go back before the stored values are
            // read.
            f->DataSet().First();
            EXPECT_EQ(f->DataSet().FieldByName(d.KeyField).AsInteger(), chosen);
            EXPECT_EQ(model->index(0, c).data().toString().toStdString(), chosenName);
        }
    }
    // Guards the loop itself: if the columns were wrongly taken for read-only, they would be
    // skipped and nothing else would fail.
    EXPECT_EQ(lists, 4) << "the products' category and currency, the stock rows' product and store";
    EXPECT_TRUE(dialogs.errors.empty());

    // The products' currency by typing: the first letters choose a name.
    show(form->TabSheet1, form->DBGrid1);
    QTest::mouseClick(form->DBGrid1->viewport(), Qt::LeftButton, {},
                      form->DBGrid1->visualRect(form->DBGrid1->model()->index(1, 4)).center());
    settle();
    ASSERT_NE(qobject_cast<QComboBox*>(editorOf(form->DBGrid1)), nullptr);
    // Product 2 starts with "USD 2", and "E" fits only "EUR 3", so the change can come from
    // nothing but the typed letter.
    typeText(QStringLiteral("E"));
    EXPECT_EQ(dm->ProductsCurrency1Name->AsString().substr(0, 3), "EUR");
    EXPECT_EQ(dm->Products.GetState(), Table::State::Edit);
}

// What the column refuses stays in the editor on its cell, whether the user moves with the keys
// or with the navigator, in both builds.
TEST_P(GridWindow, ARefusedNumberKeepsTheEditorOpenOnItsCell) {
    DBGrid* grid = form->DBGrid3;
    show(form->TabSheet3, grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    settle();
    // Row 1 is the dollar row with the rate 29.5, which has to be back once the edit is given up.
    const double rate = dm->CurrenciesRATE->AsFloat();
    auto* editor = qobject_cast<QLineEdit*>(editorOf(grid));
    ASSERT_NE(editor, nullptr);
    typeText(QStringLiteral("abc"));
    for (const char* how : {"Down", "Tab", "navigator"}) {
        SCOPED_TRACE(how);
        // Cleared on each pass, so the count of 1 below means one message for each attempt to
        // leave and not a running total.
        dialogs.errors.clear();
        if (std::string(how) == "Down") key(Qt::Key_Down);
        else if (std::string(how) == "Tab") key(Qt::Key_Tab);
        else QTest::mouseClick(form->DBNavigator3->button(nbNext), Qt::LeftButton);
        settle();
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Значение 'abc' недопустимо для поля 'RATE': ожидается число")))
            << dialogs.errors[0].toStdString();
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 1));
        // The pointer is compared, since a reopened editor could show the same text and yet have
        // lost the user's place in it.
        ASSERT_EQ(editorOf(grid), editor) << "the same editor, still open";
        EXPECT_EQ(editor->text(), QStringLiteral("abc"));
        EXPECT_EQ(dm->Currencies.RecNo(), 1);
    }
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    EXPECT_EQ(dm->Currencies.GetState(), Table::State::Browse);
    EXPECT_EQ(dm->CurrenciesRATE->AsFloat(), rate);
}

// A price too wide for its column is cut short with a mark, never clipped into another number.
TEST_P(GridWindow, AWidePriceIsCutShortWithAMark) {
    dm->Products.First();
    dm->Products.Edit();
    dm->ProductsPRICE1->SetAsFloat(12345678.970092773);
    dm->Products.Post();
    show(form->TabSheet1, form->DBGrid1);
    const QModelIndex price = form->DBGrid1->model()->index(0, 2);
    const QString whole = QStringLiteral("12345678,970092773");
    EXPECT_EQ(price.data().toString(), whole);
    const QString shown = form->DBGrid1->shownText(price);
    // Without its last character the cut text must be the start of the whole number: "12345…"
    // passes, but "45678…" or a bare "12345" does not.
    EXPECT_TRUE(shown == whole || (shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1))))
        << shown.toStdString();
    EXPECT_LE(form->DBGrid1->fontMetrics().horizontalAdvance(shown), form->DBGrid1->columnWidth(2));
}

}  // namespace
}  // namespace ui
