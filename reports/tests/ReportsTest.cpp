// The four reports against a computation of their own from the dumped tables: the dump's CSV
// read back into plain maps, grouped, summed and sorted here, without the report code.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "testing/ReportFixture.h"
#include "testing/TestSupport.h"
#include "cli/Converter.h"
#include "reports/Reports.h"
#include "store/DataModule.h"
#include "store/Schema.h"

namespace {

using namespace testing_support;
using store::BuildTraits;
using I = std::int64_t;

// ---- Reading CSV ----

using CsvRow = std::vector<std::string>;

// Reads CSV in two states, inside and outside quotes. Commas and line ends inside quotes belong to
// the field. A row is added only at a line end outside quotes, so output whose last line is not
// ended loses that row here and the comparison with the expected rows fails.
std::vector<CsvRow> parseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one. It has to be tested before the closing
            // quote, and the extra step of i skips its second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field), field.clear();
        } else if (c == '\n') {
            row.push_back(field), field.clear();
            rows.push_back(row), row.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// A dumped table: a map from column name to text per row.
using Dumped = std::vector<std::map<std::string, std::string>>;

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the converter inside the test process with its two output streams caught in strings. It
// opens the store itself, so the test must have closed its own data module by then.
ToolRun converter(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = cli::runConverter(args, out, err);
    return {status, out.str(), err.str()};
}

// An empty cell counts as 0, here and in integer(). Text that is no number gives 0 here, while
// stoll throws and fails the test.
double real(const std::string& s) { return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr); }
I integer(const std::string& s) { return s.empty() ? 0 : std::stoll(s); }
// The dump writes date-times as YYYY-MM-DD HH:MM:SS; an empty one is 30 December 1899.
std::string isoDay(const std::string& s) { return s.empty() ? "1899-12-30" : s.substr(0, 10); }

std::string shortest(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

// ---- The definitions, computed over the dumps ----

struct Filter {
    // No value means all stores, whereas 0 is a real choice: the lines whose store code is 0.
    std::optional<I> store;
    std::string from, to;  // ISO days, empty for open
    bool byDay = false;
    // 0 means no limit.
    std::size_t top = 0;
};

struct Tables {
    std::map<std::string, Dumped> t;
    std::map<I, std::string> names(const std::string& table) const {
        std::map<I, std::string> out;
        // Keyed by ID, so if a code stood twice in a table, the name of the later row would be
        // used.
        for (const auto& row : t.at(table)) out[integer(row.at("ID"))] = row.at("NAME");
        return out;
    }
};

// A code without a row gives an empty name and the line is still kept, as with product 9 and
// currency 7 in the fixture, which come out as "9,,7,,".
std::string nameOf(const std::map<I, std::string>& names, I id) {
    auto it = names.find(id);
    return it == names.end() ? "" : it->second;
}

bool inPeriod(const Filter& f, const std::string& isoDate) {
    const std::string day = isoDay(isoDate);
    // ISO days sort as text in the order of time, so plain string comparison is enough. Both ends
    // belong to the period. A line with an empty date counts as 30 December 1899 and so drops out
    // under any later start.
    return (f.from.empty() || day >= f.from) && (f.to.empty() || day <= f.to);
}

// The meaning of a, b and c depends on the report: cost and profit in revenue and products, the
// value of the stock in stock, and real cost, cost and profit in customers. open is used by
// customers alone.
struct Sums {
    I count = 0, qty = 0, open = 0;
    double a = 0, b = 0, c = 0;
};

using Expected = std::vector<CsvRow>;

// Groups sales lines by period and currency. The map keeps its keys sorted, so the rows come out
// by period and then by currency code without a sort of their own.
Expected revenue(const Tables& db, const Filter& f) {
    std::map<std::pair<std::string, I>, Sums> groups;
    for (const auto& r : db.t.at("ReqPos")) {
        if (f.store && integer(r.at("STORE_ID")) != *f.store) continue;
        if (!inPeriod(f, r.at("DATE"))) continue;
        // The first 10 characters of an ISO date are the day and the first 7 the month: 2001-02-14
        // gives 2001-02.
        std::string period = isoDay(r.at("DATE")).substr(0, f.byDay ? 10 : 7);
        Sums& s = groups[{period, integer(r.at("CURRENCY_ID"))}];
        // Floating-point sums depend on the order of adding, and the result is compared to the
        // last digit, so the lines are added in the order of the dump.
        ++s.count, s.qty += integer(r.at("QTY")), s.a += real(r.at("COST")), s.b += real(r.at("PROFIT"));
    }
    Expected out{{"period", "currency_id", "currency", "lines", "qty", "cost", "profit"}};
    const auto currencies = db.names("Currencies");
    for (const auto& [key, s] : groups)
        out.push_back({key.first, std::to_string(key.second), nameOf(currencies, key.second), std::to_string(s.count),
                       std::to_string(s.qty), shortest(s.a), shortest(s.b)});
    return out;
}

// Groups by product and currency, so a product sold in two currencies has two rows and its sums
// are never mixed.
Expected products(const Tables& db, const Filter& f) {
    std::map<std::pair<I, I>, Sums> groups;
    for (const auto& r : db.t.at("ReqPos")) {
        if (f.store && integer(r.at("STORE_ID")) != *f.store) continue;
        if (!inPeriod(f, r.at("DATE"))) continue;
        Sums& s = groups[{integer(r.at("PRODUCT_ID")), integer(r.at("CURRENCY_ID"))}];
        ++s.count, s.qty += integer(r.at("QTY")), s.a += real(r.at("COST")), s.b += real(r.at("PROFIT"));
    }
    std::vector<std::pair<std::pair<I, I>, Sums>> sorted(groups.begin(), groups.end());
    // Highest cost first. The list comes from the map sorted by product and currency code, and the
    // stable sort keeps that order among equal costs, which makes the expected order definite.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.second.a > y.second.a; });
    // The cut comes after the sort and counts rows, that is pairs of product and currency, not
    // products. A top of 0 leaves the list whole.
    if (f.top && sorted.size() > f.top) sorted.resize(f.top);
    Expected out{{"product_id", "product", "currency_id", "currency", "lines", "qty", "cost", "profit"}};
    const auto productNames = db.names("Products"), currencies = db.names("Currencies");
    for (const auto& [key, s] : sorted)
        out.push_back({std::to_string(key.first), nameOf(productNames, key.first), std::to_string(key.second),
                       nameOf(currencies, key.second), std::to_string(s.count), std::to_string(s.qty), shortest(s.a),
                       shortest(s.b)});
    return out;
}

// Values what is in stock at the product's first price, in that price's currency, grouped by store
// and currency.
Expected stock(const Tables& db, const Filter& f) {
    std::map<I, std::pair<I, double>> productCurrencyPrice;
    for (const auto& p : db.t.at("Products"))
        productCurrencyPrice[integer(p.at("ID"))] = {integer(p.at("CURRENCY1_ID")), real(p.at("PRICE1"))};
    std::map<std::pair<I, I>, Sums> groups;
    for (const auto& r : db.t.at("StoresState")) {
        if (f.store && integer(r.at("STORE_ID")) != *f.store) continue;
        auto product = productCurrencyPrice.find(integer(r.at("PRODUCT_ID")));
        // Stock of a product that is not in the product table is still counted, under currency -1
        // and at price 0. In the fixture this gives the row ending in -1,,1,5,0: one line, five
        // pieces, no value.
        I currency = product == productCurrencyPrice.end() ? -1 : product->second.first;
        double price = product == productCurrencyPrice.end() ? 0.0 : product->second.second;
        Sums& s = groups[{integer(r.at("STORE_ID")), currency}];
        // The products column counts rows of the stock table, so two rows of the same product in a
        // store count as two.
        ++s.count, s.qty += integer(r.at("QTY")), s.a += static_cast<double>(integer(r.at("QTY"))) * price;
    }
    Expected out{{"store_id", "store", "currency_id", "currency", "products", "qty", "value"}};
    const auto stores = db.names("StoresList"), currencies = db.names("Currencies");
    for (const auto& [key, s] : groups)
        out.push_back({std::to_string(key.first), nameOf(stores, key.first), std::to_string(key.second),
                       nameOf(currencies, key.second), std::to_string(s.count), std::to_string(s.qty), shortest(s.a)});
    return out;
}

// Takes the requests and not their lines, grouped by customer and currency. There is no filter by
// store, and the command line refuses --store-id for this report.
Expected customers(const Tables& db, const Filter& f) {
    std::map<std::pair<I, I>, Sums> groups;
    for (const auto& r : db.t.at("Requests")) {
        if (!inPeriod(f, r.at("DATE"))) continue;
        Sums& s = groups[{integer(r.at("CUSTOMER_ID")), integer(r.at("CURRENCY_ID"))}];
        ++s.count;
        // A request is open when its flag is 0. An empty flag reads as 0 as well and counts as
        // open.
        if (integer(r.at("FCLOSED")) == 0) ++s.open;
        s.a += real(r.at("REALCOST")), s.b += real(r.at("COST")), s.c += real(r.at("PROFIT"));
    }
    Expected out{{"customer_id", "customer", "currency_id", "currency", "requests", "open", "realcost", "cost", "profit"}};
    const auto names = db.names("Customers"), currencies = db.names("Currencies");
    for (const auto& [key, s] : groups)
        out.push_back({std::to_string(key.first), nameOf(names, key.first), std::to_string(key.second),
                       nameOf(currencies, key.second), std::to_string(s.count), std::to_string(s.open), shortest(s.a),
                       shortest(s.b), shortest(s.c)});
    return out;
}

// Runs each test for both builds in a folder of its own. The usual order is makeStore(), which
// fills and closes the store, then dumps() for the raw tables, then report() for the output that
// is set against them.
class Reports : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    std::vector<std::string> storeArgs() const {
        const fs::path where = storeLocation(*GetParam(), dir.path());
        return {GetParam()->isKD() ? "--store" : "--data-dir", where.string()};
    }
    // Puts the command name and the store's location in front, so a test names only the report and
    // its options.
    ToolRun report(std::vector<std::string> args) const {
        std::vector<std::string> all{"report"};
        for (const auto& a : storeArgs()) all.push_back(a);
        all.insert(all.end(), args.begin(), args.end());
        return converter(all);
    }
    // Reads all tables through the converter's own dump command, so the expected figures rest on
    // the dump and on nothing from the report code. Cells are stored under the names in the header
    // row, and a change in the order of columns does no harm.
    Tables dumps() const {
        Tables db;
        for (const store::TableDef& def : store::Tables()) {
            std::vector<std::string> args{"dump"};
            for (const auto& a : storeArgs()) args.push_back(a);
            args.emplace_back(def.name);
            ToolRun r = converter(args);
            // ASSERT cannot be used in a function that returns a value, so a failed dump is only
            // noted here and the test goes on.
            EXPECT_EQ(r.status, 0) << r.err;
            std::vector<CsvRow> rows = parseCsv(r.out);
            Dumped& table = db.t[def.name];
            for (std::size_t i = 1; i < rows.size(); ++i) {
                auto& row = table.emplace_back();
                for (std::size_t c = 0; c < rows[0].size(); ++c) row[rows[0][c]] = rows[i][c];
            }
        }
        return db;
    }
    // more runs after the shop is filled and while the store is still open, so it can add to the
    // shop's rows. DMDestroy at the end is needed before the converter can open the store.
    void makeStore(bool filled, const std::function<void(store::TDM&)>& more = {}) {
        auto dm = openStore(*GetParam(), dir.path());
        if (filled) fillShop(*dm);
        if (more) more(*dm);
        dm->DMDestroy();
    }
    TempDir dir;
};

// args and filter say the same selection twice, once for the converter and once for the definition
// in compute. Whoever changes one has to change the other.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<Expected(const Tables&, const Filter&)> compute;
    Filter filter;
};

// Between them the cases use both ways of giving a value (--by day and --by=month) and both ways
// of writing a date: 01.02.2001 is the 2001-02-01 of its filter. Store 5 has no row in the store
// list but may have stock, and a start in 2030 leaves just the header.
std::vector<Case> cases() {
    return {
        {"revenue by month", {"revenue"}, revenue, {}},
        {"revenue by day, period", {"revenue", "--by", "day", "--from", "2001-01-15", "--to", "2001-03-01"}, revenue,
         {std::nullopt, "2001-01-15", "2001-03-01", true, 0}},
        {"revenue, dotted dates", {"revenue", "--from=01.02.2001", "--to=31.03.2001"}, revenue,
         {std::nullopt, "2001-02-01", "2001-03-31", false, 0}},
        {"revenue of one store", {"revenue", "--store-id", "2", "--by=month"}, revenue, {2, "", "", false, 0}},
        {"revenue of the lines without a store", {"revenue", "--store-id", "0"}, revenue, {0, "", "", false, 0}},
        {"products", {"products"}, products, {}},
        {"products, top two of a store up to a day", {"products", "--top", "2", "--store-id", "1", "--to", "2001-02-28"},
         products, {1, "", "2001-02-28", false, 2}},
        {"products, top three", {"products", "--top", "3"}, products, {std::nullopt, "", "", false, 3}},
        {"stock", {"stock"}, stock, {}},
        {"stock of a store without a row", {"stock", "--store-id", "5"}, stock, {5, "", "", false, 0}},
        {"customers", {"customers"}, customers, {}},
        {"customers from a day", {"customers", "--from", "2001-02-01"}, customers, {std::nullopt, "2001-02-01", "", false, 0}},
        {"nothing in the period", {"customers", "--from", "2030-01-01"}, customers, {std::nullopt, "2030-01-01", "", false, 0}},
    };
}

TEST_P(Reports, EachReportEqualsItsDefinitionOverTheDumpedTables) {
    makeStore(true);
    const Tables db = dumps();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ToolRun r = report(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Compares the header, the cells and the order of the rows at once, after both sides are
        // split into fields.
        EXPECT_EQ(parseCsv(r.out), c.compute(db, c.filter));
    }
    // The fixture reaches what the cases are about.
    EXPECT_NE(report({"revenue"}).out.find("1899-12,0,руб,1,0,0,0\n"), std::string::npos);
    // This row has a product that does not exist, hence currency -1, and a store name with a comma
    // and quotes, which must be quoted in the CSV with its inner quotes doubled.
    EXPECT_NE(report({"stock"}).out.find("2,\"Киоск, у \"\"вокзала\"\"\",-1,,1,5,0\n"), std::string::npos);
    EXPECT_NE(report({"products"}).out.find("9,,7,,1,1,3.25,0.5\n"), std::string::npos);
}

// Without rows the reports still succeed and print their header, so a reader of the CSV finds the
// columns in any case.
TEST_P(Reports, EmptyTablesGiveTheHeaderAlone) {
    makeStore(false);
    const std::map<std::string, std::string> headers{
        {"revenue", "period,currency_id,currency,lines,qty,cost,profit\n"},
        {"products", "product_id,product,currency_id,currency,lines,qty,cost,profit\n"},
        {"stock", "store_id,store,currency_id,currency,products,qty,value\n"},
        {"customers", "customer_id,customer,currency_id,currency,requests,open,realcost,cost,profit\n"},
    };
    for (const auto& [kind, header] : headers) {
        ToolRun r = report({kind});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, header);
    }
}

TEST_P(Reports, BadOptionsAreUsageErrorsAndAMissingStoreIsNotMade) {
    makeStore(true);
    // Besides unknown words and options on the wrong report, the list has a day that does not
    // exist (30 February), a date without its leading zeros, a store code too large for 32 bits, a
    // PDF without an output file, and an option at the end with no value after it.
    const std::vector<std::vector<std::string>> bad{
        {}, {"weekly"}, {"revenue", "stock"}, {"revenue", "--by", "week"}, {"revenue", "--from", "2001-02-30"},
        {"revenue", "--to", "2001-1-5"}, {"revenue", "--from", ""}, {"stock", "--from", "2001-01-01"},
        {"customers", "--store-id", "1"}, {"revenue", "--top", "3"}, {"products", "--top", "0"},
        {"products", "--top", "x"}, {"stock", "--store-id", "99999999999"}, {"products", "--by", "day"},
        {"revenue", "--format", "pdf"}, {"revenue", "--format", "xml"}, {"revenue", "--bogus"},
        {"revenue", "--top"},
    };
    for (const auto& args : bad) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        ToolRun r = report(args);
        // Nothing may reach standard output on an error, since that is where the CSV goes. The
        // message on the error stream has to point to the help.
        EXPECT_EQ(r.status, cli::kExitError);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("report --help"), std::string::npos) << r.err;
    }

    TempDir other;
    // This folder is fresh and nothing is ever made in it, so the path being there after the run
    // would mean that the report had created a store.
    const fs::path missing = storeLocation(*GetParam(), other.path());
    ToolRun r = converter({"report", GetParam()->isKD() ? "--store" : "--data-dir", missing.string(), "stock"});
    EXPECT_EQ(r.status, cli::kExitError);
    EXPECT_NE(r.err.find(missing.string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(missing));
}

std::string bytesOf(const fs::path& p) {
    // Binary mode keeps the bytes as they are, for an exact comparison of database files.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of the store, by name.
std::map<std::string, std::string> storeFiles(const fs::path& location) {
    // A store is either one file or a folder of files, and both end up as a map from name to
    // content. Comparing two such maps shows changed bytes as well as files that were added or
    // removed.
    std::map<std::string, std::string> out;
    if (fs::is_directory(location))
        for (const auto& e : fs::directory_iterator(location)) out[e.path().filename().string()] = bytesOf(e.path());
    else
        out[location.filename().string()] = bytesOf(location);
    return out;
}

TEST_P(Reports, WritesTheCsvToAFileWhenAskedAndLeavesTheStoreAsItWas) {
    makeStore(true);
    // Taken before the first report, and compared again after each group of runs.
    const auto before = storeFiles(storeLocation(*GetParam(), dir.path()));
    const fs::path file = dir / "stock.csv";
    ToolRun r = report({"stock", "--output", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream in(file);
    std::stringstream written;
    written << in.rdbuf();
    // The file must hold exactly what the same report prints when no output is given.
    EXPECT_EQ(written.str(), report({"stock"}).out);
    EXPECT_EQ(report({"revenue", "--format", "pdf", "--output", (dir / "r.pdf").string()}).status, 0);
    // The comparison is made inside EXPECT_TRUE, so a failure does not print the whole database.
    EXPECT_TRUE(storeFiles(storeLocation(*GetParam(), dir.path())) == before);

    // An output that names a file of the store is refused, the store kept.
    const fs::path storeFile = GetParam()->isKD() ? storeLocation(*GetParam(), dir.path())
                                                  : storeLocation(*GetParam(), dir.path()) / "ReqPos.db";
    // Both formats are tried because each writes a file. The path is the database itself for KD
    // and one of its tables for the other build, and the comparison after the loop shows that
    // neither attempt touched it.
    for (const char* format : {"csv", "pdf"}) {
        ToolRun r = report({"revenue", "--format", format, "--output", storeFile.string()});
        EXPECT_EQ(r.status, cli::kExitError);
        EXPECT_NE(r.err.find(": это файл базы данных, он оставлен без изменений. Выберите другой файл."), std::string::npos) << r.err;
    }
    EXPECT_TRUE(storeFiles(storeLocation(*GetParam(), dir.path())) == before);
}

// A sum as the printed report writes it and pdftotext reads it back: to the cent, halves away from
// zero, thousands apart (the no-break space comes back as a plain one), a decimal comma.
std::string printedSum(double v) {
    // Rounded once to whole cents, and all that follows works on integers. The sign is taken from
    // the cents, so a sum that rounds to zero has no minus, and -0.05 keeps the one that dividing
    // by 100 would lose.
    const long long cents = std::llround(v * 100);
    const std::string digits = std::to_string(std::llabs(cents) / 100);
    std::string out = cents < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The space goes where the number of digits left is a multiple of three: 1234567 gives 1
        // 234 567. At i = 0 it is left out, or 123 would begin with a space.
        if (i && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ",%02lld", std::llabs(cents) % 100);
    return out + fraction;
}

// The converter as installed: no display, no platform chosen and no runtime folder, so it must pick
// the offscreen platform and keep quiet about the rest.
TEST_P(Reports, ThePdfHoldsTitleOptionsAndTotals) {
    makeStore(true);
    const Tables db = dumps();
    struct PdfCase {
        std::vector<std::string> args;
        const char* title;
        const char* option;
        Expected expected;
        std::size_t summed;  // column whose total per currency is looked for
    };
    // The last number in each case is the index of the summed column in the expected rows: cost in
    // revenue (5), products (6) and customers (7), the value in stock (6). A new column in front
    // of it would shift the index.
    const std::vector<PdfCase> pdfs{
        {{"revenue", "--store-id", "1"}, "Выручка по периодам", "Склад: Главный", revenue(db, {1, "", "", false, 0}), 5},
        {{"products", "--top", "3"}, "Товары по выручке", "Первые 3 строк", products(db, {std::nullopt, "", "", false, 3}), 6},
        {{"stock"}, "Запасы на складах", "Склад: все склады", stock(db, {}), 6},
        {{"customers", "--from", "2001-02-01"}, "Покупатели", "Период: с 01.02.2001",
         customers(db, {std::nullopt, "2001-02-01", "", false, 0}), 7},
    };
    for (const PdfCase& c : pdfs) {
        SCOPED_TRACE(c.title);
        const fs::path pdf = dir / (c.args[0] + ".pdf");
        // Starts the real program through the shell, since the environment it begins with is what
        // is tested: env -u removes each variable for this command alone and leaves the test's own
        // environment as it is.
        std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR '" DESKSUNDUK_CONVERT_EXE "' report";
        for (const auto& a : storeArgs()) command += " '" + a + "'";
        for (const auto& a : c.args) command += " '" + a + "'";
        command += " --format pdf --output '" + pdf.string() + "' 2>&1; echo \"exit $?\"";
        // A command-line tool says nothing of Qt's platform when all is well.
        ASSERT_EQ(shell(command), "exit 0\n");

        const std::string text = shell("pdftotext -layout '" + pdf.string() + "' - 2>&1");
        EXPECT_NE(text.find(c.title), std::string::npos) << text;
        EXPECT_NE(text.find(c.option), std::string::npos) << text;
        EXPECT_NE(text.find("Итого"), std::string::npos) << text;
        std::map<std::string, double> totals;  // by currency_id
        const std::size_t currencyColumn = c.args[0] == "revenue" ? 1 : 2;
        // The totals are made from the expected rows, so with --top 3 they cover the three rows
        // printed and not all the products.
        for (std::size_t r = 1; r < c.expected.size(); ++r)
            totals[c.expected[r][currencyColumn]] += std::strtod(c.expected[r][c.summed].c_str(), nullptr);
        ASSERT_FALSE(totals.empty());
        for (const auto& [currency, total] : totals)
            EXPECT_NE(text.find(" " + printedSum(total)), std::string::npos) << currency << "\n" << text;
    }
}


// ---- Totals in one currency, what to reorder, the price list ----

// The shop with categories, a currency of rate 0 and one of a fractional rate, priced products in
// each, one without a price, a negative stock and the sales of the last weeks before the newest line.
void addPricesAndRates(store::TDM& dm) {
    const store::Value none{};
    addRow(dm.Categories, {I{1}, "Напитки"});
    addRow(dm.Categories, {I{2}, "Бакалея"});
    // A rate of 0 cannot convert anything, so this currency's amounts have to be left out of a
    // converted total.
    addRow(dm.Currencies, {I{2}, "EUR", 0.0});
    addRow(dm.Currencies, {I{3}, "CNY", 12.5});
    // ID, NAME, NOTES, CATEGORY1_ID, PRICE1, CURRENCY1_ID, PRICE2, CURRENCY2_ID
    addRow(dm.Products, {I{4}, "Печенье", "", I{2}, 0.0, I{0}, none, none});
    // Priced in the currency of rate 0, so the price list in roubles must still show it as 3.333
    // EUR.
    addRow(dm.Products, {I{5}, "Сок", "", I{1}, 3.333, I{2}, none, none});
    // Converted into roubles this is 1.005 x 12.5 / 1 = 12.5625, which the price list rounds to
    // 12.56.
    addRow(dm.Products, {I{6}, "Вода", "", I{1}, 1.005, I{3}, none, none});
    addRow(dm.Products, {I{7}, "Мёд", "", I{2}, 45.5, I{1}, none, none});
    addRow(dm.Products, {I{8}, "Кофе", "", I{1}, 2.675, I{0}, none, none});
    // REQUEST_ID, STORE_ID, PRODUCT_ID, COST, PROFIT, DATE, QTY, CURRENCY_ID
    addRow(dm.ReqPos, {I{6}, I{1}, I{5}, 20.0, 4.0, dateTime(2001, 12, 20, 0, 0, 0), I{2}, I{2}});
    addRow(dm.ReqPos, {I{6}, I{1}, I{6}, 5.5, 1.0, dateTime(2001, 12, 25, 0, 0, 0), I{3}, I{3}});
    addRow(dm.ReqPos, {I{7}, I{1}, I{1}, 2.5, 0.5, dateTime(2001, 12, 28, 9, 0, 0), I{40}, I{0}});
    // A sale of no pieces: the product gets a line in reorder with 0 sold, and so no days of
    // cover.
    addRow(dm.ReqPos, {I{7}, I{1}, I{2}, 0.75, 0.25, dateTime(2001, 12, 3, 9, 0, 0), I{0}, I{1}});
    // STORE_ID, PRODUCT_ID, QTY
    addRow(dm.StoresState, {I{1}, I{6}, I{-2}});
    addRow(dm.StoresState, {I{1}, I{5}, I{0}});
    addRow(dm.StoresState, {I{1}, I{1}, I{4}});  // a second row of the same product: the stock is both
}

// Days since 1 March of year 0, for day differences of ISO dates.
I dayNumber(const std::string& iso) {
    I y = std::stoll(iso.substr(0, 4)), m = std::stoll(iso.substr(5, 2)), d = std::stoll(iso.substr(8, 2));
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the very end of a year. The month formula then needs no special case: it gives 0 for
    // March, 31 for April, 61 for May. 28 February and 1 March 2001 come out one apart.
    if (m <= 2) --y, m += 12;
    return 365 * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d;
}

// A rate that converts: given, a number, above 0.
std::optional<double> validRate(const Tables& db, I currency) {
    // No value comes back when the currency has no row, when its rate is empty, and when the rate
    // is zero, negative or not finite. The callers treat all of these alike, as an amount that
    // cannot be converted.
    for (const auto& c : db.t.at("Currencies")) {
        if (integer(c.at("ID")) != currency) continue;
        const std::string& r = c.at("RATE");
        if (r.empty()) return std::nullopt;
        const double v = real(r);
        // The test for a finite number is needed beside the comparison: a NaN is not <= 0 and
        // would get through.
        if (!std::isfinite(v) || v <= 0) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

// The report's rows with the rate of the row's currency and its amounts converted into chosen.
Expected withConversion(Expected rows, const Tables& db, I chosen, std::size_t currencyColumn,
                        const std::vector<std::size_t>& amounts) {
    // The chosen currency must have a valid rate, since the optional is read without a check. The
    // cases below choose only such currencies.
    const double to = *validRate(db, chosen);
    rows[0].push_back("rate");
    for (std::size_t a : amounts) rows[0].push_back(rows[0][a] + "_converted");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::optional<double> rate = validRate(db, integer(rows[r][currencyColumn]));
        rows[r].push_back(rate ? shortest(*rate) : "");
        // Multiplied by the row's rate first and divided by the chosen one after. The order
        // matters, as the results are compared to the last digit. A row without a rate gets empty
        // cells, not zeros: in revenue three of them, the rate and two amounts.
        for (std::size_t a : amounts) rows[r].push_back(rate ? shortest(real(rows[r][a]) * *rate / to) : "");
    }
    return rows;
}

// The values here are the defaults of the command line too: the plain reorder case is compared
// with an untouched Reorder.
struct Reorder {
    std::optional<I> store;
    I days = 30, cover = 14;
};

Expected reorder(const Tables& db, const Reorder& f) {
    // The newest day is taken over all stores, before the filter, so asking for one store does not
    // move the period. With no sales at all it keeps the smallest number, but then the loop that
    // subtracts from it has no rows to run on.
    I newest = std::numeric_limits<I>::min();
    for (const auto& r : db.t.at("ReqPos")) newest = std::max(newest, dayNumber(isoDay(r.at("DATE"))));
    std::map<std::pair<I, I>, I> sold, stock;
    for (const auto& r : db.t.at("ReqPos")) {
        if (f.store && integer(r.at("STORE_ID")) != *f.store) continue;
        // Keeps exactly f.days days, the newest included: with 30 and a newest day of 28 December
        // the first one counted is 29 November. With 1 only the newest day is left.
        if (dayNumber(isoDay(r.at("DATE"))) <= newest - f.days) continue;
        sold[{integer(r.at("STORE_ID")), integer(r.at("PRODUCT_ID"))}] += integer(r.at("QTY"));
    }
    // All stores are summed here, since the stock is only looked up for the pairs found among the
    // sales. Several rows of one product in a store add up. A product in stock without a sales
    // line in the period gets no line.
    for (const auto& r : db.t.at("StoresState"))
        stock[{integer(r.at("STORE_ID")), integer(r.at("PRODUCT_ID"))}] += integer(r.at("QTY"));
    struct Line {
        I store, product, stock, sold, order;
        std::optional<double> cover;
    };
    std::vector<Line> lines;
    for (const auto& [key, qty] : sold) {
        const I have = stock.count(key) ? stock.at(key) : 0;
        std::optional<double> cover;
        // How long the stock lasts at the average daily sale: 14 pieces with 40 sold in 30 days
        // give 14 x 30 / 40 = 10.5 days. With nothing sold there is no such number, and the cell
        // stays empty.
        if (qty > 0) cover = static_cast<double>(have) * static_cast<double>(f.days) / static_cast<double>(qty);
        // Whole units for C days of the daily sales: ceil(C x sold / D - stock), at least 0.
        const I need = f.cover * qty - have * f.days;
        // need is the shortage multiplied by the days, so it stays whole, and adding days - 1
        // before the division rounds up. For 14 in stock and 40 sold it is 14 x 40 - 14 x 30 =
        // 140, and (140 + 29) / 30 gives 5. Only a positive need is divided, because integer
        // division rounds negatives towards zero.
        lines.push_back({key.first, key.second, have, qty, need > 0 ? (need + f.days - 1) / f.days : 0, cover});
    }
    // The shortest cover comes first and lines without a cover come last. Two lines without one
    // compare as equal, and the stable sort leaves equal lines in the order of store and product
    // code.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.cover.has_value() != b.cover.has_value()) return a.cover.has_value();
        return a.cover && *a.cover < *b.cover;
    });
    Expected out{{"store_id", "store", "product_id", "product", "stock", "sold", "per_day", "cover_days", "to_order"}};
    const auto stores = db.names("StoresList"), productNames = db.names("Products");
    for (const Line& l : lines)
        out.push_back({std::to_string(l.store), nameOf(stores, l.store), std::to_string(l.product),
                       nameOf(productNames, l.product), std::to_string(l.stock), std::to_string(l.sold),
                       shortest(static_cast<double>(l.sold) / static_cast<double>(f.days)),
                       l.cover ? shortest(*l.cover) : "", std::to_string(l.order)});
    return out;
}

struct PriceFilter {
    // No category means all of them; no currency means that prices stay in their own.
    std::optional<I> category, currency;
};

Expected pricelist(const Tables& db, const PriceFilter& f) {
    struct Line {
        std::string categoryName;
        I category;
        std::string name;
        I id;
        double price;
        I currency;
    };
    std::vector<Line> lines;
    const auto categories = db.names("Categories"), currencies = db.names("Currencies");
    for (const auto& p : db.t.at("Products")) {
        // A price of 0 means no price, and so does an empty one, which real() reads as 0. Such
        // products are not listed.
        if (real(p.at("PRICE1")) == 0) continue;
        if (f.category && integer(p.at("CATEGORY1_ID")) != *f.category) continue;
        const I category = integer(p.at("CATEGORY1_ID"));
        lines.push_back({nameOf(categories, category), category, p.at("NAME"), integer(p.at("ID")), real(p.at("PRICE1")),
                         integer(p.at("CURRENCY1_ID"))});
    }
    // Sorted by category name and then by product name. The codes after each name keep two
    // categories of the same name apart and settle the order of products with equal names.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return std::tie(a.categoryName, a.category, a.name, a.id) < std::tie(b.categoryName, b.category, b.name, b.id);
    });
    Expected out{{"category_id", "category", "product_id", "product", "price", "currency_id", "currency"}};
    // A copy, because the conversion below changes the price and the currency of the line.
    for (Line l : lines) {
        if (f.currency) {
            // It is the product's own currency that may lack a rate here, and then the line keeps
            // its price and currency. The chosen currency must have one.
            const std::optional<double> from = validRate(db, l.currency);
            if (from) {
                // Rounded to the cent after the conversion, unlike the converted columns of the
                // other reports, which keep all their digits. This goes for prices already in the
                // chosen currency as well.
                l.price = std::round(l.price * *from / *validRate(db, *f.currency) * 100.0) / 100.0;
                l.currency = *f.currency;
            }
        }
        out.push_back({std::to_string(l.category), l.categoryName, std::to_string(l.id), l.name, shortest(l.price),
                       std::to_string(l.currency), nameOf(currencies, l.currency)});
    }
    return out;
}

TEST_P(Reports, ReorderAndPriceListEqualTheirDefinitionsOverTheDumpedTables) {
    makeStore(true, addPricesAndRates);
    const Tables db = dumps();
    struct NewCase {
        const char* name;
        std::vector<std::string> args;
        Expected expected;
    };
    // The arguments and the values in braces must agree, as in cases(). The pricelist case that
    // names a store expects the same rows as without one: the store changes the heading of the
    // printed list, not its prices.
    const std::vector<NewCase> all{
        {"reorder, 30 days before the newest line, 14 of cover", {"reorder"}, reorder(db, {})},
        {"reorder over a year", {"reorder", "--days", "400", "--cover=30"}, reorder(db, {std::nullopt, 400, 30})},
        {"reorder of one store", {"reorder", "--store-id", "1", "--days", "60"}, reorder(db, {1, 60, 14})},
        {"reorder, the newest day alone", {"reorder", "--days", "1", "--cover", "3650"}, reorder(db, {std::nullopt, 1, 3650})},
        {"price list", {"pricelist"}, pricelist(db, {})},
        {"price list of a category", {"pricelist", "--category-id", "1"}, pricelist(db, {1, std::nullopt})},
        {"price list of a category without products", {"pricelist", "--category-id", "9"}, pricelist(db, {9, std::nullopt})},
        {"price list in roubles", {"pricelist", "--in-currency", "0"}, pricelist(db, {std::nullopt, 0})},
        {"price list in yuan, a store named", {"pricelist", "--in-currency=3", "--store-id", "1"}, pricelist(db, {std::nullopt, 3})},
    };
    for (const NewCase& c : all) {
        SCOPED_TRACE(c.name);
        ToolRun r = report(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(parseCsv(r.out), c.expected);
    }
    // The fixture reaches what the cases are about: out of stock with sales first, an order
    // rounded up, a sale of nothing with no cover, a price that cannot be converted.
    const std::string lines = report({"reorder"}).out;
    // Finding the text at position 0 proves that these lines come first. Their covers are -20 and
    // 0 days, below all others. For product 6 the order is (14 x 3 + 2 x 30 + 29) / 30, which is 4
    // in whole numbers.
    EXPECT_EQ(lines.rfind("store_id,store,product_id,product,stock,sold,per_day,cover_days,to_order\n"
                          "1,Главный,6,Вода,-2,3,0.1,-20,4\n1,Главный,5,Сок,0,2,", 0), 0u) << lines;
    EXPECT_NE(lines.find("1,Главный,1,Чай,14,40,"), std::string::npos) << lines;
    EXPECT_NE(lines.find(",10.5,5\n"), std::string::npos) << lines;  // 14 x 30 / 40; 14 x 40 / 30 - 14 = 4.67
    EXPECT_NE(lines.find("1,Главный,2,Кофе,3,0,0,,0\n"), std::string::npos) << lines;
    EXPECT_NE(report({"pricelist", "--in-currency", "0"}).out.find("1,Напитки,5,Сок,3.333,2,EUR\n"), std::string::npos);
    EXPECT_NE(report({"pricelist", "--in-currency", "0"}).out.find("1,Напитки,6,Вода,12.56,0,руб\n"), std::string::npos);
}

TEST_P(Reports, ATotalInOneCurrencyConvertsByTheRatesAndLeavesOutWhatHasNone) {
    makeStore(true, addPricesAndRates);
    const Tables db = dumps();
    struct ConvertCase {
        std::vector<std::string> args;
        Expected expected;
        std::size_t currencyColumn;
        std::vector<std::size_t> amounts;
        I chosen;
    };
    // Each case gives the index of the currency code, the indices of the columns holding money,
    // and the currency to convert into. The same expected rows as without conversion are used, and
    // withConversion adds the new columns to them.
    const std::vector<ConvertCase> all{
        {{"revenue", "--in-currency", "0"}, revenue(db, {}), 1, {5, 6}, 0},
        {{"revenue", "--by", "day", "--in-currency", "3", "--from", "2001-12-01"}, revenue(db, {std::nullopt, "2001-12-01", "", true, 0}), 1, {5, 6}, 3},
        {{"products", "--in-currency=1"}, products(db, {}), 2, {6, 7}, 1},
        {{"stock", "--in-currency", "1"}, stock(db, {}), 2, {6}, 1},
        {{"customers", "--in-currency", "3"}, customers(db, {}), 2, {6, 7, 8}, 3},
    };
    for (const ConvertCase& c : all) {
        SCOPED_TRACE(c.args[0] + " in " + std::to_string(c.chosen));
        ToolRun r = report(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The converted columns are added at the right, so the columns of the plain report keep
        // their places and amounts.
        const Expected expected = withConversion(c.expected, db, c.chosen, c.currencyColumn, c.amounts);
        ASSERT_EQ(parseCsv(r.out), expected);

        // The total in the chosen currency is the sum of the converted amounts; every currency
        // without a rate has its own totals under "Не пересчитано" and is in none of them.
        reports::ReportOptions o;
        o.kind = reports::findReport(c.args[0])->kind;
        o.inCurrency = static_cast<std::int32_t>(c.chosen);
        // Repeats the options of the case for the direct call below. It relies on --by being the
        // second argument in the one case that has it, and on that case starting on 2001-12-01.
        o.byDay = c.args[1] == "--by";
        if (o.byDay) o.fromDay = *reports::parseReportDay("2001-12-01");
        auto dm = openStore(*GetParam(), dir.path());  // the converter keeps out while it is open
        const reports::ReportResult result = reports::RunReport(dm->store(), o);
        // The store is closed before the totals are made, so TotalRows and NoteLines have to work
        // from the result alone.
        dm->DMDestroy();
        const auto totals = reports::TotalRows(result);
        // The new columns are the rate and then one for each amount. Revenue has 7 + 1 + 2 = 10
        // columns, so its rate is at 10 - 2 - 1 = 7 and the converted amounts follow at 8 and 9.
        const std::size_t rateColumn = expected[0].size() - c.amounts.size() - 1;
        std::vector<std::string> one(result.def->columns.size());
        for (std::size_t a = 0; a < c.amounts.size(); ++a) {
            double sum = 0;
            // The empty cells of rows without a rate read as 0 and add nothing. The sum is made
            // from unrounded amounts and rounded only when cellText writes it.
            for (std::size_t row = 1; row < expected.size(); ++row) sum += real(expected[row][rateColumn + 1 + a]);
            // The total is shown under the original amount's column, so it is kept at that index
            // and written in that column's format.
            one[c.amounts[a]] = reports::cellText(result.def->columns[c.amounts[a]], store::Value{sum});
        }
        std::set<std::string> left;
        for (std::size_t row = 1; row < expected.size(); ++row)
            if (expected[row][rateColumn].empty()) left.insert(expected[row][c.currencyColumn]);
        bool found = false;
        std::set<std::string> leftShown;
        for (const auto& t : totals) {
            if (t[0] == "Итого в валюте") {
                found = true;
                EXPECT_EQ(t[c.currencyColumn], std::to_string(c.chosen));
                for (std::size_t a : c.amounts) EXPECT_EQ(t[a], one[a]) << expected[0][a];
            }
            if (t[0] == "Не пересчитано") leftShown.insert(t[c.currencyColumn]);
        }
        EXPECT_TRUE(found);
        // Equal sets cut both ways: no currency without a rate may be missing from the rows, and
        // none with a rate may be listed there.
        EXPECT_EQ(leftShown, left);
        const std::vector<std::string> notes = reports::NoteLines(result);
        ASSERT_GE(notes.size(), 2u);
        EXPECT_NE(notes[1].find("Курсы (единиц базовой валюты за единицу): "), std::string::npos) << notes[1];
        // A third note is there exactly when something was left out of the total.
        EXPECT_EQ(notes.size() == 3, !left.empty());
    }
    // The fixture reaches both kinds left out: a currency that does not exist, one of rate 0.
    EXPECT_NE(report({"revenue", "--in-currency", "0"}).out.find("2001-02,7,,1,1,3.25,0.5,,,\n"), std::string::npos);
    EXPECT_NE(report({"revenue", "--in-currency", "1"}).out.find("2001-12,2,EUR,1,2,20,4,,,\n"), std::string::npos);
    // Multiplied by 12.5 and divided by 90, the rate of the chosen currency, with the same order
    // of operations as in withConversion, so that the digits agree.
    EXPECT_NE(report({"revenue", "--in-currency", "1"})
                  .out.find("2001-12,3,CNY,1,3,5.5,1,12.5," + shortest(5.5 * 12.5 / 90) + "," + shortest(1 * 12.5 / 90) + "\n"),
              std::string::npos);
}

TEST_P(Reports, ThePdfsOfTheNewReportsSayWhatTheyUsedAndLeftOut) {
    makeStore(true, addPricesAndRates);
    struct PdfCase {
        std::vector<std::string> args;
        std::vector<std::string> wanted;
    };
    // Each text must be found in the PDF in one piece. The counts of products without a price
    // follow the category: two in the whole list, one in category 2, which is the one added with
    // price 0.
    const std::vector<PdfCase> pdfs{
        {{"revenue", "--in-currency", "1"},
         {"Итого также в валюте USD", "Итого в валюте", "Не пересчитано", "Курсы (единиц базовой валюты за единицу): USD 90; руб 1; CNY 12,5",
          "Итого в валюте USD = сумма × курс валюты строки ÷ 90", "код 2, код 7"}},
        {{"reorder", "--store-id", "1"}, {"Что заказать", "Склад: Главный", "Продажи за 30 дн.", "Вода", "Сок"}},
        {{"pricelist", "--store-id", "1", "--in-currency", "0"},
         {"Прайс-лист — Главный на " + reports::dayText(reports::today()), "Цены в валюте руб", "Напитки", "Бакалея",
          "Без цены (PRICE1 = 0) не вошли товаров: 2", "Мёд"}},
        {{"pricelist", "--category-id", "2"}, {"Категория: Бакалея", "Без цены (PRICE1 = 0) не вошли товаров: 1"}},
    };
    // Words that a report must not print: the price list has its store in the title and no line of
    // its own for it, and reorder has nothing to total.
    const std::vector<std::pair<std::string, std::string>> absent{{"pricelist", "Склад:"}, {"reorder", "Итого"}};
    for (const PdfCase& c : pdfs) {
        SCOPED_TRACE(c.args[0]);
        const fs::path pdf = dir / (c.args[0] + ".pdf");
        std::vector<std::string> args = c.args;
        for (const char* a : {"--format", "pdf", "--output"}) args.emplace_back(a);
        args.push_back(pdf.string());
        ToolRun r = report(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // With -raw pdftotext keeps the order in which the text was drawn and does not imitate the
        // columns, so a phrase is not pulled apart by padding.
        const std::string text = shell("pdftotext -raw '" + pdf.string() + "' - 2>&1");
        for (const std::string& w : c.wanted) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
        for (const auto& [kind, word] : absent) {
            if (kind == c.args[0]) {
                EXPECT_EQ(text.find(word), std::string::npos) << word << "\n" << text;
            }
        }
    }
}

TEST_P(Reports, ReorderAndPriceListOfEmptyTablesAreTheirHeaderAlone) {
    makeStore(false);
    EXPECT_EQ(report({"reorder"}).out, "store_id,store,product_id,product,stock,sold,per_day,cover_days,to_order\n");
    // Unlike the plain list, this one fails on empty tables: currency 0 has no row, and the chosen
    // currency is checked before anything is printed.
    EXPECT_EQ(report({"pricelist", "--in-currency", "0"}).status, cli::kExitError);  // no currency to convert into
    EXPECT_EQ(report({"pricelist"}).out, "category_id,category,product_id,product,price,currency_id,currency\n");
}

TEST_P(Reports, AListOfShortNamesIsPrintedInTwoColumns) {
    makeStore(false, [](store::TDM& dm) {
        addRow(dm.Categories, {I{1}, "Чай"});
        addRow(dm.Currencies, {I{0}, "руб", 1.0});
        for (I i = 1; i <= 120; ++i) {
            char name[16];
            // Three digits in every name, so that no name is the beginning of another: without the
            // zeros a search for number 1 would also find 10 and 100. The Cyrillic letters take
            // two bytes each, which makes 12 bytes and the closing zero, within the 16.
            std::snprintf(name, sizeof name, "Сорт %03d", static_cast<int>(i));
            addRow(dm.Products, {i, std::string(name), "", I{1}, 10.0 + static_cast<double>(i), I{0}, store::Value{}, store::Value{}});
        }
    });
    const fs::path pdf = dir / "prices.pdf";
    ASSERT_EQ(report({"pricelist", "--format", "pdf", "--output", pdf.string()}).status, 0);
    // A4 is 595 x 842 points: the halves of page 1 apart.
    auto half = [&](int x) {
        // Cuts one half out of the first page. pdftotext works at 72 dots per inch unless told
        // otherwise, so its pixels are the points of the page.
        return shell("pdftotext -f 1 -l 1 -x " + std::to_string(x) + " -y 0 -W 297 -H 842 -raw '" + pdf.string() + "' - 2>&1");
    };
    const std::string leftHalf = half(0), rightHalf = half(298);
    EXPECT_NE(leftHalf.find("Сорт 001"), std::string::npos) << leftHalf;
    EXPECT_EQ(rightHalf.find("Сорт 001"), std::string::npos) << rightHalf;
    EXPECT_NE(rightHalf.find("Товар"), std::string::npos) << rightHalf;  // the header again
    // The right column goes on where the left one stops.
    std::size_t last = 0;
    // Finds the highest number in the left column, whatever the length of the page allows. The
    // next name must then head on at the right; if all 120 stood on the left, it would be number
    // 121, which does not exist, and the check would fail.
    for (int i = 1; i <= 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Сорт %03d", i);
        if (leftHalf.find(name) != std::string::npos) last = static_cast<std::size_t>(i);
    }
    ASSERT_GT(last, 10u);
    char next[16];
    std::snprintf(next, sizeof next, "Сорт %03d", static_cast<int>(last + 1));
    EXPECT_NE(rightHalf.find(next), std::string::npos) << rightHalf;
    const std::string all = shell("pdftotext -raw '" + pdf.string() + "' - 2>&1");
    // All pages together must hold each name, so none is lost where a column or a page ends.
    for (int i = 1; i <= 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Сорт %03d", i);
        EXPECT_NE(all.find(name), std::string::npos) << name;
    }
}

TEST_P(Reports, TheNewOptionsRefuseWhatTheyCannotDoAndWriteNothing) {
    makeStore(true, addPricesAndRates);
    struct Bad {
        std::vector<std::string> args;
        const char* said;
    };
    // The first group is refused from the options alone. The last four are well formed and fail
    // only once the currency table is read, and two of them name an output file, which must not
    // appear even so.
    const std::vector<Bad> bad{
        {{"reorder", "--days", "0"}, "--days needs a whole number from 1 to 3650, not '0'"},
        {{"reorder", "--days", "3651"}, "--days needs a whole number from 1 to 3650"},  // 10 years is the last one
        {{"reorder", "--cover", "-1"}, "--cover needs"},
        {{"reorder", "--cover", "x"}, "--cover needs"},
        {{"stock", "--days", "5"}, "--days applies to reorder only"},
        {{"revenue", "--cover", "5"}, "--cover applies to reorder only"},
        {{"revenue", "--category-id", "1"}, "--category-id applies to pricelist only"},
        {{"reorder", "--in-currency", "0"}, "--in-currency applies to"},
        {{"revenue", "--in-currency", "x"}, "--in-currency needs a whole number"},
        {{"customers", "--from", "2001-01-01", "--in-currency"}, "--in-currency needs a value"},
        {{"reorder", "--from", "2001-01-01"}, "--from applies to"},
        {{"pricelist", "--top", "3"}, "--top applies to"},
        // A currency to total in must exist and have a rate.
        {{"revenue", "--in-currency", "99"}, "Валюты с кодом 99 нет: пересчитать в неё нельзя."},
        {{"pricelist", "--in-currency", "2"}, "У валюты «EUR» (код 2) нет курса: пересчитать в неё нельзя."},
        {{"stock", "--in-currency", "2", "--format", "pdf", "--output", (dir / "out.pdf").string()}, "(код 2) нет курса"},
        {{"stock", "--in-currency", "7", "--output", (dir / "out.csv").string()}, "Валюты с кодом 7 нет"},
    };
    for (const Bad& b : bad) {
        std::string shown;
        for (const auto& a : b.args) shown += a + " ";
        SCOPED_TRACE(shown);
        ToolRun r = report(b.args);
        EXPECT_EQ(r.status, cli::kExitError);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(b.said), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    EXPECT_FALSE(fs::exists(dir / "out.csv"));
    // Both ends of the day counts are taken.
    EXPECT_EQ(report({"reorder", "--days", "3650", "--cover", "1"}).status, 0);
}

// The whole suite runs once for each of the two builds, with the program name as the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Builds, Reports, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace
