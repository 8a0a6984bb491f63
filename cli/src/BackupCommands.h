// The converter's backups command; restore is the backups feature's own RestoreCommand.
#pragma once
#include <ostream>
#include <string>

#include "store/BuildTraits.h"

namespace cli {

// desksunduk-convert backups: one line per copy, oldest first: NAME, a tab, backups::describeRows.
int printBackups(const store::BuildTraits& traits, const std::string& storeLocation, std::ostream& out);

}  // namespace cli
