#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/Errors.h"
#include "store/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Database;

// A column of the row at hand as it is stored, read without a copy: an 8-byte BLOB is a double
// kept bit for bit, any other BLOB its bytes as text (as readColumn reads them). The text stays
// valid until the statement moves on.
struct ColumnView {
    enum class Kind { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view text;
};

// A prepared statement; finalized when destroyed.
class Statement {
public:
    Statement() = default;
    Statement(Database& db, std::string_view sql);
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool valid() const { return stmt_ != nullptr; }
    void reset();                          // also clears bindings
    void rewind();                         // keeps bindings
    void bind(int index, const Value& v);  // 1-based
    // Binds text without a copy: v must stay as it is until the statement is stepped, and every
    // parameter bound so is bound again before the next step.
    void bindInPlace(int index, const Value& v);
    void bindAll(const std::vector<Value>& values, int first = 1);
    bool step();                           // true while a row is ready
    void run();                            // steps to the end
    int columnCount() const;
    Value column(int index) const;         // 0-based
    void readColumn(int index, Value& into) const;  // reuses into's text storage
    ColumnView viewColumn(int index) const;
    std::int64_t columnInt(int index) const;
    bool columnIsNull(int index) const;
    // A digest of the row's columns from first on as they are stored, types included: rows that
    // read back alike digest alike, and rows that differ almost never do.
    std::uint64_t columnsDigest(int first) const;
    void finalize();

private:
    void bind(int index, const Value& v, void (*keep)(void*));

    Database* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// A table, column, index or schema name of ours as our SQL writes it: in brackets, which SQLite
// reads as a name only, so an unknown one is an error ("no such column") and never a value. Every
// connection refuses double-quoted strings as well (see README, SQL).
std::string quotedName(std::string_view name);

// Sets SQLite up before its first connection opens: no memory statistics, whose global lock every
// allocation would take (nothing here reads them).
void configureSqlite();

// The one connection of a store. Writes bump a generation counter so readers know to restart.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // readOnly opens the file for reading only: nothing can be written through the connection.
    void open(const std::string& path, bool create, bool readOnly = false);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Writes the changed pages held in memory to their files now, within the transaction (a
    // rollback still undoes them), so that their memory can serve what comes next.
    void writeCachedPages();

    void exec(std::string_view sql);
    void exec(std::string_view sql, const std::vector<Value>& params);
    // Resets every statement still stepping, as a schema change needs.
    void stopReaders();
    std::int64_t lastInsertRowid() const;
    int changes() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Run after a failed change was rolled back, so that open tables read the store again.
    std::function<void()> onRollback;
    // Run before a change of several statements begins (a deletion and its rules).
    std::function<void()> beforeCompoundChange;

    std::uint64_t writeGeneration() const { return writeGeneration_; }
    void noteWrite() { ++writeGeneration_; }
    // COMMITs that reported an error: such a change may be on disk all the same (a folder's sync
    // that fails once the super-journal is gone), and this connection cannot tell.
    std::uint64_t uncertainCommits() const { return uncertainCommits_; }

    // No change is committed through the connection until gate has run: the first commit runs it,
    // in the thread that commits, before anything of the transaction is made durable. An exception
    // from it turns that commit into a rollback and is what the committing statement throws. Null,
    // or a close, lifts the gate.
    void gateCommits(std::function<void()> gate);

    [[noreturn]] void fail(std::string_view what) const;  // throws StoreError with the store's message
    // The failure of a statement: errorOf's error, or the gate's own when the gate refused a commit.
    [[noreturn]] void throwError(int code, const std::string& sqliteMessage);
    // The error for an SQLite result: a refusal of the store (locked, read-only, damaged, full) names
    // the store as describeAs set it; anything else keeps SQLite's message.
    StoreError errorOf(int code, const std::string& sqliteMessage) const;
    void describeAs(std::string path, bool folder);
    sqlite3* handle() const { return db_; }

private:
    static int commitHook(void* database);

    sqlite3* db_ = nullptr;
    std::function<void()> gate_;
    std::exception_ptr gateFailure_;
    std::string placePath_;
    bool placeIsFolder_ = false;
    std::uint64_t writeGeneration_ = 0;
    std::uint64_t uncertainCommits_ = 0;
};

}  // namespace store
