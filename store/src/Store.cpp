#include "store/Store.h"

#include <algorithm>

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Refusals.h"
#include "store/BuildTraits.h"
#include "store/Errors.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// Marks a file as ours in the SQLite header (bytes 68..71), so foreign databases are never touched.
constexpr std::uint32_t kApplicationId = 0x5A4E444B;  // "ZNDK"
constexpr int kFormatVersion = 1;
constexpr std::size_t kSqliteHeaderSize = 100;

std::string createTableSql(const TableDef& def, const std::string& schema, const std::string& name) {
    std::string sql = "CREATE TABLE " + quotedName(schema) + "." + quotedName(name) + " (";
    bool first = true;
    for (const ColumnDef& c : def.columns) {
        if (!first) sql += ", ";
        first = false;
        sql += quotedName(c.name) + " " + sqlType(c.type);
        // The ID is the rowid: unique, and the table's order.
        if (def.keyed && std::strcmp(c.name, "ID") == 0) sql += " PRIMARY KEY";
    }
    sql += ")";
    return sql;
}

struct IndexDef {
    std::string name, sql;
};

std::vector<IndexDef> indexDefs(const TableDef& def, const std::string& schema, const std::string& name) {
    std::vector<IndexDef> out;
    auto add = [&](const std::string& column) {
        const std::string index = name + column;
        out.push_back({index, "CREATE INDEX " + quotedName(schema) + "." + quotedName(index) + " ON " +
                                  quotedName(name) + " (" + quotedName(column) + ")"});
    };
    if (def.id == TableId::Categories) add("NAME");
    // Many revenue lines belong to one request: a plain index, not a key.
    if (def.id == TableId::ReqPos) add("REQUEST_ID");
    return out;
}

std::uint32_t readBigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

enum class FileState { Missing, Empty, Ours, Folder, NotAFile };

// Header bytes 18 and 19: the file format's write and read versions, 2 for a file in WAL mode.
constexpr std::size_t kWriteVersionOffset = 18;
constexpr unsigned char kWalVersion = 2;

// What stands at a store's path, reading it only; a file that is not a store of ours is refused.
// For a store file of ours, wal (when given) tells whether another tool switched it to WAL mode.
FileState inspect(const fs::path& file, PathKind kind, bool* wal = nullptr) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) return FileState::Missing;
    if (fs::is_directory(st)) return FileState::Folder;
    if (!fs::is_regular_file(st)) return FileState::NotAFile;
    auto size = fs::file_size(file, ec);
    if (ec) throw unreadable(file.string(), ec.message());
    if (size == 0) return FileState::Empty;
    unsigned char header[kSqliteHeaderSize] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in) throw unreadable(file.string(), std::strerror(errno));
    in.read(reinterpret_cast<char*>(header), sizeof header);
    static const char kMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes
    bool sqlite = in.gcount() == static_cast<std::streamsize>(sizeof header) &&
                  std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (!sqlite || readBigEndian32(header + 68) != kApplicationId) throw notOurFile(file.string(), kind);
    if (readBigEndian32(header + 60) > static_cast<std::uint32_t>(kFormatVersion))
        throw newerVersion(file.string());
    if (wal) *wal = header[kWriteVersionOffset] == kWalVersion;
    return FileState::Ours;
}

// An empty file holds nothing: only a mode that may make a store takes it for a new one.
void refuseEmpty(FileState state, OpenMode mode, const fs::path& file, PathKind kind) {
    if (state == FileState::Empty && mode != OpenMode::CreateIfMissing) throw notOurFile(file.string(), kind);
}

struct Names {
    std::set<std::string> tables, indexes;
    bool hasTable(const std::string& name) const { return tables.count(name) > 0; }
};

Names namesIn(Database& db, const std::string& schema) {
    Names names;
    Statement st(db, "SELECT type, name FROM " + quotedName(schema) + ".sqlite_master");
    while (st.step()) {
        Value type = st.column(0), name = st.column(1);
        const std::string* t = std::get_if<std::string>(&type);
        const std::string* n = std::get_if<std::string>(&name);
        if (!t || !n) continue;
        if (*t == "table") names.tables.insert(*n);
        else if (*t == "index") names.indexes.insert(*n);
    }
    return names;
}

std::int64_t pragmaValue(Database& db, const std::string& schema, const std::string& what) {
    Statement st(db, "PRAGMA " + quotedName(schema) + "." + what);
    return st.step() ? st.columnInt(0) : 0;
}

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A table that lost a column (edited by another tool) is damaged: every read of it would fail
// with SQLite's "no such column". Names are compared as SQLite does, ignoring ASCII case.
void checkColumns(Database& db, const TableDef& def, const std::string& schema, const std::string& name,
                  const StorePlace& place) {
    std::set<std::string> present;
    Statement st(db, "SELECT name FROM pragma_table_info(?1, ?2)");
    st.bindAll({Value{name}, Value{schema}});
    while (st.step())
        if (const Value column = st.column(0); const std::string* n = std::get_if<std::string>(&column))
            present.insert(upperAscii(*n));
    for (const ColumnDef& c : def.columns)
        if (!present.count(upperAscii(c.name))) throw columnMissing(place, name, c.name);
}

// Makes what is missing and writes the marks where they differ: opening a complete store writes
// nothing, so a store on a read-only medium or one that a backup watches stays as it was.
// Returns whether it wrote anything.
bool ensureSchema(Database& db, const Names& names, const TableDef& def, const std::string& schema,
                  const std::string& name, bool readOnly, const StorePlace& place) {
    std::vector<std::string> missing;
    if (!names.hasTable(name)) {
        if (readOnly) throw tableMissing(place, name);
        missing.push_back(createTableSql(def, schema, name));
    } else {
        checkColumns(db, def, schema, name, place);
    }
    if (readOnly) return false;
    for (const IndexDef& index : indexDefs(def, schema, name))
        if (!names.indexes.count(index.name)) missing.push_back(index.sql);
    if (pragmaValue(db, schema, "application_id") != kApplicationId)
        missing.push_back("PRAGMA " + quotedName(schema) + ".application_id = " + std::to_string(kApplicationId));
    if (pragmaValue(db, schema, "user_version") != kFormatVersion)
        missing.push_back("PRAGMA " + quotedName(schema) + ".user_version = " + std::to_string(kFormatVersion));
    for (const std::string& sql : missing) db.exec(sql);
    return !missing.empty();
}

// Ends the opening transaction keeping its locks. With nothing written it is given up rather than
// committed: committing a transaction over several files writes a journal even when empty.
void endOpening(Database& db, bool wrote) {
    if (wrote) db.Commit();
    else db.Rollback();
}

// SQLite reads ":memory:", "" and "file:..." names as no file or as a URI; an absolute path is
// always the file itself.
std::string plainPath(const fs::path& file) { return fs::absolute(file).string(); }

// holdLocks false: see readOnlyWal.
void openConnection(Database& db, const fs::path& file, OpenMode mode, bool holdLocks = true) {
    db.open(plainPath(file), mode == OpenMode::CreateIfMissing, mode == OpenMode::ReadOnly);
    db.exec("PRAGMA busy_timeout = 0");  // a store held elsewhere fails at once instead of waiting
    // Every lock taken is kept until the connection closes: the exclusive one of a store that may be
    // written, the shared one of a read-only store, so nobody writes while it is read.
    db.exec(holdLocks ? "PRAGMA locking_mode = EXCLUSIVE" : "PRAGMA locking_mode = NORMAL");
    db.exec("PRAGMA foreign_keys = OFF");
}

// A read-only connection that holds its locks cannot read a file in WAL mode (SQLite fails it with
// an I/O error): such a file is read under SQLite's usual locking, which makes the -wal and -shm
// files beside it as WAL needs and lets another tool write meanwhile.
bool readOnlyWal(OpenMode mode, bool wal) { return mode == OpenMode::ReadOnly && wal; }

// Called in a catch block; walFile is the first file in WAL mode that a read-only open reads, or
// null. A read-only connection to a WAL file fails as read-only when SQLite may not make the -shm
// file that reading one needs, which says nothing of the real cause.
[[noreturn]] void rethrowOpeningError(const fs::path* walFile, const StorePlace& place) {
    try {
        throw;
    } catch (const StoreError& e) {
        if (walFile && e.fault() == StoreFault::ReadOnly) throw walUnreadable(place, walFile->string());
        throw;
    }
}

std::string besideFile(const fs::path& file, const char* suffix) { return plainPath(file) + suffix; }

// The file and its folder, where SQLite deletes the journal.
bool mayWrite(const fs::path& file) {
    const fs::path absolute = fs::absolute(file);
    return ::access(absolute.c_str(), W_OK) == 0 && ::access(absolute.parent_path().c_str(), W_OK) == 0;
}

// Opens file on a connection of its own and reads its schema, which is where SQLite meets a
// change left unfinished.
void readSchema(Database& db, const fs::path& file, bool write, const StorePlace& place) {
    db.describeAs(place.path, place.folder);
    db.open(plainPath(file), false, !write);
    db.exec("PRAGMA busy_timeout = 0");
    Statement(db, "SELECT count(*) FROM sqlite_master").step();
}

// A writer that stopped mid-change (a crash, kill -9) leaves the file's old pages in its journal,
// and SQLite puts them back only on a connection that may write: a read-only one refuses the file.
// When the user may write it, they are put back here, once, on a connection of its own under the
// same lock rules (a file held elsewhere is refused), so that the store's connection finds the
// last committed state. True when something was put back; a file the user may not write is
// refused with a message that says why it cannot be read.
bool undoInterruptedChange(const fs::path& file, const StorePlace& place) {
    std::error_code ec;
    if (!fs::exists(besideFile(file, "-journal"), ec) && !fs::exists(besideFile(file, "-wal"), ec)) return false;
    try {
        Database probe;
        readSchema(probe, file, /*write*/ false, place);
        return false;  // a journal that holds no unfinished change
    } catch (const StoreError& e) {
        if (e.fault() != StoreFault::Interrupted) throw;
    }
    if (!mayWrite(file)) throw refusal(StoreFault::Interrupted, place);
    Database writer;
    readSchema(writer, file, /*write*/ true, place);
    return true;
}

// SQLite opens a file it may not write for reading only, without a word; a store meant for
// writing is refused instead of failing at the first row stored.
void refuseReadOnly(Database& db, const char* schema, OpenMode mode, const StorePlace& place) {
    if (mode != OpenMode::ReadOnly && sqlite3_db_readonly(db.handle(), schema) == 1)
        throw refusal(StoreFault::ReadOnly, place);
}

void beginHolding(Database& db, OpenMode mode) { db.exec(mode == OpenMode::ReadOnly ? "BEGIN" : "BEGIN EXCLUSIVE"); }

std::int64_t freePages(Database& db) {
    Statement st(db, "PRAGMA freelist_count");
    return st.step() ? st.columnInt(0) : 0;
}

void closeAfterRefusal(Database& db) {
    try {
        db.Rollback();
    } catch (...) {
        // Closing gives the transaction up anyway.
    }
    db.close();
}

bool holdsTableFiles(const fs::path& folder) {
    std::error_code ec;
    for (const TableDef& def : Tables())
        if (fs::exists(folder / def.fileName, ec)) return true;
    return false;
}

// A table file of the data folder holds its own table or none: a DeskSundukKD store or another
// table's file put in its place is refused before anything is made in the folder. A change a crash
// left half done has been undone before (undoInterruptedChange), so a read-only probe serves.
void checkTableFile(const fs::path& file, const TableDef& def, const StorePlace& place) {
    Database probe;
    probe.describeAs(place.path, place.folder);
    probe.open(plainPath(file), false, true);
    probe.exec("PRAGMA busy_timeout = 0");
    const Names names = namesIn(probe, "main");
    for (const TableDef& other : Tables()) {
        if (names.hasTable(other.storeName)) throw storeFileGivenAsDataFolder(file.string(), PathKind::TableFile);
        if (&other != &def && names.hasTable(other.name)) throw otherTablesFile(file.string(), other.name, def.name);
    }
}

}  // namespace

// ---- Store ----

void Store::DropIndexes() {
    db_.stopReaders();
    for (const TableDef& def : Tables())
        for (const IndexDef& index : indexDefs(def, schemaName(def), tableName(def)))
            db_.exec("DROP INDEX IF EXISTS " + quotedName(schemaName(def)) + "." + quotedName(index.name));
}

void Store::SetCacheBudget(std::int64_t bytes, const TableDef* loading) {
    constexpr std::int64_t kUsual = 2000 * 1024;  // SQLite's own default cache size
    std::vector<std::string> schemas;
    for (const TableDef& def : Tables())
        if (std::find(schemas.begin(), schemas.end(), schemaName(def)) == schemas.end())
            schemas.push_back(schemaName(def));
    if (db_.InTransaction()) db_.writeCachedPages();
    for (const std::string& schema : schemas) {
        const bool big = schemas.size() == 1 || (loading && schemaName(*loading) == schema);
        // While one file loads, the others are barely read: a small cache each keeps memory for it.
        const std::int64_t share = kUsual / static_cast<std::int64_t>(schemas.size()) / (loading ? 4 : 1);
        const std::int64_t size = big ? std::max(bytes, kUsual) : share;
        db_.exec("PRAGMA " + quotedName(schema) + ".cache_size = -" + std::to_string(size / 1024));
    }
#if defined(__GLIBC__)
    // Once the load is over, the pages the shrunken cache let go are handed back to the system,
    // not kept for the next allocation: the sort of an index build takes its memory elsewhere.
    // Between one table's load and the next they stay: the next cache takes them up again.
    if (!loading) malloc_trim(0);
#endif
}

void Store::CreateIndexes() {
    db_.stopReaders();
    for (const TableDef& def : Tables())
        for (const IndexDef& index : indexDefs(def, schemaName(def), tableName(def))) db_.exec(index.sql);
}

// ---- EmbeddedStore ----

EmbeddedStore::EmbeddedStore(fs::path file, OpenMode mode) : Store(mode), file_(std::move(file)) {}

void EmbeddedStore::Open() {
    const StorePlace place{file_.string(), false};
    openingNote_.clear();
    bool wal = false;
    const FileState state = inspect(file_, PathKind::StoreFile, &wal);
    switch (state) {
    case FileState::Missing:
        if (mode_ != OpenMode::CreateIfMissing) throw refusal(StoreFault::Missing, place);
        break;
    case FileState::Folder:
        if (holdsTableFiles(file_)) throw dataFolderGivenAsStoreFile(file_.string());
        throw notAFile(file_.string(), PathKind::StoreFile);
    case FileState::NotAFile: throw notAFile(file_.string(), PathKind::StoreFile);
    default: refuseEmpty(state, mode_, file_, PathKind::StoreFile);
    }
    db_.describeAs(place.path, false);
    try {
        if (state == FileState::Ours && undoInterruptedChange(file_, place))
            openingNote_ = interruptedChangeUndone(place);
        openConnection(db_, file_, mode_, !readOnlyWal(mode_, wal));
        refuseReadOnly(db_, "main", mode_, place);
        beginHolding(db_, mode_);
        const Names names = namesIn(db_, "main");
        for (const TableDef& def : Tables())
            if (names.hasTable(def.name)) throw tableFileGivenAsStoreFile(file_.string());
        bool wrote = false;
        for (const TableDef& def : Tables())
            wrote = ensureSchema(db_, names, def, "main", def.storeName, mode_ == OpenMode::ReadOnly, place) || wrote;
        endOpening(db_, wrote);
    } catch (...) {
        closeAfterRefusal(db_);
        rethrowOpeningError(readOnlyWal(mode_, wal) ? &file_ : nullptr, place);
    }
}

void EmbeddedStore::Compact() {
    if (!db_.isOpen() || mode_ == OpenMode::ReadOnly) return;
    if (freePages(db_) > 0) db_.exec("VACUUM");  // nothing to give back otherwise
}

void EmbeddedStore::Close(bool compact) {
    if (!db_.isOpen()) return;
    if (db_.InTransaction()) db_.Rollback();
    std::exception_ptr failed;
    if (compact) {
        try {
            Compact();
        } catch (const StoreError& e) {
            failed = std::make_exception_ptr(CompactionError(e.what(), e.fault()));
        } catch (...) {
            failed = std::current_exception();
        }
    }
    db_.close();
    if (failed) std::rethrow_exception(failed);
}

// ---- DataFolderStore ----

DataFolderStore::DataFolderStore(fs::path folder, OpenMode mode) : Store(mode), folder_(std::move(folder)) {}

fs::path DataFolderStore::besideProgram() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::current_path() / "program";
    return exe.parent_path() / "Data";
}

void DataFolderStore::Open() {
    const StorePlace place{folder_.string(), true};
    std::error_code ec;
    FileState state;
    try {
        state = inspect(folder_, PathKind::DataFolder);
    } catch (const StoreError& e) {
        if (e.fault() == StoreFault::NotOurs) throw notAFile(folder_.string(), PathKind::DataFolder);
        throw;
    }
    switch (state) {
    case FileState::Folder: break;
    case FileState::Missing:
        if (mode_ != OpenMode::CreateIfMissing) throw refusal(StoreFault::Missing, place);
        fs::create_directories(folder_, ec);
        if (ec) throw folderNotMade(folder_.string(), ec.message());
        break;
    case FileState::Ours: throw storeFileGivenAsDataFolder(folder_.string(), PathKind::DataFolder);
    default: throw notAFile(folder_.string(), PathKind::DataFolder);
    }
    openingNote_.clear();
    bool undone = false;
    std::array<bool, kTableCount> wal{};
    std::optional<fs::path> walFile;  // the first one read read-only
    for (std::size_t i = 0; i < kTableCount; ++i) {
        const TableDef& def = Tables()[i];
        const fs::path file = folder_ / def.fileName;
        switch (const FileState fileState = inspect(file, PathKind::TableFile, &wal[i])) {
        case FileState::Missing:
            if (mode_ != OpenMode::CreateIfMissing) throw missingTableFile(file.string());
            break;
        case FileState::Ours:
            if (readOnlyWal(mode_, wal[i]) && !walFile) walFile = file;
            try {
                undone = undoInterruptedChange(file, place) || undone;
                checkTableFile(file, def, place);
            } catch (...) {
                rethrowOpeningError(readOnlyWal(mode_, wal[i]) ? &file : nullptr, place);
            }
            break;
        case FileState::Empty: refuseEmpty(fileState, mode_, file, PathKind::TableFile); break;
        default: throw notAFile(file.string(), PathKind::TableFile);
        }
    }
    if (undone) openingNote_ = interruptedChangeUndone(place);
    db_.describeAs(place.path, true);
    try {
        // The first table's file is the main database; the others are attached under their own names,
        // so that unqualified table names reach them and one transaction spans all eight.
        const TableDef& first = Tables()[0];
        // Attaching reads a file: with a WAL file among them, none holds its locks until each is
        // attached, then the others do again from the first read on.
        openConnection(db_, folder_ / first.fileName, mode_, !walFile);
        for (const TableDef& def : Tables()) {
            if (&def == &first) continue;
            db_.exec("ATTACH DATABASE ? AS " + quotedName(def.name),
                     {Value{plainPath(folder_ / def.fileName)}});
        }
        if (walFile)
            for (std::size_t i = 0; i < kTableCount; ++i)
                if (!wal[i]) db_.exec("PRAGMA " + quotedName(schemaName(Tables()[i])) + ".locking_mode = EXCLUSIVE");
        for (const TableDef& def : Tables()) refuseReadOnly(db_, &def == &first ? "main" : def.name, mode_, place);
        beginHolding(db_, mode_);
        bool wrote = false;
        for (const TableDef& def : Tables()) {
            std::string schema = &def == &first ? "main" : def.name;
            wrote = ensureSchema(db_, namesIn(db_, schema), def, schema, def.name, mode_ == OpenMode::ReadOnly, place) ||
                    wrote;
        }
        endOpening(db_, wrote);
        SetCacheBudget();
    } catch (...) {
        closeAfterRefusal(db_);
        rethrowOpeningError(walFile ? &*walFile : nullptr, place);
    }
}

void DataFolderStore::Close(bool /*compact*/) {
    if (!db_.isOpen()) return;
    if (db_.InTransaction()) db_.Rollback();
    db_.close();
}

std::unique_ptr<Store> makeStore(const BuildTraits& traits, const fs::path& location, OpenMode mode) {
    if (traits.isKD()) return std::make_unique<EmbeddedStore>(location, mode);
    return std::make_unique<DataFolderStore>(location, mode);
}

namespace {

// What SQLite keeps beside a database file while it changes it, named after it: a rollback
// journal, a write-ahead log and its index, a super-journal of a change across files.
bool isSideFileName(const std::string& name, const std::string& database) {
    if (name.size() <= database.size() + 1 || name.compare(0, database.size(), database) != 0 ||
        name[database.size()] != '-')
        return false;
    const std::string suffix = name.substr(database.size() + 1);
    return suffix == "journal" || suffix == "wal" || suffix == "shm" || suffix.rfind("mj", 0) == 0;
}

}  // namespace

bool isFileOfStore(const Store& store, const fs::path& file) {
    const fs::path location = store.location();
    std::vector<fs::path> files{location};
    if (dynamic_cast<const DataFolderStore*>(&store))
        for (const TableDef& def : Tables()) files.push_back(location / def.fileName);
    std::error_code ec;
    // Links followed as far as the names exist; the side files come and go, so they go by name.
    const fs::path named = fs::weakly_canonical(fs::absolute(file, ec), ec);
    for (const fs::path& f : files) {
        if (fs::equivalent(file, f, ec)) return true;
        const fs::path database = fs::weakly_canonical(fs::absolute(f, ec), ec);
        if (!named.empty() && named.parent_path() == database.parent_path() &&
            isSideFileName(named.filename().string(), database.filename().string()))
            return true;
    }
    return false;
}

}  // namespace store
