/*
 * Writes one table out as a sheet and reads a sheet back into a table. A dump goes to the given
 * file or stream; a load is planned first, then applied, with a backup copy taken in between when
 * rows would change.
 */
#include "cli/SheetCommands.h"

#include <optional>
#include <stdexcept>

#include "backups/Backups.h"
#include "store/DataModule.h"

namespace cli {

void DumpCommand(store::TDM& dm, store::TableId table, sheets::SheetFormat format,
                 const std::optional<std::filesystem::path>& output, std::ostream& out) {
    store::Table& t = dm.table(table);
    if (output) {
        // Has to come before the write, which would otherwise replace a database file with the
        // sheet.
        sheets::refuseFileOfStore(dm.store(), *output);
        sheets::WriteTableFile(t, sheets::storedFields(t), format, *output, sheets::TableRows::Stored);
        return;
    }
    sheets::WriteTable(t, sheets::storedFields(t), format, out, sheets::TableRows::Stored);
    // Buffered bytes may fail to go out until the flush, so the stream is tested after it.
    out.flush();
    if (!out) throw std::runtime_error("cannot write to standard output");
}

void LoadCommand(store::TDM& dm, store::TableId table, const std::filesystem::path& file, bool replace,
                 std::ostream& err) {
    const sheets::LoadPlan plan = sheets::PlanLoad(dm, table, file, replace);
    // Only a file that will load and change rows is worth a copy.
    std::optional<backups::CommandCopy> copy;
    if (plan.updated + plan.added > 0 || (replace && backups::holdsRows(dm, &store::tableDef(table))))
        copy.emplace(dm, "load");
    sheets::ApplyLoad(dm, plan);
    if (copy) copy->finish();
    err << dm.table(table).Name() << ": " << sheets::LoadColumnsText(plan) << '\n';
    err << dm.table(table).Name() << ": " << plan.updated << " updated, " << plan.added << " added\n";
}

}  // namespace cli
