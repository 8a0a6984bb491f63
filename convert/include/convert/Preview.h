// What an import or a restore would change, found without changing the store.
#pragma once
#include <string>

#include "exchange/Exchange.h"
#include "store/BuildTraits.h"
#include "store/CommandUi.h"
#include "store/DataModule.h"

namespace convert {

struct Preview {
    exchange::Changes changes{};
    int failedFiles = 0;  // files the import could not open: their tables would be empty
    bool refused = false; // the import would refuse the folder (its box was shown); nothing compared
};

// Imports folder, as ImportCommand does (the same reading, checks and refusals, its error boxes
// through ui, its status texts passed over), into an empty scratch store of the same kind in a
// temporary folder, and compares that with dm's tables. dm is null for a store that does not
// exist yet (compared as empty). Nothing of dm's store is written; the scratch store goes.
// Throws what the import throws (ImportError for a file it would refuse); a folder the import
// refuses gets the import's box and a refused preview.
Preview PreviewImport(store::TDM* dm, const store::BuildTraits& traits, const std::string& folder,
                      store::CommandUi& ui, bool withRows);

// The copy name against dm's tables, after the checks the restore makes (the same refusals,
// its values included). Only reads.
Preview PreviewRestore(store::TDM& dm, const std::string& name, bool withRows);

}  // namespace convert
