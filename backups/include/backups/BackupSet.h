// Copies of the store taken before a command replaces its rows, and putting one back.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "store/Schema.h"
#include "store/StoreCopy.h"

namespace store {
struct BuildTraits;
class Database;
}  // namespace store

namespace backups {

// A copy that could not be made or put back; the store was left as it was.
using store::BackupError;

struct BackupEntry {
    std::string name;                                // "2026-12-20 14-05-09 import"
    std::filesystem::path path;                      // the entry's folder
    std::array<std::int64_t, store::kTableCount> rows{};    // per table in export order; -1 unreadable
    std::string store;    // the store it is a copy of: its file's name, or its data folder's
    std::string madeUtc;  // "2026-12-20T11:05:09.123456Z"; empty in a copy made before copies said so
};

// The commands that take copies, as the entries' names carry them.
bool isCopyCommand(const std::string& command);

// The folder Backups beside a store (beside the store file, or beside the data folder), one
// sub-folder per copy holding the store's files under their usual names and a note of the store
// it was made of and when. Several stores may share the folder: each sees, restores and prunes
// only its own copies. A copy made before copies named their store is taken as one of the store
// under its usual name (Sundukon14.mdb, or the folder Data), the only store that made copies
// before.
// A copy on its way: its files are in place, and a thread of its own puts them on disk and then
// makes them an entry, so that the command it is taken for goes on meanwhile.
class PendingCopy {
public:
    PendingCopy() = default;
    PendingCopy(std::string name, std::future<void> done) : name_(std::move(name)), done_(std::move(done)) {}
    PendingCopy(PendingCopy&&) = default;
    PendingCopy& operator=(PendingCopy&&) = default;
    ~PendingCopy();  // waits for the thread, whatever became of the copy

    const std::string& name() const { return name_; }
    // Returns once the copy is an entry on disk; throws BackupError when it could not be made one
    // (it is then gone), and again at every later call.
    void wait();

private:
    std::string name_;
    std::future<void> done_;
    std::exception_ptr failure_;
};

class BackupSet {
public:
    static constexpr std::size_t kKept = 20;  // per store

    BackupSet(const store::BuildTraits& traits, const std::filesystem::path& storeLocation);
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& storeName() const { return storeName_; }

    // This store's copies, oldest first by when they were made. Folders that are not entries
    // (names or contents not like ours, unfinished copies) are skipped.
    std::vector<BackupEntry> list() const;

    // Whether name is one of this store's copies.
    bool contains(const std::string& name) const;
    // The copy named name made by a program of this kind, of whatever store (its rows unread).
    std::optional<BackupEntry> find(const std::string& name) const;

    // Copies the open store db (SQLite's online backup, through the connection that holds the
    // store's lock) into a new entry named by the local time and command, and returns its name.
    // When it returns, the entry is on disk (files and folders synced), so a power cut during the
    // command that follows keeps it. Drops no other copy. A copy that fails (a full disk) leaves
    // no entry and throws BackupError with the store's reason. Two stores sharing the folder
    // copy one after the other.
    std::string add(store::Database& db, const std::string& command) const;
    // add, returning as soon as the files are copied; the rest goes on in the background until
    // the returned copy's wait().
    PendingCopy begin(store::Database& db, const std::string& command) const;

    // Drops this store's oldest copies beyond kKept, never one named in keep, nor a copy holding
    // a file it was not made with (put there by the user). Failures to delete are passed over.
    void prune(const std::vector<std::string>& keep = {}) const;

    // Deletes this store's copy name, when it holds only what a copy is made of.
    void remove(const std::string& name) const;

    // add, then prune, never dropping the new entry nor the entry named keep.
    std::string create(store::Database& db, const std::string& command, const std::string& keep = {}) const;

    // Replaces every table of the open store db with the rows of this store's entry name, in one
    // transaction: all tables or none. Rows keep their row IDs, so the tables come back in their order.
    // beforeCommit runs in that transaction once the rows are back.
    void restore(store::Database& db, const std::string& name, const std::function<void()>& beforeCommit = {}) const;

private:
    struct Found;
    std::vector<Found> entries(bool withRows, bool onlyThisStore) const;

    const store::BuildTraits& traits_;
    std::filesystem::path folder_;
    std::string storeName_;
};

}  // namespace backups
