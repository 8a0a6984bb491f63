#include "store/Store.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "store/BuildTraits.h"
#include "store/Errors.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// Marks a file as ours in the SQLite header (bytes 68..71), so foreign databases are never touched.
constexpr std::uint32_t kApplicationId = 0x5A4E444B;  // "ZNDK"
constexpr int kFormatVersion = 1;
constexpr std::size_t kSqliteHeaderSize = 100;

const char* sqlType(FieldType t) {
    switch (t) {
    case FieldType::Integer:
    case FieldType::Boolean: return "INTEGER";
    case FieldType::Float:
    case FieldType::DateTime: return "REAL";
    default: return "TEXT";
    }
}

std::string createTableSql(const TableDef& def, const std::string& schema, const std::string& name) {
    std::string sql = "CREATE TABLE IF NOT EXISTS \"" + schema + "\".\"" + name + "\" (";
    bool first = true;
    for (const ColumnDef& c : def.columns) {
        if (!first) sql += ", ";
        first = false;
        sql += "\"" + std::string(c.name) + "\" " + sqlType(c.type);
        // The ID is the rowid: unique, and the table's order.
        if (def.keyed && std::strcmp(c.name, "ID") == 0) sql += " PRIMARY KEY";
    }
    sql += ")";
    return sql;
}

std::vector<std::string> indexSql(const TableDef& def, const std::string& schema, const std::string& name) {
    std::vector<std::string> out;
    if (def.id == TableId::Categories)
        out.push_back("CREATE INDEX IF NOT EXISTS \"" + schema + "\".\"" + name + "NAME\" ON \"" + name + "\" (\"NAME\")");
    // Many revenue lines belong to one request: a plain index, not a key.
    if (def.id == TableId::ReqPos)
        out.push_back("CREATE INDEX IF NOT EXISTS \"" + schema + "\".\"" + name + "REQUEST_ID\" ON \"" + name +
                      "\" (\"REQUEST_ID\")");
    return out;
}

std::uint32_t readBigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Refuses an existing file that is not a store of ours, reading it only.
void checkOurs(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    if (!fs::is_regular_file(file, ec)) throw StoreError(file.string() + ": not a regular file");
    auto size = fs::file_size(file, ec);
    if (ec) throw StoreError(file.string() + ": " + ec.message());
    if (size == 0) return;  // an empty file holds nothing: it becomes a new store
    unsigned char header[kSqliteHeaderSize] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StoreError(file.string() + ": cannot be read");
    in.read(reinterpret_cast<char*>(header), sizeof header);
    static const char kMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes
    bool sqlite = in.gcount() == static_cast<std::streamsize>(sizeof header) &&
                  std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (!sqlite || readBigEndian32(header + 68) != kApplicationId)
        throw StoreError(file.string() + ": not a data file of this program; it was left untouched");
    if (readBigEndian32(header + 60) > static_cast<std::uint32_t>(kFormatVersion))
        throw StoreError(file.string() + ": made by a newer version of this program; it was left untouched");
}

void pragma(Database& db, const std::string& schema, const std::string& what) {
    db.exec("PRAGMA \"" + schema + "\"." + what);
}

void createSchema(Database& db, const TableDef& def, const std::string& schema, const std::string& name) {
    db.exec(createTableSql(def, schema, name));
    for (const std::string& s : indexSql(def, schema, name)) db.exec(s);
    pragma(db, schema, "application_id = " + std::to_string(kApplicationId));
    pragma(db, schema, "user_version = " + std::to_string(kFormatVersion));
}

// Takes and keeps the exclusive lock on every file of the connection.
void lockExclusively(Database& db, const std::string& where) {
    try {
        db.exec("BEGIN EXCLUSIVE");
    } catch (const StoreError& e) {
        throw StoreError(where + ": in use by another program (" + e.what() + ")");
    }
}

// SQLite reads ":memory:", "" and "file:" names as no file or as a URI; an absolute path is
// always the file itself.
std::string plainPath(const fs::path& file) { return fs::absolute(file).string(); }

void openConnection(Database& db, const fs::path& file) {
    db.open(plainPath(file), true);
    db.exec("PRAGMA busy_timeout = 0");  // a store held elsewhere fails at once instead of waiting
    db.exec("PRAGMA locking_mode = EXCLUSIVE");
    db.exec("PRAGMA foreign_keys = OFF");
}

std::int64_t freePages(Database& db) {
    Statement st(db, "PRAGMA freelist_count");
    return st.step() ? st.columnInt(0) : 0;
}

}  // namespace

// ---- EmbeddedStore ----

EmbeddedStore::EmbeddedStore(fs::path file) : file_(std::move(file)) {}

void EmbeddedStore::Open() {
    checkOurs(file_);
    try {
        openConnection(db_, file_);
        lockExclusively(db_, file_.string());
        for (const TableDef& def : Tables()) createSchema(db_, def, "main", def.storeName);
        db_.Commit();
    } catch (...) {
        db_.close();
        throw;
    }
}

void EmbeddedStore::Close(bool compact) {
    if (!db_.isOpen()) return;
    if (db_.InTransaction()) db_.Rollback();
    if (compact && freePages(db_) > 0) {  // nothing to give back otherwise
        try {
            db_.exec("VACUUM");
        } catch (...) {
            db_.close();
            throw;
        }
    }
    db_.close();
}

// ---- DataFolderStore ----

DataFolderStore::DataFolderStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path DataFolderStore::besideProgram() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::current_path() / "program";
    return exe.parent_path() / "Data";
}

void DataFolderStore::Open() {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) throw StoreError(folder_.string() + ": " + ec.message());
    for (const TableDef& def : Tables()) checkOurs(folder_ / def.fileName);
    try {
        // The first table's file is the main database; the others are attached under their own names,
        // so that unqualified table names reach them and one transaction spans all eight.
        const TableDef& first = Tables()[0];
        openConnection(db_, folder_ / first.fileName);
        for (const TableDef& def : Tables()) {
            if (&def == &first) continue;
            db_.exec("ATTACH DATABASE ? AS \"" + std::string(def.name) + "\"",
                     {Value{plainPath(folder_ / def.fileName)}});
        }
        lockExclusively(db_, folder_.string());
        for (const TableDef& def : Tables()) {
            std::string schema = &def == &first ? "main" : def.name;
            createSchema(db_, def, schema, def.name);
        }
        db_.Commit();
    } catch (...) {
        db_.close();
        throw;
    }
}

void DataFolderStore::Close(bool /*compact*/) {
    if (!db_.isOpen()) return;
    if (db_.InTransaction()) db_.Rollback();
    db_.close();
}

std::unique_ptr<Store> makeStore(const BuildTraits& traits, const fs::path& location) {
    if (traits.isKD()) return std::make_unique<EmbeddedStore>(location);
    return std::make_unique<DataFolderStore>(location);
}

}  // namespace store
