#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "store/Database.h"
#include "store/Schema.h"

namespace store {

// How a store is opened. Only an import (and the window programs, which start on a store of their
// own) may make a new one: a command that reads or empties the tables must find them in place.
enum class OpenMode {
    CreateIfMissing,  // a missing store (file, folder, table file) is made with the schema
    MustExist,        // a missing store, data folder or table file is refused; nothing is created
    ReadOnly,         // must exist; nothing is written, locked or created; a read-only file will do
};
// Any mode: a store that a stopped writer left mid-change (a crash, kill -9) is first put back to
// its last committed state when the user may write it, and refused saying so when not; a file that
// another tool switched to WAL mode is read as SQLite reads those (see Store.cpp, readOnlyWal).

// Where the eight tables live and how the one connection reaches them.
class Store {
public:
    explicit Store(OpenMode mode) : mode_(mode) {}
    virtual ~Store() = default;

    // Opens exclusively (ReadOnly: shared, so that nobody writes while it reads); refuses a foreign
    // file, a store of the other kind or a missing one (as the mode says) and leaves it untouched.
    // Opening writes nothing unless something is missing from the store; a table that lacks one of
    // its columns is refused as damaged.
    virtual void Open() = 0;
    // What the last Open did that the user should hear of (an unfinished change undone); mostly empty.
    const std::string& openingNote() const { return openingNote_; }
    // Gives back free space on the open connection, without letting go of the store; nothing to do
    // for a store that does not compact. Throws StoreError when the file cannot be compacted, the
    // store still open and all its rows in place.
    virtual void Compact() {}
    // Closes; with compact, compacts first (only the embedded store compacts). A failed compaction
    // still closes, then passes its error on.
    virtual void Close(bool compact) = 0;
    virtual std::string tableName(const TableDef& def) const = 0;  // name to use in SQL
    virtual std::string location() const = 0;                     // for messages

    OpenMode mode() const { return mode_; }

    // A bulk load drops the secondary indexes first and builds them once after it, within its
    // transaction: one sort instead of an index insertion per row.
    void DropIndexes();
    void CreateIndexes();
    // Page caches: the file that holds `loading` (the only file of a one-file store) may keep
    // `bytes` of pages (at least SQLite's usual 2 MB), the others a quarter of their share of the
    // usual; without `loading`, every file its share, so that eight files together hold no more
    // than one did. Changed pages are written out first, so the
    // files that shrink give their memory back. Without arguments: the usual share for all.
    void SetCacheBudget(std::int64_t bytes = 0, const TableDef* loading = nullptr);

    Database& db() { return db_; }
    bool isOpen() const { return db_.isOpen(); }

protected:
    virtual std::string schemaName(const TableDef& def) const = 0;  // the attached database holding it

    Database db_;
    OpenMode mode_;
    std::string openingNote_;
};

// DeskSundukKD: one file holding ZN_Products ... ZN_Customers.
class EmbeddedStore : public Store {
public:
    explicit EmbeddedStore(std::filesystem::path file, OpenMode mode = OpenMode::CreateIfMissing);
    void Open() override;
    void Compact() override;
    void Close(bool compact) override;
    std::string tableName(const TableDef& def) const override { return def.storeName; }
    std::string location() const override { return file_.string(); }
    std::string schemaName(const TableDef&) const override { return "main"; }
    static constexpr const char* kDefaultFile = "Sundukon14.mdb";

private:
    std::filesystem::path file_;
};

// DeskSunduk: a folder with one file per table ("Products.db" ...), attached to one connection.
class DataFolderStore : public Store {
public:
    explicit DataFolderStore(std::filesystem::path folder, OpenMode mode = OpenMode::CreateIfMissing);
    void Open() override;
    void Close(bool compact) override;
    std::string tableName(const TableDef& def) const override { return def.name; }
    std::string location() const override { return folder_.string(); }
    std::string schemaName(const TableDef& def) const override {
        return &def == &Tables()[0] ? "main" : def.name;
    }

    // The folder Data beside the running program.
    static std::filesystem::path besideProgram();

private:
    std::filesystem::path folder_;
};

std::unique_ptr<Store> makeStore(const struct BuildTraits& traits, const std::filesystem::path& location,
                                 OpenMode mode = OpenMode::CreateIfMissing);

// True when file is the store's file or one of its table files (links followed), or a file that
// SQLite keeps beside one of them (its journal, write-ahead log, ...), there or not: what is
// written to a chosen file must not land there, nor be deleted with the journal later.
bool isFileOfStore(const Store& store, const std::filesystem::path& file);

}  // namespace store
