// Loading a spreadsheet's CSV or workbook into one table: rows merged by ID into keyed tables,
// added to the others, all or nothing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/DataModule.h"
#include "store/Schema.h"
#include "store/TableLoad.h"

namespace sheets {

struct LoadPlan {
    store::TableLoad load;
    std::vector<std::string> taken;       // the stored columns the file gives, as the table names them
    std::vector<std::string> passedOver;  // the file's other columns, each with why
    int updated = 0, added = 0;
    std::int32_t lastId = 0;  // keyed tables: the identity counter once the rows are in
};

// Reads file (a CSV file, or the first sheet of an .xlsx or .ods workbook, told by its content)
// and works out what loading it into table does, changing no row (pending rows are stored
// first). Its first row is the header, which names stored columns of the table in any order and case; the
// table's lookup columns, which a saved grid carries, are passed over (so is a column without name
// or value); a file that names no stored column (a keyed table's: none besides ID) is refused, as
// it would change nothing or add blank rows. A load that would leave the table with more rows
// than a handheld database holds (65535) is refused. A keyed table's rows
// update the row of their ID (only the file's columns), or are added: with their ID, or with the
// next one from the table's counter when it is empty. Added rows start from what the table's
// new-row handler puts in. Texts are kept as a grid keeps them (what Windows-1251 holds, cut to
// the column width). Any bad value throws SheetError naming the file, line and column.
LoadPlan PlanLoad(store::TDM& dm, store::TableId table, const std::filesystem::path& file, bool replace);

// Which columns the plan takes and which it passes over, in the user's words:
// "столбцы таблицы: ID, PRICE1; пропущены: Category1Name (подстановка, в таблице не хранится)".
std::string LoadColumnsText(const LoadPlan& plan);

// Writes a plan in one transaction (nothing changes when it fails) and moves the table's
// counter past every ID it holds. Open tables are refreshed.
void ApplyLoad(store::TDM& dm, const LoadPlan& plan);

}  // namespace sheets
