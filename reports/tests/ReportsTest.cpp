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
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "testing/ReportFixture.h"
#include "testing/TestSupport.h"
#include "cli/Converter.h"
#include "store/Schema.h"

namespace {

using namespace testing_support;
using store::BuildTraits;
using I = std::int64_t;

// ---- Reading CSV ----

using CsvRow = std::vector<std::string>;

std::vector<CsvRow> parseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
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

ToolRun converter(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = cli::runConverter(args, out, err);
    return {status, out.str(), err.str()};
}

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
    std::optional<I> store;
    std::string from, to;  // ISO days, empty for open
    bool byDay = false;
    std::size_t top = 0;
};

struct Tables {
    std::map<std::string, Dumped> t;
    std::map<I, std::string> names(const std::string& table) const {
        std::map<I, std::string> out;
        for (const auto& row : t.at(table)) out[integer(row.at("ID"))] = row.at("NAME");
        return out;
    }
};

std::string nameOf(const std::map<I, std::string>& names, I id) {
    auto it = names.find(id);
    return it == names.end() ? "" : it->second;
}

bool inPeriod(const Filter& f, const std::string& isoDate) {
    const std::string day = isoDay(isoDate);
    return (f.from.empty() || day >= f.from) && (f.to.empty() || day <= f.to);
}

struct Sums {
    I count = 0, qty = 0, open = 0;
    double a = 0, b = 0, c = 0;
};

using Expected = std::vector<CsvRow>;

Expected revenue(const Tables& db, const Filter& f) {
    std::map<std::pair<std::string, I>, Sums> groups;
    for (const auto& r : db.t.at("ReqPos")) {
        if (f.store && integer(r.at("STORE_ID")) != *f.store) continue;
        if (!inPeriod(f, r.at("DATE"))) continue;
        std::string period = isoDay(r.at("DATE")).substr(0, f.byDay ? 10 : 7);
        Sums& s = groups[{period, integer(r.at("CURRENCY_ID"))}];
        ++s.count, s.qty += integer(r.at("QTY")), s.a += real(r.at("COST")), s.b += real(r.at("PROFIT"));
    }
    Expected out{{"period", "currency_id", "currency", "lines", "qty", "cost", "profit"}};
    const auto currencies = db.names("Currencies");
    for (const auto& [key, s] : groups)
        out.push_back({key.first, std::to_string(key.second), nameOf(currencies, key.second), std::to_string(s.count),
                       std::to_string(s.qty), shortest(s.a), shortest(s.b)});
    return out;
}

Expected products(const Tables& db, const Filter& f) {
    std::map<std::pair<I, I>, Sums> groups;
    for (const auto& r : db.t.at("ReqPos")) {
        if (f.store && integer(r.at("STORE_ID")) != *f.store) continue;
        if (!inPeriod(f, r.at("DATE"))) continue;
        Sums& s = groups[{integer(r.at("PRODUCT_ID")), integer(r.at("CURRENCY_ID"))}];
        ++s.count, s.qty += integer(r.at("QTY")), s.a += real(r.at("COST")), s.b += real(r.at("PROFIT"));
    }
    std::vector<std::pair<std::pair<I, I>, Sums>> sorted(groups.begin(), groups.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.second.a > y.second.a; });
    if (f.top && sorted.size() > f.top) sorted.resize(f.top);
    Expected out{{"product_id", "product", "currency_id", "currency", "lines", "qty", "cost", "profit"}};
    const auto productNames = db.names("Products"), currencies = db.names("Currencies");
    for (const auto& [key, s] : sorted)
        out.push_back({std::to_string(key.first), nameOf(productNames, key.first), std::to_string(key.second),
                       nameOf(currencies, key.second), std::to_string(s.count), std::to_string(s.qty), shortest(s.a),
                       shortest(s.b)});
    return out;
}

Expected stock(const Tables& db, const Filter& f) {
    std::map<I, std::pair<I, double>> productCurrencyPrice;
    for (const auto& p : db.t.at("Products"))
        productCurrencyPrice[integer(p.at("ID"))] = {integer(p.at("CURRENCY1_ID")), real(p.at("PRICE1"))};
    std::map<std::pair<I, I>, Sums> groups;
    for (const auto& r : db.t.at("StoresState")) {
        if (f.store && integer(r.at("STORE_ID")) != *f.store) continue;
        auto product = productCurrencyPrice.find(integer(r.at("PRODUCT_ID")));
        I currency = product == productCurrencyPrice.end() ? -1 : product->second.first;
        double price = product == productCurrencyPrice.end() ? 0.0 : product->second.second;
        Sums& s = groups[{integer(r.at("STORE_ID")), currency}];
        ++s.count, s.qty += integer(r.at("QTY")), s.a += static_cast<double>(integer(r.at("QTY"))) * price;
    }
    Expected out{{"store_id", "store", "currency_id", "currency", "products", "qty", "value"}};
    const auto stores = db.names("StoresList"), currencies = db.names("Currencies");
    for (const auto& [key, s] : groups)
        out.push_back({std::to_string(key.first), nameOf(stores, key.first), std::to_string(key.second),
                       nameOf(currencies, key.second), std::to_string(s.count), std::to_string(s.qty), shortest(s.a)});
    return out;
}

Expected customers(const Tables& db, const Filter& f) {
    std::map<std::pair<I, I>, Sums> groups;
    for (const auto& r : db.t.at("Requests")) {
        if (!inPeriod(f, r.at("DATE"))) continue;
        Sums& s = groups[{integer(r.at("CUSTOMER_ID")), integer(r.at("CURRENCY_ID"))}];
        ++s.count;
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

class Reports : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    std::vector<std::string> storeArgs() const {
        const fs::path where = storeLocation(*GetParam(), dir.path());
        return {GetParam()->isKD() ? "--store" : "--data-dir", where.string()};
    }
    ToolRun report(std::vector<std::string> args) const {
        std::vector<std::string> all{"report"};
        for (const auto& a : storeArgs()) all.push_back(a);
        all.insert(all.end(), args.begin(), args.end());
        return converter(all);
    }
    Tables dumps() const {
        Tables db;
        for (const store::TableDef& def : store::Tables()) {
            std::vector<std::string> args{"dump"};
            for (const auto& a : storeArgs()) args.push_back(a);
            args.emplace_back(def.name);
            ToolRun r = converter(args);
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
    void makeStore(bool filled) {
        auto dm = openStore(*GetParam(), dir.path());
        if (filled) fillShop(*dm);
        dm->DMDestroy();
    }
    TempDir dir;
};

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<Expected(const Tables&, const Filter&)> compute;
    Filter filter;
};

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
        EXPECT_EQ(parseCsv(r.out), c.compute(db, c.filter));
    }
    // The fixture reaches what the cases are about.
    EXPECT_NE(report({"revenue"}).out.find("1899-12,0,руб,1,0,0,0\n"), std::string::npos);
    EXPECT_NE(report({"stock"}).out.find("2,\"Киоск, у \"\"вокзала\"\"\",-1,,1,5,0\n"), std::string::npos);
    EXPECT_NE(report({"products"}).out.find("9,,7,,1,1,3.25,0.5\n"), std::string::npos);
}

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
        EXPECT_EQ(r.status, cli::kExitError);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("report --help"), std::string::npos) << r.err;
    }

    TempDir other;
    const fs::path missing = storeLocation(*GetParam(), other.path());
    ToolRun r = converter({"report", GetParam()->isKD() ? "--store" : "--data-dir", missing.string(), "stock"});
    EXPECT_EQ(r.status, cli::kExitError);
    EXPECT_NE(r.err.find(missing.string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(missing));
}

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of the store, by name.
std::map<std::string, std::string> storeFiles(const fs::path& location) {
    std::map<std::string, std::string> out;
    if (fs::is_directory(location))
        for (const auto& e : fs::directory_iterator(location)) out[e.path().filename().string()] = bytesOf(e.path());
    else
        out[location.filename().string()] = bytesOf(location);
    return out;
}

TEST_P(Reports, WritesTheCsvToAFileWhenAskedAndLeavesTheStoreAsItWas) {
    makeStore(true);
    const auto before = storeFiles(storeLocation(*GetParam(), dir.path()));
    const fs::path file = dir / "stock.csv";
    ToolRun r = report({"stock", "--output", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream in(file);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), report({"stock"}).out);
    EXPECT_EQ(report({"revenue", "--format", "pdf", "--output", (dir / "r.pdf").string()}).status, 0);
    EXPECT_TRUE(storeFiles(storeLocation(*GetParam(), dir.path())) == before);

    // An output that names a file of the store is refused, the store kept.
    const fs::path storeFile = GetParam()->isKD() ? storeLocation(*GetParam(), dir.path())
                                                  : storeLocation(*GetParam(), dir.path()) / "ReqPos.db";
    for (const char* format : {"csv", "pdf"}) {
        ToolRun r = report({"revenue", "--format", format, "--output", storeFile.string()});
        EXPECT_EQ(r.status, cli::kExitError);
        EXPECT_NE(r.err.find(": это файл базы данных, он оставлен без изменений. Выберите другой файл."), std::string::npos) << r.err;
    }
    EXPECT_TRUE(storeFiles(storeLocation(*GetParam(), dir.path())) == before);
}

// Runs a shell command; its standard output.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A sum as the printed report writes it and pdftotext reads it back: to the cent, halves away from
// zero, thousands apart (the no-break space comes back as a plain one), a decimal comma.
std::string printedSum(double v) {
    const long long cents = std::llround(v * 100);
    const std::string digits = std::to_string(std::llabs(cents) / 100);
    std::string out = cents < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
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
        for (std::size_t r = 1; r < c.expected.size(); ++r)
            totals[c.expected[r][currencyColumn]] += std::strtod(c.expected[r][c.summed].c_str(), nullptr);
        ASSERT_FALSE(totals.empty());
        for (const auto& [currency, total] : totals)
            EXPECT_NE(text.find(" " + printedSum(total)), std::string::npos) << currency << "\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Reports, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace
