/*
 * Prints a store's copies one per line, then flushes before testing the stream, so that a failed
 * write becomes an exception and not status 0.
 */
#include "BackupCommands.h"

#include <stdexcept>

#include "backups/Backups.h"
#include "backups/BackupSet.h"

namespace cli {

int printBackups(const store::BuildTraits& traits, const std::string& storeLocation, std::ostream& out) {
    for (const backups::BackupEntry& e : backups::BackupSet(traits, storeLocation).list())
        out << e.name << '\t' << backups::describeRows(e) << '\n';
    out.flush();
    if (!out) throw std::runtime_error("cannot write to standard output");
    return 0;
}

}  // namespace cli
