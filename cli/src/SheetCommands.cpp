#include "cli/SheetCommands.h"

#include <stdexcept>

#include "backups/Backups.h"
#include "store/DataModule.h"

namespace convert {

void DumpCommand(store::TDM& dm, store::TableId table, SheetFormat format,
                 const std::optional<std::filesystem::path>& output, std::ostream& out) {
    store::Table& t = dm.table(table);
    if (output) {
        refuseFileOfStore(dm.store(), *output);
        WriteTableFile(t, storedFields(t), format, *output, TableRows::Stored);
        return;
    }
    WriteTable(t, storedFields(t), format, out, TableRows::Stored);
    out.flush();
    if (!out) throw std::runtime_error("cannot write to standard output");
}

void LoadCommand(store::TDM& dm, store::TableId table, const std::filesystem::path& file, bool replace,
                 std::ostream& err) {
    const LoadPlan plan = PlanLoad(dm, table, file, replace);
    backUpBefore(dm, "load");  // only a file that will load is worth a copy
    ApplyLoad(dm, plan);
    err << dm.table(table).Name() << ": " << plan.updated << " updated, " << plan.added << " added\n";
}

}  // namespace convert
