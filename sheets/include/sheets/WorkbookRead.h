// The first sheet of a workbook as a spreadsheet program saves it: Excel's .xlsx or LibreOffice's
// .ods, told apart by what the ZIP container holds.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sheets {

enum class CellKind { Empty, Text, Number, DateTime, Boolean, Error };

// A cell as the sheet holds it: a text (also an error's code, #N/A), or a number (a date-time's
// day count, a truth value's 0 or 1).
struct SheetCell {
    CellKind kind = CellKind::Empty;
    std::string text;
    double number = 0;
};

struct SheetRow {
    int number = 0;               // the sheet's row, from 1
    std::vector<SheetCell> cells;  // from column A to the last cell that holds a value
};

struct Workbook {
    std::string sheetName;
    std::vector<SheetRow> rows;  // rows without a value are left out
};

// The most a sheet to load may give: the rows of a full table and its header, the columns of the
// widest sheet a table is saved to and then some, and cells for a full table of 64 columns.
constexpr std::size_t kMaxSheetRows = 65536;
constexpr std::size_t kMaxSheetColumns = 1024;
constexpr std::size_t kMaxSheetCells = 65536 * 64;

// The ZIP signature with which both kinds of workbook start.
bool startsAsZip(std::string_view bytes);

// Reads the first sheet of an .xlsx or .ods file. Throws SheetError naming fileName (and the sheet
// and cell where the content is wrong); a ZIP file that is neither says which files load reads.
Workbook parseWorkbook(std::string_view bytes, const std::string& fileName);

// The column letters and row of a cell as a spreadsheet names it: B7. column counts from 0.
std::string cellName(int row, std::size_t column);
// "Файл FILE, лист «SHEET», ячейка B7 (NAME)" (no NAME when empty).
std::string cellPlaceText(const std::string& fileName, const std::string& sheet, int row, std::size_t column,
                          const std::string& columnName = {});

// What a refused file is told about the formats that load reads.
extern const char* const kLoadedFormatsText;

}  // namespace sheets
