// The conversion commands driven from the window: clicks on the Export/Import tab's buttons, with
// the status bar and the toolkit's dialogs answered by a fake.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <fstream>
#include <iterator>

#include "MainForm.h"
#include "TestApp.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestSupport.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "backups/Backups.h"
#include "convert/Preview.h"
#include "ui/Keyboard.h"
#include "ui/PageControl.h"
#include "ui/PictureButton.h"
#include "ui/StatusBar.h"
#include "ui/db/DBGrid.h"

namespace ui {
namespace {

using namespace testing_support;

using test::u;

// Remembers what the folder dialog was opened with.
struct RecordingDialogs : test::ScopedFakeDialogs {
    // Keeps the three arguments in parallel vectors, one entry per call, so an index names the
    // same call in owners, titles and starts. The result is the folder set by the test; an empty
    // optional stands for the user cancelling.
    std::optional<QString> ChooseFolder(QWidget* owner, const QString& title, const QString& start) override {
        owners.push_back(owner);
        titles.push_back(title);
        starts.push_back(start);
        return folder;
    }
    // Records the list first, then lets the base fake pick the row, so that dialogs.row and
    // dialogs.offered work as they do without this subclass. A test needs lists when one click
    // offers two lists in a row, because offered shows the latest one.
    std::optional<int> ChooseRow(QWidget* owner, const QString& title, const QStringList& headers,
                                 const std::vector<QStringList>& rows) override {
        lists.push_back({title, headers, rows});
        return ScopedFakeDialogs::ChooseRow(owner, title, headers, rows);
    }
    std::vector<QWidget*> owners;
    std::vector<QString> titles, starts;
    struct List {
        QString title;
        QStringList headers;
        std::vector<QStringList> rows;
    };
    std::vector<List> lists;  // every list offered, in turn
};

// Runs every TEST_P below once per build, on a fresh sample store with a shown form bound to it.
// The parameter is a pointer to the build's traits; the tests drive the form by clicks and then
// read the store, the exported files and the fake's records.
class CommandsWindow : public ::testing::TestWithParam<const store::BuildTraits*> {
protected:
    // The order matters: the application object has to exist before a widget is made, and the
    // store is filled before the form is bound to it. The exchange folder is kept apart from the
    // store folder, so damaging or replacing the handheld's files can't touch the store itself.
    void SetUp() override {
        test::app();
        fs::create_directories(dir.path() / "store");
        dm = openStore(traits(), dir.path() / "store");
        fillSample(*dm);
        form = std::make_unique<TForm1>(traits());
        form->BindDataModule(dm.get());
        form->show();
        files = dir.path() / "files";
        fs::create_directories(files);
    }
    void TearDown() override {
        form.reset();  // unbound before the data module goes
        dm.reset();
    }
    const store::BuildTraits& traits() const { return *GetParam(); }
    void click(PictureButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QString status() const { return form->StatusBar->SimpleText(); }

    // Declared first and so destroyed last: the folder object outlives the data module whose store
    // lies inside it.
    TempDir dir;
    std::unique_ptr<store::TDM> dm;
    std::unique_ptr<TForm1> form;
    fs::path files;
    // A test that sets no answer gets Yes: ImportButtonReplacesTheTables leaves it alone and its
    // import still goes on past the question.
    RecordingDialogs dialogs;
};

// The last argument turns the program name into the test's suffix. Google Test takes letters,
// digits and underscores there, and the two names must differ.
INSTANTIATE_TEST_SUITE_P(Builds, CommandsWindow,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// Two rounds with the tables empty: after No the file must be byte for byte what it was, after Yes
// it is replaced by one with no records.
TEST_P(CommandsWindow, ExportOfEightEmptyTablesAsksFirstAndNoKeepsTheFiles) {
    form->ExportPath->setText(QString::fromStdString(files.string()));
    click(form->ExportButton);  // the handheld's files as they are now
    const std::string products = readFile(files / "ZN_Products.pdb");
    // Clearing asks a question of its own, hence the Yes here. Its box is then dropped so that the
    // count below starts with the export's question.
    dialogs.answer = IDYES;
    click(form->ClearAllTables);
    dialogs.boxes.clear();
    const QString before = status();

    dialogs.answer = IDNO;
    click(form->ExportButton);
    // An ASSERT rather than an EXPECT, because the next lines index into the vector; going on with
    // an empty one would be undefined behaviour.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, u("Все таблицы пусты. Экспорт заменит базы на устройстве пустыми. Продолжить?"));
    EXPECT_EQ(dialogs.boxes[0].caption, u("Подтверждение"));
    // MB_DEFBUTTON2 puts the default on No, so a stray Enter doesn't replace the handheld's data
    // with nothing.
    EXPECT_EQ(dialogs.boxes[0].flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(status(), before);
    EXPECT_EQ(readFile(files / "ZN_Products.pdb"), products);

    dialogs.answer = IDYES;
    click(form->ExportButton);
    // The boxes were not cleared between the rounds: one question from the refused export and one
    // from the accepted one, with no error box added.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(status(), u("Экспортирование базы данных в формат Palm завершено"));
    EXPECT_EQ(recordCount(files / "ZN_Products.pdb"), 0);
}

// Builds its own store instead of using the fixture, since it needs one that fails to compact. The
// import has succeeded by then, so the outcome is the usual final status plus a warning box, and
// not an entry in the error list.
TEST(CommandsWindowWarning, AnImportWhoseFileWasNotCompactedEndsWithAWarningBox) {
    test::app();
    test::ScopedFakeDialogs dialogs;
    TempDir dir;
    // The data module takes ownership of the store. It is declared before the form, so the form is
    // destroyed first.
    store::TDM dm(store::BuildTraits::KD(), std::make_unique<StoreOnAFullDisk>(dir.path() / "s.mdb"));
    dm.DMCreate();
    fillSample(dm);
    const fs::path files = dir.path() / "files";
    fs::create_directories(files);
    TForm1 form(store::BuildTraits::KD());
    form.BindDataModule(&dm);
    form.show();
    form.ExportPath->setText(QString::fromStdString(files.string()));
    form.ImportPath->setText(QString::fromStdString(files.string()));
    QTest::mouseClick(form.ExportButton, Qt::LeftButton);
    // Adds customers 100 to 139, each with 400 characters of text, about 16,000 characters in all.
    // The import drops these rows again, which leaves the file with space worth compacting.
    for (int i = 0; i < 40; ++i) addRow(dm.Customers, {std::int64_t{100 + i}, "Лишний", std::string(400, 'x')});

    QTest::mouseClick(form.ImportButton, Qt::LeftButton);
    EXPECT_EQ(form.StatusBar->SimpleText(), u("Импортирование базы данных из формата Palm завершено"));
    EXPECT_TRUE(dialogs.errors.empty());
    ASSERT_EQ(dialogs.boxes.size(), 2u);  // the question about the rows added since the export, then
    EXPECT_EQ(dialogs.boxes[1].caption, u("Предупреждение"));
    EXPECT_EQ(dialogs.boxes[1].flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(dialogs.boxes[1].text.startsWith(u("Импортирование завершено, все записи сохранены")));
    // The 40 added customers are gone and the two exported ones are back: the failed compacting
    // did not undo the import.
    EXPECT_EQ(dm.Customers.RecordCount(), 2);
    // Unbinds while the data module is still alive, as the fixture does by destroying its form
    // first.
    form.BindDataModule(nullptr);
}

// The plain case: with rows in the tables there is no question, one beep marks the end, and the
// record counts in the files match the sample's three products and two customers.
TEST_P(CommandsWindow, ExportButtonWritesTheFilesAndBeeps) {
    form->ExportPath->setText(QString::fromStdString(files.string()));
    click(form->ExportButton);
    EXPECT_EQ(status(), u("Экспортирование базы данных в формат Palm завершено"));
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(recordCount(files / "ZN_Products.pdb"), 3);
    EXPECT_EQ(recordCount(files / "ZN_Customers.pdb"), 2);
    // Batch mode has to be off again after a command; the tests of import and of failures check
    // the same flag.
    EXPECT_FALSE(dm->FBatchMode);
}

// A file that can't be written doesn't stop the export. Each of the eight tables gets its own box,
// in export order from products to customers, and the run still ends with the usual status and a
// single beep.
TEST_P(CommandsWindow, ExportIntoMissingFolderShowsABoxPerFile) {
    form->ExportPath->setText(QString::fromStdString((dir.path() / "missing").string()));
    click(form->ExportButton);
    ASSERT_EQ(dialogs.boxes.size(), 8u);
    EXPECT_EQ(dialogs.boxes[0].text, u("Не могу экспортировать перечень товаров"));
    EXPECT_EQ(dialogs.boxes[7].text, u("Не могу экспортировать покупателей"));
    for (const auto& b : dialogs.boxes) {
        EXPECT_EQ(b.caption, u("Ошибка"));
        EXPECT_EQ(b.flags, 0x10);
    }
    EXPECT_EQ(status(), u("Экспортирование базы данных в формат Palm завершено"));
    EXPECT_EQ(dialogs.beeps, 1);
}

// The status text is set to a marker beforehand, so finding it unchanged proves that the command
// stopped before reporting any progress. Both buttons are refused with one box each.
TEST_P(CommandsWindow, EmptyFolderBoxesAreRefused) {
    form->StatusBar->SetSimpleText(u("прежний"));
    form->ExportPath->clear();
    form->ImportPath->clear();
    const std::string before = dumpAll(*dm);
    click(form->ExportButton);
    click(form->ImportButton);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text, u("Не указан каталог для экспорта"));
    EXPECT_EQ(dialogs.boxes[1].text, u("Не указан каталог для импорта"));
    EXPECT_EQ(status(), u("прежний"));
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_EQ(dumpAll(*dm), before);
}

// Unlike the export, which shows a box per file, the import checks the folder up front: one box
// naming the path, and the marker status, the tables and the batch flag stay as they were.
TEST_P(CommandsWindow, ImportFromAMissingFolderIsRefusedWithOneBox) {
    form->StatusBar->SetSimpleText(u("прежний"));
    const std::string missing = (dir.path() / "missing").string();
    form->ImportPath->setText(QString::fromStdString(missing));
    const std::string before = dumpAll(*dm);
    click(form->ImportButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, u("Каталог не найден: ") + QString::fromStdString(missing));
    EXPECT_EQ(dialogs.boxes[0].caption, u("Ошибка"));
    EXPECT_EQ(dialogs.boxes[0].flags, 0x10);
    EXPECT_EQ(status(), u("прежний"));
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_FALSE(dm->FBatchMode);
    EXPECT_EQ(dumpAll(*dm), before);
}

// A round trip: export, add a category that is not in the files, import. The dump must equal the
// one taken at the export, so category 42 has to disappear as well as the exported rows return.
TEST_P(CommandsWindow, ImportButtonReplacesTheTables) {
    form->ExportPath->setText(QString::fromStdString(files.string()));
    click(form->ExportButton);
    const std::string exported = dumpAll(*dm);
    addRow(dm->Categories, {std::int64_t{42}, "Лишняя"});
    // Drops the export's beep, so that the count below is the import's own.
    dialogs.beeps = 0;

    form->ImportPath->setText(QString::fromStdString(files.string()));
    click(form->ImportButton);
    // The streamed text is evaluated only when the check fails, so front() isn't called on an
    // empty vector.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    ASSERT_EQ(dialogs.boxes.size(), 1u);  // the category added since the export: answered Yes
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(u("После последнего обмена"))) << dialogs.boxes[0].text.toStdString();
    EXPECT_EQ(status(), u("Импортирование базы данных из формата Palm завершено"));
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_FALSE(dm->FBatchMode);
    EXPECT_EQ(dumpAll(*dm), exported);
    // The last category ID is 5 after the import, although a row with ID 42 was there just before:
    // the counter doesn't keep the replaced row's number.
    EXPECT_EQ(dm->FLastCategoryID, 5);
    // The grids follow their tables again: the categories grid shows the three imported rows.
    EXPECT_EQ(form->DBGrid2->model()->rowCount(), 3);
}

// One damaged file among good ones must undo the whole import. The category added after the export
// is the witness: it would be lost if the tables read before the failure stayed replaced.
TEST_P(CommandsWindow, FailedImportIsShownInTheErrorBoxAndChangesNothing) {
    form->ExportPath->setText(QString::fromStdString(files.string()));
    click(form->ExportButton);
    // A Palm database header takes 78 bytes, so cutting the file to 50 leaves not even a whole
    // header to read.
    fs::resize_file(files / "ZN_ReqPos.pdb", 50);
    addRow(dm->Categories, {std::int64_t{42}, "Не пропадёт"});
    const std::string before = dumpAll(*dm);
    dialogs.beeps = 0;

    form->ImportPath->setText(QString::fromStdString(files.string()));
    click(form->ImportButton);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(u("ZN_ReqPos.pdb"))) << dialogs.errors[0].toStdString();
    ASSERT_EQ(dialogs.boxes.size(), 1u);  // the category added since the export: answered Yes
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(u("После последнего обмена"))) << dialogs.boxes[0].text.toStdString();
    EXPECT_EQ(dialogs.beeps, 0);
    // The status stops at the step that failed, since neither the final text nor the beep is
    // reached.
    EXPECT_EQ(status(), u("Импортирую выручку..."));
    EXPECT_FALSE(dm->FBatchMode);
    // No transaction may stay open after the failure, and the dump below shows that the state from
    // before the import is back, category 42 included.
    EXPECT_FALSE(dm->InTransaction());
    EXPECT_EQ(dumpAll(*dm), before);
}

// First No, then Yes. The refused round must leave the marker status and the dump untouched; the
// accepted one empties every table and, unlike an import or export, ends without a beep.
TEST_P(CommandsWindow, ClearingAsksFirst) {
    dialogs.answer = IDNO;
    form->StatusBar->SetSimpleText(u("прежний"));
    const std::string before = dumpAll(*dm);
    click(form->ClearAllTables);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, u("Очистить все таблицы?"));
    EXPECT_EQ(dialogs.boxes[0].caption, u("Подтверждение"));
    EXPECT_EQ(dialogs.boxes[0].flags, 0x24);
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_EQ(status(), u("прежний"));

    dialogs.answer = IDYES;
    click(form->ClearAllTables);
    EXPECT_EQ(status(), u("Все таблицы очищены"));
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_TRUE(dialogs.errors.empty());
    // Walks the table IDs from 0 to kTableCount - 1, so a table added to the enumeration within
    // that count is checked too. The index in the message tells which one kept its rows.
    for (std::size_t i = 0; i < store::kTableCount; ++i)
        EXPECT_EQ(dm->table(static_cast<store::TableId>(i)).RecordCount(), 0) << i;
}

// Clearing and importing must still work after the grid has drawn a lookup during an edit, and
// must leave the tables open. The test therefore makes such an edit first and then runs both
// commands in turn.
TEST_P(CommandsWindow, ClearingAndImportAfterEditingInTheGridReopenTheStore) {
    form->ExportPath->setText(QString::fromStdString(files.string()));
    click(form->ExportButton);
    // An edit whose lookup the grid shows while it is pending, as when a category is picked.
    form->PageControl1->setCurrentPage(form->TabSheet1);
    dm->Products.First();
    dm->Products.Edit();
    // Takes the ID from the current category row, so the lookup is sure to find a match when the
    // grid paints it.
    dm->ProductsCATEGORY1_ID->SetAsInteger(dm->CategoriesID->AsInteger());
    // The painting has to happen between Edit and Post. Without the repaint and the event loop the
    // grid might be drawn after the post, and the pending lookup would not be exercised.
    form->DBGrid1->repaint();
    QApplication::processEvents();
    dm->Products.Post();

    dialogs.answer = IDYES;
    click(form->ClearAllTables);
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    EXPECT_EQ(status(), u("Все таблицы очищены"));
    // An active table shows that the clearing opened the store again; the import below needs that
    // too.
    EXPECT_TRUE(dm->Products.Active());

    form->ImportPath->setText(QString::fromStdString(files.string()));
    click(form->ImportButton);
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    EXPECT_EQ(dm->Products.RecordCount(), 3);
}

// Each button opens the chooser at the text of its own box and writes back to that box alone. The
// second click is a cancel, which must leave its box as it was.
TEST_P(CommandsWindow, BrowseButtonsFillTheirBoxFromTheChooser) {
    form->ImportPath->setText(u("/старая/папка"));
    form->ExportPath->setText(u("/другая"));
    dialogs.folder = u("/выбранная папка");
    click(form->ImportBrowseButton);
    EXPECT_EQ(form->ImportPath->text(), u("/выбранная папка"));
    EXPECT_EQ(form->ExportPath->text(), u("/другая"));
    dialogs.folder.reset();  // cancelled
    click(form->ExportBrowseButton);
    EXPECT_EQ(form->ExportPath->text(), u("/другая"));

    ASSERT_EQ(dialogs.titles.size(), 2u);
    EXPECT_EQ(dialogs.titles[0], u("Выберите каталог в котором находятся базы данных из Palm'а"));
    EXPECT_EQ(dialogs.starts[0], u("/старая/папка"));
    EXPECT_EQ(dialogs.titles[1], u("Выберите каталог в который надо экспортировать базы данных для Palm'а"));
    // The second chooser starts from the export box's own text and not from the folder just picked
    // for the import.
    EXPECT_EQ(dialogs.starts[1], u("/другая"));
    EXPECT_EQ(dialogs.owners[0], form.get());
    // The cancelled second call did not overwrite the folder remembered from the first.
    EXPECT_EQ(form->FChosenFolder, u("/выбранная папка"));
}

// Follows the copies through their whole life: none yet, one from an import, one from a clearing,
// a restore that is cancelled, refused and then accepted, and at last the copy that the restore
// itself took.
TEST_P(CommandsWindow, RestoreButtonPutsBackTheCopyTakenBeforeAnImportOrAClearing) {
    // With no copies there is a box to say so and no empty list to choose from.
    click(form->RestoreButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(u("Резервных копий пока нет"))) << dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(dialogs.offered.empty());

    const std::string before = dumpAll(*dm);
    // The folder holds this one file alone, with a single category, so the import gives tables
    // that differ from the sample.
    writeRecords(files / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(7, "\xD7\xE0\xE9")});
    form->ImportPath->setText(QString::fromStdString(files.string()));
    click(form->ImportButton);
    const std::string imported = dumpAll(*dm);
    // Guards the test itself: if the import changed nothing, the comparison with the first dump
    // after the restore would prove nothing.
    ASSERT_NE(imported, before);
    click(form->ClearAllTables);  // answered Yes
    dialogs.boxes.clear();

    // Cancelled in the list, or answered No: nothing changes.
    click(form->RestoreButton);
    // The newest copy comes first: row 0 was taken before the clearing, row 1 before the import.
    // The counts in row 1 are therefore those of the untouched sample, for instance three
    // products.
    ASSERT_EQ(dialogs.offered.size(), 2u);
    EXPECT_EQ(dialogs.offered[0][1], u("очистка"));
    EXPECT_EQ(dialogs.offered[1][1], u("импорт"));
    EXPECT_EQ(dialogs.offered[1][2], u("товары 3, категории 3, валюты 2, на складе 3, склады 2, выручка 2, "
                                        "заявки 2, покупатели 2"));
    EXPECT_TRUE(QRegularExpression(u("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(dialogs.offered[1][0]).hasMatch())
        << dialogs.offered[1][0].toStdString();
    // No row was chosen, so the command ends at the list and the confirmation is not reached.
    EXPECT_TRUE(dialogs.boxes.empty());
    // Picks the older copy, the one from before the import, so that accepting it must give back
    // the first dump and not the imported state.
    dialogs.row = 1;
    dialogs.answer = IDNO;
    click(form->RestoreButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, u("Подтверждение"));
    EXPECT_EQ(dialogs.boxes[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(dialogs.offered[1][0] + u(" (импорт)")));
    // Still the emptied tables left by the clearing: No at the confirmation restores nothing.
    EXPECT_EQ(dm->Products.RecordCount(), 0);

    dialogs.answer = IDYES;
    click(form->RestoreButton);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    EXPECT_EQ(dumpAll(*dm), before);
    // The copy as the list named it, not its folder's name with its English command word.
    EXPECT_EQ(status(), u("Таблицы восстановлены из резервной копии от ") + dialogs.offered[1][0] + u(" (импорт)"));
    EXPECT_EQ(form->DBGrid2->model()->rowCount(), 3);  // the grids show the rows put back
    // The state it replaced can be had back in its turn.
    dialogs.row = 0;
    // The accepted restore took a copy of the state it replaced, and that copy is now row 0. The
    // answer is still Yes, so restoring it brings back the cleared tables with no products.
    click(form->RestoreButton);
    EXPECT_EQ(dialogs.offered[0][1], u("восстановление"));
    EXPECT_EQ(dm->Products.RecordCount(), 0);
}

// Both commands take a copy before they change anything. When the copy can't be written they must
// give up there, and the message has to name the command and carry the system's reason.
TEST_P(CommandsWindow, ImportOrClearingWithoutRoomForTheCopyChangesNothingAndSaysWhy) {
    const std::string before = dumpAll(*dm);
    writeRecords(files / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(7, "\xD7\xE0\xE9")});
    form->ImportPath->setText(QString::fromStdString(files.string()));
    {
        // Files may not grow past 1024 bytes inside this block, which is too little for the copy.
        // The import file was written earlier, so the limit hits the commands and not the
        // preparation.
        FileSizeLimit fullDisk(1024);
        click(form->ImportButton);
        click(form->ClearAllTables);
    }
    ASSERT_EQ(dialogs.errors.size(), 2u);
    for (const QString& e : dialogs.errors) {
        EXPECT_TRUE(e.contains(u("ничего не изменено")) && e.contains(u("File too large"))) << e.toStdString();
    }
    // The errors come in click order, import first, so the index tells which command's wording is
    // checked.
    EXPECT_TRUE(dialogs.errors[0].contains(u("перед импортом")));
    EXPECT_TRUE(dialogs.errors[1].contains(u("перед очисткой")));
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_FALSE(dm->FBatchMode);
}

TEST_P(CommandsWindow, RestoreButtonSitsBesideTheClearingButton) {
    EXPECT_EQ(form->RestoreButton->parentWidget(), static_cast<QWidget*>(form->GroupBox1));
    EXPECT_EQ(shownCaption(form->RestoreButton), u("Восстановить…"));
    EXPECT_EQ(form->RestoreButton->y(), form->ClearAllTables->y());
    EXPECT_GE(form->RestoreButton->x(), form->ClearAllTables->geometry().right());
    EXPECT_LE(form->RestoreButton->geometry().right(), 587);  // inside the tab
    // The Tab key must follow the layout: from the clearing button straight to the restore button
    // beside it.
    EXPECT_EQ(form->ClearAllTables->nextInFocusChain(), form->RestoreButton);
}

TEST_P(CommandsWindow, TheChangesButtonSitsBesideTheRestoreButton) {
    EXPECT_EQ(form->ImportChangesButton->parentWidget(), static_cast<QWidget*>(form->GroupBox1));
    EXPECT_EQ(shownCaption(form->ImportChangesButton), u("Что изменится…"));
    // In line with the import button, whose effect it previews, while its place from left to right
    // is after the restore button; the focus order below agrees with that.
    EXPECT_EQ(form->ImportChangesButton->y(), form->ImportButton->y());
    EXPECT_GT(form->ImportChangesButton->x(), form->RestoreButton->geometry().right());
    EXPECT_LE(form->ImportChangesButton->geometry().right(), 587);
    EXPECT_EQ(form->RestoreButton->nextInFocusChain(), form->ImportChangesButton);
}

// The sync cycle: an import that would replace what was edited on the computer since the last
// exchange asks first; the rows it would change can be seen before.
TEST_P(CommandsWindow, AnImportThatWouldReplaceDesktopEditsAsksFirst) {
    form->ExportPath->setText(QString::fromStdString(files.string()));
    form->ImportPath->setText(QString::fromStdString(files.string()));
    // The export counts as an exchange: edits made after this point are the ones an import has to
    // ask about.
    click(form->ExportButton);
    addRow(dm->Categories, {std::int64_t{7}, "Мёд"});
    // Writes to the database past the data module, under the table name of the build in hand. The
    // open tables don't learn of it, hence the refresh that follows. Product 1 goes from 12.5 to
    // 13.
    dm->store().db().exec(std::string("UPDATE ") + (traits().isKD() ? "ZN_Products" : "Products") +
                          " SET PRICE1 = 13 WHERE ID = 1");
    dm->RefreshOpenTables();
    const std::string edited = dumpAll(*dm);
    dialogs.boxes.clear();

    dialogs.answer = IDNO;
    click(form->ImportButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The total of 2 is one product with a new price and one added category. Tables without edits
    // are left out of the brackets.
    EXPECT_EQ(dialogs.boxes[0].text, u("После последнего обмена с устройством на компьютере изменено записей: 2 "
                                       "(Перечень товаров: 1, Категории товаров: 1). Импорт заменит их данными с "
                                       "устройства; они останутся в резервной копии. Продолжить?"));
    EXPECT_EQ(dialogs.boxes[0].caption, u("Подтверждение"));
    EXPECT_EQ(dialogs.boxes[0].flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(dumpAll(*dm), edited);
    EXPECT_TRUE(backups::listBackups(*dm).empty());  // nothing copied either

    // What the import would change, table by table, then the rows of the one opened.
    dialogs.row = 0;
    click(form->ImportChangesButton);
    // One click, two lists: the tables, then the rows of the table picked with row 0.
    ASSERT_EQ(dialogs.lists.size(), 2u);
    EXPECT_EQ(dialogs.lists[0].title, u("Что изменится при импорте"));
    ASSERT_EQ(dialogs.lists[0].rows.size(), 8u);
    // The numbers are seen from the import's side. Of three products one would change and two
    // stay; the category added on the computer would be removed and the other three stay. Tables
    // without changes are listed too, which makes eight rows.
    EXPECT_EQ(dialogs.lists[0].rows[0], (QStringList{u("Перечень товаров"), u("1"), u("0"), u("0"), u("2")}));
    EXPECT_EQ(dialogs.lists[0].rows[1], (QStringList{u("Категории товаров"), u("0"), u("0"), u("1"), u("3")}));
    EXPECT_EQ(dialogs.lists[1].headers,
              (QStringList{u("Запись"), u("Поле"), u("На компьютере"), u("На устройстве")}));
    ASSERT_EQ(dialogs.lists[1].rows.size(), 1u);
    // One line per field that differs: the computer's 13 would become the 12.5 that was exported.
    EXPECT_EQ(dialogs.lists[1].rows[0], (QStringList{u("ID 1"), u("PRICE1"), u("13"), u("12.5")}));
    EXPECT_EQ(dumpAll(*dm), edited);

    // Yes imports; the edits are in the copy the import took.
    dialogs.boxes.clear();
    dialogs.answer = IDYES;
    click(form->ImportButton);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    EXPECT_EQ(status(), u("Импортирование базы данных из формата Palm завершено"));
    EXPECT_EQ(dm->Categories.RecordCount(), 3);
    const auto copies = backups::listBackups(*dm);
    ASSERT_EQ(copies.size(), 1u);
    // Compares the copy with the tables as they are after the import, so the direction is
    // reversed: restoring would add the category that the import removed and change the price
    // back.
    const convert::Preview kept = convert::PreviewRestore(*dm, copies[0].name, true);
    EXPECT_EQ(kept.changes[1].added, 1);  // the category typed
    EXPECT_EQ(kept.changes[0].changed, 1);  // the price
    ASSERT_EQ(kept.changes[1].rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(kept.changes[1].rows[0].after[1]), "Мёд");

    // The restore's confirmation says what the copy would change.
    dialogs.row = 0;
    dialogs.answer = IDNO;
    dialogs.boxes.clear();
    click(form->RestoreButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The same two edits are counted again, this time as what the restore would alter.
    EXPECT_TRUE(dialogs.boxes[0].text.endsWith(u(" Изменится записей: 2 (Перечень товаров: 1, Категории товаров: 1).")))
        << dialogs.boxes[0].text.toStdString();

    // Nothing edited since: no question.
    dialogs.boxes.clear();
    // The answer is still No, so a question would stop this import. None comes, because the
    // earlier import was itself an exchange and the refused restore changed nothing since.
    click(form->ImportButton);
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text.toStdString();
}

}  // namespace
}  // namespace ui
