// The store's refusals as the user reads them: what happened to which file or folder, what to do,
// and SQLite's own words in parentheses where it had any.
#pragma once
#include <string>

#include "store/Errors.h"

namespace store {

// What a refusal names: the store file of DeskSundukKD or the data folder of DeskSunduk.
struct StorePlace {
    std::string path;
    bool folder = false;
};

// The fault an SQLite result code stands for; Other for the codes that are no refusal (a
// constraint, a bad statement), whose message is shown as SQLite gives it.
StoreFault faultOfCode(int code);

StoreError refusal(StoreFault fault, const StorePlace& place, const std::string& sqliteMessage = {});

// Refusals of one file of a store, not of the store as a whole.
StoreError missingTableFile(const std::string& file);
// What a path was given as.
enum class PathKind { StoreFile, DataFolder, TableFile };

StoreError notOurFile(const std::string& file, PathKind kind);
StoreError newerVersion(const std::string& file);
StoreError tableFileGivenAsStoreFile(const std::string& file);
StoreError storeFileGivenAsDataFolder(const std::string& file, PathKind givenAs);
StoreError dataFolderGivenAsStoreFile(const std::string& folder);
StoreError notAFile(const std::string& path, PathKind wanted);
StoreError otherTablesFile(const std::string& file, const std::string& holds, const std::string& wanted);
StoreError unreadable(const std::string& file, const std::string& reason);
StoreError folderNotMade(const std::string& folder, const std::string& reason);
StoreError tableMissing(const StorePlace& place, const std::string& table);
// A file in WAL mode read read-only where SQLite may not make its -shm file.
StoreError walUnreadable(const StorePlace& place, const std::string& file);
StoreError columnMissing(const StorePlace& place, const std::string& table, const std::string& column);
// Said after a change that a stopped writer left was undone at open.
std::string interruptedChangeUndone(const StorePlace& place);

}  // namespace store
