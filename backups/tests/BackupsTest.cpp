// The copies taken before an import, a clearing or a load from a file, and putting them back.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "testing/FileSizeLimit.h"
#include "testing/TestSupport.h"
#include "backups/Backups.h"
#include "convert/Commands.h"
#include "cli/SheetCommands.h"
#include "backups/BackupSet.h"
#include "store/StoreCopy.h"

namespace {

using namespace testing_support;
using store::BuildTraits;

class Backups : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        dm = openStore(traits(), dir.path());
        fillSample(*dm);
        before = dumpAll(*dm);
        // A folder holding only the categories: an import that changes every table.
        fs::create_directories(files);
        writeRecords(files / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(7, "\xD7\xE0\xE9")});
        // A price list that changes one product and adds another, and one that is refused.
        std::ofstream(files / "prices.csv") << "ID;PRICE1\n1;99,5\n;1\n";
        std::ofstream(files / "bad.csv") << "ID;PRICE1\n1;много\n";
    }
    // Runs command ("import", "clear", "load") as the converter does.
    void run(const std::string& command, const std::string& loaded = "prices.csv") {
        if (command == "import") convert::ImportCommand(*dm, files.string(), ui);
        else if (command == "clear") convert::ClearCommand(*dm, ui, /*ask*/ false);
        else cli::LoadCommand(*dm, store::TableId::Products, files / loaded, /*replace*/ false, loadOutput);
    }
    const BuildTraits& traits() const { return *GetParam(); }
    backups::BackupSet backups() const { return backups::BackupSet(traits(), storeLocation(traits(), dir.path())); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const backups::BackupEntry& e : backups().list()) out.push_back(e.name);
        return out;
    }

    TempDir dir;
    fs::path files = dir / "files";
    std::unique_ptr<store::TDM> dm;
    std::string before;
    FakeUi ui;
    std::ostringstream loadOutput;
};

INSTANTIATE_TEST_SUITE_P(Builds, Backups, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST_P(Backups, ImportClearingOrLoadThenRestoreGivesBackEveryTable) {
    for (const std::string command : {"import", "clear", "load"}) {
        SCOPED_TRACE(command);
        run(command);
        ASSERT_NE(dumpAll(*dm), before);

        std::vector<backups::BackupEntry> list = backups::listBackups(*dm);
        ASSERT_FALSE(list.empty());
        const backups::BackupEntry& made = list.back();
        EXPECT_EQ(made.name.substr(19, command.size() + 1), " " + command) << made.name;
        EXPECT_EQ(made.path.parent_path(), storeLocation(traits(), dir.path()).parent_path() / "Backups");
        EXPECT_EQ(backups::describeRows(made),
                  "Products=3 Categories=3 Currencies=2 StoresState=3 StoresList=2 ReqPos=2 Requests=2 Customers=2");

        backups::RestoreCommand(*dm, made.name, ui);
        EXPECT_EQ(dumpAll(*dm), before);
        EXPECT_EQ(ui.statuses.back(), "Таблицы восстановлены из резервной копии «" + made.name + "»");
        // The state it replaced was kept first, and the store reopens with the restored rows.
        EXPECT_NE(backups::listBackups(*dm).back().name.find(" restore"), std::string::npos);
        dm->DMDestroy();
        dm = openStore(traits(), dir.path());
        EXPECT_EQ(dumpAll(*dm), before);
    }
    // The restored counters go on from the restored rows.
    dm->Products.Append();
    EXPECT_EQ(dm->ProductsID->AsInteger(), 4);
    dm->Products.Cancel();
}

TEST_P(Backups, RefusedCommandsMakeNoCopy) {
    convert::ImportCommand(*dm, "", ui);
    ui.answer = store::IDNO;
    EXPECT_FALSE(convert::ClearCommand(*dm, ui));
    EXPECT_THROW(run("load", "bad.csv"), sheets::SheetError);
    EXPECT_THROW(run("load", "none.csv"), sheets::SheetError);
    EXPECT_TRUE(names().empty());
    EXPECT_THROW(backups::RestoreCommand(*dm, "2026-01-01 00-00-00 import", ui), backups::BackupError);
    EXPECT_TRUE(names().empty());
}

TEST_P(Backups, FailingCopyStopsTheCommandAndSaysWhy) {
    for (const std::string command : {"import", "clear", "load"}) {
        SCOPED_TRACE(command);
        try {
            FileSizeLimit fullDisk(1024);
            run(command);
            ADD_FAILURE() << "the command ran without its copy";
        } catch (const backups::BackupError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("ничего не изменено"), std::string::npos) << what;
            if (command == "load") {
                EXPECT_NE(what.find("перед загрузкой из файла"), std::string::npos) << what;
            }
            EXPECT_TRUE(what.find("disk is full") != std::string::npos ||
                        what.find("File too large") != std::string::npos)
                << what;
        }
        EXPECT_EQ(dumpAll(*dm), before);
        EXPECT_TRUE(names().empty());
        // Not even an unfinished copy is left.
        EXPECT_EQ(std::distance(fs::directory_iterator(backups().folder()), fs::directory_iterator()), 0);
    }
    dm->DMDestroy();
    dm = openStore(traits(), dir.path());
    EXPECT_EQ(dumpAll(*dm), before);
}

TEST_P(Backups, DamagedCopyIsRestoredNotAtAll) {
    convert::ClearCommand(*dm, ui, /*ask*/ false);
    addRow(dm->Categories, {std::int64_t{9}, "после очистки"});
    const std::string current = dumpAll(*dm);
    const backups::BackupEntry entry = backups::listBackups(*dm).back();
    // The last table's file of the copy no longer holds its table.
    const fs::path last = traits().isKD() ? entry.path / "Sundukon14.mdb" : entry.path / "Customers.DB";
    {
        std::fstream f(last, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        std::string junk(8192, '\x5A');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    EXPECT_THROW(backups::RestoreCommand(*dm, entry.name, ui), std::exception);
    EXPECT_EQ(dumpAll(*dm), current);
}

// A copy is put back only when the store could take every row of it as the export needs it: a
// table short of a column would get that column's name as its value in every row, a value that
// does not fit its column or a table beyond 65535 rows could not go to the handheld.
TEST_P(Backups, ACopyThatDoesNotFitTheTablesIsRefusedAndChangesNothing) {
    struct Case {
        const char* table;
        const char* sql;  // {T}: the table in the copy's file
        std::string said;
    };
    const std::string kd = traits().isKD() ? "ZN_" : "";
    const std::vector<Case> cases{
        {"Products", "ALTER TABLE {T} DROP COLUMN PRICE2", "в таблице " + kd + "Products нет столбца PRICE2"},
        {"Customers", "DROP TABLE {T}", "нет таблицы " + kd + "Customers"},
        {"Products", "UPDATE {T} SET PRICE1 = 'дорого' WHERE ID = 2",
         "Products, ID 2, поле PRICE1: значение «дорого» недопустимо: допустимы только числа"},
        {"Categories", "UPDATE {T} SET ID = 9999999999 WHERE ID = 5",
         "Categories, ID 9999999999, поле ID: значение 9999999999 недопустимо"},
        {"Customers", "UPDATE {T} SET NAME = 'ab' || char(0) || 'c' WHERE ID = 1",
         "Customers, ID 1, поле NAME: значение «ab\\0c» недопустимо: текст не может содержать нулевой байт"},
        {"ReqPos", "UPDATE {T} SET DATE = -700000 WHERE rowid = (SELECT max(rowid) FROM {T})",
         "ReqPos, строка 2, поле DATE: значение -700000 недопустимо"},
        // 3 rows and 65533 more: one beyond what a handheld file holds.
        {"StoresState",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65533) "
         "INSERT INTO {T} (STORE_ID, PRODUCT_ID, QTY) SELECT 1, i, 0 FROM n",
         "Таблица StoresState не может содержать 65536 строк: устройство хранит не более 65535 строк"},
    };
    convert::ClearCommand(*dm, ui, /*ask*/ false);
    addRow(dm->Categories, {std::int64_t{9}, "после очистки"});
    const std::string current = dumpAll(*dm);
    const backups::BackupEntry entry = backups::listBackups(*dm).back();
    const std::size_t copies = backups::listBackups(*dm).size();
    TempDir pristine;
    fs::copy(entry.path, pristine.path(), fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        fs::copy(pristine.path(), entry.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const store::TableDef& def = *store::findTable(c.table);
        const fs::path file = entry.path / (traits().isKD() ? "Sundukon14.mdb" : def.fileName);
        std::string sql = c.sql;
        for (std::size_t at; (at = sql.find("{T}")) != std::string::npos;) sql.replace(at, 3, kd + def.name);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);

        // The check alone, the command, and the rows put back without the command's check first
        // (rolled back at the first value that does not fit).
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                if (attempt == 0) store::checkCopy(traits(), entry.path);
                else if (attempt == 1) backups::RestoreCommand(*dm, entry.name, ui);
                else store::restoreStoreFrom(dm->store().db(), traits(), entry.path);
                ADD_FAILURE() << "the copy was taken";
            } catch (const store::BackupError& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find("не подходит к базе, ничего не изменено: "), std::string::npos) << what;
                EXPECT_NE(what.find(c.said), std::string::npos) << what;
            }
            dm->RefreshOpenTables();
        }
        EXPECT_EQ(dumpAll(*dm), current);
        EXPECT_EQ(backups::listBackups(*dm).size(), copies);  // no copy taken for a refused restore
    }
    // The copy as it was made goes back whole.
    fs::copy(pristine.path(), entry.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    EXPECT_NO_THROW(store::checkCopy(traits(), entry.path));
    backups::RestoreCommand(*dm, entry.name, ui);
    EXPECT_EQ(dumpAll(*dm), before);
}

TEST_P(Backups, NewestTwentyAreKept) {
    std::vector<std::string> made;
    for (int i = 0; i < 22; ++i) made.push_back(backups().create(dm->store().db(), "import"));
    // Within one second the copies are numbered on; a second may turn between any two of them.
    for (std::size_t i = 1, n = 1; i < made.size(); ++i) {
        n = made[i].compare(0, 19, made[i - 1], 0, 19) == 0 ? n + 1 : 1;
        if (n > 1) {
            EXPECT_EQ(made[i], made[i - n + 1] + " (" + std::to_string(n) + ")");
        }
    }
    std::vector<std::string> kept(made.begin() + 2, made.end());
    EXPECT_EQ(names(), kept);
    // A copy being restored is never the one dropped to make room.
    backups::RestoreCommand(*dm, kept.front(), ui);
    std::vector<std::string> now = names();
    EXPECT_EQ(now.size(), backups::BackupSet::kKept);
    EXPECT_EQ(now.front(), kept.front());
    EXPECT_EQ(dumpAll(*dm), before);
}

// Started from the menu, both programs keep their copies in one Backups folder.
TEST(SharedBackups, EachProgramSeesAndPrunesOnlyItsOwnCopies) {
    TempDir dir;
    auto kd = openStore(BuildTraits::KD(), dir.path());
    auto sunduk = openStore(BuildTraits::Sunduk(), dir.path());
    const backups::BackupSet kdCopies(BuildTraits::KD(), storeLocation(BuildTraits::KD(), dir.path()));
    const backups::BackupSet sundukCopies(BuildTraits::Sunduk(), storeLocation(BuildTraits::Sunduk(), dir.path()));
    ASSERT_EQ(kdCopies.folder(), sundukCopies.folder());
    const std::string sundukName = sundukCopies.create(sunduk->store().db(), "clear");
    for (std::size_t i = 0; i <= backups::BackupSet::kKept; ++i) kdCopies.create(kd->store().db(), "import");
    EXPECT_EQ(kdCopies.list().size(), backups::BackupSet::kKept);
    ASSERT_EQ(sundukCopies.list().size(), 1u);
    EXPECT_EQ(sundukCopies.list()[0].name, sundukName);
}

}  // namespace
