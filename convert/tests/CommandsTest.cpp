/*
 * Runs the export, import and clear commands on real stores in temporary folders and checks what
 * they leave in the tables, in the files and on the user interface. A FakeUi records status texts,
 * boxes, reasons and beeps, and dumpAll turns a store into text, so most checks compare a dump
 * taken before a command with one taken after it. The Commands fixture runs its tests once for
 * each build; CommittedChange and the plain tests work on the KD build where its single embedded
 * file matters. The handheld files serve as the link between export and import: a test exports the
 * sample, changes or spoils something, then imports. Sample row counts, IDs and the order of the
 * steps are shared knowledge that the expected numbers rest on.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "testing/TestSupport.h"
#include "convert/Commands.h"
#include "convert/FolderPath.h"
#include "handheld/RecordLayouts.h"
#include "store/Errors.h"
#include "store/Store.h"

namespace {

using namespace testing_support;
using convert::ExportCommand;
using convert::ImportCommand;
using store::BuildTraits;
using store::TDM;

// Step order. Index i means the same table here and in the four text lists below, and the tests
// also use a TableId value as that index, so the lists can only be reordered together.
const std::vector<std::string> kFiles{"ZN_Products.pdb",    "ZN_Categories.pdb", "ZN_Currencies.pdb",
                                      "ZN_StoresState.pdb", "ZN_StoresList.pdb", "ZN_ReqPos.pdb",
                                      "ZN_Requests.pdb",    "ZN_Customers.pdb"};
const std::vector<std::string> kExportStatus{
    "Экспортирую перечень товаров...", "Экспортирую категории товаров...", "Экспортирую валюты...",
    "Экспортирую товары на складе...", "Экспортирую склады...",           "Экспортирую выручку...",
    "Экспортирую заявки...",           "Экспортирую покупателей..."};
const std::vector<std::string> kExportErrors{
    "Не могу экспортировать перечень товаров", "Не могу экспортировать категории товаров",
    "Не могу экспортировать валюты",           "Не могу экспортировать товары на складе",
    "Не могу экспортировать склады",           "Не могу экспортировать выручку",
    "Не могу экспортировать заявки",           "Не могу экспортировать покупателей"};
const std::vector<std::string> kImportStatus{
    "Импортирую перечень товаров...", "Импортирую категории товаров...", "Импортирую валюты...",
    "Импортирую товары на складе...", "Импортирую склады...",           "Импортирую выручку...",
    "Импортирую заявки...",           "Импортирую покупателей..."};
const std::vector<std::string> kImportErrors{
    "Не могу импортировать перечень товаров", "Не могу импортировать категории товаров",
    "Не могу импортировать валюты",           "Не могу импортировать товары на складе",
    "Не могу импортировать склады",           "Не могу импортировать выручку",
    "Не могу импортировать заявки",           "Не могу импортировать покупателей"};
// The closing texts appear even when some files failed and were boxed. A last status that differs
// from them therefore shows that an exception ended the command early.
const std::string kExportDone = "Экспортирование базы данных в формат Palm завершено";
const std::string kImportDone = "Импортирование базы данных из формата Palm завершено";

// The indexes of the two tables that have one besides their key (an import sets them aside
// while it loads).
std::vector<std::string> secondaryIndexes(TDM& dm) {
    // Names come in the order of the loop, Categories before ReqPos, which the comparison in the
    // import test relies on.
    std::vector<std::string> names;
    for (store::Table* t : {&dm.Categories, &dm.ReqPos}) {
        // Each row of index_list describes one index: column 0 is its sequence number and column 1
        // its name.
        store::Statement st(dm.store().db(), "PRAGMA index_list(" + store::quotedName(t->TableName()) + ")");
        while (st.step()) names.push_back(std::get<std::string>(st.column(1)));
    }
    return names;
}

// ---- paths ----

TEST(FolderPath, AppendsOneSeparatorAndChangesNothingElse) {
    struct Case {
        std::string folder, path;
    };
    // Only a final slash counts as a separator: a trailing blank or a backslash path still gets
    // one, "a//" is not reduced to one slash, and 3000 characters show that the length is not cut.
    const std::vector<Case> cases{
        {"/data", "/data/"},       {"/data/", "/data/"},          {"/", "/"},
        {"/data ", "/data /"},     {" rel", " rel/"},             {"C:\\Data", "C:\\Data/"},
        {"a//", "a//"},            {std::string(3000, 'x'), std::string(3000, 'x') + "/"},
    };
    for (const Case& c : cases) {
        // The old text must vanish: composeFolderPath assigns the folder and does not append to
        // what the caller passed in.
        std::string path = "old contents";
        convert::composeFolderPath(path, c.folder);
        EXPECT_EQ(path, c.path) << c.folder;
    }
    std::string p = "/data";
    convert::addTrailingBackslash(p);
    // The second call finds the separator in place and must leave the path alone.
    convert::addTrailingBackslash(p);
    EXPECT_EQ(p, "/data/");
}

// ---- both builds ----

class Commands : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        dm = openStore(traits(), dir.path());
        ui.dm = dm.get();
    }
    const BuildTraits& traits() const { return *GetParam(); }
    bool kd() const { return traits().isKD(); }
    // create_directories accepts a folder that exists, so asking twice for one name gives the same
    // folder with its files still in it.
    fs::path folder(const std::string& name) {
        fs::path p = dir.path() / name;
        fs::create_directories(p);
        return p;
    }
    // Exports the sample into a folder of its own and gives the folder.
    fs::path exportSample() {
        // The sample stays in dm as well, so a dump taken after this call shows what the files
        // hold. The separate FakeUi keeps these statuses and the beep out of ui, which the tests
        // compare as a whole.
        fillSample(*dm);
        fs::path out = folder("export");
        FakeUi quiet;
        EXPECT_EQ(ExportCommand(*dm, out.string(), quiet).failedFiles, 0);
        return out;
    }
    void expectBatchModeOff() { expectBatchModeOffIn(*dm); }
    // Checks the store's flag and the flag of each table, because they differ by build: in Sunduk
    // FBatchMode stays false while the tables are held. It is static so that tests can pass a
    // store other than the fixture's.
    static void expectBatchModeOffIn(TDM& d) {
        EXPECT_FALSE(d.FBatchMode);
        for (std::size_t i = 0; i < store::kTableCount; ++i)
            EXPECT_FALSE(d.table(static_cast<store::TableId>(i)).BatchMode()) << i;
    }
    // After an import each counter equals the highest ID in its table, and 0 for an empty one,
    // because the next appended row gets the counter plus one. StoresState and ReqPos have no
    // counter to check here.
    void expectCountersPrimed() {
        EXPECT_EQ(dm->FLastProductID, dm->Products.MaxId());
        EXPECT_EQ(dm->FLastCategoryID, dm->Categories.MaxId());
        EXPECT_EQ(dm->FLastCurrencyID, dm->Currencies.MaxId());
        EXPECT_EQ(dm->FLastStoreID, dm->StoresList.MaxId());
        EXPECT_EQ(dm->FLastRequestID, dm->Requests.MaxId());
        EXPECT_EQ(dm->FLastCustomerID, dm->Customers.MaxId());
    }

    // The order of these members matters: destruction runs backwards, so dm lets go of its store
    // files before dir goes, and ui, which points at dm, goes before both.
    TempDir dir;
    std::unique_ptr<TDM> dm;
    FakeUi ui;
};

// The program name becomes the suffix of each test's name, so it may hold only letters, digits and
// underscores, as GoogleTest demands of such names.
INSTANTIATE_TEST_SUITE_P(Builds, Commands, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// ---- export ----

TEST_P(Commands, ExportWritesEveryFileWithItsTextsAndBeep) {
    fillSample(*dm);
    fs::path out = folder("out");
    convert::Outcome o = ExportCommand(*dm, out.string(), ui);
    EXPECT_EQ(o.failedFiles, 0);
    std::vector<std::string> expected = kExportStatus;
    expected.push_back(kExportDone);
    EXPECT_EQ(ui.statuses, expected);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.beeps, std::vector<int>{0});
    EXPECT_EQ(ui.events.back(), "beep: 0");
    // Batch mode (KD) spans the steps; the final text comes after it is off.
    std::vector<bool> batch(8, kd());
    // Nine entries for nine statuses. In KD the first eight are true and the last false; in Sunduk
    // all nine are false, since kd() fills the first eight with false.
    batch.push_back(false);
    EXPECT_EQ(ui.batchAtStatus, batch);
    expectBatchModeOff();

    // Rows of the sample for each file, in the order of kFiles: three products, three categories,
    // two currencies and so on.
    const std::vector<int> rows{3, 3, 2, 3, 2, 2, 2, 2};
    for (std::size_t i = 0; i < kFiles.size(); ++i) EXPECT_EQ(recordCount(out / kFiles[i]), rows[i]) << kFiles[i];
}

TEST_P(Commands, ExportIntoMissingFolderShowsEightBoxesAndGoesOn) {
    fillSample(*dm);
    // Neither level of this path exists. The export must not create it, which the check near the
    // end of the test confirms, so each of the eight steps fails on its own.
    fs::path missing = dir.path() / "no" / "such";
    convert::Outcome o = ExportCommand(*dm, missing.string(), ui);
    EXPECT_EQ(o.failedFiles, 8);
    ASSERT_EQ(ui.boxes.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(ui.boxes[i].text, kExportErrors[i]);
        EXPECT_EQ(ui.boxes[i].caption, "Ошибка");
        EXPECT_EQ(ui.boxes[i].flags, 0x10);
        // The box of a step comes right after its status text.
        EXPECT_EQ(ui.events[2 * i], "status: " + kExportStatus[i]);
        // With one status and one box for each step, step i fills events 2i and 2i + 1: for i = 3
        // these are events 6 and 7. A box that came late or a step that was skipped would shift
        // all later pairs.
        EXPECT_EQ(ui.events[2 * i + 1], "box: " + kExportErrors[i]);
    }
    // The technical reason travels apart from the box text, one for each failed step.
    EXPECT_EQ(ui.reasons.size(), 8u);
    EXPECT_EQ(ui.statuses.back(), kExportDone);
    EXPECT_EQ(ui.beeps.size(), 1u);
    EXPECT_FALSE(fs::exists(missing));
    expectBatchModeOff();
}

TEST_P(Commands, ExportOfEmptyTablesGivesHeaderOnlyFiles) {
    fs::path out = folder("out");
    EXPECT_EQ(ExportCommand(*dm, out.string(), ui).failedFiles, 0);
    // With no records the size is the same for all eight tables, so anything above 80 bytes would
    // mean that something besides the header was written.
    for (const std::string& f : kFiles) EXPECT_EQ(fileSize(out / f), 80u) << f;
}

TEST_P(Commands, ExportReplacesFilesAndLeavesTheStoreAsItWas) {
    fillSample(*dm);
    std::string before = dumpAll(*dm);
    fs::path out = folder("out");
    // This content is no handheld database, so the count of three afterwards can only come from a
    // file that was replaced as a whole.
    std::ofstream(out / "ZN_Products.pdb") << "old";
    // The folder is passed with its final slash here and without it in the other tests; both forms
    // must lead to the same files.
    EXPECT_EQ(ExportCommand(*dm, (out.string() + "/"), ui).failedFiles, 0);
    EXPECT_EQ(recordCount(out / "ZN_Products.pdb"), 3);
    EXPECT_EQ(dumpAll(*dm), before);
}

TEST_P(Commands, ExportWritesOnlyTheRowsThatPassTheFilter) {
    fillSample(*dm);
    // The sample's products lie in categories 1, 2 and 5, so one of three passes. countRows must
    // agree with the export, since both go by the rows the table presents.
    dm->Products.SetFilter("CATEGORY1_ID = 2");
    EXPECT_EQ(convert::countRows(*dm, dm->Products), 1);
    fs::path out = folder("out");
    ExportCommand(*dm, out.string(), ui);
    EXPECT_EQ(recordCount(out / "ZN_Products.pdb"), 1);
}

// A store edited by other means (the sqlite3 shell) may hold what no field lets in. Such a row
// would reach the handheld as another value, or with its fields shifted: its table's step is
// refused naming table, row, column and value, its earlier file stays, the other files go out.
TEST_P(Commands, ExportRefusesARowWhoseValueDoesNotFitItsColumn) {
    using store::TableId;
    struct Case {
        const char* sql;  // {T}: the table of the step
        // Also selects the expected box text, through its numeric value, and the file that must
        // keep its old content.
        TableId table;
        // The start of what must follow the file name in the reason. It is looked up as a part of
        // the text, so a case may stop before the rest of the message.
        std::string named;
    };
    const std::vector<Case> cases{
        {"UPDATE {T} SET CATEGORY1_ID = 5000000000 WHERE ID = 3", TableId::Products,
         "Products, ID 3, поле CATEGORY1_ID: значение 5000000000 недопустимо: допустимы целые числа от "
         "-2147483648 до 2147483647"},
        {"UPDATE {T} SET ID = 9999999999 WHERE ID = 5", TableId::Categories,
         "Categories, ID 9999999999, поле ID: значение 9999999999 недопустимо"},
        {"UPDATE {T} SET PRICE1 = 'дорого' WHERE ID = 2", TableId::Products,
         "Products, ID 2, поле PRICE1: значение «дорого» недопустимо: допустимы только числа"},
        {"UPDATE {T} SET DATE = '2001-02-03' WHERE ID = 1", TableId::Requests,
         "Requests, ID 1, поле DATE: значение «2001-02-03» недопустимо: допустимы даты от 01.01.0001 до 31.12.9999"},
        {"UPDATE {T} SET DATE = -700000 WHERE rowid = (SELECT min(rowid) FROM {T})", TableId::ReqPos,
         "ReqPos, запись 1, поле DATE: значение -700000 недопустимо"},
        {"UPDATE {T} SET QTY = 2.5 WHERE rowid = (SELECT max(rowid) FROM {T})", TableId::StoresState,
         "StoresState, запись 3, поле QTY: значение 2.5 недопустимо"},
        {"UPDATE {T} SET NAME = X'CAFE' WHERE ID = 1", TableId::Categories,
         "Categories, ID 1, поле NAME: значение «\\xCA\\xFE» недопустимо: текст не в кодировке UTF-8"},
        {"UPDATE {T} SET NAME = X'0102030405060708' WHERE ID = 1", TableId::StoresList,
         "StoresList, ID 1, поле NAME: значение "},  // eight bytes read back as a number
        {"UPDATE {T} SET NOTES = 'ab' || char(0) || 'c' WHERE ID = 2", TableId::Customers,
         "Customers, ID 2, поле NOTES: значение «ab\\0c» недопустимо: текст не может содержать нулевой байт"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // A store for each case, because the damage done by one UPDATE would otherwise still be
        // there for the next and fail a second step.
        TempDir scratch;
        auto other = openStore(traits(), scratch.path());
        fillSample(*other);
        std::string sql = c.sql;
        // The table's name in the file depends on the build, so the SQL takes it from the store
        // and not from the case.
        const std::string name = store::quotedName(other->store().tableName(store::tableDef(c.table)));
        // Replaces each occurrence, since the cases with a subquery name the table twice. The 3 is
        // the length of the mark, and the loop ends because the inserted name does not contain it.
        for (std::size_t at; (at = sql.find("{T}")) != std::string::npos;) sql.replace(at, 3, name);
        other->store().db().exec(sql);
        // The UPDATE went straight to the database, past the open tables, so they are refreshed
        // before anything reads them.
        other->RefreshOpenTables();
        // Taken after the damage: the export must leave even the bad value as it is, neither
        // repairing nor removing it.
        const std::string before = dumpAll(*other);

        fs::path out = scratch.path() / "out";
        fs::create_directories(out);
        const std::string file = handheld::handheldDatabase(c.table).fileName;
        // Stands for the file of an earlier export. A refused step must not truncate or replace
        // it, so "old" is read back below.
        std::ofstream(out / file) << "old";
        FakeUi seen;
        EXPECT_EQ(ExportCommand(*other, out.string(), seen).failedFiles, 1);
        const std::size_t step = static_cast<std::size_t>(c.table);
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_EQ(seen.boxes[0].text, kExportErrors[step]);
        ASSERT_EQ(seen.reasons.size(), 1u);
        EXPECT_NE(seen.reasons[0].find((out / file).string() + " не записан: " + c.named), std::string::npos)
            << seen.reasons[0];
        std::ifstream kept(out / file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
        for (const std::string& f : kFiles) {
            if (f != file) {
                // The refusal concerns one step only; the seven other files must have been written
                // with records in them.
                EXPECT_GT(recordCount(out / f), 0) << f;
            }
        }
        EXPECT_EQ(dumpAll(*other), before);
        expectBatchModeOffIn(*other);
    }
}

TEST_P(Commands, EmptyFolderTextIsRefusedBeforeAnyStep) {
    fillSample(*dm);
    std::string before = dumpAll(*dm);
    convert::Outcome e = ExportCommand(*dm, "", ui);
    // A refusal is reported apart from failedFiles and means that no step was begun: there is no
    // status, no beep and no change, only the box. Both commands share one ui here, hence two
    // boxes in the order of the calls.
    EXPECT_TRUE(e.refused);
    convert::Outcome i = ImportCommand(*dm, "", ui);
    EXPECT_TRUE(i.refused);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Не указан каталог для экспорта");
    EXPECT_EQ(ui.boxes[1].text, "Не указан каталог для импорта");
    for (const auto& b : ui.boxes) {
        EXPECT_EQ(b.caption, "Ошибка");
        EXPECT_EQ(b.flags, 0x10);
    }
    EXPECT_TRUE(ui.statuses.empty());
    EXPECT_TRUE(ui.beeps.empty());
    EXPECT_EQ(dumpAll(*dm), before);
    expectBatchModeOff();
}

TEST_P(Commands, FailureOfATableOperationEndsTheExportWithBatchModeLeft) {
    fillSample(*dm);
    // A pending edit that cannot be stored: its ID is already taken.
    dm->Categories.First();
    // Another row has this ID, so storing the edit fails when the export reaches Categories.
    // Unlike a file that cannot be written, which is boxed and passed over, this error leaves the
    // command as an exception.
    dm->CategoriesID->SetAsInteger(2);
    fs::path out = folder("out");
    EXPECT_THROW(ExportCommand(*dm, out.string(), ui), store::StoreError);
    expectBatchModeOff();
    // Products comes first and has shown its status by then, so the list is not empty; only the
    // closing text and the beep are missing.
    EXPECT_NE(ui.statuses.back(), kExportDone);
    EXPECT_TRUE(ui.beeps.empty());
    EXPECT_FALSE(fs::exists(out / "ZN_Categories.pdb"));
}

TEST_P(Commands, CountRowsSeesWhatTheWalkSees) {
    fillSample(*dm);
    EXPECT_EQ(convert::countRows(*dm, dm->Categories), 3);
    EXPECT_EQ(convert::countRows(*dm, dm->Customers), 2);
    dm->Categories.EmptyTable();
    EXPECT_EQ(convert::countRows(*dm, dm->Categories), 0);
    // A pending new row is stored first, so the walk meets it too.
    dm->Customers.Append();
    dm->CustomersNAME->SetAsString("Новый");
    // Two customers from the sample plus the pending one. Counting without storing the row first
    // would give 2, one fewer than the export writes.
    EXPECT_EQ(convert::countRows(*dm, dm->Customers), 3);
    if (!kd()) {
        dm->Products.Last();
        EXPECT_EQ(convert::countRows(*dm, dm->Products), 3);
        EXPECT_EQ(dm->Products.RecNo(), 0);  // left on the first row
    }
}

// ---- import ----

TEST_P(Commands, ImportOfAllFilesGivesBackEveryRow) {
    fs::path files = exportSample();
    // Dumped before the extra category is added, so it describes the files. The import has to
    // bring the store back to this text, which fails if category 99 survives.
    std::string exported = dumpAll(*dm);
    // Rows that must go: the import replaces, it never merges.
    addRow(dm->Categories, {std::int64_t{99}, "Лишняя"});

    convert::Outcome o = ImportCommand(*dm, files.string(), ui);
    EXPECT_EQ(o.failedFiles, 0);
    std::vector<std::string> expected;
    // Only KD announces that it empties the tables; the other build goes straight to the first
    // file's status.
    if (kd()) expected.push_back("Очищаю таблицы");
    expected.insert(expected.end(), kImportStatus.begin(), kImportStatus.end());
    expected.push_back(kImportDone);
    EXPECT_EQ(ui.statuses, expected);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.beeps, std::vector<int>{0});
    EXPECT_EQ(ui.events.back(), "beep: 0");
    expectBatchModeOff();
    expectCountersPrimed();
    EXPECT_EQ(dumpAll(*dm), exported);
    const std::string prefix = kd() ? "ZN_" : "";
    // The import drops these indexes while loading, so their names are checked afterwards: lost
    // ones would show in no dump. KD puts its prefix before index names as well.
    EXPECT_EQ(secondaryIndexes(*dm), (std::vector<std::string>{prefix + "CategoriesNAME", prefix + "ReqPosREQUEST_ID"}));
}

// The embedded store that another program takes as soon as it is let go.
class StoreTakenWhenLetGo : public store::EmbeddedStore {
public:
    explicit StoreTakenWhenLetGo(const fs::path& file) : EmbeddedStore(file), file_(file) {}
    // Closing the second connection ends its open transaction and frees its lock. When the file
    // was never taken the pointer is null, which sqlite3_close accepts.
    ~StoreTakenWhenLetGo() override { sqlite3_close(other_); }
    void Close(bool compact) override {
        EmbeddedStore::Close(compact);
        // Takes the file once, at the first close, and holds it through an exclusive transaction
        // until destruction. A command that closed the store and then wanted it back for
        // compaction or reopening would find it locked.
        if (!other_ && sqlite3_open(file_.c_str(), &other_) == SQLITE_OK)
            sqlite3_exec(other_, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }

private:
    fs::path file_;
    sqlite3* other_ = nullptr;
};

class CommittedChange : public ::testing::Test {
protected:
    // The type of store is a template parameter because each test brings a subclass that fails in
    // its own way; it needs a constructor that takes the file's path. The dump is taken before the
    // 50 extra customers are added, so exported is what the store must hold once the import has
    // replaced them.
    template <typename StoreType> void open() {
        dm = std::make_unique<store::TDM>(BuildTraits::KD(), std::make_unique<StoreType>(dir.path() / "s.mdb"));
        dm->DMCreate();
        fillSample(*dm);
        files = dir.path() / "files";
        fs::create_directories(files);
        FakeUi quiet;
        ASSERT_EQ(ExportCommand(*dm, files.string(), quiet).failedFiles, 0);
        exported = dumpAll(*dm);
        // Rows the import replaces, so that it leaves space to give back.
        for (int i = 0; i < 50; ++i) addRow(dm->Customers, {std::int64_t{100 + i}, "Лишний", std::string(400, 'x')});
    }
    TempDir dir;
    std::unique_ptr<store::TDM> dm;
    fs::path files;
    std::string exported;
    FakeUi ui;
};

TEST_F(CommittedChange, ACompactionWithoutRoomIsAWarningAfterTheImportAndTheClearing) {
    open<StoreOnAFullDisk>();
    convert::Outcome o = ImportCommand(*dm, files.string(), ui);
    EXPECT_EQ(o.failedFiles, 0);
    EXPECT_FALSE(o.refused);
    // The rows are committed before the file is compacted, so a failed compaction is neither a
    // failed file nor a refusal. It has a field of its own, and the user sees a warning, not an
    // error.
    EXPECT_FALSE(o.notCompacted.empty());
    EXPECT_EQ(ui.statuses.back(), kImportDone);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Предупреждение");
    EXPECT_EQ(ui.boxes[0].flags, store::MB_OK | store::MB_ICONWARNING);
    // rfind with position 0 tests how the text begins; what follows may differ.
    EXPECT_EQ(ui.boxes[0].text.rfind("Импортирование завершено, все записи сохранены, но файл базы данных не удалось "
                                     "сжать", 0), 0u) << ui.boxes[0].text;
    // The store must be usable after the failed compaction: open, its tables active, batch mode
    // off and the counters primed.
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_TRUE(dm->Products.Active());
    EXPECT_EQ(dumpAll(*dm), exported) << "the committed import is all there";
    EXPECT_FALSE(dm->FBatchMode);
    EXPECT_EQ(dm->FLastProductID, dm->Products.MaxId());
    EXPECT_EQ(dm->FLastCustomerID, dm->Customers.MaxId());

    ui.boxes.clear();
    // With false as the last argument no question is asked, so the single box expected below is
    // the compaction warning.
    EXPECT_TRUE(convert::ClearCommand(*dm, ui, false));
    EXPECT_EQ(ui.statuses.back(), "Все таблицы очищены");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text.rfind("Все таблицы очищены, но файл базы данных не удалось сжать", 0), 0u);
    EXPECT_TRUE(dm->Products.Active());
    EXPECT_EQ(dm->Products.RecordCount(), 0);
    EXPECT_EQ(dm->FLastProductID, 0);
}

// The store subclass grabs the file the moment it is closed. No box and a full dump therefore show
// that both commands keep hold of the file from the commit to the end of the compaction.
TEST_F(CommittedChange, NobodyCanTakeTheStoreBetweenTheCommitAndTheCompaction) {
    open<StoreTakenWhenLetGo>();
    EXPECT_EQ(ImportCommand(*dm, files.string(), ui).failedFiles, 0);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.statuses.back(), kImportDone);
    EXPECT_EQ(dumpAll(*dm), exported);
    EXPECT_TRUE(convert::ClearCommand(*dm, ui, false));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(dm->Products.RecordCount(), 0);
}

TEST_P(Commands, RoundTripIntoASecondStoreOfTheOtherBuild) {
    fs::path files = exportSample();
    std::string exported = dumpAll(*dm);
    // Each run imports into the build that did not write the files, so the two runs cover both
    // directions. The dumps can be compared because dumpAll gives the same text for the same rows
    // in either build.
    const BuildTraits& other = kd() ? BuildTraits::Sunduk() : BuildTraits::KD();
    TempDir otherDir;
    auto second = openStore(other, otherDir.path());
    FakeUi quiet;
    EXPECT_EQ(ImportCommand(*second, files.string(), quiet).failedFiles, 0);
    EXPECT_EQ(dumpAll(*second), exported);
}

TEST_P(Commands, ImportReplacesRowsThatHoldTheHighestIdThereIs) {
    // The highest value of a 32-bit ID: with the counter primed to it, counter plus one would no
    // longer fit. The import must prime it anew from the rows it brought, so it falls to 2 and the
    // next row gets 3.
    addRow(dm->Categories, {std::int64_t{2147483647}, "Последняя"});
    dm->PrimeIdCounters();
    fs::path files = folder("files");
    writeRecords(files / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(1, "Tea"), categoryRecord(2, "Coffee")});
    ImportCommand(*dm, files.string(), ui);
    EXPECT_EQ(dm->Categories.RecordCount(), 2);
    EXPECT_EQ(dm->FLastCategoryID, 2);
    dm->Categories.Append();
    EXPECT_EQ(dm->CategoriesID->AsInteger(), 3);
    dm->Categories.Cancel();
}

TEST_P(Commands, ImportIntoAFilteredStorePresentsOnlyTheRowsThatPass) {
    fs::path files = exportSample();  // products in the categories 1, 2 and 5
    TempDir emptyDir;
    auto fresh = openStore(traits(), emptyDir.path());
    // Set before the import, so the filter must survive it. All three products are loaded, but one
    // is presented, and an export from this store writes just that one.
    fresh->Products.SetFilter("CATEGORY1_ID = 1");
    FakeUi quiet;
    ImportCommand(*fresh, files.string(), quiet);
    EXPECT_EQ(fresh->Products.RecordCount(), 1);
    EXPECT_EQ(fresh->ProductsCATEGORY1_ID->AsInteger(), 1);
    // The export writes the rows that the table presents.
    fs::path again = folder("again");
    ExportCommand(*fresh, again.string(), quiet);
    EXPECT_EQ(recordCount(again / "ZN_Products.pdb"), 1);
}

TEST_P(Commands, ImportOfSomeFilesBoxesTheOthersAndLeavesTheirTablesEmpty) {
    fs::path files = exportSample();
    // Starts at 2 so that Products and Categories keep their files. The six others are missing,
    // and box i therefore carries the text of step i + 2.
    for (std::size_t i = 2; i < kFiles.size(); ++i) fs::remove(files / kFiles[i]);
    convert::Outcome o = ImportCommand(*dm, files.string(), ui);
    EXPECT_EQ(o.failedFiles, 6);
    ASSERT_EQ(ui.boxes.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ui.boxes[i].text, kImportErrors[i + 2]);
        EXPECT_EQ(ui.boxes[i].caption, "Ошибка");
        EXPECT_EQ(ui.boxes[i].flags, 0x10);
    }
    EXPECT_EQ(dm->Products.RecordCount(), 3);
    EXPECT_EQ(dm->Categories.RecordCount(), 3);
    // A missing file does not spare its table: the old rows are gone although nothing replaced
    // them.
    for (store::Table* t : {&dm->Currencies, &dm->StoresState, &dm->StoresList, &dm->ReqPos, &dm->Requests,
                            &dm->Customers})
        EXPECT_EQ(t->RecordCount(), 0) << t->Name();
    EXPECT_EQ(ui.statuses.back(), kImportDone);
    EXPECT_EQ(ui.beeps.size(), 1u);
    expectCountersPrimed();
}

TEST_P(Commands, ImportFromAFolderWithoutFilesIsRefusedBeforeAnythingChanges) {
    fillSample(*dm);
    dm->Products.First();
    dm->ProductsNAME->SetAsString("typed");  // pending: not even this is stored
    const fs::path plainFile = dir.path() / "plain.txt";
    std::ofstream(plainFile) << "x";
    const fs::path empty = folder("empty");
    const fs::path strangers = folder("strangers");
    // None of these counts as a file of the store: the names are compared with their case, and a
    // temporary name with a suffix is something else.
    for (const char* name : {"zn_products.pdb", "ZN_Products.pdb.tmpa1b2c3", "ZN_Products.PDB"})
        std::ofstream(strangers / name) << "x";
    // The right name is not enough either: a folder and, below, a pipe are no regular files. With
    // nothing else present the import is refused, while a pipe beside good files merely fails its
    // own step.
    fs::create_directory(strangers / "ZN_Categories.pdb");
    ASSERT_EQ(::mkfifo((strangers / "ZN_Currencies.pdb").c_str(), 0666), 0);
    struct Case {
        std::string folder, text;
    };
    const std::string nowhere = (dir.path() / "nowhere").string();
    const Case cases[] = {
        {nowhere, "Каталог не найден: " + nowhere},
        {nowhere + "/", "Каталог не найден: " + nowhere + "/"},
        {plainFile.string(), "Каталог не найден: " + plainFile.string()},
        {empty.string(), "В каталоге нет файлов базы: " + empty.string()},
        {strangers.string(), "В каталоге нет файлов базы: " + strangers.string()},
    };
    const int lastProduct = dm->FLastProductID;
    for (const Case& c : cases) {
        ui = FakeUi{};
        convert::Outcome o = ImportCommand(*dm, c.folder, ui);
        EXPECT_TRUE(o.refused) << c.folder;
        EXPECT_EQ(o.failedFiles, 0) << c.folder;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.folder;
        EXPECT_EQ(ui.boxes[0].text, c.text);
        EXPECT_EQ(ui.boxes[0].caption, "Ошибка");
        EXPECT_EQ(ui.boxes[0].flags, 0x10);
        EXPECT_TRUE(ui.statuses.empty()) << c.folder;
        EXPECT_TRUE(ui.beeps.empty()) << c.folder;
        // Still in Edit state, so the refusal came before the import would have stored or dropped
        // the typed name.
        EXPECT_EQ(dm->Products.GetState(), store::Table::State::Edit) << c.folder;
        EXPECT_EQ(dm->FLastProductID, lastProduct);
        expectBatchModeOff();
    }
    EXPECT_EQ(dm->ProductsNAME->AsString(), "typed");
    dm->Products.Cancel();
    TempDir other;
    auto sample = openStore(traits(), other.path());
    fillSample(*sample);
    // A freshly filled store is the yardstick. Once the typed name is cancelled, equal dumps show
    // that none of the five refusals stored or removed a row.
    EXPECT_EQ(dumpAll(*dm), dumpAll(*sample));
}

// ---- files that are no regular files ----

// A blocking open ends the test run with SIGALRM instead of hanging it.
struct Watchdog {
    // The default action of SIGALRM ends the process, here after 20 seconds. The destructor
    // cancels the alarm, since it would otherwise hit a later test.
    Watchdog() { ::alarm(20); }
    ~Watchdog() { ::alarm(0); }
};

TEST_P(Commands, PipeNamedLikeAHandheldFileNeverBlocksAndFailsItsStep) {
    fs::path files = exportSample();
    fs::remove(files / "ZN_Categories.pdb");
    // Opening a pipe for reading normally waits until someone opens the other end, and nobody does
    // here. The import must notice the kind of file without waiting.
    ASSERT_EQ(::mkfifo((files / "ZN_Categories.pdb").c_str(), 0666), 0);
    Watchdog watchdog;

    convert::Outcome imported = ImportCommand(*dm, files.string(), ui);
    EXPECT_EQ(imported.failedFiles, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kImportErrors[1]);
    // The failed step leaves its table empty, as for a missing file, and the other tables are
    // loaded.
    EXPECT_EQ(dm->Categories.RecordCount(), 0);
    EXPECT_EQ(dm->Products.RecordCount(), 3);
    EXPECT_EQ(ui.statuses.back(), kImportDone);

    ui = FakeUi{};
    convert::Outcome exported = ExportCommand(*dm, files.string(), ui);
    EXPECT_EQ(exported.failedFiles, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kExportErrors[1]);
    EXPECT_EQ(ui.reasons, std::vector<std::string>{"не создаётся " + (files / "ZN_Categories.pdb").string() +
                                                   ": это не обычный файл"});
    // The export must not replace the pipe by a regular file, although it does replace ordinary
    // files of the same name.
    EXPECT_TRUE(fs::is_fifo(files / "ZN_Categories.pdb"));
    EXPECT_EQ(recordCount(files / "ZN_Customers.pdb"), 2);
    EXPECT_EQ(ui.statuses.back(), kExportDone);
    expectBatchModeOff();
}

TEST_P(Commands, ExportRemovesTheTemporaryFilesAnInterruptedExportLeft) {
    fillSample(*dm);
    fs::path out = folder("out");
    // A file's name, ".tmp" and six characters: the form of the export's temporary files. The file
    // ending in ".old" does not match it and has to stay.
    const std::vector<std::string> left{"ZN_Products.pdb.tmp0a1b2c", "ZN_Customers.pdb.tmpzzzzzz",
                                        "ZN_Customers.pdb.tmp123456"};
    for (const std::string& name : left) std::ofstream(out / name) << "half a file";
    std::ofstream(out / "ZN_Products.pdb.old") << "the user's";
    EXPECT_EQ(ExportCommand(*dm, out.string(), ui).failedFiles, 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kFiles;
    expected.push_back("ZN_Products.pdb.old");
    std::sort(expected.begin(), expected.end());
    // The whole listing is compared, so this also shows that the export left no temporary file of
    // its own.
    EXPECT_EQ(names, expected);
}

TEST_P(Commands, ImportGivesNewRowsTheLastIdPlusOne) {
    fs::path files = folder("files");
    // The gap between 3 and 57 tells the highest ID from the number of rows: a new category must
    // get 58, not 3.
    writeRecords(files / "ZN_Categories.pdb", "ZN_Categories",
                 {categoryRecord(3, "Tea"), categoryRecord(57, "Coffee")});
    writeRecords(files / "ZN_Customers.pdb", "ZN_Customers", {});
    fillSample(*dm);  // the old customers had IDs up to 2
    ImportCommand(*dm, files.string(), ui);
    EXPECT_EQ(dm->FLastCategoryID, 57);
    // The customers' file is valid but empty, so the counter drops from the sample's 2 to 0 and
    // the next customer gets ID 1.
    EXPECT_EQ(dm->FLastCustomerID, 0);
    dm->Categories.Append();
    EXPECT_EQ(dm->CategoriesID->AsInteger(), 58);
    dm->Categories.Post();
    dm->Customers.Append();
    EXPECT_EQ(dm->CustomersID->AsInteger(), 1);
    dm->Customers.Post();
    // A file without records is no failure: only the six missing files are boxed.
    EXPECT_EQ(ui.boxes.size(), 6u);
}

TEST_P(Commands, ImportStandsTheKeyedTablesOnTheirLastRow) {
    fs::path files = exportSample();
    dm->Products.First();
    ImportCommand(*dm, files.string(), ui);
    // RecNo counts from 0, so the last of three products is 2 and the last of two customers is 1.
    // Products was moved to its first row beforehand, so the position can only come from the
    // import.
    EXPECT_EQ(dm->Products.RecNo(), 2);
    EXPECT_EQ(dm->ProductsID->AsInteger(), 3);
    EXPECT_EQ(dm->Customers.RecNo(), 1);
}

struct BadFile {
    const char* name;
    std::string file;      // the file that spoils the import
    std::string mentions;  // what the error must say besides the file name
};

// GoogleTest finds this function by the type's namespace and prints the case's name with it in
// place of the object's bytes.
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

// Pairs each build with each spoilt file, so two builds and four files give eight tests. They open
// their own store and do not use the Commands fixture.
class FailedImport : public ::testing::TestWithParam<std::tuple<const BuildTraits*, BadFile>> {};

// A missing file is boxed and the import goes on, but a file with damaged content ends it with
// ImportError. By then earlier tables may have been replaced, so all of it has to be undone: rows,
// indexes, batch mode and transaction.
TEST_P(FailedImport, LeavesEveryTableAsItWas) {
    const BuildTraits& traits = *std::get<0>(GetParam());
    const BadFile& bad = std::get<1>(GetParam());
    TempDir dir;
    auto dm = openStore(traits, dir.path());
    fillSample(*dm);
    fs::path files = dir.path() / "files";
    fs::create_directories(files);
    FakeUi quiet;
    ASSERT_EQ(ExportCommand(*dm, files.string(), quiet).failedFiles, 0);
    // The store now differs from the files, so a half import would show.
    addRow(dm->Categories, {std::int64_t{8}, "Ещё одна"});
    addRow(dm->ReqPos, {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, 1.0, 2.0, 3.0, std::int64_t{4},
                        std::int64_t{0}});
    // Set away from the true value on purpose. A failed import primes the counters too, so 3, the
    // highest product ID, is expected afterwards and not 40.
    dm->FLastProductID = 40;
    const std::string before = dumpAll(*dm);

    fs::path spoilt = files / bad.file;
    if (bad.file == "ZN_ReqPos.pdb") {
        // Records are numbered from 0. Record 0 is good and record 1 holds 31 February, which does
        // not exist, so the message must name record 1.
        writeRecords(spoilt, "ZN_ReqPos",
                     {reqPosRecord(1, 5, 3, 2024), reqPosRecord(2, 31, 2, 2024), reqPosRecord(3, 1, 1, 2024)});
    } else if (bad.file == "ZN_Categories.pdb") {
        // The second record repeats ID 4, so the error again names record 1, after one row has
        // been accepted.
        writeRecords(spoilt, "ZN_Categories", {categoryRecord(4, "A"), categoryRecord(4, "B"), categoryRecord(5, "C")});
    } else if (bad.file == "ZN_Currencies.pdb") {
        // Four bytes of ID, the text X with its closing zero, then a single byte where RATE needs
        // more. The reader must stop at the end of the record.
        const std::vector<std::uint8_t> shortRecord{0, 0, 0, 1, 'X', 0, 0x3F};  // RATE cut after one byte
        writeRecords(spoilt, "ZN_Currencies", {shortRecord});
    } else {
        // Only Customers gets here, the last file in step order, so the damage lies behind seven
        // good files. 60 bytes is less than the 80 of a file without records.
        fs::resize_file(spoilt, 60);  // shorter than its header
    }

    FakeUi ui;
    ui.dm = dm.get();
    try {
        ImportCommand(*dm, files.string(), ui);
        // Reached only if nothing was thrown; without it an import that accepted the file would
        // pass the test unnoticed.
        ADD_FAILURE() << "the import went through";
    } catch (const convert::ImportError& e) {
        // The message must name the spoilt file by its full path as well as the cause, since no
        // box tells the user which step failed.
        const std::string message = e.what();
        EXPECT_NE(message.find(spoilt.string()), std::string::npos) << message;
        EXPECT_NE(message.find(bad.mentions), std::string::npos) << message;
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.beeps.empty());
    EXPECT_NE(ui.statuses.back(), kImportDone);
    EXPECT_FALSE(dm->InTransaction());
    EXPECT_FALSE(dm->FBatchMode);
    for (std::size_t i = 0; i < store::kTableCount; ++i)
        EXPECT_FALSE(dm->table(static_cast<store::TableId>(i)).BatchMode()) << i;
    EXPECT_EQ(dm->FLastProductID, 3);
    // The category added above has ID 8, so this counter also follows the restored table and not
    // the files.
    EXPECT_EQ(dm->FLastCategoryID, 8);
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_EQ(secondaryIndexes(*dm).size(), 2u);

    // The store takes a good import afterwards.
    ASSERT_EQ(ExportCommand(*dm, files.string(), quiet).failedFiles, 0);
    // A good export and import right after the failure would stumble over a transaction or a lost
    // index left behind.
    EXPECT_EQ(ImportCommand(*dm, files.string(), quiet).failedFiles, 0);
    EXPECT_EQ(dumpAll(*dm), before);
}

// A case's file name decides how the test spoils it, so a new case needs a branch there, or it
// falls into the one that cuts the file short.
const BadFile kBadFiles[] = {
    {"BadDate", "ZN_ReqPos.pdb", "запись 1: Недопустимая дата"},
    {"DuplicateId", "ZN_Categories.pdb", "запись 1: Запись с таким значением уже есть ("},
    {"ShortRecord", "ZN_Currencies.pdb", "запись 0: запись короче, чем требует её формат"},
    {"DamagedLastFile", "ZN_Customers.pdb", "заголовка"},
};

INSTANTIATE_TEST_SUITE_P(Builds, FailedImport,
                         ::testing::Combine(::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                                            ::testing::ValuesIn(kBadFiles)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->programName) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_P(Commands, FailedImportKeepsAnEditNotYetStored) {
    fs::path files = exportSample();
    // Too short to be a valid file. Requests comes before Customers in step order, so the table
    // with the typed text is not the one at fault.
    fs::resize_file(files / "ZN_Requests.pdb", 10);
    dm->Customers.Last();
    dm->CustomersNOTES->SetAsString("набрано, не сохранено");
    EXPECT_THROW(ImportCommand(*dm, files.string(), ui), convert::ImportError);
    dm->Customers.Last();
    // The typed text must outlive the rollback, and the count of two shows that it remained in its
    // row and was not added as a new one.
    EXPECT_EQ(dm->CustomersNOTES->AsString(), "набрано, не сохранено");
    EXPECT_EQ(dm->Customers.RecordCount(), 2);
}

// ---- clearing ----

TEST_P(Commands, ClearingAsksThenEmptiesEveryTable) {
    fillSample(*dm);
    dm->Products.SetFilter("CATEGORY1_ID = 2");  // the hidden rows go too
    ui.answer = store::IDYES;
    EXPECT_TRUE(convert::ClearCommand(*dm, ui));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Очистить все таблицы?");
    EXPECT_EQ(ui.boxes[0].caption, "Подтверждение");
    EXPECT_EQ(ui.boxes[0].flags, 0x24);
    std::vector<std::string> expected;
    if (kd()) expected.push_back("Очищаю таблицы");
    expected.push_back("Все таблицы очищены");
    EXPECT_EQ(ui.statuses, expected);
    EXPECT_TRUE(ui.beeps.empty());
    // The filter is lifted before counting; otherwise a hidden row that the clearing missed would
    // not show up in RecordCount.
    dm->Products.SetFilter("");
    for (std::size_t i = 0; i < store::kTableCount; ++i)
        EXPECT_EQ(dm->table(static_cast<store::TableId>(i)).RecordCount(), 0) << i;

    // KD reopens the store and starts the counters again; DeskSunduk goes on from its counters.
    dm->Products.Append();
    // The sample ends at product 3 and customer 2, so the build that keeps its counters goes on
    // with 4 and 3.
    EXPECT_EQ(dm->ProductsID->AsInteger(), kd() ? 1 : 4);
    dm->Products.Post();
    dm->Customers.Append();
    EXPECT_EQ(dm->CustomersID->AsInteger(), kd() ? 1 : 3);
    dm->Customers.Post();
}

TEST_P(Commands, ClearingAnsweredNoChangesNothing) {
    fillSample(*dm);
    // A text from before the command. Answering No must leave it in the status line, so it has to
    // be the only one recorded.
    ui.SetStatus("прежний текст");
    std::string before = dumpAll(*dm);
    ui.answer = store::IDNO;
    EXPECT_FALSE(convert::ClearCommand(*dm, ui));
    EXPECT_EQ(ui.statuses, std::vector<std::string>{"прежний текст"});
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_EQ(dm->FLastProductID, 3);
}

TEST_P(Commands, ClearingWithoutAskingAndOfEmptyTables) {
    EXPECT_TRUE(convert::ClearCommand(*dm, ui, /*ask*/ false));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.statuses.back(), "Все таблицы очищены");
}

TEST(EmptyAllTables, CompactsAndPrimesTheCountersToZero) {
    TempDir dir;
    auto dm = openStore(BuildTraits::KD(), dir.path());
    fillSample(*dm);
    // Enough rows for the compaction to show in the file size.
    dm->StartTransaction();
    // 2000 rows of 200 characters put at least 400,000 bytes into the file; one transaction around
    // them saves a commit for each row.
    for (int i = 0; i < 2000; ++i)
        addRow(dm->Customers, {std::int64_t{100 + i}, "Покупатель", std::string(200, 'x')});
    dm->Commit();
    // Closing and opening the store again settles the file, so its size is measured with all the
    // rows in it.
    dm->DMDestroy();
    dm->DMCreate();
    auto full = fs::file_size(storeLocation(BuildTraits::KD(), dir.path()));
    convert::EmptyAllTables(*dm);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(dm->FLastCustomerID, 0);
    EXPECT_EQ(dm->FLastProductID, 0);
    EXPECT_EQ(dm->Customers.RecordCount(), 0);
    EXPECT_FALSE(dm->InTransaction());
    // The store is closed before the second measurement too. Deleted rows alone would leave the
    // file as large as it was, so a size below a quarter shows that it was compacted.
    dm->DMDestroy();
    EXPECT_LT(fs::file_size(storeLocation(BuildTraits::KD(), dir.path())), full / 4);
}

TEST(UnopenedStore, CommandsRefuseAndChangeNoFile) {
    // The window of DeskSundukKD stays up when its store is refused; its commands must not act
    // on the empty, closed tables as if they were the data.
    TempDir dir;
    const fs::path file = dir.path() / "Sundukon14.mdb";
    {
        std::ofstream foreign(file, std::ios::binary);
        foreign << "Standard Jet DB of another program";
    }
    // Constructing the TDM does not touch the foreign file; DMCreate opens it and fails, leaving
    // an object whose store is not open.
    TDM dm(BuildTraits::KD(), store::makeStore(BuildTraits::KD(), file));
    EXPECT_THROW(dm.DMCreate(), store::StoreError);
    ASSERT_FALSE(dm.IsOpen());

    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    // A good file to import, so that the refusal cannot be put down to an empty folder. The same
    // file would be overwritten by an export that ran.
    writeRecords(out / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(3, "Tea")});
    const auto exported = fileSize(out / "ZN_Categories.pdb");
    FakeUi ui;
    // With Yes as the prepared answer, only the closed store can be what stops the clearing.
    ui.answer = store::IDYES;
    // Returns the message of the StoreError, or a fixed text when the command came back normally,
    // so one comparison checks both that it refused and why. Exceptions of other types pass
    // through and fail the test.
    auto refusal = [](const std::function<void()>& command) {
        try {
            command();
        } catch (const store::StoreError& e) {
            return std::string(e.what());
        }
        return std::string("no refusal");
    };
    const std::string notOpen = "База данных не открыта, ничего не сделано. Устраните причину, названную при "
                                "запуске, и запустите программу снова";
    EXPECT_EQ(refusal([&] { ExportCommand(dm, out.string(), ui); }), notOpen);
    EXPECT_EQ(refusal([&] { ImportCommand(dm, out.string(), ui); }), notOpen);
    EXPECT_EQ(refusal([&] { convert::ClearCommand(dm, ui); }), notOpen);
    EXPECT_TRUE(ui.statuses.empty());
    EXPECT_TRUE(ui.beeps.empty());
    EXPECT_EQ(fileSize(out / "ZN_Categories.pdb"), exported);
    EXPECT_EQ(recordCount(out / "ZN_Categories.pdb"), 1);
    EXPECT_FALSE(fs::exists(out / "ZN_Products.pdb"));
    EXPECT_EQ(fileSize(file), std::string("Standard Jet DB of another program").size());
}

TEST(UnopenedStore, ATableThatDidNotOpenStopsTheCommandsToo) {
    TempDir dir;
    auto dm = openStore(BuildTraits::KD(), dir.path());
    fillSample(*dm);
    // The program's own connection has to go first, so that the second one can change the table's
    // structure.
    dm->DMDestroy();
    const fs::path file = storeLocation(BuildTraits::KD(), dir.path());
    {
        // A store whose categories table the program cannot read any more.
        store::Database db;
        db.open(file.string(), false);
        db.exec("ALTER TABLE [ZN_Categories] RENAME COLUMN [NAME] TO [TITLE]");
    }
    EXPECT_THROW(dm->DMCreate(), store::StoreError);
    ASSERT_FALSE(dm->Categories.Active());

    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    writeRecords(out / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(3, "Tea")});
    FakeUi ui;
    // One unreadable table stops the whole export before its first step: even Products, which
    // comes before Categories, gets no file.
    EXPECT_THROW(ExportCommand(*dm, out.string(), ui), store::StoreError);
    EXPECT_EQ(recordCount(out / "ZN_Categories.pdb"), 1) << "the handheld's categories are kept";
    EXPECT_FALSE(fs::exists(out / "ZN_Products.pdb"));
    EXPECT_TRUE(ui.statuses.empty());
}

TEST(KdImport, GivesBackTheSpaceOfTheOldRows) {
    TempDir dir;
    auto dm = openStore(BuildTraits::KD(), dir.path());
    dm->StartTransaction();
    for (int i = 1; i <= 2000; ++i) addRow(dm->Customers, {std::int64_t{i}, "Покупатель", std::string(200, 'x')});
    dm->Commit();
    const fs::path file = storeLocation(BuildTraits::KD(), dir.path());
    const auto full = fs::file_size(file);
    const fs::path files = dir.path() / "files";
    fs::create_directory(files);
    // The only file present, and it has no records. Customers has no file, so its 2000 rows are
    // dropped all the same, and their space must be given back.
    writeRecords(files / "ZN_Products.pdb", "ZN_Products", {});
    FakeUi ui;
    ImportCommand(*dm, files.string(), ui);
    EXPECT_TRUE(dm->IsOpen());
    // Measured with the store still open, so the import itself must have shrunk the file and not a
    // later close.
    EXPECT_LT(fs::file_size(file), full / 4);
    EXPECT_EQ(dm->Customers.RecordCount(), 0);
    dm->Customers.Append();
    EXPECT_EQ(dm->CustomersID->AsInteger(), 1);
    dm->Customers.Post();
}

TEST(BatchMode, SilencesHandlersInKdOnlyHoldsControlsInBothAndIsLeftOnTheWayOut) {
    TempDir dir;
    auto kd = openStore(BuildTraits::KD(), dir.path());
    try {
        convert::BatchMode batch(*kd);
        EXPECT_TRUE(kd->FBatchMode);
        EXPECT_TRUE(kd->Products.BatchMode());
        EXPECT_TRUE(kd->Customers.BatchMode());
        // Leaves the block by an exception: the destructor of batch runs during unwinding, before
        // the handler, so both flags must be off by the checks below.
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(kd->FBatchMode);
    EXPECT_FALSE(kd->Customers.BatchMode());

    TempDir other;
    auto sunduk = openStore(BuildTraits::Sunduk(), other.path());
    {
        convert::BatchMode batch(*sunduk);
        EXPECT_FALSE(sunduk->FBatchMode) << "the handlers of this build always run";
        EXPECT_TRUE(sunduk->Products.BatchMode()) << "but its bound controls are held";
        sunduk->Products.Append();
        // The new row gets its ID from a handler, so the 1 shows that it still ran although the
        // table is in batch mode.
        EXPECT_EQ(sunduk->ProductsID->AsInteger(), 1);
        sunduk->Products.Cancel();
    }
    EXPECT_FALSE(sunduk->Products.BatchMode());
}

}  // namespace
