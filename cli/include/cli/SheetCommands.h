// The converter's dump and load commands on the spreadsheet files of SheetFormats and SheetLoad.
#pragma once
#include <filesystem>
#include <optional>
#include <ostream>

#include "sheets/SheetLoad.h"
#include "sheets/SheetFormats.h"
#include "store/DataModule.h"

namespace cli {

// Every row of the table with its stored columns, to output or, without one, to out.
void DumpCommand(store::TDM& dm, store::TableId table, sheets::SheetFormat format,
                 const std::optional<std::filesystem::path>& output, std::ostream& out);

// Loads file into the table, once it has been read and checked and the store copied into its
// Backups ("load"), and says on err which columns were taken and passed over, and how many rows
// were updated and added.
void LoadCommand(store::TDM& dm, store::TableId table, const std::filesystem::path& file, bool replace,
                 std::ostream& err);

}  // namespace cli
