// How a store is opened: what each mode may create, that opening writes nothing, that the two kinds
// of store and damaged or held stores are told apart, what a crashed writer left is put back, and
// what the refusals say.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "testing/StoppedChild.h"
#include "testing/TempDir.h"
#include "testing/WriteCountingVfs.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Store.h"

using namespace store;
namespace fs = std::filesystem;

namespace {

// Every file below a folder with its bytes and modification time.
struct Snapshot {
    // Ordered by path, so comparing two maps finds an added, missing, rewritten or merely touched
    // file.
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> files;
    explicit Snapshot(const fs::path& root) {
        // Folders are skipped, so a new empty folder would not show in the comparison.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) files[e.path()] = {readFile(e.path()), fs::last_write_time(e.path())};
    }
    bool operator==(const Snapshot& o) const { return files == o.files; }
};

// Sets every file's time well into the past, so that any write shows in it.
void ageFiles(const fs::path& root) {
    // A year is far beyond the resolution of file times; without it, a write soon after the
    // snapshot could leave the same time.
    const auto old = fs::last_write_time(root) - std::chrono::hours(24 * 365);
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) fs::last_write_time(e.path(), old);
}

// The refusal that opening raises; fails the test when it opens.
StoreError refusalOf(Store& store) {
    // Takes a store that is not open yet. The error is returned by value, so callers can check
    // both its fault and its text.
    try {
        store.Open();
    } catch (const StoreError& e) {
        return e;
    }
    // A store that opened by mistake is closed again, so that it doesn't hold its files against
    // the rest of the test.
    store.Close(false);
    ADD_FAILURE() << "opened";
    return StoreError("");
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs sql on file with a connection of SQLite's own, as another tool would.
void sqlOn(const fs::path& file, const char* sql) {
    sqlite3* raw = nullptr;
    // ASSERT_EQ returns from the function at once, which works because this one returns void;
    // nothing below runs without a connection.
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // The message was already copied into the test's output; freeing a null pointer does nothing.
    sqlite3_free(err);
    sqlite3_close(raw);
}

// The journals and WAL files below root.
std::vector<fs::path> journalsIn(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        // The length test comes first because the sizes are unsigned: subtracting a longer suffix
        // from a short name would wrap around.
        for (const std::string suffix : {"-journal", "-wal", "-shm"})
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(e.path());
    }
    return found;
}

// Tests looping over this list start with the mode that may create, so a refusal there also shows
// that it did not make a new store over the old one.
const OpenMode kAllModes[] = {OpenMode::CreateIfMissing, OpenMode::MustExist, OpenMode::ReadOnly};

// Each test runs once for the single-file store and once for the folder with its table files.
// Paths and table names are derived from kd(), so a test body can mostly ignore which kind it has.
class Opening : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    const BuildTraits& traits() const { return *GetParam(); }
    bool kd() const { return traits().isKD(); }
    fs::path location() const { return dir / (kd() ? "Sundukon14.mdb" : "Data"); }
    // For the folder kind the main file is the one holding Products; the other table files are
    // attached to it.
    fs::path mainFile() const { return kd() ? location() : location() / "Products.db"; }
    fs::path fileOf(TableId table) const { return kd() ? location() : location() / tableDef(table).fileName; }
    // The two kinds name the same table differently inside the database, which matters to tests
    // that send SQL of their own.
    std::string nameOf(TableId table) const { return kd() ? tableDef(table).storeName : tableDef(table).name; }
    // This builds the store object without opening it; the files are opened by Open() or by the
    // data module's DMCreate().
    std::unique_ptr<Store> make(OpenMode mode) const { return makeStore(traits(), location(), mode); }

    // A store with a product and a customer, closed.
    void makeStoreWithRows(int products = 1) {
        TDM dm(traits(), make(OpenMode::CreateIfMissing));
        dm.DMCreate();
        for (int i = 0; i < products; ++i) {
            dm.Products.Append();
            dm.ProductsNAME->SetAsString("Чай " + std::to_string(i));
            // The long notes make the file grow: 60 products carry 18000 bytes of notes, more than
            // four pages of 4096, which the test of damaged stores relies on.
            dm.ProductsNOTES->SetAsString(std::string(300, 'n'));
            dm.Products.Post();
        }
        dm.Customers.Append();
        dm.CustomersNAME->SetAsString("Иванов");
        dm.Customers.Post();
        // The store has to be let go here, or the opens that follow would be refused as locked.
        dm.DMDestroy();
    }

    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Both, Opening, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace

TEST_P(Opening, OnlyAnOpenThatMayCreateMakesAMissingStore) {
    // Neither mode may create, so the second round finds the folder as empty as the first did.
    for (OpenMode mode : {OpenMode::MustExist, OpenMode::ReadOnly}) {
        auto store = make(mode);
        const StoreError e = refusalOf(*store);
        EXPECT_EQ(e.fault(), StoreFault::Missing);
        EXPECT_TRUE(contains(e.what(), location().string())) << e.what();
        EXPECT_TRUE(contains(e.what(), kd() ? "Файл базы данных не найден" : "Каталог данных не найден")) << e.what();
        EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is created";
    }
    // The same missing location now opens, so the refusals above came from the mode and not from
    // the path.
    auto store = make(OpenMode::CreateIfMissing);
    EXPECT_NO_THROW(store->Open());
    store->Close(false);
    EXPECT_TRUE(fs::exists(mainFile()));
}

TEST_P(Opening, AnEmptyFileIsNoStoreToAnOpenThatMayNotCreate) {
    // The folder must exist before the empty table file can be put in it; the single-file kind
    // needs just the file.
    if (!kd()) fs::create_directories(location());
    { std::ofstream touch(kd() ? location() : location() / "Customers.DB"); }
    for (OpenMode mode : {OpenMode::MustExist, OpenMode::ReadOnly}) {
        if (!kd()) {  // every other table file in place, so that only the empty one is wrong
            // The open that may create accepts the empty Customers.DB and fills it. It is
            // therefore cut to zero bytes again afterwards, in each round.
            auto create = make(OpenMode::CreateIfMissing);
            create->Open();
            create->Close(false);
            fs::resize_file(location() / "Customers.DB", 0);
        }
        auto store = make(mode);
        EXPECT_EQ(refusalOf(*store).fault(), StoreFault::NotOurs);
        // Still zero bytes: the refused open did not write a database header into it.
        EXPECT_EQ(fs::file_size(kd() ? location() : location() / "Customers.DB"), 0u);
    }
}

TEST(DataFolderOpening, AMissingTableFileIsRefusedUnlessTheOpenMayCreate) {
    TempDir dir;
    const fs::path data = dir / "Data";
    {
        DataFolderStore create(data);
        create.Open();
        create.Close(false);
    }
    fs::remove(data / "Requests.DB");
    // Taken after the removal, so the comparison shows whether a refused open put the file back or
    // touched the others.
    const Snapshot before(dir.path());
    for (OpenMode mode : {OpenMode::MustExist, OpenMode::ReadOnly}) {
        DataFolderStore store(data, mode);
        const StoreError e = refusalOf(store);
        EXPECT_EQ(e.fault(), StoreFault::Missing);
        EXPECT_TRUE(contains(e.what(), (data / "Requests.DB").string())) << e.what();
        EXPECT_TRUE(Snapshot(dir.path()) == before);
    }
    // This open completes the folder, so it has to come after the modes that must leave it
    // incomplete.
    DataFolderStore store(data, OpenMode::CreateIfMissing);
    EXPECT_NO_THROW(store.Open());
    store.Close(false);
    EXPECT_TRUE(fs::exists(data / "Requests.DB"));
}

TEST_P(Opening, OpeningAndClosingAStoreWritesNothing) {
    makeStoreWithRows();
    // Ageing comes before the snapshot because the snapshot records the times as well.
    ageFiles(dir.path());
    const Snapshot before(dir.path());
    for (OpenMode mode : kAllModes) {
        // A new counter for each mode starts from zero, and it is declared outside the block so
        // that it outlives the connections opened in it. Closing the store is counted too.
        WriteCountingVfs vfs;
        {
            TDM dm(traits(), make(mode));
            dm.DMCreate();
            EXPECT_EQ(dm.Products.RecordCount(), 1);
            EXPECT_EQ(dm.CustomersNAME->AsString(), "Иванов");
            dm.DMDestroy();
        }
        const auto& c = vfs.counts;
        // The counts catch a write that would leave the bytes as they were; the snapshot below
        // catches changes made by any other route.
        EXPECT_EQ(c.writes + c.syncs + c.truncates, 0) << static_cast<int>(mode);
        if (mode == OpenMode::ReadOnly) {
            EXPECT_EQ(c.opensForWriting, 0) << "not even opened for writing";
        }
        EXPECT_TRUE(Snapshot(dir.path()) == before) << static_cast<int>(mode);
    }
}

TEST_P(Opening, AReadOnlyStoreIsReadAndNeverWritten) {
    makeStoreWithRows();
    // Write permission is taken from the files alone; the folders keep theirs, so a journal or a
    // new file beside them would still be possible and would show in the snapshot.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ageFiles(dir.path());
    const Snapshot before(dir.path());
    {
        TDM dm(traits(), make(OpenMode::ReadOnly));
        dm.DMCreate();
        EXPECT_EQ(dm.Products.RecordCount(), 1);
        // Even a user allowed to write the file (root) writes nothing through a read-only store.
        dm.Customers.Append();
        dm.CustomersNAME->SetAsString("Петров");
        // Append and the field's new text stand outside the try: a read-only store lets a row be
        // edited in memory, and the refusal comes from Post.
        try {
            dm.Customers.Post();
            ADD_FAILURE() << "stored";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.fault(), StoreFault::ReadOnly);
            EXPECT_TRUE(contains(e.what(), "доступен только для чтения")) << e.what();
            EXPECT_TRUE(contains(e.what(), location().string())) << e.what();
            EXPECT_TRUE(contains(e.what(), "(attempt to write a readonly database)")) << e.what();
        }
        // The row that could not be stored is still pending and is dropped before the module
        // closes.
        dm.Customers.Cancel();
        dm.DMDestroy();
    }
    EXPECT_TRUE(Snapshot(dir.path()) == before);
    if (geteuid() != 0) {  // root may write any file: SQLite would open it for writing
        auto store = make(OpenMode::MustExist);
        // A store opened for changes must refuse at opening when its file cannot be written,
        // instead of failing at the first Post.
        EXPECT_EQ(refusalOf(*store).fault(), StoreFault::ReadOnly);
    }
}

TEST_P(Opening, ADamagedStoreIsCalledDamaged) {
    makeStoreWithRows(60);
    // With more than three pages, cutting the file to two is sure to lose some; on a smaller file
    // the test would prove nothing.
    ASSERT_GT(fs::file_size(mainFile()), 3u * 4096);
    fs::resize_file(mainFile(), 2 * 4096);  // its pages end before the header says
    for (OpenMode mode : kAllModes) {
        // Opening goes through the data module, so damage found while the tables are first read
        // counts as well as damage found by Open().
        TDM dm(traits(), make(mode));
        try {
            dm.DMCreate();
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.fault(), StoreFault::Damaged) << e.what();
            EXPECT_TRUE(contains(e.what(), "повреждён")) << e.what();
            EXPECT_TRUE(contains(e.what(), location().string())) << e.what();
            // Damage must not be reported as a store in use, since closing other programs would
            // not help.
            EXPECT_FALSE(contains(e.what(), "занят")) << e.what();
            EXPECT_TRUE(contains(e.what(), "(database disk image is malformed)")) << e.what();
        }
    }
}

TEST_P(Opening, AStoreHeldElsewhereNamesItsFileOrFolder) {
    makeStoreWithRows();
    auto first = make(OpenMode::CreateIfMissing);
    first->Open();
    // The whole store held by another copy of the program, or one table file by some program.
    sqlite3* other = nullptr;
    // In the folder kind this is an attached file, not the main one, so a lock on any part must be
    // noticed and still be reported with the folder's path.
    const fs::path heldFile = kd() ? location() : location() / "Customers.DB";
    for (int holder = 0; holder < 2; ++holder) {
        if (holder == 1) {
            // The first store has to let go before the second holder can take its exclusive lock.
            first->Close(false);
            ASSERT_EQ(sqlite3_open(heldFile.c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        // Reading is refused as well: the read-only mode does not open a store that somebody else
        // holds.
        for (OpenMode mode : kAllModes) {
            auto second = make(mode);
            const StoreError e = refusalOf(*second);
            EXPECT_EQ(e.fault(), StoreFault::Locked) << e.what();
            EXPECT_TRUE(contains(e.what(), (kd() ? "Файл базы данных " : "Каталог данных ") + location().string() +
                                               " занят другой программой. Закройте")) << e.what();
            EXPECT_TRUE(contains(e.what(), "(database is locked)")) << e.what();
        }
    }
    // Closing the connection ends its open transaction and frees the lock. The open that follows
    // shows that none of the refused attempts kept a lock.
    sqlite3_close(other);
    auto again = make(OpenMode::MustExist);
    EXPECT_NO_THROW(again->Open());
    again->Close(false);
}

TEST(StoreKindsApart, EachKindRefusesTheOtherAndLeavesItAsItWas) {
    TempDir dir;
    const fs::path kdFile = dir / "Sundukon14.mdb", data = dir / "Data", swapped = dir / "Swapped",
                   kdInFolder = dir / "KdInFolder";
    // Makes one real store of each kind, so that the refusals below concern sound databases in the
    // wrong place.
    for (const BuildTraits* t : {&BuildTraits::KD(), &BuildTraits::Sunduk()}) {
        TDM dm(*t, makeStore(*t, t->isKD() ? kdFile : data));
        dm.DMCreate();
        dm.Categories.Append();
        dm.Categories.Post();
        dm.DMDestroy();
    }
    // Copies the files in the folder, which is enough because the copy does not descend into
    // subfolders.
    fs::copy(data, swapped);
    // Three renames by way of a spare name exchange the two files. Each is still a valid table
    // file, so the mistake shows only in which table it holds.
    fs::rename(swapped / "Products.db", swapped / "tmp");
    fs::rename(swapped / "Categories.db", swapped / "Products.db");
    fs::rename(swapped / "tmp", swapped / "Categories.db");
    fs::copy(data, kdInFolder);
    // Here one table file among correct ones is replaced by a whole single-file store, so checking
    // the main file alone would miss it.
    fs::copy_file(kdFile, kdInFolder / "Customers.DB", fs::copy_options::overwrite_existing);

    struct Case {
        const char* name;
        bool openAsKd;
        fs::path location;
        const char* says;
    };
    // Each text names what was found, and where the kinds differ also the program it belongs to,
    // so the user can tell which program to start.
    const Case cases[] = {
        {"TableFileAsStoreFile", true, data / "Products.db", "файл таблицы из каталога данных программы DeskSunduk"},
        {"DataFolderAsStoreFile", true, data, "каталог данных программы DeskSunduk"},
        {"StoreFileAsDataFolder", false, kdFile, "файл базы данных программы DeskSundukKD, а не каталог данных"},
        {"StoreFileAmongTableFiles", false, kdInFolder, "файл базы данных программы DeskSundukKD, а не файл таблицы"},
        {"TableFilesSwapped", false, swapped, "хранит таблицу Categories, а не Products"},
    };
    // All five locations lie below this folder, so one snapshot covers the wrong store and its
    // neighbours.
    ageFiles(dir.path());
    const Snapshot before(dir.path());
    for (const Case& c : cases) {
        for (OpenMode mode : kAllModes) {
            const BuildTraits& t = c.openAsKd ? BuildTraits::KD() : BuildTraits::Sunduk();
            auto store = makeStore(t, c.location, mode);
            const StoreError e = refusalOf(*store);
            EXPECT_EQ(e.fault(), StoreFault::OtherKind) << c.name << ": " << e.what();
            EXPECT_TRUE(contains(e.what(), c.says)) << c.name << ": " << e.what();
        }
        // Compared after all three modes, including the one that may create: it must not add
        // missing files to a store of the other kind.
        EXPECT_TRUE(Snapshot(dir.path()) == before) << c.name;
    }
}

TEST(StoreRefusals, ForeignAndNewerFilesSayWhatTheyAreAndWhatToDo) {
    TempDir dir;
    const fs::path file = dir / "s.mdb";
    {
        // A store made by the program itself is the starting point, so the raised version number
        // is its one difference from a store that opens.
        EmbeddedStore store(file);
        store.Open();
        store.Close(false);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    // The connection is closed before the store is tried, so that the refusal is about the version
    // and not about a lock.
    sqlite3_close(raw);
    EmbeddedStore newer(file, OpenMode::MustExist);
    StoreError e = refusalOf(newer);
    EXPECT_EQ(e.fault(), StoreFault::NewerVersion);
    // The whole text is compared, path included, because it must also say that the file was left
    // alone and what to do next.
    EXPECT_EQ(std::string(e.what()), "Файл " + file.string() +
                                         " создан более новой версией программы и оставлен без изменений. "
                                         "Откройте его этой новой версией.");

    const fs::path letter = dir / "letter.mdb";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the store looks at it.
    std::ofstream(letter) << "not a store of ours";
    EmbeddedStore foreign(letter, OpenMode::MustExist);
    e = refusalOf(foreign);
    EXPECT_EQ(e.fault(), StoreFault::NotOurs);
    EXPECT_EQ(std::string(e.what()), "Файл " + letter.string() +
                                         " не является базой данных этой программы и оставлен без изменений. "
                                         "Укажите файл базы данных программы DeskSundukKD.");
}

// Compaction has to shrink the file while the store stays locked to others. The test fills and
// empties a table, watches the VACUUM statement from inside, and checks the tables and the lock
// afterwards.
TEST(StoreCompaction, GivesBackSpaceWithoutLettingGoOfTheStore) {
    TempDir dir;
    const fs::path file = dir / "s.mdb";
    TDM dm(BuildTraits::KD(), makeStore(BuildTraits::KD(), file));
    dm.DMCreate();
    // 200 rows with 500 bytes of notes put about 100000 bytes in the file, so there is clearly
    // space to give back.
    for (int i = 0; i < 200; ++i) {
        dm.Customers.Append();
        dm.CustomersNOTES->SetAsString(std::string(500, 'x'));
        dm.Customers.Post();
    }
    dm.Products.Append();
    dm.Products.Post();
    dm.EmptyTable("ZN_Customers");
    // Measured after the table was emptied: deleting rows leaves free pages in the file, and the
    // smaller size later is due to the compaction.
    const auto fullSize = fs::file_size(file);

    // Whenever the compaction runs, nobody else can take the store.
    struct Watch {
        fs::path file;
        int vacuums = 0, refused = 0;
    } watch{file};
    // SQLite calls this as a statement starts to run, which gives a moment inside the compaction
    // to try the store from a second connection.
    sqlite3_trace_v2(
        dm.store().db().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) {
            auto* w = static_cast<Watch*>(ctx);
            // Compared exactly, so the other statements run during the compaction are not counted.
            if (std::string(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))) != "VACUUM") return 0;
            ++w->vacuums;
            // Even an open for reading must be refused at this moment; had the lock been dropped
            // for the VACUUM, it would get through and refused would stay 0.
            EmbeddedStore other(w->file, OpenMode::ReadOnly);
            try {
                other.Open();
                other.Close(false);
            } catch (const StoreError& e) {
                if (e.fault() == StoreFault::Locked) ++w->refused;
            }
            return 0;
        },
        &watch);
    EXPECT_EQ(dm.Compact(), "");
    // The trace is taken off while watch still exists. watch is declared after dm and so is
    // destroyed first; statements run while dm closes would otherwise reach it through a dead
    // pointer.
    sqlite3_trace_v2(dm.store().db().handle(), 0, nullptr, nullptr);
    // One VACUUM and one refusal together show that the attempt was really made; a refusal count
    // alone could not tell a missed VACUUM from an open store.
    EXPECT_EQ(watch.vacuums, 1);
    EXPECT_EQ(watch.refused, 1);
    EXPECT_LT(fs::file_size(file), fullSize);
    // The compaction leaves the tables open and readable, so callers can go on without opening the
    // store again.
    EXPECT_TRUE(dm.Customers.Active());
    EXPECT_EQ(dm.Products.RecordCount(), 1);
    // No customers are left, so the highest ID is back to 0 and not the one reached by the 200
    // deleted rows.
    EXPECT_EQ(dm.FLastCustomerID, 0) << "counted again";
    EmbeddedStore other(file, OpenMode::ReadOnly);
    // The lock is still held after the compaction, not just during it.
    EXPECT_EQ(refusalOf(other).fault(), StoreFault::Locked);
}

TEST(StoreRefusals, AStoreThatCannotBeMadeSaysWhereAndWhatToCheck) {
    TempDir dir;
    // The folder above the file is missing. The default mode may create the store file, but not
    // the folders leading to it.
    const fs::path file = dir / "no such folder" / "s.mdb";
    EmbeddedStore store(file);
    const StoreError e = refusalOf(store);
    EXPECT_EQ(e.fault(), StoreFault::CannotOpen);
    EXPECT_TRUE(contains(e.what(), "Файл базы данных " + file.string() + " не удаётся открыть или создать")) << e.what();
    EXPECT_FALSE(fs::exists(dir / "no such folder"));

    // A plain file stands where a parent folder is needed, so creating the data folder fails for
    // any user, root included.
    std::ofstream(dir / "letter") << "a file where a folder would be made";
    DataFolderStore folder(dir / "letter" / "Data");
    const StoreError f = refusalOf(folder);
    EXPECT_EQ(f.fault(), StoreFault::CannotOpen);
    EXPECT_TRUE(contains(f.what(), "Каталог данных " + (dir / "letter" / "Data").string() + " не удаётся создать"))
        << f.what();
}

namespace {

// A writer killed with its change half written: the emptied tables' pages are in the files, the
// rows they held only in the journals.
void killMidChange(const BuildTraits& traits, const fs::path& location) {
    // The work runs in a separate process because the change must be cut off by a kill: leaving
    // the block normally would run destructors, which could tidy up.
    StoppedChild writer([&](const std::function<void()>& stopHere) {
        TDM dm(traits, makeStore(traits, location, OpenMode::MustExist));
        dm.DMCreate();
        dm.StartTransaction();
        // Two tables are changed, so in the folder kind two files have to be put back together.
        for (TableId t : {TableId::Products, TableId::Customers})
            dm.EmptyTable(dm.store().tableName(tableDef(t)));
        // Until the commit, changed pages may stay in the process's memory and would vanish with
        // it. Writing them out makes the files really half changed, with the journals needed to
        // restore them.
        dm.store().db().writeCachedPages();
        stopHere();
    });
    // Makes sure the writer reached the stopping point; if it had failed earlier, the store would
    // be whole and the later checks would pass for nothing.
    ASSERT_TRUE(writer.stopped());
    // While the writer lives, the store is its own: nothing is put back under it.
    for (OpenMode mode : kAllModes) {
        // The journals already exist here, so an open that took them for leftovers would undo a
        // living writer's change. It has to be refused as locked instead.
        auto store = makeStore(traits, location, mode);
        EXPECT_EQ(refusalOf(*store).fault(), StoreFault::Locked) << static_cast<int>(mode);
    }
    // The process ends without commit or rollback, which frees its locks but leaves the journals.
    writer.kill();
}

}  // namespace

TEST_P(Opening, AChangeLeftHalfDoneByAKilledWriterIsPutBackAndSaidSo) {
    makeStoreWithRows(3);
    // Each round kills a new writer on the store the last one restored, so a restoration that lost
    // rows would show in the next round too.
    for (OpenMode mode : kAllModes) {
        killMidChange(traits(), location());
        // A precondition: without journals there would be nothing to put back, and the row counts
        // would prove nothing.
        ASSERT_FALSE(journalsIn(dir.path()).empty());
        {
            TDM dm(traits(), make(mode));
            dm.DMCreate();
            // Read-only mode is no exception: it too must show all three products, although the
            // files hold the emptied table until the change is undone.
            EXPECT_EQ(dm.Products.RecordCount(), 3) << static_cast<int>(mode);
            EXPECT_EQ(dm.CustomersNAME->AsString(), "Иванов");
            const std::string note = dm.store().openingNote();
            EXPECT_TRUE(contains(note, (kd() ? "Файл базы данных " : "Каталог данных ") + location().string() +
                                           " остался посреди изменения")) << note;
            EXPECT_TRUE(contains(note, "Незаконченное изменение отменено")) << note;
            dm.DMDestroy();
        }
        // The journals must be gone after each mode, so the files are whole by themselves and the
        // next open has nothing to undo.
        EXPECT_TRUE(journalsIn(dir.path()).empty());
        // A second open of the restored store has no note, so the user is not told again about a
        // change already undone.
        auto again = make(mode);
        again->Open();
        EXPECT_EQ(again->openingNote(), "") << "said once";
        again->Close(false);
    }
}

TEST_P(Opening, AFileSwitchedToWalModeIsReadReadOnly) {
    makeStoreWithRows();
    // DeskSunduk: the main file and an attached one in WAL mode, the others as they were.
    for (TableId t : {TableId::Products, TableId::Customers}) sqlOn(fileOf(t), "PRAGMA journal_mode = WAL");
    // WAL mode is stored in the file itself, so it is still there for each of these opens; none
    // may fail because of it or miss the rows.
    for (OpenMode mode : kAllModes) {
        TDM dm(traits(), make(mode));
        dm.DMCreate();
        EXPECT_EQ(dm.Products.RecordCount(), 1) << static_cast<int>(mode);
        EXPECT_EQ(dm.CustomersNAME->AsString(), "Иванов") << static_cast<int>(mode);
        dm.DMDestroy();
    }
    // The files not in WAL mode are still held, so that nobody writes while they are read.
    auto reader = make(OpenMode::ReadOnly);
    reader->Open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(fileOf(TableId::Categories).c_str(), &other), SQLITE_OK);
    // Categories lies in the WAL file itself for the single-file kind, and there a reader does not
    // stop a writer. In the folder kind it is a file of its own outside WAL mode, so the reader's
    // lock gives SQLITE_BUSY.
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), kd() ? SQLITE_OK : SQLITE_BUSY);
    sqlite3_close(other);
    reader->Close(false);
}

TEST_P(Opening, ATableThatLostAColumnIsCalledDamagedNamingBoth) {
    makeStoreWithRows();
    // The message names the table as it is called inside the database, so the expected text and
    // the SQL use the same name.
    const std::string products = nameOf(TableId::Products);
    // Another tool's rename to another case keeps the column: SQLite's names ignore ASCII case.
    sqlOn(fileOf(TableId::Products), ("ALTER TABLE " + products + " RENAME COLUMN PRICE1 TO price1").c_str());
    {
        TDM dm(traits(), make(OpenMode::ReadOnly));
        EXPECT_NO_THROW(dm.DMCreate());
        dm.DMDestroy();
    }
    sqlOn(fileOf(TableId::Products), ("ALTER TABLE " + products + " DROP COLUMN PRICE2").c_str());
    // Done after both changes to the table, which write to the file themselves.
    ageFiles(dir.path());
    const Snapshot before(dir.path());
    // The open that may create must refuse as well: adding the column back would hide that its
    // values are lost.
    for (OpenMode mode : kAllModes) {
        auto store = make(mode);
        const StoreError e = refusalOf(*store);
        EXPECT_EQ(e.fault(), StoreFault::Damaged) << e.what();
        EXPECT_TRUE(contains(e.what(), (kd() ? "Файл базы данных " : "Каталог данных ") + location().string() +
                                           " повреждён: в таблице " + products + " нет столбца PRICE2. "))
            << e.what();
        // The missing column is found by comparing names, and the user reads that finding, not
        // SQLite's message from a failed query.
        EXPECT_FALSE(contains(e.what(), "no such column")) << e.what();
        EXPECT_TRUE(Snapshot(dir.path()) == before);
    }
}
