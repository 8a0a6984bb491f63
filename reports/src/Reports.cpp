/*
 * Turns a report request into rows and then into the forms they are shown in: CSV, a spreadsheet,
 * chart series and a printed page. One static table describes the kinds of report, and the other
 * code reads columns, options and chart layout from it by position. RunReport comes first: it
 * drops options the kind does not use, runs the query, looks up names and fixes the exchange
 * rates. The writers and builders then work from the finished ReportResult without going back to
 * the database. Amounts in different currencies are summed apart, and meet in one total only
 * through the rates kept in the result's conversion.
 */
#include "reports/Reports.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <unordered_map>

#include "sheets/TableDump.h"
#include "store/DateTime.h"
#include "store/Store.h"

namespace reports {

namespace {

using T = store::FieldType;

// What a report's chart draws: bar groups by the key column, named by the label column, with one
// series per value column and currency; or, per row, one bar per row and value column, the row
// named by its label and currency (a top list).
struct ChartDef {
    // perRow picks the branch of chartOf: true draws one bar per row, false gathers rows that
    // share a key into one group and splits them by currency, so a kind without a currency column
    // must use perRow or a chart of its own.
    bool horizontal, perRow;
    bool latest;  // too many categories: show the last ones (periods), else the first (top lists)
    // Positions in the report's columns, counted from 0. When both are the same column, an empty
    // label becomes a dash, because there is no separate ID to show in its place.
    int keyColumn, labelColumn;
    // Empty means the kind has no chart. The first column listed also decides which currencies are
    // large enough to get their own series.
    std::vector<int> valueColumns;
    int placeColumn = -1;  // per row without money: the name that tells equal labels apart (the store)
};

// Keeps a report's columns beside the chart that refers to them by position, so a column inserted
// in one is seen to shift the numbers in the other.
struct KindInfo {
    ReportDef def;
    ChartDef chart;
};

// A report's columns: its key, the currency its sums are in, then its figures.
std::vector<ReportColumn> columns(std::vector<ReportColumn> key, const std::vector<ReportColumn>& figures) {
    // The currency name must directly follow its ID: conversions, totals and charts read it at
    // currencyColumn + 1. With a two-column key the ID lands at 2, the name at 3 and the first
    // figure at 4, which is why products have currencyColumn 2 and chart column 6 for the cost.
    key.push_back({"currency_id", T::Integer, "Код валюты", false});
    key.push_back({"currency", T::Text, "Валюта", false});
    key.insert(key.end(), figures.begin(), figures.end());
    return key;
}

// Entries must stand in the numeric order of ReportKind, since info() and reportDef() index by the
// enum value. The columns of an entry must also follow the order of the SELECT list in its query,
// or of the cells movementRows builds, because cells are matched to columns by position alone.
const std::vector<KindInfo>& kinds() {
    // What the revenue lines sum to, by period and by product alike.
    static const std::vector<ReportColumn> lineFigures{{"lines", T::Integer, "Строк", true},
                                                       {"qty", T::Integer, "Количество", true},
                                                       {"cost", T::Float, "Стоимость", true},
                                                       {"profit", T::Float, "Прибыль", true}};
    // Built once, on the first call, after lineFigures, which two of the entries copy. The last
    // braces of an entry are its ChartDef; the numbers there and the currency column before them
    // have to be changed together with the columns.
    static const std::vector<KindInfo> all{
        {{ReportKind::Revenue, "revenue", "Выручка по периодам", columns({{"period", T::Text, "Период", false, ColumnKind::Period}}, lineFigures),
          true, true, true, false, 1},
         {false, false, true, 0, 0, {5, 6}}},
        {{ReportKind::Products, "products", "Товары по выручке",
          columns({{"product_id", T::Integer, "Код товара", false}, {"product", T::Text, "Товар", false}}, lineFigures),
          true, true, false, true, 2},
         {true, true, false, 0, 1, {6}}},
        {{ReportKind::Stock, "stock", "Запасы на складах",
          columns({{"store_id", T::Integer, "Код склада", false}, {"store", T::Text, "Склад", false}},
                  {{"products", T::Integer, "Строк запаса", true},
                   {"qty", T::Integer, "Количество", true},
                   {"value", T::Float, "Стоимость запасов", true}}),
          true, false, false, false, 2},
         {false, false, false, 0, 1, {6}}},
        {{ReportKind::Customers, "customers", "Покупатели",
          columns({{"customer_id", T::Integer, "Код покупателя", false}, {"customer", T::Text, "Покупатель", false}},
                  {{"requests", T::Integer, "Заявок", true},
                   {"open", T::Integer, "Открытых", true},
                   {"realcost", T::Float, "Стоимость", true},
                   {"cost", T::Float, "Со скидкой", true},
                   {"profit", T::Float, "Прибыль", true}}),
          false, true, false, false, 2},
         {true, true, false, 0, 1, {7}}},
        {{ReportKind::Reorder, "reorder", "Что заказать",
          {{"store_id", T::Integer, "Код склада", false},
           {"store", T::Text, "Склад", false},
           {"product_id", T::Integer, "Код товара", false},
           {"product", T::Text, "Товар", false},
           {"stock", T::Integer, "Запас", false},
           {"sold", T::Integer, "Продано", false},
           {"per_day", T::Float, "Продаж в день", false},
           {"cover_days", T::Float, "Хватит на дней", false},
           {"to_order", T::Integer, "Заказать", false}},
          true, false, false, false, -1, true},
         {true, true, false, 2, 3, {8}, 1}},
        {{ReportKind::PriceList, "pricelist", "Прайс-лист",
          {{"category_id", T::Integer, "Код категории", false},
           {"category", T::Text, "Категория", false},
           {"product_id", T::Integer, "Код товара", false},
           {"product", T::Text, "Товар", false},
           {"price", T::Float, "Цена", false},
           {"currency_id", T::Integer, "Код валюты", false},
           {"currency", T::Text, "Валюта", false}},
          true, false, false, false, 5, false, true, true},
         {false, true, false, 2, 3, {}}},
        {{ReportKind::Movement, "movement", "Движение товаров",
          {{"date", T::Text, "Дата", false, ColumnKind::Period},
           {"kind", T::Text, "Вид", false, ColumnKind::Period},
           {"store_id", T::Integer, "Код склада", false},
           {"store", T::Text, "Склад", false},
           {"product_id", T::Integer, "Код товара", false},
           {"product", T::Text, "Товар", false},
           {"qty_before", T::Integer, "Было", false},
           {"qty_after", T::Integer, "Стало", false},
           {"change", T::Integer, "Изменение", false},
           {"sold", T::Integer, "Продано", false},
           {"unexplained", T::Integer, "Приход/потери", false}},
          true, true, false, false, -1, false, false, false, true},
         {false, false, true, 0, 0, {7}}},
    };
    return all;
}

// The kind is cast straight to an index with no range check, so it must be one of the values
// listed in kinds().
const KindInfo& info(ReportKind kind) { return kinds()[static_cast<std::size_t>(kind)]; }

// Reals are cut toward zero, 2.9 to 2 and -2.9 to -2. Text and null give 0, the same ID the
// queries put in place of a missing one.
std::int64_t asInt(const store::Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return 0;
}

// Numbers are not turned into digits here: any value that is not text gives an empty string, which
// callers take as "no name".
std::string asText(const store::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// A currency without a name is shown by its code, so ID 5 with an empty name reads "код 5".
std::string currencyLabel(std::int64_t id, const std::string& name) {
    return name.empty() ? "код " + std::to_string(id) : name;
}

// A rate is multiplied by and, for the chosen currency, divided by, so null, text, zero, negative
// and non-finite values all count as no rate.
bool validRate(const store::Value& rate) {
    const double r = cellNumber(rate);
    return (std::holds_alternative<double>(rate) || std::holds_alternative<std::int64_t>(rate)) && std::isfinite(r) && r > 0;
}

// Half away from zero, to the kopeck the handheld keeps prices in.
double toCent(double v) { return std::round(v * 100.0) / 100.0; }

// The shortest text that reads back to the same double: rates are shown as the user keeps them.
std::string shortest(double v) {
    // The shortest form of a double takes at most 24 characters, sign and exponent included, so
    // the buffer suffices and the error code needs no test.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

// For rates in the notes: the digits stay as they are, with a decimal comma and no grouping, so
// 90.5 becomes "90,5". Amounts go through the overload that takes a number of decimals.
std::string numberText(double v) {
    std::string s = shortest(v);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// An ID that is not in the list gives an empty name, not an error; the callers then show the code
// instead.
std::string nameOf(const std::vector<std::pair<std::int32_t, std::string>>& names, std::int32_t id) {
    for (const auto& [key, name] : names)
        if (key == id) return name;
    return {};
}

// Needs inCurrency to be set and a report with a currency column. A chosen currency that is
// missing or has no valid rate stops the report with CurrencyError, since nothing could be
// converted. The same lack in a row's currency is only recorded in left and leftRows, and the
// report goes on.
Conversion conversionOf(store::Store& store, ReportResult& result) {
    const std::int64_t chosen = *result.options.inCurrency;
    std::unordered_map<std::int64_t, CurrencyRate> byId;
    for (CurrencyRate& r : QueryRates(store)) byId.emplace(r.id, std::move(r));
    const auto it = byId.find(chosen);
    if (it == byId.end()) throw CurrencyError("Валюты с кодом " + std::to_string(chosen) + " нет: пересчитать в неё нельзя.");
    if (!validRate(it->second.rate))
        throw CurrencyError("У валюты «" + currencyLabel(chosen, it->second.name) + "» (код " + std::to_string(chosen) +
                            ") нет курса: пересчитать в неё нельзя.");
    Conversion c;
    c.currencyId = chosen;
    c.currency = it->second.name;
    c.rate = cellNumber(it->second.rate);
    const std::size_t idColumn = static_cast<std::size_t>(result.def->currencyColumn);
    // The ordered map does more than count: it makes the loop below run by ascending ID, so left
    // comes out sorted, as the binary search in TotalRows requires, and the end() hints for rates
    // and names are right.
    std::map<std::int64_t, std::size_t> rowsOf;  // the currencies of the rows, each looked up once
    for (const auto& row : result.rows) ++rowsOf[asInt(row[idColumn])];
    for (const auto& [id, count] : rowsOf) {
        const auto rate = byId.find(id);
        // rates and names are filled together, so an ID found in one is present in the other;
        // NoteLines depends on this when it calls names.at().
        if (rate != byId.end() && validRate(rate->second.rate)) {
            c.rates.emplace_hint(c.rates.end(), id, cellNumber(rate->second.rate));
            c.names.emplace_hint(c.names.end(), id, rate->second.name);
        } else {
            // Both a currency with no record and one whose rate is unusable end up here, with the
            // number of rows they leave unconverted.
            c.left.push_back(id);
            c.leftRows += count;
        }
    }
    return c;
}

// Prices in the chosen currency, to the cent; a row that cannot be converted keeps its own.
void convertRows(ReportResult& result) {
    // Must run after conversionOf, which counts the rows by their original currencies; this step
    // overwrites those IDs and names.
    const Conversion& c = *result.conversion;
    const std::size_t idColumn = static_cast<std::size_t>(result.def->currencyColumn);
    for (auto& row : result.rows) {
        // The rates map holds just the convertible currencies, so a failed lookup is what marks a
        // row to be left as it is.
        const auto rate = c.rates.find(asInt(row[idColumn]));
        if (rate == c.rates.end()) continue;
        // Real columns that are not null are converted as value × row rate ÷ chosen rate: a price
        // of 10 at rate 90, wanted in a currency of rate 60, becomes 15. A row already in the
        // chosen currency is multiplied by 1 in effect and only rounded.
        for (std::size_t i = 0; i < result.def->columns.size(); ++i)
            if (result.def->columns[i].type == T::Float && !store::isNull(row[i]))
                row[i] = toCent(cellNumber(row[i]) * rate->second / c.rate);
        row[idColumn] = c.currencyId;
        row[idColumn + 1] = c.currency;
    }
}

// The summed amounts (reals) a total in one currency converts.
bool converted(const ReportColumn& column) { return column.summed && column.type == T::Float; }

}  // namespace

// The definitions copied out of kinds() in the same order, so one enum value indexes both lists.
// The vector is static and stays unchanged after it is built, which is what lets a ReportResult
// hold a plain pointer into it.
const std::vector<ReportDef>& ReportDefs() {
    static const std::vector<ReportDef> defs = [] {
        std::vector<ReportDef> out;
        for (const KindInfo& k : kinds()) out.push_back(k.def);
        return out;
    }();
    return defs;
}

const ReportDef& reportDef(ReportKind kind) { return ReportDefs()[static_cast<std::size_t>(kind)]; }

// The match is exact, case included. An unknown name gives nullptr, which the caller has to test.
const ReportDef* findReport(std::string_view name) {
    for (const ReportDef& d : ReportDefs())
        if (name == d.name) return &d;
    return nullptr;
}

// Fills the result in a fixed order: options first, then rows, names and conversion, since each
// step reads what the earlier ones stored.
ReportResult RunReport(store::Store& store, const ReportOptions& options) {
    ReportResult result;
    result.def = &reportDef(options.kind);
    result.options = options;
    const ReportDef& def = *result.def;
    // Options that the kind does not use are reset in the result's own copy, not just withheld
    // from the query, so that the option lines and file writers see the same choices the query
    // did.
    if (!def.hasStore) result.options.storeId.reset();
    if (!def.hasDates) result.options.fromDay.reset(), result.options.toDay.reset();
    if (!def.hasGrouping) result.options.byDay = false;
    if (!def.hasTop) result.options.top = 0;
    // For other kinds the two day counts go back to fixed values, so that stray input does not
    // stay in the result.
    if (!def.hasReorder) result.options.days = 30, result.options.cover = 14;
    if (!def.hasCategory) result.options.categoryId.reset();
    if (!def.hasProduct) result.options.productId.reset();
    if (!def.hasInCurrency()) result.options.inCurrency.reset();

    reports::ReportParams p;
    p.kind = options.kind;
    p.byDay = result.options.byDay;
    p.top = result.options.top;
    p.storeId = result.options.storeId;
    p.fromDay = result.options.fromDay;
    p.toDay = result.options.toDay;
    // The reorder query divides by the days of sales, so 0 or a negative count is raised to 1
    // before it gets there; the upper bound is the one its integer arithmetic counts on.
    p.days = std::clamp(result.options.days, 1, kMaxReorderDays);
    p.cover = std::clamp(result.options.cover, 1, kMaxReorderDays);
    p.categoryId = result.options.categoryId;
    p.productId = result.options.productId;
    result.rows = reports::QueryReport(store, p);
    // Looked up only when a filter is set; an ID without a record leaves the name empty. For the
    // price list the store is used in the title alone, as its query has no store condition.
    if (result.options.storeId)
        result.storeName = nameOf(QueryNames(store, store::TableId::StoresList), *result.options.storeId);
    if (result.options.categoryId)
        result.categoryName = nameOf(QueryNames(store, store::TableId::Categories), *result.options.categoryId);
    if (result.options.productId)
        result.productName = nameOf(QueryNames(store, store::TableId::Products), *result.options.productId);
    // Counted with the same category filter as the rows, so the note about products left out
    // speaks of the same part of the list.
    if (def.kind == ReportKind::PriceList) result.unpriced = QueryUnpricedCount(store, result.options.categoryId);
    if (result.options.inCurrency) {
        // The rates are read after the rows, because the conversion lists just the currencies that
        // occur in them.
        result.conversion = conversionOf(store, result);
        if (def.convertsRows) convertRows(result);
    }
    return result;
}

namespace {

// The columns a total in one currency adds to the rows written out: the rate of the row's
// currency, then each summed amount converted; none for a price list, whose prices are converted.
struct AddedColumns {
    // Null means that nothing is added, and of() must not be called then. The pointer leads into
    // the result given to the constructor, so that result has to outlive this object.
    const Conversion* conversion = nullptr;
    std::vector<std::size_t> amounts;  // the report's columns converted
    std::size_t idColumn = 0;

    // Takes the summed real columns in report order; for products these are cost and profit,
    // giving three added columns with the rate.
    explicit AddedColumns(const ReportResult& result) {
        if (!result.conversion || result.def->convertsRows) return;
        conversion = &*result.conversion;
        idColumn = static_cast<std::size_t>(result.def->currencyColumn);
        for (std::size_t i = 0; i < result.def->columns.size(); ++i)
            if (converted(result.def->columns[i])) amounts.push_back(i);
    }
    // Empty values where the row's currency cannot be converted.
    std::vector<store::Value> of(const std::vector<store::Value>& row) const {
        // Slot 0 is the rate, the amounts follow. The size does not depend on the rate being
        // found, so a row that cannot be converted still fills its columns and the table stays
        // rectangular.
        std::vector<store::Value> out(amounts.size() + 1);
        const auto rate = conversion->rates.find(asInt(row[idColumn]));
        if (rate == conversion->rates.end()) return out;
        out[0] = rate->second;
        // The result is not rounded here, unlike the prices of convertRows: 10 at rate 90 in a
        // currency of rate 60 is written as 15, and an uneven quotient keeps its digits.
        for (std::size_t a = 0; a < amounts.size(); ++a) out[a + 1] = cellNumber(row[amounts[a]]) * rate->second / conversion->rate;
        return out;
    }
};

}  // namespace

// Uses the internal column names as headings, not the Russian captions, and joins them unquoted;
// the names in kinds() hold no comma or quote.
void WriteReportCsv(const ReportResult& result, std::ostream& out) {
    const auto& columns = result.def->columns;
    const AddedColumns added(result);
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) line += ',';
        line += columns[i].name;
    }
    if (added.conversion) {
        // For products the added headings are rate, cost_converted and profit_converted, in the
        // order in which of() returns the values.
        line += ",rate";
        for (std::size_t a : added.amounts) line += std::string(",") + columns[a].name + "_converted";
    }
    line += '\n';
    out << line;
    for (const auto& row : result.rows) {
        // One string is reused for the lines and must be emptied for each row, or the earlier rows
        // would be written again.
        line.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) line += ',';
            // Each row needs a cell for every column of the definition; the column's type, not the
            // value held, is what is passed on for formatting.
            sheets::appendCsvField(line, columns[i].type, row[i]);
        }
        if (added.conversion)
            for (const store::Value& v : added.of(row)) {
                line += ',';
                sheets::appendCsvField(line, T::Float, v);
            }
        line += '\n';
        out << line;
    }
}

// Gives the same added columns as the CSV, but with captions for people: the converted ones carry
// the currency, as in "Прибыль в " followed by its name or code.
void WriteReportSheet(const ReportResult& result, sheets::SheetFormat format, const std::filesystem::path& file) {
    const AddedColumns added(result);
    std::vector<sheets::SheetColumn> columns;
    for (const ReportColumn& c : result.def->columns) columns.push_back({c.caption, c.type});
    if (added.conversion) {
        const std::string in = " в " + currencyLabel(added.conversion->currencyId, added.conversion->currency);
        columns.push_back({"Курс", T::Float});
        for (std::size_t a : added.amounts) columns.push_back({result.def->columns[a].caption + in, T::Float});
    }
    // The rows are handed to the writer one at a time from inside the callback. It refers to
    // result and added by reference, so both must live until WriteSheetFile returns.
    sheets::WriteSheetFile(file, format, result.def->title, std::move(columns), [&](sheets::SheetWriter& writer) {
        std::vector<store::Value> cells;
        for (const auto& row : result.rows) {
            if (!added.conversion) {
                // Without added columns the stored row goes out directly, with no copy made.
                writer.row(row);
                continue;
            }
            // The assignment replaces what the previous row left in cells; the extra values are
            // then appended in the order of the headings.
            cells = row;
            for (store::Value& v : added.of(row)) cells.push_back(std::move(v));
            writer.row(cells);
        }
    });
}

// Null and text count as 0.0, so they add nothing to a sum. Where an empty cell must stay empty,
// the caller has to test for null before calling this.
double cellNumber(const store::Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0.0;
}

// A kind set on the column wins. Otherwise the type decides, and integers are told apart by name,
// since an ID must not be split into groups of digits while a quantity should be.
ColumnKind kindOf(const ReportColumn& column) {
    if (column.kind != ColumnKind::Auto) return column.kind;
    const std::string_view name = column.name;
    switch (column.type) {
    case T::Float: return ColumnKind::Money;
    case T::Integer:
        // "currency_id" and a bare "id" are IDs, "qty" is a quantity. The length test comes first
        // so that substr is not asked to start before the beginning of a short name.
        return name == "id" || (name.size() > 3 && name.substr(name.size() - 3) == "_id") ? ColumnKind::Id
                                                                                            : ColumnKind::Quantity;
    default: return ColumnKind::Name;
    }
}

namespace {

// U+00A0 in UTF-8: a number grouped with it does not break at the end of a line.
const char* const kNoBreakSpace = "\xC2\xA0";

// Digits with a no-break space between each group of three, counted from the right.
std::string grouped(std::string_view digits) {
    // Expects digits without a sign, which the callers put in front afterwards.
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where the digits still to come are a multiple of three: "1234567" gets
        // one before 2 and one before 5. The test of i keeps "123" from starting with a separator.
        if (i && (digits.size() - i) % 3 == 0) out += kNoBreakSpace;
        out += digits[i];
    }
    return out;
}

}  // namespace

// A positive decimals gives exactly that many digits after the comma, a negative one at most that
// many: 3 is "3,00" with 2 and "3" with -4.
std::string numberText(double value, int decimals) {
    if (!std::isfinite(value)) return "—";
    // The shortest decimal form reads back to the same double: rounding its digits rounds the
    // figure a person typed, where rounding value * 100 would round the binary one.
    char buf[400];
    // The absolute value is written, and the sign is added at the end, once it is known whether
    // anything but zeros is left. Fixed notation of any finite double fits: up to 309 digits
    // before the point, or some 325 after it.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    const std::string_view fixed(buf, static_cast<std::size_t>(end - buf));
    // A whole number has no point; find then gives npos, and min turns that into the full length,
    // leaving the fraction empty.
    const std::size_t point = std::min(fixed.find('.'), fixed.size());
    std::string digits(fixed.substr(0, point));
    std::string fraction(point < fixed.size() ? fixed.substr(point + 1) : std::string_view{});
    const std::size_t keep = static_cast<std::size_t>(std::abs(decimals));
    // Rounds half away from zero on the decimal digits. For 1.005 with two decimals the fraction
    // "005" has '5' as its third digit, so "1" and "00" become 101 and the result is "1,01"; 1.005
    // * 100 in binary falls just below 100.5 and would give 1,00.
    if (fraction.size() > keep) {
        const bool up = fraction[keep] >= '5';
        fraction.resize(keep);
        if (up) {
            // Integer and fraction digits are joined so that a carry can cross the comma. For
            // 9.996 with two decimals "999" turns into "000".
            std::string all = digits + fraction;
            std::size_t i = all.size();
            while (i > 0 && all[i - 1] == '9') all[--i] = '0';
            // The carry ran past the first digit, so a 1 goes in front: "000" becomes "1000".
            if (i == 0) all.insert(all.begin(), '1');
            else ++all[i - 1];
            // The split is counted from the right, so it still holds when a digit was added in
            // front: "1000" with two decimals is "10" and "00".
            digits = all.substr(0, all.size() - keep);
            fraction = all.substr(all.size() - keep);
        }
    }
    if (decimals >= 0) fraction.resize(keep, '0');
    else
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // Tested after rounding, so that -0.001 with two decimals is shown as "0,00" and not with a
    // minus sign.
    const bool zero = digits.find_first_not_of('0') == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    std::string out = value < 0 && !zero ? "-" : "";
    out += grouped(digits);
    if (!fraction.empty()) out += "," + fraction;
    return out;
}

// Null gives an empty cell before any number is made of it, so "no value" and 0 look different in
// the table.
std::string cellText(const ReportColumn& column, const store::Value& v) {
    if (store::isNull(v)) return {};
    switch (kindOf(column)) {
    case ColumnKind::Id: return std::to_string(asInt(v));
    case ColumnKind::Quantity: {
        const std::int64_t n = asInt(v);
        // Negating the smallest 64-bit integer would overflow. Adding 1 first and returning it in
        // unsigned arithmetic avoids that: -5 goes to -4, then 4, then 5.
        const std::string digits = std::to_string(n < 0 ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
        return (n < 0 ? "-" : "") + grouped(digits);
    }
    case ColumnKind::Money: return numberText(cellNumber(v), 2);
    // The negative count means up to four decimals with the trailing zeros dropped.
    case ColumnKind::Real: return numberText(cellNumber(v), -4);
    default: return asText(v);
    }
}

// Gives one total per currency found in the rows, by ascending ID, and nothing for a report
// without a currency column.
std::vector<ReportTotal> Totals(const ReportResult& result) {
    const ReportDef& def = *result.def;
    if (def.currencyColumn < 0) return {};
    const std::size_t idColumn = static_cast<std::size_t>(def.currencyColumn);
    std::map<std::int64_t, ReportTotal> byCurrency;
    for (const auto& row : result.rows) {
        const std::int64_t id = asInt(row[idColumn]);
        // The first row of a currency creates its total and supplies the name; later rows with the
        // same ID only add to it.
        auto [it, made] = byCurrency.try_emplace(id);
        ReportTotal& total = it->second;
        if (made) {
            total.currencyId = id;
            total.currency = asText(row[idColumn + 1]);
            // One slot per report column, so that totals and rows share their positions. Columns
            // that are not summed stay null and print as empty cells.
            total.values.assign(def.columns.size(), store::Value{});
        }
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            if (!def.columns[i].summed) continue;
            // A sum starts as null and takes its type from the column on the first addition.
            // Counts stay in 64-bit integers, so they do not pass through a double and lose
            // digits.
            store::Value& sum = total.values[i];
            if (def.columns[i].type == T::Integer)
                sum = (store::isNull(sum) ? 0 : asInt(sum)) + asInt(row[i]);
            else
                sum = (store::isNull(sum) ? 0.0 : cellNumber(sum)) + cellNumber(row[i]);
        }
    }
    std::vector<ReportTotal> out;
    for (auto& [id, total] : byCurrency) out.push_back(std::move(total));
    return out;
}

// Returns finished text with as many cells as the report has columns, ready to follow its rows.
// First come the totals by currency, then, if a conversion was asked for, the one total and the
// totals it leaves out.
std::vector<std::vector<std::string>> TotalRows(const ReportResult& result) {
    const ReportDef& def = *result.def;
    // May be a meaningless number for kinds whose currency column is -1. Those kinds have no
    // summed columns either, so the check below returns before the index is used.
    const std::size_t id = static_cast<std::size_t>(def.currencyColumn);
    std::vector<std::vector<std::string>> rows;
    if (std::none_of(def.columns.begin(), def.columns.end(), [](const ReportColumn& c) { return c.summed; })) return rows;
    const std::vector<ReportTotal> totals = Totals(result);
    // The label takes the first cell, the one of the row key, which has no total of its own. The
    // reference to the new row lasts only until the next call adds another.
    auto add = [&](const char* label, const ReportTotal& total) {
        std::vector<std::string>& cells = rows.emplace_back(def.columns.size());
        cells[0] = label;
        cells[id] = std::to_string(total.currencyId);
        cells[id + 1] = total.currency;
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].summed) cells[i] = cellText(def.columns[i], total.values[i]);
    };
    for (const ReportTotal& total : totals) add("Итого", total);
    if (!result.conversion) return rows;

    // The one total: amounts converted row by row; counts and quantities of the same rows.
    const Conversion& c = *result.conversion;
    ReportTotal one{c.currencyId, c.currency, std::vector<store::Value>(def.columns.size())};
    // Starts from typed zeros instead of nulls, so that the line shows 0 when not one row could be
    // converted.
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].summed) one.values[i] = def.columns[i].type == T::Integer ? store::Value{std::int64_t{0}} : store::Value{0.0};
    for (const auto& row : result.rows) {
        const auto rate = c.rates.find(asInt(row[id]));
        // The whole row is passed over, its counts and quantities included; otherwise the
        // quantities would cover more rows than the amounts beside them.
        if (rate == c.rates.end()) continue;
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            if (!def.columns[i].summed) continue;
            // Counts are added as they are, amounts through the rates: 10 at rate 90 and 20 at
            // rate 60 give 15 + 20 = 35 in a currency of rate 60.
            if (def.columns[i].type == T::Integer) one.values[i] = asInt(one.values[i]) + asInt(row[i]);
            else one.values[i] = cellNumber(one.values[i]) + cellNumber(row[i]) * rate->second / c.rate;
        }
    }
    add("Итого в валюте", one);
    // Repeats the totals of the currencies left out of the one above, so that nothing is lost from
    // sight. The search relies on left being sorted, as conversionOf builds it.
    for (const ReportTotal& total : totals)
        if (std::binary_search(c.left.begin(), c.left.end(), total.currencyId)) add("Не пересчитано", total);
    return rows;
}

// Takes the store's name as an argument, while product and category names come from the result. An
// empty name with a set ID is shown as the code.
std::vector<std::string> OptionLines(const ReportResult& result, const std::string& storeName) {
    const ReportDef& def = *result.def;
    const ReportOptions& o = result.options;
    std::vector<std::string> lines;
    if (def.hasDates) {
        std::string period = "Период: ";
        // Either bound may be missing: with both unset the line says all dates, with one set it
        // names just that side, and the space between them is added only when both are there.
        if (!o.fromDay && !o.toDay) period += "все даты";
        if (o.fromDay) period += "с " + dayText(*o.fromDay);
        if (o.fromDay && o.toDay) period += " ";
        if (o.toDay) period += "по " + dayText(*o.toDay);
        lines.push_back(period);
    }
    if (def.hasStore && def.kind != ReportKind::PriceList) {  // the price list names its store in the title
        if (!o.storeId) lines.emplace_back("Склад: все склады");
        else lines.push_back("Склад: " + (storeName.empty() ? "код " + std::to_string(*o.storeId) : storeName));
    }
    if (def.hasProduct) {
        if (!o.productId) lines.emplace_back("Товар: все товары");
        else lines.push_back("Товар: " + (result.productName.empty() ? "код " + std::to_string(*o.productId) : result.productName));
    }
    if (def.hasGrouping) lines.push_back(std::string("Группировка: ") + (o.byDay ? "по дням" : "по месяцам"));
    // A top of 0 or less means no limit, matching the query, which then gets -1 as its LIMIT.
    if (def.hasTop) lines.push_back(o.top > 0 ? "Первые " + std::to_string(o.top) + " строк" : "Все товары");
    if (def.hasReorder)
        lines.push_back("Продажи за " + std::to_string(o.days) + " дн. до последней строки выручки; запас на " +
                        std::to_string(o.cover) + " дн.");
    if (def.hasCategory) {
        if (!o.categoryId) lines.emplace_back("Категория: все категории");
        else lines.push_back("Категория: " + (result.categoryName.empty() ? "код " + std::to_string(*o.categoryId) : result.categoryName));
    }
    // A report that converts its rows has one currency throughout, apart from rows that could not
    // be converted. The others keep the currency of each row and gain a further total, which needs
    // two lines to say.
    if (def.convertsRows) {
        lines.emplace_back(result.conversion ? "Цены в валюте " + currencyLabel(result.conversion->currencyId, result.conversion->currency)
                                             : std::string("Цены в валюте каждого товара"));
    } else if (def.hasInCurrency()) {
        lines.emplace_back("Суммы в валюте каждой строки");
        if (result.conversion)
            lines.push_back("Итого также в валюте " + currencyLabel(result.conversion->currencyId, result.conversion->currency));
    }
    return lines;
}

// Explains the figures: the formula and rates used, the rows left unconverted, and for a price
// list the products without a price. With no conversion and another kind of report the list is
// empty.
std::vector<std::string> NoteLines(const ReportResult& result) {
    std::vector<std::string> lines;
    if (const Conversion* c = result.conversion ? &*result.conversion : nullptr) {
        const std::string chosen = currencyLabel(c->currencyId, c->currency);
        // States the very formula of convertRows and TotalRows, so it has to change with them. The
        // rounding to the kopeck is mentioned just for converted rows, since totals are not
        // rounded before they are shown.
        lines.push_back(std::string(result.def->convertsRows ? "Цена" : "Итого") + " в валюте " + chosen +
                        " = сумма × курс валюты строки ÷ " + numberText(c->rate) + " (курс " + chosen + ")" +
                        (result.def->convertsRows ? ", до копейки" : ""));
        std::string used = "Курсы (единиц базовой валюты за единицу): " + chosen + " " + numberText(c->rate);
        // The chosen currency already opens the line and is skipped here; the rest follow by
        // ascending ID.
        for (const auto& [id, rate] : c->rates)
            if (id != c->currencyId) used += "; " + currencyLabel(id, c->names.at(id)) + " " + numberText(rate);
        lines.push_back(used);
        if (!c->left.empty()) {
            std::string left = "Не пересчитано (нет валюты или курса), строк: " + std::to_string(c->leftRows) + "; валюты:";
            // These currencies are listed by code because some of them have no record to take a
            // name from.
            for (std::size_t i = 0; i < c->left.size(); ++i) left += (i ? ", код " : " код ") + std::to_string(c->left[i]);
            lines.push_back(left);
        }
    }
    if (result.def->kind == ReportKind::PriceList)
        lines.push_back("Без цены (PRICE1 = 0) не вошли товаров: " + std::to_string(result.unpriced));
    return lines;
}

namespace {

// Chart axes need distinct category names: a repeated one gets its number in the list.
void makeDistinct(std::vector<std::string>& labels) {
    // A loop, not a single test, as the new name may be taken too: in "A", "A (3)", "A" the third
    // label first becomes "A (3)", which exists, and then "A (3) (3)".
    for (std::size_t i = 0; i < labels.size(); ++i)
        while (std::count(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(i), labels[i]) > 0)
            labels[i] += " (" + std::to_string(i + 1) + ")";
}

// Declared early because MakeChart comes before the helpers that chartOf is built from.
ChartData chartOf(const ReportResult& result);

}  // namespace

// Labels are made distinct last, after categories have been cut or merged, so the numbers added
// refer to positions in the finished chart.
ChartData MakeChart(const ReportResult& result) {
    ChartData data = chartOf(result);
    makeDistinct(data.categories);
    return data;
}

namespace {

// A day period "YYYY-MM-DD" as a day count; nullopt for any other text.
std::optional<std::int32_t> periodDay(const std::string& period) { return parseReportDay(period); }

std::string shortDay(std::int32_t day) { return dayText(day).substr(0, 5); }  // DD.MM

// Day periods too many for the chart go to weeks (Monday to Sunday, cut to the report's first and
// last day), then to months; months are never merged further, the chart labels every k-th.
struct PeriodGroups {
    std::vector<std::string> labels;
    // Runs parallel to the keys passed to groupDays; each entry is an index into labels.
    std::vector<std::size_t> ofKey;  // group per key
    std::string note;
};

// Returns nullopt when the keys are not days, and the caller then draws them as they are. Groups
// are numbered as their first day turns up, so keys in date order give groups in date order, which
// the revenue query provides.
std::optional<PeriodGroups> groupDays(const std::vector<std::string>& keys) {
    std::vector<std::int32_t> days;
    for (const std::string& k : keys) {
        const auto day = periodDay(k);
        if (!day) return std::nullopt;  // months already, or periods of no date
        days.push_back(*day);
    }
    if (days.empty()) return std::nullopt;
    // The ends of the report, needed to trim the labels of the first and last week to days it
    // really covers.
    const std::int32_t first = *std::min_element(days.begin(), days.end());
    const std::int32_t last = *std::max_element(days.begin(), days.end());
    const std::string count = std::to_string(keys.size());
    PeriodGroups weeks;
    weeks.note = "Столбцы — недели (дней в отчёте: " + count + ")";
    std::map<std::int32_t, std::size_t> weekIndex;
    for (std::int32_t day : days) {
        // Day 2 was a Monday, so day - 2 counts from one. Day 8 gives remainder 6 and goes back to
        // 2. Adding 7 and taking the remainder again handles days before 2, where % is negative:
        // day 0 gives -2, then 5, and goes back to -5.
        const std::int32_t monday = day - (((day - 2) % 7) + 7) % 7;  // day 0 (30.12.1899) was a Saturday
        auto [it, made] = weekIndex.try_emplace(monday, weeks.labels.size());
        // For a report that starts on a Wednesday the first label starts on that Wednesday and not
        // on the Monday before it.
        if (made)
            weeks.labels.push_back(shortDay(std::max(monday, first)) + "–" + shortDay(std::min(monday + 6, last)));
        weeks.ofKey.push_back(it->second);
    }
    // Weeks are kept when they fit the chart; otherwise they are dropped and the keys are grouped
    // again from the start.
    if (weeks.labels.size() <= static_cast<std::size_t>(kChartMaxCategories)) return weeks;
    PeriodGroups months;
    months.note = "Столбцы — месяцы (дней в отчёте: " + count + ")";
    std::map<std::string, std::size_t> monthIndex;
    for (const std::string& k : keys) {
        // The first seven characters of "YYYY-MM-DD" are the year and month, so days of one month
        // share a group and the text serves as its label.
        auto [it, made] = monthIndex.try_emplace(k.substr(0, 7), months.labels.size());
        if (made) months.labels.push_back(k.substr(0, 7));
        months.ofKey.push_back(it->second);
    }
    return months;
}

// The quantity of each store and product over the entries of the history: one bar group per
// entry (the latest ones when there are too many), one series per store and product, each
// showing what the entry left, or what it had before its first move.
ChartData movementChart(const ReportResult& result) {
    ChartData data;
    data.valueTitle = "Количество";
    // Asks for lines in place of bars, as a quantity carries on from one entry to the next.
    data.lines = true;
    std::vector<std::string> dates;
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> pairIndex;
    std::vector<std::string> pairNames;
    for (const auto& row : result.rows) {
        const std::string date = asText(row[0]);
        // Compares with the last date only, so rows of one entry must stand together; if a date
        // came back later it would be listed twice.
        if (dates.empty() || dates.back() != date) dates.push_back(date);
        // Columns 2 and 4 of the movement report are the IDs of store and product. The pair is the
        // key because the same product has a separate quantity in each store.
        const std::pair<std::int64_t, std::int64_t> key{asInt(row[2]), asInt(row[4])};
        // Succeeds the first time a pair is met, so pairs and pairNames grow together, in the
        // order of first appearance, and that order decides which pairs are drawn.
        if (pairIndex.emplace(key, pairs.size()).second) {
            pairs.push_back(key);
            const std::string product = asText(row[5]).empty() ? "№ " + std::to_string(key.second) : asText(row[5]);
            const std::string place = asText(row[3]).empty() ? "склад № " + std::to_string(key.first) : asText(row[3]);
            pairNames.push_back(product + ", " + place);
        }
    }
    const std::size_t maxCategories = static_cast<std::size_t>(kChartMaxCategories);
    // Index of the first entry drawn, 0 when they all fit. Just the tail is shown, but the
    // quantities are still worked out from the first entry on.
    const std::size_t firstDate = dates.size() > maxCategories ? dates.size() - maxCategories : 0;
    const std::size_t shownPairs = std::min(pairs.size(), kChartMaxSeries);
    std::vector<std::string> notes;
    if (firstDate > 0)
        notes.push_back("На графике — последние " + std::to_string(maxCategories) + " обменов из " +
                        std::to_string(dates.size()));
    if (shownPairs < pairs.size())
        notes.push_back("товаров на складах " + std::to_string(pairs.size()) + ", на графике первые " +
                        std::to_string(shownPairs));
    // Joins one or both notes with a semicolon; the ending that points to the table is added once
    // for them together.
    for (std::size_t i = 0; i < notes.size(); ++i) data.note += (i ? "; " : "") + notes[i];
    if (!notes.empty()) data.note += ", все — в таблице";
    data.categories.assign(dates.begin() + static_cast<std::ptrdiff_t>(firstDate), dates.end());

    for (std::size_t s = 0; s < shownPairs; ++s) {
        ChartData::Series& series = data.series.emplace_back();
        series.name = pairNames[s];
        // Empty until the pair's first move, which tells "not yet known" from a quantity of 0.
        std::optional<double> current;  // the quantity as of the entry being walked
        // Moves forward only, so the rows must follow the order of the dates. With entries 0 to 3
        // and moves 10→7 at entry 1 and 7→5 at entry 3, the walk gives 10, 7, 7, 5.
        std::size_t date = 0;
        std::vector<double> all(dates.size(), 0.0);
        for (const auto& row : result.rows) {
            if (std::make_pair(asInt(row[2]), asInt(row[4])) != pairs[s]) continue;
            const std::string at = asText(row[0]);
            // Carries the last known quantity over entries in which this pair did not move. If a
            // pair has several moves in one entry, the loop stands still and the last move's
            // quantity wins.
            while (date < dates.size() && dates[date] != at) {
                if (current) all[date] = *current;
                ++date;
            }
            if (!current)  // before its first move the pair held what that move started from
                for (std::size_t d = 0; d < date; ++d) all[d] = cellNumber(row[6]);
            current = cellNumber(row[7]);
        }
        // Fills the entry of the last move and those after it. current has a value here, since
        // each pair was taken from at least one row.
        for (; date < dates.size(); ++date) all[date] = *current;
        // Cut after the walk, so the first point drawn already includes the moves of the entries
        // that are not shown.
        series.values.assign(all.begin() + static_cast<std::ptrdiff_t>(firstDate), all.end());
    }
    return data;
}

// Chooses between three ways of drawing: the history's lines, one bar per row, or groups by key
// with a series per currency. An empty report gives a chart without series.
ChartData chartOf(const ReportResult& result) {
    const ReportDef& def = *result.def;
    if (def.kind == ReportKind::Movement) return movementChart(result);
    const ChartDef& chart = info(def.kind).chart;
    // Not a usable index for the reorder report, whose currency column is -1; its per-row branch
    // tests the column before using this.
    const std::size_t idColumn = static_cast<std::size_t>(def.currencyColumn);
    ChartData data;
    if (chart.valueColumns.empty()) return data;  // a list, nothing to draw
    data.horizontal = chart.horizontal;
    data.valueTitle = "Сумма";

    auto at = [](const std::vector<store::Value>& row, int column) -> const store::Value& {
        return row[static_cast<std::size_t>(column)];
    };
    const ReportColumn& keyColumn = def.columns[static_cast<std::size_t>(chart.keyColumn)];
    auto categoryLabel = [&](const std::vector<store::Value>& row) {
        std::string label = asText(at(row, chart.labelColumn));
        // A row without a name is told by its ID, as in "№ 12". If the label is itself the key,
        // there is nothing else to show and it becomes a dash.
        if (label.empty()) label = chart.keyColumn == chart.labelColumn ? "—" : "№ " + cellText(keyColumn, at(row, chart.keyColumn));
        return label;
    };
    const std::string rest = "Прочие валюты";
    const std::size_t maxCategories = static_cast<std::size_t>(kChartMaxCategories);
    auto firstOnly = [&](std::size_t all) {
        data.note = "На графике — первые " + std::to_string(maxCategories) + " из " + std::to_string(all) +
                    ", все — в таблице";
    };

    if (chart.perRow) {
        // The query has already sorted the rows, so cutting the list keeps its beginning: for
        // products the largest revenue, for reordering the stock that runs out soonest.
        const std::size_t shown = std::min(result.rows.size(), maxCategories);
        if (shown < result.rows.size()) firstOnly(result.rows.size());
        for (std::size_t r = 0; r < shown; ++r) {
            const auto& row = result.rows[r];
            std::string label = categoryLabel(row);
            // One product or customer may have a row per currency, so the currency is part of the
            // name; without it their bars would carry the same label.
            if (def.currencyColumn >= 0) label += ", " + currencyLabel(asInt(row[idColumn]), asText(row[idColumn + 1]));
            else if (chart.placeColumn >= 0) {
                // Column 0 is the store's ID in the one report that sets placeColumn, and stands
                // in for a store without a name.
                const std::string place = asText(at(row, chart.placeColumn));
                label += ", " + (place.empty() ? "№ " + cellText(def.columns[0], row[0]) : place);
            }
            data.categories.push_back(std::move(label));
        }
        for (int column : chart.valueColumns) {
            ChartData::Series& series = data.series.emplace_back();
            series.name = def.columns[static_cast<std::size_t>(column)].caption;
            for (std::size_t r = 0; r < shown; ++r) series.values.push_back(cellNumber(at(result.rows[r], column)));
        }
        return data;
    }

    // Categories in the order of the rows.
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::size_t> keyIndex;
    std::vector<std::size_t> rowKey;  // index into keys, per row
    rowKey.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        // Rows of one period or store in different currencies give the same key and share a
        // category; the series keep them apart.
        std::string key = cellText(keyColumn, at(row, chart.keyColumn));
        auto [it, made] = keyIndex.try_emplace(key, keys.size());
        if (made) {
            keys.push_back(std::move(key));
            data.categories.push_back(categoryLabel(row));
        }
        rowKey.push_back(it->second);
    }
    // Periods are all drawn, merged when there are too many; other keys are cut, and the chart says so.
    std::vector<std::size_t> groupOfKey(keys.size());
    // Starts with each key as its own group; merging replaces the mapping, while cutting leaves it
    // and lowers groups instead.
    for (std::size_t k = 0; k < keys.size(); ++k) groupOfKey[k] = k;
    std::size_t groups = keys.size();
    if (keys.size() > maxCategories) {
        if (chart.latest) {
            // Months are not merged: groupDays returns nothing for them, and they are drawn in
            // full, even past the usual number of categories.
            if (auto merged = groupDays(keys)) {
                data.categories = std::move(merged->labels);
                groupOfKey = std::move(merged->ofKey);
                data.note = std::move(merged->note);
                groups = data.categories.size();
            }
        } else {
            firstOnly(keys.size());
            // Keys from this index on are left out; the summing loop below skips their rows by the
            // same bound.
            groups = maxCategories;
            data.categories.resize(groups);
        }
    }

    // The currencies by their sum of the first figure, largest first; past the legend's room the
    // rest is summed as one series, so that the legend never crowds the chart.
    std::map<std::int64_t, std::string> names;
    std::map<std::int64_t, double> weight;
    for (const auto& row : result.rows) {
        const std::int64_t id = asInt(row[idColumn]);
        names.emplace(id, asText(row[idColumn + 1]));
        // Absolute values, so that a currency whose negative and positive amounts cancel out still
        // counts as a large one.
        weight[id] += std::fabs(cellNumber(at(row, chart.valueColumns.front())));
    }
    std::vector<std::int64_t> order;
    for (const auto& [id, name] : names) order.push_back(id);
    // order starts by ascending ID, and a stable sort keeps it so for equal weights, which gives
    // the same data the same series order each time.
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) { return weight[a] > weight[b]; });
    // The series allowed are shared among the figures, so revenue, which draws cost and profit,
    // has half of them for the currencies of each.
    const std::size_t room = std::max<std::size_t>(1, kChartMaxSeries / chart.valueColumns.size());
    // When the currencies do not fit, one place is kept for the rest. With room for 4 and 6
    // currencies, 3 are named and the other 3 share the fourth series.
    const std::size_t named = order.size() <= room ? order.size() : room - 1;
    std::map<std::int64_t, std::size_t> slot;  // series of a currency within a figure; named = the rest
    // In that example the six currencies, largest first, get slots 0, 1, 2, 3, 3, 3.
    for (std::size_t i = 0; i < order.size(); ++i) slot[order[i]] = std::min(i, named);
    const std::size_t slots = named + (order.size() > named ? 1 : 0);
    if (order.size() > named)
        data.note += std::string(data.note.empty() ? "" : "; ") + "валют " + std::to_string(order.size()) +
                     ", " + std::to_string(named) + " крупнейших отдельно, остальные — «" + rest + "»";

    for (int column : chart.valueColumns) {
        // The series of one figure follow those of the one before: with 3 slots cost takes series
        // 0 to 2 and profit starts at 3.
        const std::size_t base = data.series.size();
        const std::string caption = def.columns[static_cast<std::size_t>(column)].caption;
        for (std::size_t i = 0; i < slots; ++i) {
            ChartData::Series& series = data.series.emplace_back();
            series.name = caption + ", " + (i < named ? currencyLabel(order[i], names[order[i]]) : rest);
            // Zeros throughout, so each series is as long as the list of categories even where a
            // currency has no rows.
            series.values.assign(groups, 0.0);
        }
        for (std::size_t r = 0; r < result.rows.size(); ++r) {
            const std::size_t g = groupOfKey[rowKey[r]];
            if (g >= groups) continue;
            const auto& row = result.rows[r];
            // Added, not assigned, because several rows can meet in one bar: days merged into a
            // week, or small currencies in the shared series.
            data.series[base + slot[asInt(row[idColumn])]].values[g] += cellNumber(at(row, column));
        }
    }
    return data;
}

}  // namespace

// Accepts YYYY-MM-DD and DD.MM.YYYY, ten characters exactly, with no spaces around them and
// leading zeros required. Any other text gives nullopt; groupDays uses that to tell days from
// months.
std::optional<std::int32_t> parseReportDay(std::string_view text) {
    // The digits are checked by hand because from_chars would accept a minus sign or stop early at
    // a stray character. With at most four digits the number cannot overflow, so its result needs
    // no test.
    auto number = [&](std::size_t from, std::size_t count, int& out) {
        if (from + count > text.size()) return false;
        for (std::size_t i = from; i < from + count; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        std::from_chars(text.data() + from, text.data() + from + count, out);
        return true;
    };
    int y = 0, m = 0, d = 0;
    bool read = false;
    // The length is tested first, which keeps the lookups of the separators inside the text.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        read = number(0, 4, y) && number(5, 2, m) && number(8, 2, d);
    else if (text.size() == 10 && text[2] == '.' && text[5] == '.')
        read = number(0, 2, d) && number(3, 2, m) && number(6, 4, y);
    // Digits in the right places can still name no real day, so the date is checked before it is
    // encoded.
    if (!read || !store::IsValidDate(y, m, d)) return std::nullopt;
    return static_cast<std::int32_t>(store::EncodeDate(y, m, d));
}

// The date by the local time zone of the machine, not UTC; near midnight the two may differ by a
// day.
std::int32_t today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C structure counts years from 1900 and months from 0, hence the two additions.
    return static_cast<std::int32_t>(store::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

std::string dayText(std::int32_t day) {
    store::CalendarDate d = store::DecodeDate(day);
    char buf[16];
    // Ten characters and the closing zero for a four-digit year, well within the buffer.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buf;
}

}  // namespace reports

namespace reports {

// Turns a result into plain text cells with the layout hints a printer needs. Body rows come first
// and totals after them, in one list; the marks for headings and totals are indexes into it.
PrintedReport MakePrintedReport(const ReportResult& result, std::vector<std::string> optionLines) {
    const ReportDef& def = *result.def;
    PrintedReport p;
    p.title = def.title;
    if (def.kind == ReportKind::PriceList) {
        if (!result.storeName.empty()) p.title += " — " + result.storeName;
        p.title += " на " + dayText(today());
    }
    p.optionLines = std::move(optionLines);
    p.noteLines = NoteLines(result);
    for (const ReportColumn& c : def.columns) {
        p.header.push_back(c.caption);
        // Numbers, IDs among them, go to the right so that their digits line up.
        p.rightAligned.push_back(c.type != T::Text);
        p.wrappable.push_back(kindOf(c) == ColumnKind::Name);
    }
    if (def.kind == ReportKind::PriceList) {
        // On paper a list to read down: each category a heading, its products with price and currency.
        const std::vector<std::size_t> shown{2, 3, 4, 6};
        p.header.clear(), p.rightAligned.clear();
        for (std::size_t i : shown) {
            p.header.push_back(def.columns[i].caption);
            p.rightAligned.push_back(def.columns[i].type != T::Text);
        }
        p.mayUseTwoColumns = true;
        // Empty before the first row, so that row opens a heading even when its category is 0.
        std::optional<std::int64_t> category;
        for (const auto& row : result.rows) {
            // A heading is added whenever the category changes, so products of one category must
            // stand together, as the ordering of the price list query ensures.
            if (!category || *category != asInt(row[0])) {
                category = asInt(row[0]);
                // Noted before the heading is added, when the size of the list is the index the
                // heading will get.
                p.groupRows.push_back(p.rows.size());
                std::string name = asText(row[1]);
                if (name.empty()) name = *category == 0 ? "Без категории" : "Категория № " + std::to_string(*category);
                // Four cells, like the product rows, with the name under the product column.
                p.rows.push_back({"", name, "", ""});
            }
            std::vector<std::string>& cells = p.rows.emplace_back();
            for (std::size_t i : shown) cells.push_back(cellText(def.columns[i], row[i]));
        }
    } else {
        for (const auto& row : result.rows) {
            std::vector<std::string>& cells = p.rows.emplace_back();
            for (std::size_t i = 0; i < def.columns.size(); ++i) cells.push_back(cellText(def.columns[i], row[i]));
        }
    }
    // Equals the number of rows when no totals follow. A price list has no summed columns, so no
    // total as wide as the full report is added to its four-column rows.
    p.firstTotalRow = p.rows.size();
    for (auto& total : TotalRows(result)) p.rows.push_back(std::move(total));
    // Without rows the chart stays as constructed, with no series to draw.
    if (!result.rows.empty()) p.chart = MakeChart(result);

    // Both ends start at 0, so the axis includes zero even when the values all lie on one side of
    // it.
    double lo = 0, hi = 0;
    for (const auto& s : p.chart.series)
        for (double v : s.values)
            if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    // With no values, or just zeros, the range would have no length and could not be used for
    // scaling; it becomes 0 to 1.
    if (hi == lo) hi = lo + 1;
    // A real column with no kind of its own counts as money, so the axis ends get two decimals:
    // the range 0 to 1 reads "0,00" and "1,00".
    const ReportColumn number{"", T::Float, "", false};
    p.chartLow = lo;
    p.chartHigh = hi;
    p.chartLowText = cellText(number, store::Value{lo});
    p.chartHighText = cellText(number, store::Value{hi});
    return p;
}

}  // namespace reports
