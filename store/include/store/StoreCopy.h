// Whole copies of the store's databases as files, and their rows put back: what the backups are
// made of on the store's side. A copy is a folder holding the store's files under their usual
// names: the store file, or the eight table files of a data folder.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/Errors.h"
#include "store/Schema.h"

namespace store {

struct BuildTraits;
class Database;

// A copy that could not be made or put back; the store was left as it was.
class BackupError : public StoreError {
public:
    using StoreError::StoreError;
};

// The file every copy of a store of this build holds: the store file, or the first table's file.
std::string firstCopiedFile(const BuildTraits& traits);

// The files a copy of a store of this build is made of, under their names in the copy.
std::vector<std::string> copiedFiles(const BuildTraits& traits);

// Copies every database of the open store db into folder, which exists, under the store's lock:
// a file that is the whole of its database as the file, by the kernel, else with SQLite's online
// backup through the connection. With sync, each file's data is on disk when this returns (the
// folder itself is the caller's to sync); without, the caller syncs every copied file itself
// (syncCopiedFile). Throws BackupError with the reason.
void copyStoreInto(Database& db, const BuildTraits& traits, const std::filesystem::path& folder, bool sync = true);
void syncCopiedFile(const std::filesystem::path& file);

// True when a table of the open store db (only the table only, when given) holds a row, whatever
// the tables' filters.
bool storeHoldsRows(Database& db, const BuildTraits& traits, const TableDef* only = nullptr);

// Where the open store's files stand in their committed changes: two marks differ when a change
// was committed between them, or a commit failed in a way that may have left it on disk all the
// same. Empty when it cannot be told (the store was closed).
using CommitMark = std::vector<std::uint64_t>;
CommitMark commitMark(Database& db, const BuildTraits& traits);

// The rows of every table of the copy in folder, in export order; -1 where unreadable.
std::array<std::int64_t, kTableCount> countCopiedRows(const BuildTraits& traits, const std::filesystem::path& folder);

// Throws BackupError, naming what is wrong, when the copy in folder does not fit the store's
// tables: a file, table or stored column missing, more than kMaxTableRows rows in a table, or a
// value that does not fit its column (store::misfitOf), named with table, ID and column.
void checkCopy(const BuildTraits& traits, const std::filesystem::path& folder);
// The same without the values, which restoreStoreFrom checks as it puts the rows back: what can be
// told of a copy before the current state is copied for it, without reading every row twice.
void checkCopyTables(const BuildTraits& traits, const std::filesystem::path& folder);

// Replaces every table of the open store db with the rows of the copy in folder, in one
// transaction: all tables or none. The copy is checked as checkCopy does (its tables and columns
// before the store is touched, its values as they are copied), so a copy that does not fit leaves
// the store as it was. Rows keep their row IDs, so the tables come back in their order.
// beforeCommit runs once the rows are back, within the same transaction.
void restoreStoreFrom(Database& db, const BuildTraits& traits, const std::filesystem::path& folder,
                      const std::function<void()>& beforeCommit = {});

}  // namespace store
