// Tables as spreadsheet files: CSV in two dialects and xlsx workbooks out, CSV in any of the
// dialects a spreadsheet writes back in (workbooks are read by WorkbookRead.h).
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/FileTexts.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/Store.h"
#include "store/Table.h"
#include "store/Value.h"

namespace sheets {

// csv: RFC 4180, UTF-8, ',' and LF, C numbers, ISO date-times, booleans 0/1.
// excel-csv: what a Russian-locale spreadsheet opens with a double click: UTF-8 with a byte-order
// mark, ';' and CRLF, decimal comma, DD.MM.YYYY HH:MM:SS, booleans Да/Нет.
// xlsx: a workbook with one sheet.
enum class SheetFormat { Csv, ExcelCsv, Xlsx };

std::optional<SheetFormat> sheetFormatNamed(std::string_view name);  // "csv", "excel-csv", "xlsx"

// A spreadsheet file that cannot be written or read; the message names the file and, for bad
// content, the line and column.
class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws SheetError when file is the store's file or one of its table files, so that a slip of
// the pen does not write a table or a report over the rows it comes from.
void refuseFileOfStore(const store::Store& store, const std::filesystem::path& file);
// How a window saves a file for a spreadsheet, told by its name: .xlsx a workbook, .csv Excel's
// CSV; any other name throws SheetError.
SheetFormat savedSheetFormat(const std::filesystem::path& file);

struct SheetColumn {
    std::string name;
    store::FieldType type;
};

// Takes the rows of one sheet in order; finish() completes the file.
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    virtual void row(const std::vector<store::Value>& values) = 0;
    virtual void finish() = 0;
};

// CSV dialects only; writes the header at once.
std::unique_ptr<SheetWriter> csvSheetWriter(std::ostream& out, std::vector<SheetColumn> columns,
                                            SheetFormat format);
// The workbook is built in memory and written by finish(); sheetName names its one sheet.
std::unique_ptr<SheetWriter> xlsxSheetWriter(const std::filesystem::path& file, const std::string& sheetName,
                                             std::vector<SheetColumn> columns);

// Writes file as export writes the handheld's files: beside it first and put in its place only
// when complete and on disk, so a failure leaves what it held; a symbolic link is followed and
// stays; a folder, a pipe or device, or a file the user may not write is refused and left as it
// was. `write` gives every byte. Throws SheetError naming file; an exception from write passes on.
void WriteWholeFile(const std::filesystem::path& file, const std::function<void(std::ostream&)>& write);
// The same for a file that a library writes by name: make() writes the temporary file it is given
// (in the system's temporary folder, named with suffix), which is then written to file and removed.
void WriteWholeFileFromTemporary(const std::filesystem::path& file, const std::string& suffix,
                                 const std::function<void(const std::filesystem::path& temporary)>& make);

// One sheet in any format into file, as WriteWholeFile writes: `rows` gives the writer its rows
// (finish() is called after). Throws SheetError naming file.
void WriteSheetFile(const std::filesystem::path& file, SheetFormat format, const std::string& sheetName,
                    std::vector<SheetColumn> columns, const std::function<void(SheetWriter&)>& rows);

// Every stored column of the table, in record order.
std::vector<const store::Field*> storedFields(const store::Table& table);

// Excel's CSV keeps a text that a spreadsheet would take for a formula (one starting with =, +, -,
// @, a tab or a carriage return) a text with a leading apostrophe; so is a text that already
// starts with apostrophes before such a character, so that withoutFormulaGuard gives back exactly
// the text that was written.
bool startsAsFormula(std::string_view text);
// A number in the fewest digits that read back as it ("nan" for any NaN), as the dumps write it.
std::string shortest(double v);
// A store date-time as DD.MM.YYYY HH:MM:SS (dayFirst) or YYYY-MM-DD HH:MM:SS, cut to the second.
std::string dateTimeText(double v, bool dayFirst);
std::string withoutFormulaGuard(std::string text);

// The number a workbook holds for a date-time: the whole second it stands for (as the CSV dialects
// write it), nudged up to the nearest double whose 16 significant digits, as the workbook keeps
// them, are not below that second, so that a spreadsheet shows that second and not the one before.
double workbookDateTime(double dateTime);
// A workbook's date-time number as the handheld keeps it: rounded to the whole second.
double dateTimeFromWorkbook(double serial);

// Which rows a table is written with. Shown: what it presents, as a grid shows it (a pending row as
// it is typed, a row edited out of the filter until the next refresh). Stored: what the store holds
// that passes the filter, read in one forward pass; the same rows for a table just opened, which
// is all a dump has, without the views' reading of every row ID first. Stored takes stored columns
// only and no pending row.
enum class TableRows { Shown, Stored };

// The table's rows in table order, with the given columns, headed by their field names. The
// current row does not move.
void WriteTable(store::Table& table, const std::vector<const store::Field*>& fields, SheetFormat format,
                std::ostream& out, TableRows rows = TableRows::Shown);  // CSV dialects only
// Written as WriteSheetFile writes.
void WriteTableFile(store::Table& table, const std::vector<const store::Field*>& fields, SheetFormat format,
                    const std::filesystem::path& file, TableRows rows = TableRows::Shown);

// ---- reading ----

// One record of a CSV file: its fields and the line each field starts on (1-based). The fields
// are the file's own text, held by the CsvFile they come from (and its copies).
struct CsvRecord {
    std::vector<std::string_view> fields;
    std::vector<int> lines;
};

struct CsvFile {
    std::vector<CsvRecord> records;  // the header first; blank lines are skipped
    char separator = ',';
    bool cp1251 = false;  // the bytes were not UTF-8 and were read as Windows-1251
    // The text the fields lie in, and the fields that are not as they stand there ("" in quotes).
    std::shared_ptr<const std::string> text;
    std::shared_ptr<std::deque<std::string>> unquoted;
};

// Text is UTF-8 as a whole (a byte-order mark is dropped) or, when not one UTF-8 character is in
// it, Windows-1251; a file that mixes the two is refused naming the line and offset of the first
// byte that is not UTF-8. The separator is ';' when the header line holds more of them than commas, else ','. Fields
// follow RFC 4180 with any line end. Throws SheetError naming fileName and the line.
CsvFile parseCsv(std::string bytes, const std::string& fileName);

// The most a CSV file to load may hold: a full table of 65535 rows of 4 KiB each, room for a long
// note on every row, while what is read stays well within memory.
constexpr std::uint64_t kMaxCsvFileBytes = 256ull * 1024 * 1024;
// Reads a regular file of at most kMaxCsvFileBytes with parseCsv; a folder, a pipe, a device or a
// larger file is refused before it is read.
CsvFile readCsvFile(const std::filesystem::path& file);
// The bytes of such a file, refused as readCsvFile refuses it.
std::string readLoadedFile(const std::filesystem::path& file);

// How a message quotes a value from a file: its first kShownValueCharacters characters, "…" after
// a longer one, a NUL as \0.
constexpr int kShownValueCharacters = 80;
std::string shownValue(std::string_view text);

// Reads one value of a column in any of the dialects: an empty field is the empty value;
// decimal point or comma; YYYY-MM-DD or DD.MM.YYYY with an optional HH:MM[:SS]; 0/1, Да/Нет,
// true/false in any case; reals that the handheld's singles hold, and NaN as "nan" (as the dump
// writes it). Text is kept as it stands (not cut), but one holding a NUL is refused. Throws
// std::invalid_argument saying what is wrong with the text.
store::Value parseCell(std::string_view text, store::FieldType type);

}  // namespace sheets
