// The copies taken before an import, a clearing or a load from a file, and putting them back.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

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

// A store of the build at location (a file, or a data folder), open.
std::unique_ptr<store::TDM> openAt(const BuildTraits& traits, const fs::path& location) {
    auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location));
    dm->DMCreate();
    return dm;
}

// Two stores of the build side by side in dir, so that they share one Backups folder.
fs::path shop(const BuildTraits& traits, const fs::path& dir, const std::string& name) {
    return dir / (traits.isKD() ? name + ".mdb" : name);
}

std::vector<std::string> namesOf(const backups::BackupSet& set) {
    std::vector<std::string> out;
    for (const backups::BackupEntry& e : set.list()) out.push_back(e.name);
    return out;
}

// The time zone the names are written in, for as long as it lives.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) old_ = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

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
    std::vector<std::string> names() const { return namesOf(backups()); }
    // Every write of the store fails from now on, as the commands run into a store that refuses them.
    void refuseWrites(bool refuse) { dm->store().db().exec(refuse ? "PRAGMA query_only=ON" : "PRAGMA query_only=OFF"); }

    TempDir dir;
    fs::path files = dir / "files";
    std::unique_ptr<store::TDM> dm;
    std::string before;
    FakeUi ui;
    std::ostringstream loadOutput;
};

INSTANTIATE_TEST_SUITE_P(Builds, Backups, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// The copy reads the store's files while the store holds them: the store still holds every one
// afterwards, so that another program cannot write it (copying with a descriptor of its own once
// let go of the store's locks without a word).
TEST_P(Backups, TheStoreIsStillHeldAfterItsCopy) {
    for (const std::string command : {"load", "import"}) {
        run(command);
        ASSERT_FALSE(names().empty()) << command << ": a copy was made";
        const fs::path location = storeLocation(traits(), dir.path());
        for (const std::string& name : store::copiedFiles(traits())) {
            const fs::path file = traits().isKD() ? location : location / name;
            // Another program, not a fork of this one, which would share what SQLite knows here.
            const std::string other = "sqlite3 -batch '" + file.string() + "' 'BEGIN IMMEDIATE; ROLLBACK;' 2>/dev/null";
            const int status = std::system(other.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << command << ": " << file << " was let go";
        }
    }
}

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
                // The command refuses a copy with a table it cannot read at all before it looks further.
                const bool unreadable = attempt == 1 && what.find("повреждена: не читается таблица " +
                                                                  std::string(def.name) + ", ничего не изменено") !=
                                                            std::string::npos;
                if (!unreadable) {
                    EXPECT_NE(what.find("не подходит к базе, ничего не изменено: "), std::string::npos) << what;
                    EXPECT_NE(what.find(c.said), std::string::npos) << what;
                }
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

// A copy is made before the command changes a row, and taken away again when the command changed
// nothing: the history keeps its twenty real copies however often a command fails.
TEST_P(Backups, FailedOrEmptyCommandsLeaveNoCopyAndEvictNone) {
    std::vector<std::string> full;
    for (std::size_t i = 0; i < backups::BackupSet::kKept; ++i) full.push_back(backups().create(dm->store().db(), "import"));
    ASSERT_EQ(names(), full);
    // The oldest copy no longer holds a database; the handheld folder holds a damaged file.
    const fs::path damaged = backups().folder() / full[0] / store::firstCopiedFile(traits());
    std::ofstream(damaged, std::ios::trunc) << "not a database";
    fs::create_directories(files / "broken");
    std::ofstream(files / "broken" / "ZN_Products.pdb") << "not a database";
    std::ofstream(files / "header.csv") << "ID;PRICE1\n";

    const struct {
        const char* what;
        std::function<void()> command;
    } cases[] = {
        {"an import rolled back", [&] { EXPECT_THROW(convert::ImportCommand(*dm, (files / "broken").string(), ui), convert::ImportError); }},
        {"a load of a header alone", [&] { run("load", "header.csv"); }},
        {"a restore of a damaged copy", [&] {
             try {
                 backups::RestoreCommand(*dm, full[0], ui);
                 ADD_FAILURE() << "restored";
             } catch (const backups::BackupError& e) {
                 EXPECT_EQ(std::string(e.what()), "Резервная копия «" + full[0] +
                                                      "» повреждена: не читается таблица Products, ничего не изменено");
             }
         }},
        // The store refuses every write, after the copy was taken.
        {"an import the store refuses", [&] {
             refuseWrites(true);
             EXPECT_THROW(run("import"), store::StoreError);
             refuseWrites(false);
         }},
        {"a clearing the store refuses", [&] {
             refuseWrites(true);
             EXPECT_THROW(run("clear"), store::StoreError);
             refuseWrites(false);
         }},
        {"a load the store refuses", [&] {
             refuseWrites(true);
             EXPECT_THROW(run("load"), store::StoreError);
             refuseWrites(false);
         }},
        {"a restore the store refuses", [&] {
             refuseWrites(true);
             EXPECT_THROW(backups::RestoreCommand(*dm, full[1], ui), store::StoreError);
             refuseWrites(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.command();
        EXPECT_EQ(names(), full);
        EXPECT_EQ(dumpAll(*dm), before);
        // Not even a copy cut short is left.
        for (const auto& item : fs::directory_iterator(backups().folder()))
            EXPECT_NE(item.path().filename().string().front(), '.') << item.path();
    }

    // Emptying an empty store changes no row and takes no copy; a command that changes rows does.
    run("clear");
    std::vector<std::string> afterClear = names();
    ASSERT_EQ(afterClear.size(), backups::BackupSet::kKept);
    EXPECT_EQ(afterClear.front(), full[1]);
    EXPECT_NE(afterClear.back().find(" clear"), std::string::npos);
    run("clear");
    run("load", "header.csv");
    EXPECT_EQ(names(), afterClear);
}

// An import into an empty store of files that hold no record changes no row either.
TEST_P(Backups, AnImportThatLeavesAnEmptyStoreEmptyKeepsNoCopy) {
    run("clear");
    const std::vector<std::string> copies = names();
    fs::create_directories(files / "empty");
    writeRecords(files / "empty" / "ZN_Categories.pdb", "ZN_Categories", {});
    convert::ImportCommand(*dm, (files / "empty").string(), ui);
    EXPECT_EQ(names(), copies);
    run("import");  // the categories come in
    EXPECT_EQ(names().size(), copies.size() + 1);
}

// Two stores in one folder share its Backups: each lists, restores and prunes its own copies.
TEST_P(Backups, CopiesBelongToTheStoreTheyWereMadeOf) {
    const fs::path shopA = shop(traits(), dir.path(), "shopA"), shopB = shop(traits(), dir.path(), "shopB");
    auto a = openAt(traits(), shopA);
    auto b = openAt(traits(), shopB);
    fillSample(*a);
    const backups::BackupSet copiesOfA(traits(), shopA), copiesOfB(traits(), shopB);
    ASSERT_EQ(copiesOfA.folder(), copiesOfB.folder());
    const std::string ofA = copiesOfA.create(a->store().db(), "import");
    EXPECT_EQ(copiesOfA.list().at(0).store, shopA.filename().string());
    EXPECT_TRUE(copiesOfB.list().empty());
    EXPECT_TRUE(backups::listBackups(*b).empty());

    const std::string emptyB = dumpAll(*b);
    try {
        backups::RestoreCommand(*b, ofA, ui);
        ADD_FAILURE() << "restored another store's copy";
    } catch (const backups::BackupError& e) {
        EXPECT_EQ(std::string(e.what()), "Резервная копия «" + ofA + "» сделана с базы «" + shopA.filename().string() +
                                             "», а не с этой («" + shopB.filename().string() + "»), ничего не изменено");
    }
    EXPECT_THROW(copiesOfB.restore(b->store().db(), ofA), backups::BackupError);
    EXPECT_EQ(dumpAll(*b), emptyB);
    EXPECT_EQ(namesOf(copiesOfA), std::vector<std::string>{ofA});

    // Retention counts per store: the copies of B never evict A's.
    for (std::size_t i = 0; i <= backups::BackupSet::kKept; ++i) copiesOfB.create(b->store().db(), "clear");
    EXPECT_EQ(copiesOfB.list().size(), backups::BackupSet::kKept);
    EXPECT_EQ(namesOf(copiesOfA), std::vector<std::string>{ofA});
    EXPECT_EQ(backups::describeRows(copiesOfA.list().at(0)),
              "Products=3 Categories=3 Currencies=2 StoresState=3 StoresList=2 ReqPos=2 Requests=2 Customers=2");
    backups::RestoreCommand(*a, ofA, ui);
    EXPECT_EQ(copiesOfA.list().size(), 2u);  // and the state it replaced
}

// Copies made before copies named their store hold only the store's files: they are the usual
// store's (the tests' stores have the usual names), listed before every newer copy and restorable
// there; a store of another name neither lists nor restores them.
TEST_P(Backups, OlderCopiesAreTheUsualStoresAndComeFirst) {
    const std::string older = backups().create(dm->store().db(), "import");
    const fs::path olderPath = backups().folder() / older;
    // As the program wrote it before, and at a later local time than anything made next.
    fs::remove(olderPath / "copy.txt");
    const std::string later = "2099-12-31 23-59-59 import";
    fs::rename(olderPath, backups().folder() / later);
    run("clear");
    std::vector<backups::BackupEntry> list = backups().list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, later);
    EXPECT_EQ(list[0].store, storeLocation(traits(), dir.path()).filename().string());
    EXPECT_EQ(list[0].madeUtc, "");
    EXPECT_EQ(backups::describeRows(list[0]),
              "Products=3 Categories=3 Currencies=2 StoresState=3 StoresList=2 ReqPos=2 Requests=2 Customers=2");

    const fs::path other = shop(traits(), dir.path(), "shopB");
    auto b = openAt(traits(), other);
    EXPECT_TRUE(backups::listBackups(*b).empty());
    try {
        backups::RestoreCommand(*b, later, ui);
        ADD_FAILURE() << "restored a copy that is not the store's";
    } catch (const backups::BackupError& e) {
        EXPECT_EQ(std::string(e.what()), "Резервная копия «" + later + "» не называет своей базы и считается копией «" +
                                             list[0].store + "», а не «" + other.filename().string() +
                                             "», ничего не изменено");
    }

    backups::RestoreCommand(*dm, later, ui);
    EXPECT_EQ(dumpAll(*dm), before);
    // Pruned as the oldest of the usual store's.
    for (std::size_t i = 0; i < backups::BackupSet::kKept; ++i) backups().create(dm->store().db(), "import");
    EXPECT_FALSE(fs::exists(backups().folder() / later));
}

// The order is when a copy was made, whatever time zone wrote its name: twenty copies named in
// Moscow time, then one in UTC (three hours "earlier"), and the UTC one is the newest.
TEST_P(Backups, CopiesAreOrderedByWhenTheyWereMadeNotByTheirNames) {
    std::vector<std::string> made;
    {
        TimeZone moscow("MSK-3");
        for (std::size_t i = 0; i < backups::BackupSet::kKept; ++i) made.push_back(backups().create(dm->store().db(), "import"));
    }
    {
        TimeZone utc("UTC0");
        made.push_back(backups().create(dm->store().db(), "clear"));
    }
    EXPECT_LT(made.back(), made.front());  // by name it would come first
    EXPECT_EQ(names(), std::vector<std::string>(made.begin() + 1, made.end()));
    const std::vector<backups::BackupEntry> list = backups().list();
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].madeUtc, list[i].madeUtc);
}

// What a user keeps in Backups under names like ours, or adds to a copy, is never deleted.
TEST_P(Backups, FoldersWeDidNotMakeAreNeverDeleted) {
    const fs::path folder = backups().folder();
    const std::string storeFile = store::firstCopiedFile(traits());
    const struct {
        std::string name;
        std::vector<std::string> files;
        bool listed;
    } kept[] = {
        {"2020-01-01 00-00-00 мой архив", {"notes.txt", storeFile}, false},  // not one of our commands
        {"2020-01-01 00-00-00 import", {"notes.txt"}, false},                // no store in it
        {"2020-01-01 00-00-00 archive", {storeFile}, false},
        {"2020-01-01 00-00-01 import", {storeFile, "notes.txt"}, true},      // a copy the user wrote in
        {".2020-01-01 00-00-00 мой архив.part", {"notes.txt"}, false},
    };
    for (const auto& k : kept) {
        fs::create_directories(folder / k.name);
        for (const std::string& f : k.files) std::ofstream(folder / k.name / f) << "mine";
    }
    for (std::size_t i = 0; i <= backups::BackupSet::kKept + 1; ++i) run(i % 2 ? "clear" : "import");
    for (const auto& k : kept) {
        SCOPED_TRACE(k.name);
        for (const std::string& f : k.files) EXPECT_TRUE(fs::exists(folder / k.name / f)) << f;
        const std::vector<std::string> now = names();
        EXPECT_EQ(std::count(now.begin(), now.end(), k.name), k.listed ? 1 : 0);
    }
    EXPECT_EQ(names().size(), backups::BackupSet::kKept);
}

// Two stores copying into one folder at the same moment: every copy is made, none under another's name.
TEST_P(Backups, TwoStoresCopyingAtOnceNeverCollide) {
    constexpr int kEach = 8;
    const fs::path shopA = shop(traits(), dir.path(), "shopA"), shopB = shop(traits(), dir.path(), "shopB");
    auto a = openAt(traits(), shopA);
    auto b = openAt(traits(), shopB);
    fillSample(*a);
    std::vector<std::string> madeA, madeB;
    std::string failedA, failedB;
    auto copies = [&](store::TDM& dm, const fs::path& location, std::vector<std::string>& made, std::string& failed) {
        const backups::BackupSet set(traits(), location);
        try {
            for (int i = 0; i < kEach; ++i) made.push_back(set.create(dm.store().db(), "load"));
        } catch (const std::exception& e) {
            failed = e.what();
        }
    };
    std::thread first(copies, std::ref(*a), shopA, std::ref(madeA), std::ref(failedA));
    std::thread second(copies, std::ref(*b), shopB, std::ref(madeB), std::ref(failedB));
    first.join();
    second.join();
    EXPECT_EQ(failedA, "");
    EXPECT_EQ(failedB, "");
    EXPECT_EQ(namesOf(backups::BackupSet(traits(), shopA)), madeA);
    EXPECT_EQ(namesOf(backups::BackupSet(traits(), shopB)), madeB);
    std::set<std::string> all(madeA.begin(), madeA.end());
    all.insert(madeB.begin(), madeB.end());
    EXPECT_EQ(all.size(), 2u * kEach);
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
