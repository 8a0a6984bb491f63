// The main grids' context menu: saving a grid's rows to a spreadsheet file and loading a CSV file
// into its table, with the file dialogs and the confirmation answered by a fake.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>
#include <sstream>

#include "testing/TestSupport.h"
#include "backups/Backups.h"
#include "ui/PageControl.h"
#include "ui/PictureButton.h"
#include "WindowTest.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "ui/StatusBar.h"
#include "ui/db/DBGrid.h"

namespace ui {
namespace {

using namespace testing_support;

using test::u;

// Runs against a form filled with sample rows. A test sets the fake dialogs' answers first and
// then triggers an action; the trigger returns when the work is done, so results can be checked on
// the next line.
class SheetsWindow : public test::WindowTest {
protected:
    void fill(store::TDM& dm) override { fillSample(dm); }
    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    fs::path path(const char* name) const { return fs::path(file(name).toStdString()); }
    // Looks the action up by object name, which does not depend on the Russian text. Gives null
    // when the grid has no such action.
    static QAction* action(DBGrid* grid, const char* name) {
        for (QAction* a : grid->actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // The grids that carry the two menu entries. ProductsCategoryGrid is left out, as it must have
    // none.
    std::vector<DBGrid*> mainGrids() const {
        return {form->DBGrid1, form->DBGrid2, form->DBGrid3, form->DBGrid4,
                form->DBGrid5, form->DBGrid6, form->DBGrid10, form->DBGrid7};
    }
};

// The texts of the menu a right click at `at` on target shows (closed at once).
QStringList menuOn(QWidget* target, QPoint at) {
    // Shared with the timer's lambda, so the list is still valid should the timer fire after this
    // function has returned.
    auto shown = std::make_shared<QStringList>();
    // Queued before the click is sent, because an open menu runs its own event loop and blocks
    // sendEvent. The timer fires inside that loop, reads the entries and closes the menu, which
    // lets sendEvent return.
    QTimer::singleShot(0, [shown] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) *shown << a->text();
            menu->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &click);
    // If no menu came up, the timer fires here at the latest and the list stays empty.
    test::settle();
    return *shown;
}

// Each test below runs once for each of the two builds, whose traits it gets from GetParam().
INSTANTIATE_TEST_SUITE_P(Builds, SheetsWindow,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         test::buildName);

TEST_P(SheetsWindow, EveryMainGridOffersBothInItsContextMenu) {
    for (DBGrid* grid : mainGrids()) {
        ASSERT_NE(action(grid, "SaveToFile"), nullptr) << grid->objectName().toStdString();
        EXPECT_EQ(action(grid, "SaveToFile")->text(), u("Сохранить в файл…"));
        EXPECT_EQ(action(grid, "LoadFromFile")->text(), u("Загрузить из файла…"));
        EXPECT_EQ(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    }
    EXPECT_TRUE(form->ProductsCategoryGrid->actions().isEmpty());

    // A right click on a row shows the two entries.
    const QStringList both{u("Сохранить в файл…"), u("Загрузить из файла…")};
    DBGrid* grid = form->DBGrid2;
    // Sent to the viewport, since that is the widget that gets the mouse events over a grid's
    // rows.
    EXPECT_EQ(menuOn(grid->viewport(), grid->visualRect(grid->model()->index(1, 0)).center()), both);

    // So does one on the current row, where the cell's editor stands open.
    form->activateWindow();
    // The grid opens its editor when it has the focus, which needs an active window and the grid's
    // page in front.
    QApplication::setActiveWindow(form.get());
    (void)QTest::qWaitForWindowActive(form.get());
    form->PageControl1->setCurrentPage(form->TabSheet2);
    grid->setFocus();
    test::settle();
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(editor, nullptr);
    // The editor covers the cell and receives the click itself. It must show the grid's entries
    // and not a text box's own menu.
    EXPECT_EQ(menuOn(editor, editor->rect().center()), both);
}

TEST_P(SheetsWindow, SaveWritesTheRowsTheGridShowsWithItsLookups) {
    // The check box narrows the products to the category that is current when it is clicked, so
    // the position has to be set first.
    dm->Categories.Locate(1);
    form->ProductsCategoryCheck->click();  // only the tea
    dialogs.saveFile = file("tea.csv");
    action(form->DBGrid1, "SaveToFile")->trigger();
    // The text after << is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    EXPECT_EQ(dialogs.fileTitle, u("Сохранить в файл"));
    EXPECT_TRUE(dialogs.fileStart.endsWith(QLatin1String("Products.xlsx"))) << dialogs.fileStart.toStdString();
    // The file starts with the UTF-8 mark and separates by semicolons. Numbers have a decimal
    // comma and stand in quotes, as in \"12,5\", and the looked-up names follow the table's own
    // columns.
    EXPECT_EQ(readFile(path("tea.csv")),
              "\xEF\xBB\xBFID;NAME;NOTES;CATEGORY1_ID;PRICE1;CURRENCY1_ID;PRICE2;CURRENCY2_ID;Category1Name;"
              "Currency1Name\r\n"
              "1;Чай зелёный;Китай;1;\"12,5\";0;\"0,25\";1;Чай;руб\r\n");
    EXPECT_EQ(form->StatusBar->SimpleText(), u("Сохранено в файл ") + file("tea.csv"));
    // Saving must leave the user on the record that was current before it.
    EXPECT_EQ(dm->ProductsID->AsInteger(), 1);

    dialogs.saveFile = file("stock.xlsx");
    action(form->DBGrid4, "SaveToFile")->trigger();
    EXPECT_TRUE(dialogs.errors.empty());
    // An xlsx workbook is a ZIP archive, and those begin with the letters PK.
    EXPECT_EQ(readFile(path("stock.xlsx")).substr(0, 2), "PK");

    // The ending of the chosen name decides the format. One that is not supported gives an error
    // naming .xlsx and makes no file.
    dialogs.saveFile = file("stock.txt");
    action(form->DBGrid4, "SaveToFile")->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(QLatin1String(".xlsx"))) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(fs::exists(path("stock.txt")));

    dialogs.saveFile.reset();  // cancelled
    action(form->DBGrid4, "SaveToFile")->trigger();
    // Still the one error from the .txt attempt: cancelling adds none.
    EXPECT_EQ(dialogs.errors.size(), 1u);
}

TEST_P(SheetsWindow, ASaveThatCannotBeMadeSaysWhyInRussianAndKeepsTheStore) {
    const QString storeFile = file(GetParam()->isKD() ? "Sundukon14.mdb" : "Data/Products.db");
    // The store's bytes before the attempts, to be compared at the end. For Sunduk the products
    // table's own file is taken.
    const std::string before = readFile(path(GetParam()->isKD() ? "Sundukon14.mdb" : "Data/Products.db"));
    struct Case {
        QString chosen, error;
    };
    const std::vector<Case> cases{
        {file("missing/p.xlsx"), u("Файл ") + file("missing/p.xlsx") +
                                     u(": не удаётся создать. Проверьте, что папка существует и в неё можно писать, "
                                       "и повторите.")},
        {storeFile, u("Файл ") + storeFile + u(": это файл базы данных, он оставлен без изменений. Выберите другой файл.")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of one below belongs to this case alone.
        dialogs.errors.clear();
        dialogs.saveFile = c.chosen;
        action(form->DBGrid1, "SaveToFile")->trigger();
        ASSERT_EQ(dialogs.errors.size(), 1u) << c.chosen.toStdString();
        // Compares just the beginning, since the message may go on after this text.
        EXPECT_TRUE(dialogs.errors[0].startsWith(c.error)) << dialogs.errors[0].toStdString();
    }
    // A save into a folder that does not exist must not create it.
    EXPECT_FALSE(fs::exists(path("missing")));
    EXPECT_EQ(readFile(path(GetParam()->isKD() ? "Sundukon14.mdb" : "Data/Products.db")), before);
}

TEST_P(SheetsWindow, LoadAsksWithTheCountsThenMergesAndRefreshesTheGrids) {
    // The row with ID 2 matches an existing category and updates it. The row with an empty ID is
    // new and gets its number from the table. That gives the counts of one and one in the
    // question.
    std::ofstream(path("cats.csv")) << "ID;NAME\n2;Кофе в зёрнах\n;Пряности\n";
    dialogs.openFile = file("cats.csv");
    dialogs.answer = IDNO;
    action(form->DBGrid2, "LoadFromFile")->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              u("Загрузить файл %1?\nЗагружаются столбцы таблицы: ID, NAME.\nБудет обновлено строк: 1, добавлено строк: 1.")
                  .arg(file("cats.csv")));
    EXPECT_EQ(dialogs.boxes[0].caption, u("Подтверждение"));
    EXPECT_EQ(dialogs.boxes[0].flags, MB_YESNO | MB_ICONQUESTION);
    // The counts are worked out before the question, and No leaves the three sample rows as they
    // are.
    EXPECT_EQ(dm->Categories.RecordCount(), 3);

    dialogs.answer = IDYES;
    action(form->DBGrid2, "LoadFromFile")->trigger();
    EXPECT_TRUE(dialogs.errors.empty());
    // Three rows before and one added. The grid itself is asked, so this also shows that it was
    // refreshed.
    EXPECT_EQ(form->DBGrid2->model()->rowCount(), 4);
    EXPECT_EQ(form->DBGrid2->model()->index(3, 0).data().toString(), u("Пряности"));
    // The products grid shows the new category name through its lookup.
    EXPECT_EQ(form->DBGrid1->model()->index(1, 1).data().toString(), u("Кофе в зёрнах"));
    EXPECT_EQ(form->StatusBar->SimpleText(),
              u("Загружено из файла %1: обновлено строк: 1, добавлено строк: 1").arg(file("cats.csv")));
    // A new record must not get a number that a loaded row already has.
    dm->Categories.Append();
    EXPECT_EQ(dm->CategoriesID->AsInteger(), 7);  // after the 6 the file's row was given
    // Drops the appended row, which was needed just for its number.
    dm->Categories.Cancel();
}

// A workbook saved from a grid loads back into it: the open dialog offers workbooks first with CSV.
TEST_P(SheetsWindow, AWorkbookSavedFromAGridLoadsBackIntoIt) {
    // The whole data as text, to be compared after the round trip.
    const std::string before = dumpAll(*dm);
    dialogs.saveFile = file("rates.xlsx");
    action(form->DBGrid3, "SaveToFile")->trigger();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    // fileFilters holds the filters of the latest dialog, so it is checked here for saving and
    // again after the load for opening.
    EXPECT_TRUE(dialogs.fileFilters.startsWith(u("Книга Excel (*.xlsx)"))) << dialogs.fileFilters.toStdString();
    // With the table emptied, the rows compared below can have come from nowhere but the workbook.
    dm->Currencies.EmptyTable();
    dialogs.openFile = file("rates.xlsx");
    dialogs.answer = IDYES;
    action(form->DBGrid3, "LoadFromFile")->trigger();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    EXPECT_TRUE(dialogs.fileFilters.startsWith(u("Таблицы (*.csv *.xlsx *.ods)"))) << dialogs.fileFilters.toStdString();
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_EQ(form->DBGrid3->model()->rowCount(), 2);
}

TEST_P(SheetsWindow, ABadFileGoesToTheErrorBoxAndChangesNothing) {
    const std::string before = dumpAll(*dm);
    // Comma-separated here, where the other files use semicolons. The first row is good and the
    // second is not, so a load that stored rows as it went would leave a change behind.
    std::ofstream(path("bad.csv")) << "ID,RATE\n0,2\n1,курс\n";
    dialogs.openFile = file("bad.csv");
    action(form->DBGrid3, "LoadFromFile")->trigger();
    // The error comes before the question, so the user is not asked about a file that cannot be
    // loaded.
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0],
              u("Файл ") + file("bad.csv") + u(": строка 3, столбец 2 (RATE): значение «курс» не является числом"));
    EXPECT_EQ(dumpAll(*dm), before);
}

TEST_P(SheetsWindow, ALoadIsCopiedFirstAndTheRestoreButtonPutsItBack) {
    const std::string before = dumpAll(*dm);
    std::ofstream(path("bad.csv")) << "ID,RATE\n1,курс\n";
    std::ofstream(path("rates.csv")) << "ID;RATE\n1;95,5\n;2\n";
    std::ofstream(path("header.csv")) << "ID;RATE\n";
    // A refused file, a load answered No and a file of no rows make no copy.
    dialogs.openFile = file("bad.csv");
    action(form->DBGrid3, "LoadFromFile")->trigger();
    dialogs.openFile = file("rates.csv");
    dialogs.answer = IDNO;
    action(form->DBGrid3, "LoadFromFile")->trigger();
    dialogs.openFile = file("header.csv");
    dialogs.answer = IDYES;
    action(form->DBGrid3, "LoadFromFile")->trigger();
    EXPECT_TRUE(backups::listBackups(*dm).empty());
    EXPECT_EQ(dumpAll(*dm), before);
    dialogs.openFile = file("rates.csv");

    dialogs.answer = IDYES;
    action(form->DBGrid3, "LoadFromFile")->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);  // the refused file's
    // The load has to change something, or the comparison after the restore would prove nothing.
    ASSERT_NE(dumpAll(*dm), before);
    const std::vector<backups::BackupEntry> copies = backups::listBackups(*dm);
    ASSERT_EQ(copies.size(), 1u);
    // The first 19 characters of the name are skipped; the five after them tell that a load made
    // the copy.
    EXPECT_EQ(copies[0].name.substr(19, 5), " load") << copies[0].name;

    // Chooses the first copy of the list that the restore button offers.
    dialogs.row = 0;
    QTest::mouseClick(form->RestoreButton, Qt::LeftButton);
    ASSERT_EQ(dialogs.offered.size(), 1u);
    EXPECT_EQ(dialogs.offered[0][1], u("загрузка из файла"));
    // The restore has added no error to the earlier one, and the data below must equal the state
    // before the load.
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dumpAll(*dm), before);
}

TEST_P(SheetsWindow, ALoadWhoseCopyCannotBeMadeChangesNothingAndSaysWhy) {
    const std::string before = dumpAll(*dm);
    // A plain file takes the name of the folder for the copies, so that folder cannot be made.
    std::ofstream(path("Backups")) << "not a folder";
    std::ofstream(path("rates.csv")) << "ID;RATE\n1;95,5\n";
    dialogs.openFile = file("rates.csv");
    action(form->DBGrid3, "LoadFromFile")->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(u("перед загрузкой из файла, ничего не изменено")))
        << dialogs.errors[0].toStdString();
    // The copy comes before the first change to the table, so when it fails the data is still as
    // it was.
    EXPECT_EQ(dumpAll(*dm), before);
}

}  // namespace
}  // namespace ui
