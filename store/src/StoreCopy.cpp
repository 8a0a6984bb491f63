#include "store/StoreCopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "store/BuildTraits.h"
#include "store/Database.h"
#include "store/ExchangeLog.h"
#include "store/Store.h"
#include "store/ValueCheck.h"

#include "SqliteValue.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// Where one table lives: its database in the store's connection, its file in an entry, its name.
struct TablePlace {
    const TableDef* def;
    std::string schema;
    std::string file;
    std::string table;
};

// The connection's layout as the two store adapters make it: one file for all tables, or the
// first table's file as the main database with the other seven attached under their own names.
std::vector<TablePlace> placesOf(const BuildTraits& traits) {
    std::vector<TablePlace> places;
    for (const TableDef& def : Tables()) {
        if (traits.isKD())
            places.push_back({&def, "main", EmbeddedStore::kDefaultFile, def.storeName});
        else
            places.push_back({&def, &def == &Tables()[0] ? "main" : def.name, def.fileName, def.name});
    }
    return places;
}

// The store's message, with the system's when it has one ("disk I/O error: File too large").
std::string reasonOf(sqlite3* db, int rc) {
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (rc != SQLITE_OK && db && std::strcmp(sqlite3_errmsg(db), "not an error") == 0) reason = sqlite3_errstr(rc);
    if (int err = db ? sqlite3_system_errno(db) : 0) reason += std::string(": ") + std::strerror(err);
    return reason;
}

// One connection of our own to a file of an entry.
class Connection {
public:
    Connection(const std::string& file, int flags) {
        store::configureSqlite();
        rc_ = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc_ == SQLITE_OK) setUpConnection(db_);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3* get() const { return db_; }
    std::string reason() const { return reasonOf(db_, rc_); }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
};

class Query {
public:
    Query(sqlite3* db, const std::string& sql) : db_(db) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr); }
    ~Query() { sqlite3_finalize(st_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3_stmt* get() const { return st_; }
    std::string reason() const { return reasonOf(db_, rc_); }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    int rc_;
};

std::int64_t rowsIn(const Connection& c, const std::string& table) {
    if (!c.ok()) return -1;
    Query q(c.get(), "SELECT count(*) FROM " + quotedName(table));
    if (!q.ok() || sqlite3_step(q.get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(q.get(), 0);
}


// The stored columns, and the row ID of a table without a key (a keyed table's ID is its row ID).
std::string columnList(const TableDef& def) {
    std::string list = def.keyed ? "" : "rowid";
    for (const ColumnDef& c : def.columns) list += (list.empty() ? "" : ", ") + quotedName(c.name);
    return list;
}

// The file's data on disk, once, when it is complete.
void syncFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw BackupError(file.string() + ": " + std::strerror(error));
    }
    ::close(fd);
}

// Copies the database's file as it lies on disk when the file is the whole database: outside a
// transaction (no change of ours half written into it) and not in WAL mode (committed pages may
// still lie in the -wal file beside it). The store's lock keeps every other writer out meanwhile.
// The file is read through SQLite's own file layer, never a descriptor of ours: closing any
// descriptor of a file drops every POSIX lock the process holds on it, the store's among them,
// and SQLite's layer keeps such a descriptor open until the store lets go of its locks. Big reads
// rather than a page each, as the online backup takes it. False, with no target left, when the
// copy has to go the online backup's way.
bool copyFileAsIs(sqlite3* source, const std::string& schema, const fs::path& target) {
    if (!sqlite3_get_autocommit(source)) return false;
    {
        Query mode(source, "PRAGMA " + quotedName(schema) + ".journal_mode");
        if (!mode.ok() || sqlite3_step(mode.get()) != SQLITE_ROW) return false;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
        if (!text || std::strcmp(text, "wal") == 0) return false;
    }
    const char* file = sqlite3_db_filename(source, schema.c_str());  // with SQLite's own layout
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!file || !*file || !vfs) return false;
    std::unique_ptr<char[]> room(new char[static_cast<std::size_t>(vfs->szOsFile)]());
    auto* in = reinterpret_cast<sqlite3_file*>(room.get());
    int opened = 0;
    if (vfs->xOpen(vfs, file, in, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &opened) != SQLITE_OK) {
        if (in->pMethods) in->pMethods->xClose(in);
        return false;
    }
    struct Closer {
        sqlite3_file* f;
        ~Closer() { f->pMethods->xClose(f); }
    } closer{in};
    sqlite3_int64 size = 0;
    if (in->pMethods->xFileSize(in, &size) != SQLITE_OK) return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) throw BackupError(target.string() + ": " + std::strerror(errno));
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk);
    int error = 0;
    bool readFailed = false;
    for (sqlite3_int64 done = 0; done < size && error == 0 && !readFailed;) {
        const int n = static_cast<int>(std::min<sqlite3_int64>(kChunk, size - done));
        if (in->pMethods->xRead(in, buffer.data(), n, done) != SQLITE_OK) {
            readFailed = true;
            break;
        }
        for (int written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                break;
            }
            written += static_cast<int>(w);
        }
        done += n;
    }
    if (::close(out) != 0 && error == 0) error = errno;
    if (error == 0 && !readFailed) return true;
    std::error_code ec;
    fs::remove(target, ec);
    if (readFailed) return false;  // the online backup says what is wrong with the file
    throw BackupError(target.string() + ": " + std::strerror(error));
}

// Copies one database of the store's connection, under the store's own lock, into a new file: as
// the file it is where that is the whole of it, else with the online backup. A failed copy is
// thrown away whole, so it needs no journal; it is synced once when complete rather than at every
// step. A small cache keeps the memory the same whatever the store's size (a copy held in memory
// would double what an import over a full store takes).
void copyDatabase(sqlite3* source, const std::string& schema, const fs::path& target, bool sync) {
    if (copyFileAsIs(source, schema, target)) {
        if (sync) syncFile(target);
        return;
    }
    {
        Connection dest(target.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!dest.ok()) throw BackupError(target.string() + ": " + dest.reason());
        for (const char* pragma : {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA cache_size=-2048"}) {
            const int rc = sqlite3_exec(dest.get(), pragma, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) throw BackupError(target.string() + ": " + reasonOf(dest.get(), rc));
        }
        sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", source, schema.c_str());
        if (!backup) throw BackupError(target.string() + ": " + reasonOf(dest.get(), sqlite3_errcode(dest.get())));
        int rc = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE) rc = finished;
        if (rc != SQLITE_OK && rc != SQLITE_DONE) throw BackupError(target.string() + ": " + reasonOf(dest.get(), rc));
    }
    if (sync) syncFile(target);
}

// One entry per file of the store: the first table it holds stands for them all.
std::vector<const TablePlace*> filesOf(const std::vector<TablePlace>& places) {
    std::vector<const TablePlace*> files;
    for (const TablePlace& p : places) {
        if (std::find_if(files.begin(), files.end(), [&](const TablePlace* f) { return f->file == p.file; }) ==
            files.end())
            files.push_back(&p);
    }
    return files;
}

}  // namespace

std::string firstCopiedFile(const BuildTraits& traits) { return placesOf(traits).front().file; }

std::vector<std::string> copiedFiles(const BuildTraits& traits) {
    std::vector<std::string> names;
    const std::vector<TablePlace> places = placesOf(traits);
    for (const TablePlace* p : filesOf(places)) names.push_back(p->file);
    return names;
}

void copyStoreInto(Database& db, const BuildTraits& traits, const fs::path& folder, bool sync) {
    const std::vector<TablePlace> places = placesOf(traits);
    for (const TablePlace* p : filesOf(places)) copyDatabase(db.handle(), p->schema, folder / p->file, sync);
}

void syncCopiedFile(const fs::path& file) { syncFile(file); }

bool storeHoldsRows(Database& db, const BuildTraits& traits, const TableDef* only) {
    for (const TablePlace& p : placesOf(traits)) {
        if (only && p.def != only) continue;
        Statement exists(db, "SELECT EXISTS (SELECT 1 FROM " + quotedName(p.schema) + "." + quotedName(p.table) + ")");
        if (exists.step() && exists.columnInt(0) != 0) return true;
    }
    return false;
}

// SQLite's data version of each file moves with every transaction committed to it, and stays
// where it was when one is rolled back.
CommitMark commitMark(Database& db, const BuildTraits& traits) {
    CommitMark mark;
    const std::vector<TablePlace> places = placesOf(traits);
    for (const TablePlace* p : filesOf(places)) {
        unsigned version = 0;
        if (!db.isOpen() ||
            sqlite3_file_control(db.handle(), p->schema.c_str(), SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
            return {};
        mark.push_back(version);
    }
    mark.push_back(db.uncertainCommits());
    return mark;
}

// Each file opened once (the embedded store's holds all eight).
std::array<std::int64_t, kTableCount> countCopiedRows(const BuildTraits& traits, const fs::path& folder) {
    std::array<std::int64_t, kTableCount> rows{};
    std::unique_ptr<Connection> open;
    const std::string* openFile = nullptr;
    const std::vector<TablePlace> places = placesOf(traits);
    for (const TablePlace& p : places) {
        if (!openFile || *openFile != p.file) {
            open = std::make_unique<Connection>((folder / p.file).string(), SQLITE_OPEN_READONLY);
            openFile = &p.file;
        }
        rows[static_cast<std::size_t>(p.def->id)] = rowsIn(*open, p.table);
    }
    return rows;
}

namespace {

// The copy's connections, one per table (the embedded store's file opened for each), with the
// reading of each table's rows prepared.
struct CopiedTables {
    std::vector<std::unique_ptr<Connection>> sources;
    std::vector<std::unique_ptr<Query>> selects;
};

[[noreturn]] void refuseCopy(const fs::path& folder, const std::string& why) {
    throw BackupError("Резервная копия " + folder.string() + " не подходит к базе, ничего не изменено: " + why);
}

std::set<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::set<std::string> names;
    Query q(db, "SELECT name FROM pragma_table_info(?)");
    if (!q.ok()) return names;
    sqlite3_bind_text(q.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(q.get()) == SQLITE_ROW)
        names.insert(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
    return names;
}

// Refuses the row the read `from` stands on (the row-th of its table) when a value does not fit
// its column (store::misfitOf), as the export will need it.
void checkRow(const TableDef& def, sqlite3_stmt* from, std::int64_t row, const fs::path& folder, Value& value) {
    const int first = def.keyed ? 0 : 1;  // past the row ID of a table without a key
    for (std::size_t c = 0; c < def.columns.size(); ++c) {
        readValue(sqlite3_column_value(from, first + static_cast<int>(c)), value);
        const char* why = misfitOf(def.columns[c].type, value);
        if (!why) continue;
        Value id;
        if (def.keyed) readValue(sqlite3_column_value(from, 0), id);
        refuseCopy(folder, std::string(def.name) + ", " +
                               (def.keyed ? "ID " + shownValue(id) : "строка " + std::to_string(row)) + ", поле " +
                               def.columns[c].name + ": значение " + shownValue(value) + " недопустимо: " + why);
    }
}

// Opens every file of the copy and checks what the store would take from it: each table and
// stored column there, and at most kMaxTableRows rows; with checkValues, every row as well
// (checkRow), the reads then left rewound.
CopiedTables openCopy(const std::vector<TablePlace>& places, const fs::path& folder, bool checkValues) {
    std::error_code ec;
    CopiedTables copy;
    for (const TablePlace& p : places) {
        const fs::path file = folder / p.file;
        if (!fs::is_regular_file(file, ec)) throw BackupError(file.string() + ": missing from the backup");
        copy.sources.push_back(std::make_unique<Connection>(file.string(), SQLITE_OPEN_READONLY));
        const Connection& source = *copy.sources.back();
        if (!source.ok()) throw BackupError(file.string() + ": " + source.reason());
        const std::set<std::string> columns = columnsOf(source.get(), p.table);
        if (columns.empty()) refuseCopy(folder, "в файле " + p.file + " нет таблицы " + p.table);
        for (const ColumnDef& c : p.def->columns)
            if (!columns.count(c.name)) refuseCopy(folder, "в таблице " + p.table + " нет столбца " + c.name);
        if (const std::int64_t rows = rowsIn(source, p.table); rows > kMaxTableRows)
            refuseCopy(folder, tooManyRowsMessage(p.def->name, rows));
        copy.selects.push_back(std::make_unique<Query>(
            source.get(), "SELECT " + columnList(*p.def) + " FROM " + quotedName(p.table) + " ORDER BY rowid"));
        if (!copy.selects.back()->ok()) throw BackupError(file.string() + ": " + copy.selects.back()->reason());
    }
    if (!checkValues) return copy;
    Value value;
    for (std::size_t i = 0; i < places.size(); ++i) {
        sqlite3_stmt* from = copy.selects[i]->get();
        int rc;
        for (std::int64_t row = 1; (rc = sqlite3_step(from)) == SQLITE_ROW; ++row)
            checkRow(*places[i].def, from, row, folder, value);
        if (rc != SQLITE_DONE)
            throw BackupError((folder / places[i].file).string() + ": " + reasonOf(copy.sources[i]->get(), rc));
        sqlite3_reset(from);
    }
    return copy;
}

}  // namespace

void checkCopy(const BuildTraits& traits, const fs::path& folder) { openCopy(placesOf(traits), folder, true); }
void checkCopyTables(const BuildTraits& traits, const fs::path& folder) { openCopy(placesOf(traits), folder, false); }

namespace {

bool hasTable(sqlite3* db, const std::string& table) {
    Query q(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!q.ok()) return false;
    sqlite3_bind_text(q.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(q.get()) == SQLITE_ROW && sqlite3_column_int64(q.get(), 0) > 0;
}

// The copy's record of its last exchange, when it has one for every table, replaces the store's.
void restoreExchangeLog(Database& db, const BuildTraits& traits, const std::vector<TablePlace>& places,
                        const std::vector<std::unique_ptr<Connection>>& sources) {
    for (std::size_t i = 0; i < places.size(); ++i)
        if (!hasTable(sources[i]->get(), places[i].table + "_Exchanged")) return;
    markExchange(db, traits);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const TablePlace& p = places[i];
        const std::string log = p.table + "_Exchanged";
        std::string columns = quotedName(kLogRowId) + ", " + quotedName(kLogExisted);
        for (const ColumnDef& c : p.def->columns) columns += ", " + quotedName(c.name);
        const int n = static_cast<int>(p.def->columns.size()) + 2;
        Query from(sources[i]->get(), "SELECT " + columns + " FROM " + quotedName(log));
        if (!from.ok()) throw BackupError(from.reason());
        std::string marks = "?";
        for (int c = 1; c < n; ++c) marks += ", ?";
        Query insert(db.handle(), "INSERT INTO " + quotedName(p.schema) + "." + quotedName(log) + " (" + columns +
                                      ") VALUES (" + marks + ")");
        if (!insert.ok()) throw BackupError(insert.reason());
        int rc;
        while ((rc = sqlite3_step(from.get())) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) sqlite3_bind_value(insert.get(), c + 1, sqlite3_column_value(from.get(), c));
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                throw BackupError(reasonOf(db.handle(), sqlite3_errcode(db.handle())));
            sqlite3_reset(insert.get());
        }
        if (rc != SQLITE_DONE) throw BackupError(reasonOf(sources[i]->get(), rc));
    }
}

}  // namespace

void restoreStoreFrom(Database& db, const BuildTraits& traits, const fs::path& folder,
                      const std::function<void()>& beforeCommit) {
    const std::vector<TablePlace> places = placesOf(traits);
    // The values are checked as they are copied: one that does not fit rolls every table back.
    CopiedTables copy = openCopy(places, folder, false);
    std::vector<std::unique_ptr<Connection>>& sources = copy.sources;
    std::vector<std::unique_ptr<Query>>& selects = copy.selects;

    db.StartTransaction();
    try {
        // The copy brings its own last exchange, or none: the rows it puts back note nothing.
        dropExchangeLog(db, traits);
        for (std::size_t i = 0; i < places.size(); ++i) {
            const TablePlace& p = places[i];
            const std::string target = quotedName(p.schema) + "." + quotedName(p.table);
            db.exec("DELETE FROM " + target);
            const int n = static_cast<int>(p.def->columns.size()) + (p.def->keyed ? 0 : 1);
            std::string marks = "?";
            for (int c = 1; c < n; ++c) marks += ", ?";
            Query insert(db.handle(), "INSERT INTO " + target + " (" + columnList(*p.def) + ") VALUES (" + marks + ")");
            if (!insert.ok()) throw BackupError(insert.reason());
            sqlite3_stmt* from = selects[i]->get();
            int rc;
            Value value;
            for (std::int64_t row = 1; (rc = sqlite3_step(from)) == SQLITE_ROW; ++row) {
                checkRow(*p.def, from, row, folder, value);
                // The values as they are stored, types included, so the rows come back bit for bit.
                for (int c = 0; c < n; ++c) sqlite3_bind_value(insert.get(), c + 1, sqlite3_column_value(from, c));
                if (sqlite3_step(insert.get()) != SQLITE_DONE) throw BackupError(reasonOf(db.handle(), sqlite3_errcode(db.handle())));
                sqlite3_reset(insert.get());
            }
            if (rc != SQLITE_DONE)
                throw BackupError((folder / p.file).string() + ": " + reasonOf(sources[i]->get(), rc));
        }
        restoreExchangeLog(db, traits, places, sources);
        if (beforeCommit) beforeCommit();
        db.noteWrite();
        db.Commit();
    } catch (...) {
        try {
            db.Rollback();
        } catch (...) {
        }
        db.noteWrite();
        throw;
    }
}

}  // namespace store
