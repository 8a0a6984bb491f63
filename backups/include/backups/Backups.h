// The copies of the store that make an import, a clearing or a load from a file undoable.
#pragma once
#include <string>
#include <vector>

#include "store/CommandUi.h"
#include "backups/BackupSet.h"
#include "store/DataModule.h"

namespace backups {

// Copies the store into its Backups folder before command ("import", "clear", "load") changes a row.
// A copy that fails throws a backups::BackupError saying that nothing was done and why.
void backUpBefore(store::TDM& dm, const std::string& command);

// The copies of dm's store, oldest first.
std::vector<backups::BackupEntry> listBackups(store::TDM& dm);

// "Products=3 Categories=2 ...": the rows of every table in export order ("?" when unreadable).
std::string describeRows(const backups::BackupEntry& entry);

// Puts copy name back in place of every table, all or nothing, after copying the current state
// ("restore"). The tables are read again and the counters primed; a failure leaves them as they were.
// A copy the tables cannot take (store::checkCopy) is refused before the current state is copied.
void RestoreCommand(store::TDM& dm, const std::string& name, store::CommandUi& ui);

}  // namespace backups
