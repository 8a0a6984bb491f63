#include "backups/BackupSet.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

#include "store/BuildTraits.h"
#include "store/Database.h"
#include "store/Store.h"

namespace backups {

namespace fs = std::filesystem;
using store::BuildTraits;
using store::ColumnDef;
using store::Database;
using store::EmbeddedStore;
using store::TableDef;
using store::Tables;

namespace {

constexpr std::size_t kStampLength = 19;  // "2026-12-20 14-05-09"
const char* const kPartSuffix = ".part";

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

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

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
        if (rc_ == SQLITE_OK) sqlite3_extended_result_codes(db_, 1);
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

struct ParsedName {
    std::string stamp;
    int sequence = 1;  // " (2)" and so on for a second copy within the same second
};

bool parseName(const std::string& name, ParsedName& out) {
    static const char kPattern[] = "dddd-dd-dd dd-dd-dd ";
    if (name.size() <= kStampLength + 1) return false;
    for (std::size_t i = 0; i <= kStampLength; ++i) {
        char want = kPattern[i];
        if (want == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != want) return false;
    }
    out.stamp = name.substr(0, kStampLength);
    out.sequence = 1;
    std::size_t open = name.rfind(" (");
    if (open != std::string::npos && open > kStampLength && name.back() == ')') {
        std::string digits = name.substr(open + 2, name.size() - open - 3);
        if (!digits.empty() && digits.size() < 6 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            out.sequence = std::stoi(digits);
    }
    return true;
}

std::string localStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &tm);
    return text;
}

std::int64_t rowsIn(const Connection& c, const std::string& table) {
    if (!c.ok()) return -1;
    Query q(c.get(), "SELECT count(*) FROM " + quoted(table));
    if (!q.ok() || sqlite3_step(q.get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(q.get(), 0);
}

// The rows of every table of an entry, each file opened once (the embedded store's holds all eight).
void countRows(BackupEntry& entry, const std::vector<TablePlace>& places) {
    std::unique_ptr<Connection> open;
    const std::string* openFile = nullptr;
    for (const TablePlace& p : places) {
        if (!openFile || *openFile != p.file) {
            open = std::make_unique<Connection>((entry.path / p.file).string(), SQLITE_OPEN_READONLY);
            openFile = &p.file;
        }
        entry.rows[static_cast<std::size_t>(p.def->id)] = rowsIn(*open, p.table);
    }
}

// The stored columns, and the row ID of a table without a key (a keyed table's ID is its row ID).
std::string columnList(const TableDef& def) {
    std::string list = def.keyed ? "" : "rowid";
    for (const ColumnDef& c : def.columns) list += (list.empty() ? "" : ", ") + quoted(c.name);
    return list;
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Copies one database of the store's connection with the online backup, under the store's own
// lock, into a new file. The copy only serves to undo a command and a failed one is thrown away
// whole, so it needs no journal and no sync; a small cache keeps the memory the same whatever the
// store's size (a copy held in memory would double what an import over a full store takes).
void copyDatabase(sqlite3* source, const std::string& schema, const fs::path& target) {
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

}  // namespace

BackupSet::BackupSet(const BuildTraits& traits, const fs::path& storeLocation) : traits_(traits) {
    fs::path location = fs::absolute(storeLocation).lexically_normal();
    if (!location.has_filename()) location = location.parent_path();  // "Data/"
    folder_ = location.parent_path() / "Backups";
}

std::vector<BackupEntry> BackupSet::list() const { return entries(true); }

std::vector<BackupEntry> BackupSet::entries(bool withRows) const {
    struct Found {
        ParsedName key;
        BackupEntry entry;
    };
    std::vector<Found> found;
    const std::vector<TablePlace> places = placesOf(traits_);
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind)) continue;
        Found f;
        f.entry.name = it->path().filename().string();
        if (!parseName(f.entry.name, f.key)) continue;
        // Both programs may keep their copies in one folder: each sees only those of its own kind.
        if (!fs::exists(it->path() / places.front().file, kind)) continue;
        f.entry.path = it->path();
        found.push_back(std::move(f));
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.key.stamp != b.key.stamp) return a.key.stamp < b.key.stamp;
        if (a.key.sequence != b.key.sequence) return a.key.sequence < b.key.sequence;
        return a.entry.name < b.entry.name;
    });
    std::vector<BackupEntry> entries;
    for (Found& f : found) {
        if (withRows) countRows(f.entry, places);
        entries.push_back(std::move(f.entry));
    }
    return entries;
}

std::string BackupSet::create(Database& db, const std::string& command, const std::string& keep) const {
    if (!db.isOpen()) throw BackupError("the store is not open");
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) throw BackupError(folder_.string() + ": " + ec.message());

    // Named by the second; a second copy within it gets the next number.
    const std::string stamp = localStamp();
    int sequence = 0;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string existing = it->path().filename().string();
        ParsedName parsed;
        if (parseName(existing, parsed) && parsed.stamp == stamp) sequence = std::max(sequence, parsed.sequence);
        // An unfinished copy of an earlier run that was cut short.
        if (existing.size() > 1 && existing[0] == '.' && existing.size() > std::strlen(kPartSuffix) &&
            existing.compare(existing.size() - std::strlen(kPartSuffix), std::string::npos, kPartSuffix) == 0)
            removeQuietly(it->path());
    }
    std::string name = stamp + " " + command;
    if (sequence > 0) name += " (" + std::to_string(sequence + 1) + ")";

    // Made under a hidden name and renamed when complete, so that a failed copy is never an entry.
    const fs::path part = folder_ / ("." + name + kPartSuffix);
    const std::vector<TablePlace> places = placesOf(traits_);
    removeQuietly(part);
    fs::create_directory(part, ec);
    if (ec) throw BackupError(part.string() + ": " + ec.message());
    try {
        std::vector<const TablePlace*> files;
        for (const TablePlace& p : places) {
            if (std::find_if(files.begin(), files.end(), [&](const TablePlace* f) { return f->file == p.file; }) ==
                files.end())
                files.push_back(&p);
        }
        for (const TablePlace* p : files) copyDatabase(db.handle(), p->schema, part / p->file);
        fs::rename(part, folder_ / name, ec);
        if (ec) throw BackupError((folder_ / name).string() + ": " + ec.message());
    } catch (...) {
        removeQuietly(part);
        throw;
    }

    const std::vector<BackupEntry> all = entries(false);
    std::size_t excess = all.size() > kKept ? all.size() - kKept : 0;
    for (const BackupEntry& e : all) {
        if (excess == 0) break;
        if (e.name == keep || e.name == name) continue;
        removeQuietly(e.path);
        --excess;
    }
    return name;
}

bool BackupSet::contains(const std::string& name) const {
    ParsedName parsed;
    std::error_code ec;
    return parseName(name, parsed) && name.find('/') == std::string::npos && fs::is_directory(folder_ / name, ec);
}

void BackupSet::restore(Database& db, const std::string& name) const {
    if (!db.isOpen()) throw BackupError("the store is not open");
    const fs::path entry = folder_ / name;
    std::error_code ec;
    if (!contains(name)) throw BackupError(entry.string() + ": no such backup");

    // Every file is opened and every table found before the store is touched.
    const std::vector<TablePlace> places = placesOf(traits_);
    std::vector<std::unique_ptr<Connection>> sources;
    std::vector<std::unique_ptr<Query>> selects;
    for (const TablePlace& p : places) {
        const fs::path file = entry / p.file;
        if (!fs::is_regular_file(file, ec)) throw BackupError(file.string() + ": missing from the backup");
        sources.push_back(std::make_unique<Connection>(file.string(), SQLITE_OPEN_READONLY));
        if (!sources.back()->ok()) throw BackupError(file.string() + ": " + sources.back()->reason());
        selects.push_back(std::make_unique<Query>(
            sources.back()->get(), "SELECT " + columnList(*p.def) + " FROM " + quoted(p.table) + " ORDER BY rowid"));
        if (!selects.back()->ok()) throw BackupError(file.string() + ": " + selects.back()->reason());
    }

    db.StartTransaction();
    try {
        for (std::size_t i = 0; i < places.size(); ++i) {
            const TablePlace& p = places[i];
            const std::string target = quoted(p.schema) + "." + quoted(p.table);
            db.exec("DELETE FROM " + target);
            const int n = static_cast<int>(p.def->columns.size()) + (p.def->keyed ? 0 : 1);
            std::string marks = "?";
            for (int c = 1; c < n; ++c) marks += ", ?";
            Query insert(db.handle(), "INSERT INTO " + target + " (" + columnList(*p.def) + ") VALUES (" + marks + ")");
            if (!insert.ok()) throw BackupError(insert.reason());
            sqlite3_stmt* from = selects[i]->get();
            int rc;
            while ((rc = sqlite3_step(from)) == SQLITE_ROW) {
                // The values as they are stored, types included, so the rows come back bit for bit.
                for (int c = 0; c < n; ++c) sqlite3_bind_value(insert.get(), c + 1, sqlite3_column_value(from, c));
                if (sqlite3_step(insert.get()) != SQLITE_DONE) throw BackupError(reasonOf(db.handle(), sqlite3_errcode(db.handle())));
                sqlite3_reset(insert.get());
            }
            if (rc != SQLITE_DONE)
                throw BackupError((entry / p.file).string() + ": " + reasonOf(sources[i]->get(), rc));
        }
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

}  // namespace backups
