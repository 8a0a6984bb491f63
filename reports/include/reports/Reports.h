#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "reports/PrintedReport.h"
#include "sheets/SheetFormats.h"
#include "reports/ReportQueries.h"
#include "store/Schema.h"
#include "store/Value.h"

namespace store {
class Store;
}

namespace reports {


// How a column's values read to a person; Auto takes it from the column's type and name: reals
// are money, integers quantities, integers named *_id IDs, texts names.
enum class ColumnKind {
    Auto,
    Id,        // 1234: no grouping, never wrapped
    Quantity,  // 12 345
    Money,     // 12 345,68: rounded half away from zero to the cent
    Real,      // 92,5: up to four decimals, for rates and averages
    Period,    // a text that is the key of its row: never wrapped
    Name,      // a text the printed page may wrap over two lines
};

// One column of a report: its CSV name, its kind of value and its caption in the window and
// the printed report. Summed columns get a total per currency. The CSV keeps full values; kind
// only says how the window and the printed report write them.
struct ReportColumn {
    const char* name;
    store::FieldType type;  // Integer, Float or Text
    const char* caption;
    bool summed;
    ColumnKind kind = ColumnKind::Auto;
};

ColumnKind kindOf(const ReportColumn& column);  // Auto resolved

// What a report is and which options apply to it.
struct ReportDef {
    ReportKind kind;
    const char* name;   // on the command line: "revenue"
    const char* title;  // heading of the printed report and entry of the window's list
    std::vector<ReportColumn> columns;
    bool hasStore, hasDates, hasGrouping, hasTop;
    int currencyColumn;  // index of currency_id, the currency's name following it; -1: no money
    bool hasReorder = false;   // the days of sales and of cover
    bool hasCategory = false;  // one category only
    // --in-currency: the prices themselves are converted, instead of a total added
    bool convertsRows = false;
    bool hasProduct = false;  // one product only
    bool hasInCurrency() const { return currencyColumn >= 0; }
};

const std::vector<ReportDef>& ReportDefs();
const ReportDef& reportDef(ReportKind kind);
const ReportDef* findReport(std::string_view name);

struct ReportOptions {
    ReportKind kind = ReportKind::Revenue;
    bool byDay = false;
    int top = 0;  // 0: all rows
    std::optional<std::int32_t> storeId;
    std::optional<std::int32_t> fromDay, toDay;  // day counts, inclusive
    int days = 30, cover = 14;                    // reorder, each 1 to kMaxReorderDays
    std::optional<std::int32_t> categoryId;       // price list
    std::optional<std::int32_t> productId;        // movement
    std::optional<std::int32_t> inCurrency;       // the currency of the one total, or of the prices
};

// A rate (RATE) is what one unit of a currency is worth in the base currency (the one of rate 1),
// so an amount in X is amount x RATE(X) / RATE(chosen) in the chosen one. A currency that does
// not exist or whose rate is 0, negative or not a number converts nothing.
struct Conversion {
    std::int64_t currencyId = 0;
    std::string currency;
    double rate = 1;
    std::map<std::int64_t, double> rates;  // the valid rates of the currencies the rows are in
    std::map<std::int64_t, std::string> names;  // of those currencies
    std::vector<std::int64_t> left;        // currencies of rows left unconverted, by ID
    std::size_t leftRows = 0;
};

struct ReportResult {
    const ReportDef* def = nullptr;
    ReportOptions options;
    std::vector<std::vector<store::Value>> rows;  // one value per column
    std::optional<Conversion> conversion;         // with options.inCurrency
    std::string storeName;                        // of options.storeId; empty when it has no row
    std::string categoryName;                     // of options.categoryId; likewise
    std::string productName;                      // of options.productId; likewise
    std::int64_t unpriced = 0;                    // price list: the products left out for having no price
};

// The chosen currency of --in-currency cannot be converted into.
struct CurrencyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Computes the report; options that do not apply to its kind are ignored. Throws CurrencyError
// when options.inCurrency names a currency that does not exist or has no valid rate.
ReportResult RunReport(store::Store& store, const ReportOptions& options);

// The dump's CSV: a header of the column names, then the rows; LF line ends, UTF-8. With a total
// in one currency, each row also has its currency's rate and its summed amounts converted
// (columns rate, <name>_converted), empty where the row cannot be converted.
void WriteReportCsv(const ReportResult& result, std::ostream& out);

// The report's rows as a spreadsheet file (xlsx or one of the CSV dialects), headed by the column
// captions; written beside file and put in its place only when whole. Throws SheetError.
void WriteReportSheet(const ReportResult& result, sheets::SheetFormat format, const std::filesystem::path& file);

// A cell as the window and the printed report show it, as its column's kind says, with a decimal
// comma and thousands grouped by a no-break space (U+00A0).
std::string cellText(const ReportColumn& column, const store::Value& value);
double cellNumber(const store::Value& value);

// A number as the report writes it: decimals digits after the comma (rounded half away from zero
// on the number's shortest decimal form, so that 0,125 reads 0,13), or up to -decimals digits with
// trailing zeros dropped when decimals is negative. Not finite: "—".
std::string numberText(double value, int decimals);

// The sums of a report's summed columns for one currency (values of the other columns empty).
struct ReportTotal {
    std::int64_t currencyId;
    std::string currency;
    std::vector<store::Value> values;  // one per column
};
std::vector<ReportTotal> Totals(const ReportResult& result);
// The totals rows as the window and the printed report show them: "Итого", the currency, the sums;
// with a conversion also the total in the chosen currency and, per currency left out, its sums
// under "Не пересчитано".
std::vector<std::vector<std::string>> TotalRows(const ReportResult& result);

// The chosen options in words, one line each, for the printed report. storeName names the store
// of --store-id (empty when it has none).
std::vector<std::string> OptionLines(const ReportResult& result, const std::string& storeName);

// What the report says under its table: the rates a total in one currency used, what was left
// out of it, the products without a price. Empty when there is nothing to say.
std::vector<std::string> NoteLines(const ReportResult& result);

// At most this many bar groups (a month of days fits): periods beyond it are merged into weeks,
// then months; the other reports chart their first rows. The chart's note says which.
constexpr int kChartMaxCategories = 31;
// At most this many series, so that the legend leaves the chart its room.
constexpr std::size_t kChartMaxSeries = 8;
ChartData MakeChart(const ReportResult& result);

// The report as the printed page shows it: texts of every cell, the totals, the chart's figures,
// the notes. The price list's title names the store of --store-id and today's date.
PrintedReport MakePrintedReport(const ReportResult& result, std::vector<std::string> optionLines);

// Parses a day as YYYY-MM-DD or DD.MM.YYYY into a day count; nullopt when it is no valid date.
std::optional<std::int32_t> parseReportDay(std::string_view text);
std::string dayText(std::int32_t day);  // DD.MM.YYYY
std::int32_t today();                   // the local date as a day count

}  // namespace reports
