// How the reports write their figures for a person (the CSV keeps them whole), what their charts
// merge, and the printed page read back with pdftotext: every figure whole, nothing over another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "reports/Reports.h"
#include "store/DateTime.h"
#include "testing/ReportFixture.h"
#include "testing/TestSupport.h"

namespace {

using namespace testing_support;
using store::BuildTraits;
using I = std::int64_t;
using reports::ColumnKind;
using T = store::FieldType;

// U+00A0 in UTF-8 takes two bytes, so code that looks for it or replaces it has to work with the
// whole string and its size, not with one char.
const std::string kNbsp = "\xC2\xA0";

// Rounded half away from zero to the cent and grouped, computed here apart from the report code.
std::string money(double v) {
    // llround takes halves away from zero. From here on the sign and the digits go apart: -5 cents
    // divided by 100 is 0, which would lose the minus, so the digits come from the absolute value.
    const long long cents = std::llround(v * 100);
    std::string digits = std::to_string(std::llabs(cents) / 100), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes before a digit when the digits left, itself included, are a multiple of
        // three. For 1234567 that is at i = 1 (six left) and i = 4 (three left); the test on i
        // keeps a space off the front.
        if (i && (digits.size() - i) % 3 == 0) out += kNbsp;
        out += digits[i];
    }
    char frac[8];
    std::snprintf(frac, sizeof frac, ",%02lld", std::llabs(cents) % 100);
    // The sign is read from the rounded cents and not from v, so -0.001 becomes 0 cents and prints
    // as 0,00 without a minus.
    return (cents < 0 ? "-" : "") + out + frac;
}

TEST(ReportFigures, CellsReadAsTheirColumnsKindSays) {
    struct Case {
        const char* name;
        reports::ReportColumn column;
        store::Value value;
        const char* shown;
    };
    // qty and id are both integers and differ in the last flag alone, which is what makes one
    // grouped and the other plain. Likewise cost and rate are both floats, and the flag and
    // ColumnKind::Real part two fixed decimals from up to four.
    const reports::ReportColumn cost{"cost", T::Float, "", true}, qty{"qty", T::Integer, "", true},
        id{"product_id", T::Integer, "", false}, rate{"rate", T::Float, "", false, ColumnKind::Real},
        name{"product", T::Text, "", false};
    // 0.125 is exact in binary and so a true tie, while 1.005 is stored slightly below itself:
    // multiplying by 100 and rounding would give 1,00, so 1,01 has to come from the decimal text.
    // INT64_MIN has no positive counterpart in 64 bits, so grouping cannot start by negating it.
    const std::vector<Case> cases{  // '_' is the no-break space
        // Sums of single-precision kopecks read as the kopecks they are.
        {"single sum", cost, 29052.580078125, "29_052,58"},
        {"double sum", cost, 1882.1599999999996, "1_882,16"},
        {"a single's tenth", cost, 0.10000000149011612, "0,10"},
        {"cut long", cost, 2290.7999999999993, "2_290,80"},
        // Half a kopeck goes away from zero, on the decimal a person sees.
        {"half up", cost, 0.125, "0,13"},
        {"half down", cost, -0.125, "-0,13"},
        {"1,005 as typed", cost, 1.005, "1,01"},
        {"carry through", cost, 999999.995, "1_000_000,00"},
        {"a minus zero drops its sign", cost, -0.001, "0,00"},
        {"whole", cost, 7.0, "7,00"},
        {"large", cost, 1e15, "1_000_000_000_000_000,00"},
        {"not a number", cost, std::nan(""), "—"},
        {"quantity grouped", qty, I{1234567}, "1_234_567"},
        {"negative quantity", qty, I{-1234}, "-1_234"},
        {"smallest quantity", qty, I{INT64_MIN}, "-9_223_372_036_854_775_808"},
        {"three digits", qty, I{999}, "999"},
        {"an ID is not grouped", id, I{123456}, "123456"},
        {"a rate keeps its decimals", rate, 92.5, "92,5"},
        {"a rate to four places", rate, 1.0 / 3.0, "0,3333"},
        {"a name as it is", name, std::string("Чай 1 000"), "Чай 1 000"},
        {"empty stays empty", cost, store::Value{}, ""},
    };
    for (const Case& c : cases) {
        std::string shown;  // '_' stands for the no-break space
        // Going byte by byte is fine for the Cyrillic and the dash: bytes of a multi-byte UTF-8
        // character are all above 0x7F and cannot be mistaken for '_'.
        for (const char* p = c.shown; *p; ++p) shown += *p == '_' ? kNbsp : std::string(1, *p);
        EXPECT_EQ(reports::cellText(c.column, c.value), shown) << c.name;
    }
}

// Runs each test once per build of the store, in a temporary folder of its own. A test fills the
// store through open(), closes it, and then lets the converter program read it from the same
// folder through pdfText() and csv().
class ReportFigures : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    std::unique_ptr<store::TDM> open() { return openStore(*GetParam(), dir.path()); }
    // The KD build names its store with --store, the other with --data-dir. The text starts with a
    // space and quotes the path, ready to be put straight after the word report in a shell
    // command.
    std::string storeArgs() const {
        return std::string(GetParam()->isKD() ? " --store '" : " --data-dir '") +
               storeLocation(*GetParam(), dir.path()).string() + "'";
    }
    // The converter's PDF of a report, as pdftotext reads it (with -bbox: its words and their boxes).
    std::string pdfText(const std::string& args, const std::string& how) {
        const std::string pdf = (dir / "r.pdf").string();
        // Error output is joined to the normal one and the exit status is echoed last, so a single
        // comparison with "exit 0" proves both that the run succeeded and that it printed nothing.
        const std::string run = shell("'" DESKSUNDUK_CONVERT_EXE "' report" + storeArgs() + " " + args +
                                      " --format pdf --output '" + pdf + "' 2>&1; echo \"exit $?\"");
        EXPECT_EQ(run, "exit 0\n") << args;
        // The lone dash makes pdftotext write to standard output. The options in how go in
        // unquoted, and r.pdf is written anew by each call, so only the latest report can be read.
        return shell("pdftotext " + how + " '" + pdf + "' - 2>&1");
    }
    std::string csv(const std::string& args) {
        return shell("'" DESKSUNDUK_CONVERT_EXE "' report" + storeArgs() + " " + args + " 2>&1");
    }
    TempDir dir;
};

// Splits CSV with a single quoted flag: commas and line ends inside quotes stay in the field, and
// a doubled quote gives one quote character. A row is stored when its line end is met, so text
// after the last line end is not returned.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) row.push_back(field), field.clear();
        else if (c == '\n' && !quoted) row.push_back(field), field.clear(), rows.push_back(row), row.clear();
        else field += c;
    }
    return rows;
}

// pdftotext writes the no-break space as a plain one.
std::string printed(std::string figure) {
    // Each pass replaces the first one left, two bytes by one, and the search ends because the
    // replacement holds no no-break space.
    for (std::size_t at; (at = figure.find(kNbsp)) != std::string::npos;) figure.replace(at, kNbsp.size(), " ");
    return figure;
}

TEST_P(ReportFigures, EveryPdfOfTheShopHoldsEveryPeriodAndEveryFigureWhole) {
    {
        // The block closes the store before the converter, a separate process, opens it.
        auto dm = open();
        fillSmallShop(*dm);
        dm->DMDestroy();
    }
    for (const std::string args : {"revenue", "revenue --by day", "products", "stock", "customers"}) {
        SCOPED_TRACE(args);
        const std::string text = pdfText(args, "-layout");
        EXPECT_EQ(text.find("…"), std::string::npos) << text;
        EXPECT_NE(text.find("Стр. 1 из "), std::string::npos) << text;
        const auto rows = csvRows(csv(args));
        // At least one row under the header is required, or the loops below would pass without
        // checking a figure.
        ASSERT_GT(rows.size(), 1u);
        const std::vector<std::string>& header = rows[0];
        std::map<std::string, std::map<std::size_t, double>> totals;  // by currency, by column
        for (std::size_t r = 1; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < header.size(); ++c) {
                const std::string& name = header[c];
                const std::string& cell = rows[r][c];
                if (name == "period") {
                    EXPECT_NE(text.find(cell), std::string::npos) << cell;
                }
                if (name == "cost" || name == "profit" || name == "value" || name == "realcost") {
                    // The CSV has the number unrounded, so it is rounded and grouped by money()
                    // first and then given plain spaces, as pdftotext returns them.
                    EXPECT_NE(text.find(printed(money(std::strtod(cell.c_str(), nullptr)))), std::string::npos) << cell;
                    // The currency code is column 1 in revenue, after the period, and column 2 in
                    // the others, after a code and a name. Full values are added and rounded once
                    // at the end, so a total may differ by a cent from the sum of the printed
                    // lines.
                    totals[rows[r][header[1] == "currency_id" ? 1 : 2]][c] += std::strtod(cell.c_str(), nullptr);
                }
            }
        }
        for (const auto& [currency, sums] : totals)
            for (const auto& [column, sum] : sums) EXPECT_NE(text.find(printed(money(sum))), std::string::npos) << money(sum);
    }
}

// A store of a hundred and fifty currencies of long names and two years of sales.
void fillManyCurrencies(store::TDM& dm) {
    dm.FBatchMode = true;
    dm.StartTransaction();
    for (I c = 0; c < 150; ++c)
        addRow(dm.Currencies, {c, "Условная расчётная единица номер " + std::to_string(c), 1.0 + static_cast<double>(c)});
    for (I s = 1; s <= 3; ++s) addRow(dm.StoresList, {s, "Склад " + std::to_string(s), ""});
    // p % 150 gives each currency, 0 to 149, exactly two of these 300 products, so the stock
    // report also meets all of them.
    for (I p = 1; p <= 300; ++p)
        addRow(dm.Products, {p, "Товар " + std::to_string(p), "", I{0}, 10.25 + static_cast<double>(p), p % 150, 1.0, I{0}});
    // A name as long as the store keeps: the page turns for it.
    std::string longName;
    for (int w = 1; w <= 40; ++w) longName += "слово" + std::to_string(w) + " ";
    addRow(dm.Products, {I{301}, longName, "", I{0}, 99.5, I{0}, 1.0, I{0}});
    // The one sale of product 301: the loop below reaches products 1 to 300 only. Its sum
    // therefore stands alone in the products report as 1 000 000 000,25, which the test looks for.
    addRow(dm.ReqPos, {I{1}, I{1}, I{301}, 1e9 + 0.25, 12.5, store::EncodeDate(2001, 5, 5), I{3}, I{0}});
    for (I p = 1; p <= 300; ++p) addRow(dm.StoresState, {p % 3 + 1, p, I{p % 40}});
    const double first = store::EncodeDate(2001, 1, 1);
    // 7 shares no factor with 730, so the first 730 lines fall on each day of 2001 and 2002 once;
    // 31 shares none with 150, so each currency gets sales. The charts' 24 months and 150
    // currencies rest on these numbers. The half added to the day is noon.
    for (I i = 0; i < 2000; ++i)
        addRow(dm.ReqPos, {i / 4 + 1, i % 3 + 1, i % 300 + 1, 100.5 + static_cast<double>(i % 977) * 13.25,
                           static_cast<double>(i % 50) * 1.75, first + static_cast<double>((i * 7) % 730) + 0.5, I{1 + i % 9},
                           (i * 31) % 150});
    dm.Commit();
    dm.FBatchMode = false;
}

struct Word {
    double x0, y0, x1, y1;
    std::string text;
};

struct Page {
    double width, height;
    std::vector<Word> words;
};

// The words of each page as pdftotext -bbox gives them.
std::vector<Page> pagesOf(const std::string& html) {
    std::vector<Page> pages;
    // One pattern finds either a page tag (groups 1 and 2) or a word with its box (groups 3 to 7),
    // in the order of the text. The raw string needs its own delimiter because the pattern
    // contains a bracket followed by a quote.
    static const std::regex token(R"re(<page width="([0-9.]+)" height="([0-9.]+)"|<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[0].str().rfind("<page", 0) == 0) {
            pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
            continue;
        }
        // A word belongs to the page tag last seen; before the first one there is no page to put
        // it on.
        if (pages.empty()) continue;
        pages.back().words.push_back({std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), m[7]});
    }
    return pages;
}

TEST_P(ReportFigures, APdfOfManyCurrenciesDrawsNoTextOverAnother) {
    {
        auto dm = open();
        fillManyCurrencies(*dm);
        dm->DMDestroy();
    }
    for (const std::string args : {"revenue", "revenue --by day", "stock", "products"}) {
        SCOPED_TRACE(args);
        const auto pages = pagesOf(pdfText(args, "-bbox"));
        ASSERT_GE(pages.size(), 2u);
        std::set<std::string> words;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto& page = pages[p].words;
            for (std::size_t i = 0; i < page.size(); ++i) {
                words.insert(page[i].text);
                // Starting at i + 1 takes each pair once and never sets a word against itself.
                for (std::size_t j = i + 1; j < page.size(); ++j) {
                    const Word &a = page[i], &b = page[j];
                    // Boxes of neighbouring lines may touch; half a point over is over.
                    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                    const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                    // The overlap is negative where boxes are apart. Boxes at x 10 to 20 and 18 to
                    // 30 share 2 points of width, yet are fine if they share just 0.4 of height:
                    // both must pass the limit.
                    EXPECT_FALSE(w > 0.5 && h > 0.5) << "page " << p + 1 << ": «" << a.text << "» over «" << b.text << "»";
                }
            }
        }
        EXPECT_EQ(words.count("…"), 0u);
        if (args == "products") {
            // Turned to landscape for the long name, which is there word by word; its sum is whole.
            EXPECT_GT(pages[0].width, pages[0].height);
            std::string name;  // as far as the store keeps it
            for (const auto& row : csvRows(csv(args)))
                if (row[0] == "301") name = row[1];
            ASSERT_GT(name.size(), 60u);
            std::istringstream in(name);
            for (std::string word; in >> word;) EXPECT_GE(words.count(word), 1u) << word;
            EXPECT_NE(pdfText(args, "-layout").find("1 000 000 000,25"), std::string::npos);
        }
        // Every period of the table is there whole: the key of its row.
        if (args.rfind("revenue", 0) == 0) {
            const auto rows = csvRows(csv(args));
            // The period has to come back as one word, so a period broken over two lines fails
            // here even though both halves are printed.
            for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(words.count(rows[r][0]), 1u) << rows[r][0];
        }
    }
}

// The sum over all series and bars of the chart, per figure (the caption before the comma).
std::map<std::string, double> chartSums(const reports::ChartData& chart) {
    // A series name such as "Стоимость, руб" counts towards "Стоимость", which adds the currencies
    // together. A name without a comma is used whole.
    std::map<std::string, double> out;
    for (const auto& s : chart.series)
        for (double v : s.values) out[s.name.substr(0, s.name.find(','))] += v;
    return out;
}

std::map<std::string, double> tableSums(const reports::ReportResult& result, const std::vector<std::string>& captions) {
    std::map<std::string, double> out;
    // Columns are picked by their caption. A caption that matches none leaves no entry, and
    // expectSameSums then fails on the number of keys.
    for (std::size_t c = 0; c < result.def->columns.size(); ++c)
        for (const std::string& caption : captions)
            if (caption == result.def->columns[c].caption)
                for (const auto& row : result.rows) out[caption] += reports::cellNumber(row[c]);
    return out;
}

void expectSameSums(const std::map<std::string, double>& a, const std::map<std::string, double>& b) {
    ASSERT_EQ(a.size(), b.size());
    // The chart adds the same values in another order, so the last digits may differ. The
    // tolerance is a millionth of the sum, and never less than a millionth itself: 2 for a sum of
    // 2,000,000.
    for (const auto& [k, v] : a) EXPECT_NEAR(v, b.at(k), 1e-6 * std::max(1.0, std::fabs(v))) << k;
}

TEST_P(ReportFigures, ChartsShowEightSeriesAtMostAndEveryDayInItsWeek) {
    // The store stays open here, since the reports are run inside the test and not by the
    // converter.
    auto dm = open();
    fillManyCurrencies(*dm);
    for (reports::ReportKind kind : {reports::ReportKind::Revenue, reports::ReportKind::Stock}) {
        reports::ReportOptions o;
        o.kind = kind;
        const reports::ReportResult result = reports::RunReport(dm->store(), o);
        const reports::ChartData chart = reports::MakeChart(result);
        EXPECT_LE(chart.series.size(), reports::kChartMaxSeries);
        EXPECT_NE(chart.series.back().name.find("Прочие валюты"), std::string::npos) << chart.series.back().name;
        EXPECT_NE(chart.note.find("валют 150"), std::string::npos) << chart.note;
        // Nothing is dropped: the bars sum to the table.
        expectSameSums(chartSums(chart), tableSums(result, kind == reports::ReportKind::Revenue
                                                               ? std::vector<std::string>{"Стоимость", "Прибыль"}
                                                               : std::vector<std::string>{"Стоимость запасов"}));
    }
    // A top list charts its first rows and says so; the table keeps them all.
    reports::ReportOptions top;
    top.kind = reports::ReportKind::Products;
    const reports::ReportResult products = reports::RunReport(dm->store(), top);
    const reports::ChartData topChart = reports::MakeChart(products);
    // The products report has far more than 31 rows. The note below spells that number out, so it
    // has to change together with kChartMaxCategories.
    EXPECT_EQ(topChart.categories.size(), static_cast<std::size_t>(reports::kChartMaxCategories));
    EXPECT_EQ(topChart.note, "На графике — первые 31 из " + std::to_string(products.rows.size()) + ", все — в таблице");
    // 24 months of days are merged into months, every one of them drawn.
    reports::ReportOptions byDay;
    byDay.byDay = true;
    const reports::ChartData years = reports::MakeChart(reports::RunReport(dm->store(), byDay));
    EXPECT_EQ(years.categories.size(), 24u);
    EXPECT_EQ(years.categories.front(), "2001-01");
    EXPECT_EQ(years.categories.back(), "2002-12");
    EXPECT_NE(years.note.find("месяцы"), std::string::npos) << years.note;
    dm->DMDestroy();

    // A second folder, because dir already holds the store with the many currencies.
    TempDir other;
    auto shop = openStore(*GetParam(), other.path());
    fillSmallShop(*shop);
    const reports::ReportResult days = reports::RunReport(shop->store(), byDay);
    const reports::ChartData weeks = reports::MakeChart(days);
    ASSERT_EQ(days.rows.size() > 31, true);
    EXPECT_LE(weeks.categories.size(), static_cast<std::size_t>(reports::kChartMaxCategories));
    // Weeks run from Monday to Sunday and are cut at the ends of the data: the first holds
    // Thursday to Sunday, the last Monday 28 May to Thursday 31 May.
    EXPECT_EQ(weeks.categories.front(), "01.03–04.03");  // 1 March 2001 was a Thursday
    EXPECT_EQ(weeks.categories.back(), "28.05–31.05");
    EXPECT_NE(weeks.note.find("недели (дней в отчёте: 92)"), std::string::npos) << weeks.note;
    expectSameSums(chartSums(weeks), tableSums(days, {"Стоимость", "Прибыль"}));
    // A month of days is drawn day by day.
    reports::ReportOptions march = byDay;
    // Both bounds belong to the period: 1 to 31 March gives 31 bars, the most that are drawn
    // without merging.
    march.fromDay = reports::parseReportDay("2001-03-01");
    march.toDay = reports::parseReportDay("2001-03-31");
    const reports::ChartData marchChart = reports::MakeChart(reports::RunReport(shop->store(), march));
    EXPECT_EQ(marchChart.categories.size(), 31u);
    EXPECT_EQ(marchChart.note, "");
    shop->DMDestroy();
}

// The program name becomes the test's suffix, so it must be unique among the builds and made of
// characters that gtest takes in a name.
INSTANTIATE_TEST_SUITE_P(Builds, ReportFigures, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace
