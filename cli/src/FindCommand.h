// The converter's find command on the finder of find/.
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "store/DataModule.h"

namespace cli {

// Every cell of the tables (or of the one table) whose text as the window shows it holds text,
// as CSV lines "table,id,column,value" under that header, tables in the order of the window's
// tabs. The id is the row's ID, or in the two tables without one the row's number in table order.
void FindCommand(store::TDM& dm, const std::string& text, const std::optional<store::TableId>& table,
                 std::ostream& out);

}  // namespace cli
