// The stock movement report through the converter: three imports of a handheld's stock with sales
// between them, on both kinds of store.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Converter.h"
#include "history/StockHistory.h"
#include "reports/Reports.h"
#include "testing/TestSupport.h"

namespace {

using namespace testing_support;
using store::BuildTraits;
using store::Value;

// Dates are day counts with the time of day in the fraction, so .5 is noon and kFirst + 3 is noon
// three days later. The ten-day gaps leave room to date sales between two imports.
constexpr double kFirst = 40000.5, kSecond = 40010.5, kThird = 40020.5;  // 06.07.2009 ... 26.07.2009, noon
// Shared by all tests in the process; importAt sets it before each import, so no test depends on
// the value left by another.
double clockNow = kFirst;
double fixedClock() { return clockNow; }

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the command in this process with string streams in place of the console, so tests can check
// the exit status, output and error text separately.
ToolRun converter(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = cli::runConverter(args, out, err);
    return {status, out.str(), err.str()};
}

class MovementReport : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        history::setClock(fixedClock);
        fs::create_directories(dir / "desk");
        fs::create_directories(dir / "device");
        device = openStore(traits(), dir / "device");
        addRow(device->StoresList, {Value{std::int64_t{1}}, Value{std::string("Главный")}, Value{std::string()}});
        // The comma in this name makes the CSV report quote the field, while the chart shows the
        // name without quotes.
        addRow(device->StoresList, {Value{std::int64_t{2}}, Value{std::string("Рынок, у ворот")}, Value{std::string()}});
        for (auto [id, name] : {std::pair{10, "Чай"}, std::pair{11, "Кофе"}})
            addRow(device->Products, {Value{std::int64_t{id}}, Value{std::string(name)}, Value{std::string()},
                                      Value{std::int64_t{0}}, Value{1.0}, Value{std::int64_t{0}}, Value{0.0},
                                      Value{std::int64_t{0}}});
    }
    void TearDown() override { history::setClock(nullptr); }
    const BuildTraits& traits() const { return *GetParam(); }
    // Inserts the desk store's location right after the command word, so {"report", "movement"}
    // becomes report, option, path, movement. args must therefore hold at least the command.
    std::vector<std::string> on(std::vector<std::string> args) {
        const fs::path desk = storeLocation(traits(), dir / "desk");
        args.insert(args.begin() + 1, {traits().isKD() ? "--store" : "--data-dir", desk.string()});
        return args;
    }
    // Replaces the whole stock with rows of store, product and quantity. A product left out is
    // gone from the device, and a store and product pair may occur more than once.
    void stock(const std::vector<std::array<std::int64_t, 3>>& rows) {
        device->StoresState.EmptyTable();
        for (const auto& r : rows) addRow(device->StoresState, {Value{r[0]}, Value{r[1]}, Value{r[2]}});
    }
    // Sales pile up on the device, as the fixture never empties ReqPos. A later export may carry
    // earlier sales again, yet the report must count each one only in the interval its date falls
    // in.
    void sale(std::int64_t storeId, std::int64_t productId, std::int64_t qty, double date) {
        addRow(device->ReqPos, {Value{std::int64_t{1}}, Value{storeId}, Value{productId}, Value{2.0}, Value{1.0},
                                Value{date}, Value{qty}, Value{std::int64_t{0}}});
    }
    void importAt(double when) {
        // A new numbered folder for each round (files1, files2 and so on) keeps one export's files
        // out of the next import.
        const fs::path files = dir / ("files" + std::to_string(++exports));
        fs::create_directories(files);
        const fs::path from = storeLocation(traits(), dir / "device");
        device.reset();  // the converter opens it exclusively
        ASSERT_EQ(converter({"export", traits().isKD() ? "--store" : "--data-dir", from.string(), files.string()}).status, 0);
        // Reopened so that stock() and sale() can go on changing the device before the next round.
        device = openStore(traits(), dir / "device");
        // Must come before the import, because the moves it records are expected to carry this
        // time.
        clockNow = when;
        const ToolRun r = converter(on({"import", files.string()}));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Stock 5 and 7 of tea in the two stores; 2 sold in the first, the second receives 4 beside
    // the 1 it sold, coffee appears; then 1 tea sold with no change, and all the coffee is lost.
    void threeImports() {
        stock({{1, 10, 5}, {2, 10, 7}});
        sale(1, 10, 9, kFirst - 1);  // before the first import: not counted anywhere
        importAt(kFirst);
        // The two tea rows of the second store add up to 6 + 4 = 10. Against 7 before, that is a
        // change of 3; with 1 sold, 4 came from elsewhere.
        stock({{1, 10, 3}, {2, 10, 6}, {2, 10, 4}, {2, 11, 2}});
        sale(1, 10, 2, kFirst + 3);
        sale(2, 10, 1, kFirst + 4);
        importAt(kSecond);
        // Coffee is left out, not set to zero, and must still be reported as falling from 2 to 0.
        // The second store's tea is now one row of 10, equal to the earlier sum, so it makes no
        // move.
        stock({{1, 10, 2}, {2, 10, 10}});
        sale(1, 10, 1, kSecond + 1);
        importAt(kThird);
    }

    TempDir dir;
    // Declared after dir, so it is destroyed first and the store closes before the directory
    // object goes.
    std::unique_ptr<store::TDM> device;
    int exports = 0;
};

// programName becomes part of the test name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Builds, MovementReport, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// The last column is change plus sold: -2 + 2 gives 0, 3 + 1 gives 4, and -2 + 0 gives -2 for the
// lost coffee.
const std::string kHeader = "date,kind,store_id,store,product_id,product,qty_before,qty_after,change,sold,unexplained\n";

TEST_P(MovementReport, ListsEveryImportsMovesWithTheSalesTheyDoNotExplain) {
    threeImports();
    ToolRun r = converter(on({"report", "movement"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The first import leaves sold and unexplained empty, having no earlier import to count sales
    // from; later rows print 0 when nothing was sold. Rows run by time, then store, then product.
    EXPECT_EQ(r.out, kHeader +
                         "2009-07-06 12:00:00,импорт,1,Главный,10,Чай,0,5,5,,\n"
                         "2009-07-06 12:00:00,импорт,2,\"Рынок, у ворот\",10,Чай,0,7,7,,\n"
                         "2009-07-16 12:00:00,импорт,1,Главный,10,Чай,5,3,-2,2,0\n"
                         "2009-07-16 12:00:00,импорт,2,\"Рынок, у ворот\",10,Чай,7,10,3,1,4\n"
                         "2009-07-16 12:00:00,импорт,2,\"Рынок, у ворот\",11,Кофе,0,2,2,0,2\n"
                         "2009-07-26 12:00:00,импорт,1,Главный,10,Чай,3,2,-1,1,0\n"
                         "2009-07-26 12:00:00,импорт,2,\"Рынок, у ворот\",11,Кофе,2,0,-2,0,-2\n");

    // Both date forms are accepted, and --to takes in its whole day, since the move at noon on the
    // 26th is listed. Cutting off the first import still leaves 5 as the quantity before the
    // second.
    r = converter(on({"report", "movement", "--product-id", "10", "--store-id", "1", "--from", "2009-07-10",
                      "--to", "26.07.2009"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kHeader +
                         "2009-07-16 12:00:00,импорт,1,Главный,10,Чай,5,3,-2,2,0\n"
                         "2009-07-26 12:00:00,импорт,1,Главный,10,Чай,3,2,-1,1,0\n");
    EXPECT_EQ(converter(on({"report", "movement", "--to", "2009-07-05"})).out, kHeader);
}

// The quantity of each store and product as of every import, carried over the imports that
// left it as it was.
TEST_P(MovementReport, ChartsTheQuantityOverTheImports) {
    threeImports();
    auto s = store::makeStore(traits(), storeLocation(traits(), dir / "desk"), store::OpenMode::ReadOnly);
    s->Open();
    reports::ReportOptions o;
    o.kind = reports::ReportKind::Movement;
    const reports::ChartData chart = reports::MakeChart(reports::RunReport(*s, o));
    EXPECT_EQ(chart.categories,
              (std::vector<std::string>{"2009-07-06 12:00:00", "2009-07-16 12:00:00", "2009-07-26 12:00:00"}));
    std::map<std::string, std::vector<double>> series;
    // Keyed by name, so the comparison does not depend on the order of the series.
    for (const auto& one : chart.series) series[one.name] = one.values;
    // Each series needs one value per import: coffee starts at 0 before it appears, and the second
    // store's tea repeats 10 for the third import, which has no row for it.
    EXPECT_EQ(series, (std::map<std::string, std::vector<double>>{{"Чай, Главный", {5, 3, 2}},
                                                                   {"Чай, Рынок, у ворот", {7, 10, 10}},
                                                                   {"Кофе, Рынок, у ворот", {0, 2, 0}}}));
    EXPECT_TRUE(chart.lines);
    EXPECT_TRUE(chart.note.empty());
}

TEST_P(MovementReport, PrintsAsTheOtherReportsAndKnowsItsOptions) {
    threeImports();
    const fs::path pdf = dir / "movement.pdf";
    ToolRun r = converter(on({"report", "movement", "--product-id", "11", "--format", "pdf", "--output", pdf.string()}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Error output is merged into the text, so a failed pdftotext run shows its message in the
    // failed expectation.
    const std::string text = shell("pdftotext -layout '" + pdf.string() + "' - 2>&1");
    for (const char* shown : {"Движение товаров", "Товар: Кофе", "Приход/потери", "Рынок, у ворот"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    // An option of another report, a product id that is not a number, and an option movement does
    // not take. Each must fail and point to the help; the failure message reads bad[2], so every
    // case needs three words.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"report", "stock", "--product-id", "1"},
                                                {"report", "movement", "--product-id", "x"},
                                                {"report", "movement", "--top", "3"}}) {
        r = converter(on(bad));
        EXPECT_EQ(r.status, cli::kExitError) << bad[1] << " " << bad[2];
        EXPECT_NE(r.err.find("report --help"), std::string::npos) << r.err;
    }
}

// A store made before the history was kept reports an empty list, and reading it writes nothing.
TEST_P(MovementReport, AStoreWithoutHistoryIsAnEmptyReport) {
    // Creates the desk store and closes it at once, with no import, before the converter opens it.
    openStore(traits(), dir / "desk").reset();
    const ToolRun r = converter(on({"report", "movement"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kHeader);
}

}  // namespace
