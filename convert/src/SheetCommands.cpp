#include "convert/SheetCommands.h"

#include <stdexcept>

namespace convert {

void DumpCommand(store::TDM& dm, store::TableId table, SheetFormat format,
                 const std::optional<std::filesystem::path>& output, std::ostream& out) {
    store::Table& t = dm.table(table);
    if (output) {
        WriteTableFile(t, storedFields(t), format, *output);
        return;
    }
    WriteTable(t, storedFields(t), format, out);
    out.flush();
    if (!out) throw std::runtime_error("cannot write to standard output");
}

void LoadCommand(store::TDM& dm, store::TableId table, const std::filesystem::path& file, bool replace,
                 std::ostream& err) {
    const LoadPlan plan = PlanLoad(dm, table, file, replace);
    ApplyLoad(dm, plan);
    err << dm.table(table).Name() << ": " << plan.updated << " updated, " << plan.added << " added\n";
}

}  // namespace convert
