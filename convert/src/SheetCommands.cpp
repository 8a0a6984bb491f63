#include "convert/SheetCommands.h"

#include <stdexcept>
#include <system_error>

#include "convert/Backups.h"
#include "store/BuildTraits.h"
#include "store/Store.h"

namespace convert {

namespace {

// A slip of the pen must not put a table's text in place of the store it comes from.
void refuseStoreFile(store::TDM& dm, const std::filesystem::path& output) {
    namespace fs = std::filesystem;
    const fs::path location = dm.store().location();
    std::vector<fs::path> files{location};
    if (!dm.traits().isKD())
        for (const store::TableDef& def : store::Tables()) files.push_back(location / def.fileName);
    for (const fs::path& f : files) {
        std::error_code ec;
        if (fs::equivalent(output, f, ec))
            throw std::runtime_error(output.string() + ": is a file of the store; the table is not written over it");
    }
}

}  // namespace

void DumpCommand(store::TDM& dm, store::TableId table, SheetFormat format,
                 const std::optional<std::filesystem::path>& output, std::ostream& out) {
    store::Table& t = dm.table(table);
    if (output) {
        refuseStoreFile(dm, *output);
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
    backUpBefore(dm, "load");  // only a file that will load is worth a copy
    ApplyLoad(dm, plan);
    err << dm.table(table).Name() << ": " << plan.updated << " updated, " << plan.added << " added\n";
}

}  // namespace convert
