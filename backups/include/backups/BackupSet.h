// Copies of the store taken before a command replaces its rows, and putting one back.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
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
};

// The folder Backups beside a store (beside the store file, or beside the data folder), one
// sub-folder per copy holding the store's files under their usual names.
class BackupSet {
public:
    static constexpr std::size_t kKept = 20;

    BackupSet(const store::BuildTraits& traits, const std::filesystem::path& storeLocation);
    const std::filesystem::path& folder() const { return folder_; }

    // Oldest first. Folders that are not entries (no date-time name, unfinished copies) are skipped.
    std::vector<BackupEntry> list() const;

    bool contains(const std::string& name) const;

    // Copies the open store db (SQLite's online backup, through the connection that holds the
    // store's lock) into a new entry named by the local time and command, then keeps the newest
    // kKept, never dropping the entry named keep. Returns the new entry's name. A copy that fails
    // (a full disk) leaves no entry and throws BackupError with the store's reason.
    std::string create(store::Database& db, const std::string& command, const std::string& keep = {}) const;

    // Replaces every table of the open store db with the rows of entry name, in one transaction:
    // all tables or none. Rows keep their row IDs, so the tables come back in their order.
    void restore(store::Database& db, const std::string& name) const;

private:
    std::vector<BackupEntry> entries(bool withRows) const;

    const store::BuildTraits& traits_;
    std::filesystem::path folder_;
};

}  // namespace backups
