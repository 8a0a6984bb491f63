// The copies of the store that make an import, a clearing or a load from a file undoable.
#pragma once
#include <string>
#include <vector>

#include "store/CommandUi.h"
#include "backups/BackupSet.h"
#include "store/DataModule.h"
#include "store/StoreCopy.h"

namespace backups {

// The copy a command ("import", "clear", "load", "restore") takes of the store before it changes a
// row. Its files are whole when the constructor returns; it reaches the disk while the command
// goes on, and the command's first commit waits for that, so that a power cut finds the undo
// whatever the command committed (a copy that fails then rolls that commit back). The older copies
// make room for it only once the command is done and changed rows: a copy never evicts a real one
// and is then taken away again.
class CommandCopy {
public:
    // Copies dm's store into its Backups folder. A copy that fails throws a BackupError saying that
    // nothing was done and why. restored names the copy a restore puts back, never dropped for room.
    CommandCopy(store::TDM& dm, const std::string& command, std::string restored = {});
    // Without finish: a command that failed before it committed a change takes its copy away; one
    // that failed after keeps it, with no other copy dropped.
    ~CommandCopy();
    CommandCopy(const CommandCopy&) = delete;
    CommandCopy& operator=(const CommandCopy&) = delete;

    // The command has succeeded. When it committed no change, or the store held no row before and
    // holds none now, the copy goes; otherwise the store's oldest copies beyond the kept number do.
    void finish();
    const std::string& name() const { return name_; }

private:
    bool changedNothing();
    void onDisk();         // waits for the copy; BackupError when it failed
    bool copiedQuietly();  // the same, lifting the store's gate, false when it failed
    std::string failureText(const std::exception& e) const;

    store::TDM& dm_;
    BackupSet set_;
    PendingCopy pending_;
    std::string name_, command_, restored_;
    store::CommitMark before_;
    bool heldRows_ = false;
    bool finished_ = false;
};

// True when a table of dm's store (only the table only, when given) holds a stored row, whatever
// the filters: a command that empties an empty store has nothing to copy.
bool holdsRows(store::TDM& dm, const store::TableDef* only = nullptr);

// The copies of dm's store, oldest first.
std::vector<backups::BackupEntry> listBackups(store::TDM& dm);

// "Products=3 Categories=2 ...": the rows of every table in export order ("?" when unreadable).
std::string describeRows(const backups::BackupEntry& entry);

// Puts copy name back in place of every table, all or nothing, after copying the current state
// ("restore"). The copy must be one of this store's, every table of it readable and holding the
// store's columns (store::checkCopyTables) before anything is copied; a value that does not fit
// rolls the restore back and takes its copy away. The tables are read again and the counters
// primed; a failure leaves them as they were.
void RestoreCommand(store::TDM& dm, const std::string& name, store::CommandUi& ui);
// The checks RestoreCommand makes before it copies anything: the folder of copy name when it is
// one of this store's, readable and holding the store's tables; else the same BackupError.
std::filesystem::path CopyToRestore(store::TDM& dm, const std::string& name);

}  // namespace backups
