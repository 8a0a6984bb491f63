/*
 * Wraps one SQLite connection and its prepared statements, turning values into parameters, columns
 * back into values and failures into exceptions. A Statement borrows its Database: it is bound,
 * stepped and read, and has to be finalized before the connection closes. Errors from step() and
 * exec() go through throwError, which prefers an exception saved by the commit gate to SQLite's
 * own message, while fail() asks errorOf directly for the wording. Work that may have changed data
 * is reported through noteWrite.
 */
#include "store/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "Refusals.h"
#include "SqliteValue.h"
#include "store/Errors.h"

namespace store {

namespace {

// SQLite stores a NaN as NULL, and a REAL column keeps -0.0 as the integer 0. Such a double is
// kept as its 8 IEEE bytes, most significant first, in a BLOB instead, and read back from one:
// every double comes back with the bits it went in with.
constexpr int kDoubleBytes = 8;

bool keptAsBytes(double d) { return std::isnan(d) || (d == 0 && std::signbit(d)); }

// Filled from the last byte back, so the order does not depend on the machine: -0.0 becomes 80
// followed by seven zero bytes.
void doubleToBytes(double d, unsigned char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = kDoubleBytes - 1; i >= 0; --i, bits >>= 8) out[i] = static_cast<unsigned char>(bits);
}

double doubleFromBytes(const unsigned char* in) {
    std::uint64_t bits = 0;
    for (int i = 0; i < kDoubleBytes; ++i) bits = bits << 8 | in[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

// ---- Statement ----

Statement::Statement(Database& db, std::string_view sql) : db_(&db) {
    // Only the first statement in the text is compiled, as no tail pointer is passed. The
    // persistent flag tells SQLite that the statement will be kept and reused.
    if (sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr) != SQLITE_OK)
        db.fail("prepare");
}

// The source is left with a null handle, so its destructor does not finalize the statement that
// moved here.
Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }

Statement& Statement::operator=(Statement&& o) noexcept {
    // Without this check a self-move would finalize the very statement it is meant to keep.
    if (this != &o) {
        finalize();
        db_ = o.db_;
        stmt_ = o.stmt_;
        o.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() { finalize(); }

void Statement::finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

// sqlite3_reset alone keeps the bound values; clearing them makes every parameter NULL until it is
// bound again. rewind() is the variant that runs again with the same values.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::rewind() { sqlite3_reset(stmt_); }

// SQLite copies the text, so the value may change or go away right after the call.
void Statement::bind(int index, const Value& v) { bind(index, v, SQLITE_TRANSIENT); }

// SQLite keeps a pointer to the text instead of a copy: the string must stay alive and unchanged
// until the parameter is bound anew or cleared, or the statement is finalized.
void Statement::bindInPlace(int index, const Value& v) { bind(index, v, SQLITE_STATIC); }

void Statement::bind(int index, const Value& v, void (*keep)(void*)) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v))
        rc = sqlite3_bind_null(stmt_, index);
    else if (auto i = std::get_if<std::int64_t>(&v))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (auto d = std::get_if<double>(&v); d && keptAsBytes(*d)) {
        unsigned char bytes[kDoubleBytes];
        doubleToBytes(*d, bytes);
        // Copied whatever the caller asked for, because the bytes live in a local array that is
        // gone before the statement runs.
        rc = sqlite3_bind_blob(stmt_, index, bytes, kDoubleBytes, SQLITE_TRANSIENT);
    } else if (d)
        rc = sqlite3_bind_double(stmt_, index, *d);
    else {
        const std::string& s = std::get<std::string>(v);
        rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), keep);
    }
    if (rc != SQLITE_OK) db_->fail("bind");
}

// Parameters count from 1, unlike columns, which count from 0. With first = 3, two values fill
// parameters 3 and 4.
void Statement::bindAll(const std::vector<Value>& values, int first) {
    for (std::size_t i = 0; i < values.size(); ++i) bind(first + static_cast<int>(i), values[i]);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error is reported by the step's own result in the extended code; keep the message before reset.
    std::string msg = sqlite3_errmsg(db_->handle());
    // Ends the failed run, so that the statement does not stay active and can be bound again.
    sqlite3_reset(stmt_);
    db_->throwError(rc, msg);
}

// Rows are stepped over and dropped. A write is noted only after the last step succeeded, and not
// for statements SQLite reports as read-only.
void Statement::run() {
    while (step()) {
    }
    if (!sqlite3_stmt_readonly(stmt_)) db_->noteWrite();
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

Value Statement::column(int index) const {
    Value v;
    readColumn(index, v);
    return v;
}

void Statement::readColumn(int index, Value& into) const {
    // The column is looked up once and read as a value: each column call would look it up and check
    // the connection again. The value is not protected by a lock, which the one thread needs none of.
    readValue(sqlite3_column_value(stmt_, index), into);
}

// Text is not copied: the view points into SQLite's memory and holds only until the statement is
// stepped, reset or finalized. NULL comes back as a default-constructed view.
ColumnView Statement::viewColumn(int index) const {
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    ColumnView out;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return out;
    case SQLITE_INTEGER:
        out.kind = ColumnView::Kind::Integer;
        out.integer = static_cast<std::int64_t>(sqlite3_value_int64(v));
        return out;
    case SQLITE_FLOAT:
        out.kind = ColumnView::Kind::Real;
        out.real = sqlite3_value_double(v);
        return out;
    case SQLITE_BLOB:
        // The length alone marks a stored double; a blob of another size is read as text below.
        if (sqlite3_value_bytes(v) == kDoubleBytes) {
            out.kind = ColumnView::Kind::Real;
            out.real = doubleFromBytes(static_cast<const unsigned char*>(sqlite3_value_blob(v)));
            return out;
        }
        [[fallthrough]];
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        out.kind = ColumnView::Kind::Text;
        // The byte count is asked for after the text, since converting to text can change it.
        out.text = std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
        return out;
    }
    }
}

void readValue(sqlite3_value* v, Value& into) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: into = std::monostate{}; return;
    case SQLITE_INTEGER: into = static_cast<std::int64_t>(sqlite3_value_int64(v)); return;
    case SQLITE_FLOAT: into = sqlite3_value_double(v); return;
    case SQLITE_BLOB:
        if (sqlite3_value_bytes(v) == kDoubleBytes) {
            into = doubleFromBytes(static_cast<const unsigned char*>(sqlite3_value_blob(v)));
            return;
        }
        [[fallthrough]];
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        std::size_t n = static_cast<std::size_t>(sqlite3_value_bytes(v));
        // A string already held is overwritten in place, so a loop that passes the same Value can
        // reuse its buffer.
        if (auto s = std::get_if<std::string>(&into)) s->assign(text, n);
        else into = std::string(text, n);
    }
    }
}

void setUpConnection(sqlite3* db) {
    // With extended codes on, constraintText can tell a repeated key from an empty required field.
    sqlite3_extended_result_codes(db, 1);
    // Double quotes then mean identifiers only: a misspelt column name is an error instead of
    // silently becoming a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
}

std::string quotedName(std::string_view name) {
    // Our names are letters, digits and underscores; a bracket inside would end the identifier.
    assert(name.find(']') == std::string_view::npos);
    std::string out;
    out.reserve(name.size() + 2);
    out += '[';
    out += name;
    out += ']';
    return out;
}

// NULL also reads as 0 here; ask columnIsNull where the two must differ.
std::int64_t Statement::columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }

namespace {

// Eight bytes at a time, each word multiplied in: a digest that tells rows apart, not a guard.
inline void mixWord(std::uint64_t& h, std::uint64_t w) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDull;
    // Multiplying carries a change only towards the higher bits, so the upper half is folded back
    // into the lower one.
    h ^= h >> 32;
}

void mixBytes(std::uint64_t& h, const unsigned char* p, std::size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        mixWord(h, w);
    }
    std::uint64_t last = 0;
    // An empty value may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(&last, p, n);
    // The count of leftover bytes, 0 to 7, is mixed in too: 11 bytes make one full word and a last
    // one with the count 3. Trailing zero bytes thus still change the input.
    mixWord(h, last ^ (std::uint64_t(n) << 56));
}

}  // namespace

std::uint64_t Statement::columnsDigest(int first) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    const int n = sqlite3_column_count(stmt_);
    for (int c = first; c < n; ++c) {
        const int type = sqlite3_column_type(stmt_, c);
        // The type goes in ahead of the content, so integer 0, real 0.0 and NULL feed different
        // words. NULL adds nothing more.
        mixWord(h, static_cast<std::uint64_t>(type));
        if (type == SQLITE_INTEGER) {
            mixWord(h, static_cast<std::uint64_t>(sqlite3_column_int64(stmt_, c)));
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(stmt_, c);
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            mixWord(h, bits);
        } else if (type != SQLITE_NULL) {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, c));
            mixBytes(h, bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)));
        }
    }
    return h;
}

bool Statement::columnIsNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

// ---- Database ----

void configureSqlite() {
    // The static runs this once per process. It has to come before the first connection is opened,
    // which is why open() calls it.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured;  // refused once SQLite runs already: it then keeps counting, nothing worse
}

Database::~Database() { close(); }

void Database::open(const std::string& path, bool create, bool readOnly) {
    close();
    configureSqlite();
    // readOnly wins over create. NOMUTEX leaves out the connection's own locking, so two threads
    // must not use it at once.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) |
                SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may return no handle at all, for example when memory runs out; the code's general
        // text serves then.
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // A failed open can still hand out a handle that has to be closed. db_ stays null, so the
        // object remains closed.
        sqlite3_close_v2(db);
        if (faultOfCode(rc) != StoreFault::Other) throw errorOf(rc, msg);
        throw StoreError(path + ": " + msg);
    }
    db_ = db;
    setUpConnection(db_);
}

// Writes changed pages out in the middle of a transaction without committing it.
void Database::writeCachedPages() {
    if (db_ && sqlite3_db_cacheflush(db_) != SQLITE_OK) fail("cacheflush");
}

void Database::close() {
    if (!db_) return;
    gateCommits(nullptr);
    // A statement still prepared would keep the connection, and with it the exclusive lock, alive.
    assert(sqlite3_next_stmt(db_, nullptr) == nullptr && "statements left open at close");
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Database::exec(std::string_view sql) {
    if (!db_) fail("exec");  // SQLite itself would only say "out of memory"
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    std::string text(sql);
    char* err = nullptr;
    if (int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throwError(sqlite3_extended_errcode(db_), msg);
    }
    noteWrite();
}

// The gate runs inside the next commit and is dropped once it lets one through. An empty function
// removes it, and either call forgets an earlier failure.
void Database::gateCommits(std::function<void()> gate) {
    gate_ = std::move(gate);
    gateFailure_ = nullptr;
    if (db_) sqlite3_commit_hook(db_, gate_ ? &Database::commitHook : nullptr, gate_ ? this : nullptr);
}

// An exception must not pass through SQLite's C code, so it is stored and 1 is returned, which
// turns the commit into a rollback. The failing COMMIT then reaches throwError, which raises the
// stored exception.
int Database::commitHook(void* database) {
    auto* self = static_cast<Database*>(database);
    try {
        if (self->gate_) self->gate_();
    } catch (...) {
        // The transaction is rolled back; the gate stays, so no later commit goes through either.
        self->gateFailure_ = std::current_exception();
        return 1;
    }
    self->gate_ = nullptr;
    sqlite3_commit_hook(self->db_, nullptr, nullptr);
    return 0;
}

void Database::throwError(int code, const std::string& sqliteMessage) {
    if (gateFailure_) {
        const std::exception_ptr failure = gateFailure_;
        // Cleared before rethrowing, so a later, unrelated error is not reported as this one.
        gateFailure_ = nullptr;
        std::rethrow_exception(failure);
    }
    throw errorOf(code, sqliteMessage);
}

void Database::exec(std::string_view sql, const std::vector<Value>& params) {
    Statement st(*this, sql);
    st.bindAll(params);
    st.run();
}

// Resets statements that have returned a row but are not finished, since an open reader makes
// SQLite refuse to drop a table. Bindings survive, and the next step() begins at the first row
// again.
void Database::stopReaders() {
    for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
        if (sqlite3_stmt_busy(st)) sqlite3_reset(st);
    noteWrite();  // readers that were stopped start again
}

std::int64_t Database::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }

void Database::StartTransaction() { exec("BEGIN"); }
void Database::Commit() {
    try {
        exec("COMMIT");
    } catch (...) {
        ++uncertainCommits_;
        throw;
    }
}
void Database::Rollback() {
    // SQLite may already have rolled back by itself, as after a refused gate, and ROLLBACK outside
    // a transaction is an error.
    if (InTransaction()) exec("ROLLBACK");
}
bool Database::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// Reads the connection's latest error, so call it right after the failing call, before any other
// use of the connection.
void Database::fail(std::string_view what) const {
    if (!db_) throw StoreError(std::string(what) + ": no database open");
    throw errorOf(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

namespace {

// SQLite's words for a refused row ("UNIQUE constraint failed: ZN_Categories.ID") in the program's
// own language, the columns named as SQLite names them; anything else as SQLite says it.
std::string constraintText(int code, const std::string& sqliteMessage) {
    // The low byte of an extended code is the primary one: 2067, a UNIQUE failure, gives 19,
    // SQLITE_CONSTRAINT.
    if ((code & 0xff) != SQLITE_CONSTRAINT) return sqliteMessage;
    const std::size_t colon = sqliteMessage.find(": ");
    const std::string columns = colon == std::string::npos ? std::string() : sqliteMessage.substr(colon + 2);
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return "Запись с таким значением уже есть (" + columns + " не повторяется)";
    case SQLITE_CONSTRAINT_NOTNULL: return "Поле " + columns + " не может быть пустым";
    default: return "Таблица не принимает запись: " + sqliteMessage;
    }
}

}  // namespace

// Builds the exception and leaves throwing to the caller. The place is named only for a recognized
// fault and after describeAs has set a path.
StoreError Database::errorOf(int code, const std::string& sqliteMessage) const {
    const StoreFault fault = faultOfCode(code);
    if (fault == StoreFault::Other || placePath_.empty()) return StoreError(constraintText(code, sqliteMessage), fault);
    return refusal(fault, StorePlace{placePath_, placeIsFolder_}, sqliteMessage);
}

// Call it before open() if a failed open should name the place too; an empty path returns to the
// plain wording.
void Database::describeAs(std::string path, bool folder) {
    placePath_ = std::move(path);
    placeIsFolder_ = folder;
}

}  // namespace store
