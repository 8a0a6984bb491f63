// Prices of many products changed at once: the rounding, the currency change, the rows asked
// for, and the way back through the copy taken first.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "backups/Backups.h"
#include "convert/Commands.h"
#include "prices/Prices.h"
#include "testing/TestSupport.h"

namespace {

using namespace testing_support;
using prices::Rounding;
using store::BuildTraits;
using I = std::int64_t;

// Rounded prices are singles held in doubles, so expected values take the same cast and can be
// compared exactly.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// The table mixes halves, values just below them and the limits of the endings. 12345.678 to the
// ten is 1234 steps and a remainder over half, so 1235 steps, 12350. 1e20 is past the limit of the
// decimal rounding and is only cast to a single.
TEST(RoundPrice, RoundsInDecimalThenTakesTheNearestSingle) {
    const struct {
        double in;
        Rounding rounding;
        double out;
    } cases[] = {
        {19.994, Rounding::Cent, 19.99},
        {2.675, Rounding::Cent, 2.68},  // the double is 2.67499999..., the decimal a half
        {1.005, Rounding::Cent, 1.01},
        {-2.675, Rounding::Cent, -2.68},  // halves away from zero
        {0.004, Rounding::Cent, 0},
        {12.349, Rounding::Tenth, 12.3},
        {12.35, Rounding::Tenth, 12.4},
        {12.5, Rounding::Whole, 13},
        {12.49, Rounding::Whole, 12},
        {15, Rounding::Ten, 20},
        {14.99, Rounding::Ten, 10},
        {12345.678, Rounding::Ten, 12350},
        {19.5, Rounding::End99, 19.99},  // the nearest of 18,99 and 19,99
        {19.4, Rounding::End99, 18.99},
        {20, Rounding::End99, 19.99},
        {0.3, Rounding::End99, 0.99},  // never down to nothing
        {19.5, Rounding::End90, 19.9},
        {19.39, Rounding::End90, 18.9},
        {0, Rounding::End99, 0},  // no price stays no price
        {1e20, Rounding::Cent, 1e20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in);
        EXPECT_EQ(prices::roundPrice(c.in, c.rounding), single(c.out));
    }
    // NaN equals nothing, itself included, so it cannot stand in the table. 0.0 and -0.0 compare
    // equal, so the sign of the zero needs signbit.
    EXPECT_TRUE(std::isnan(prices::roundPrice(std::nan(""), Rounding::Cent)));
    EXPECT_FALSE(std::signbit(prices::roundPrice(-0.004, Rounding::Cent)));
}

// The comma form and an unlisted number must be refused, not taken for the nearest known rounding.
TEST(RoundPrice, RoundingNamesOfTheConverter) {
    EXPECT_EQ(prices::roundingNamed("0.01"), Rounding::Cent);
    EXPECT_EQ(prices::roundingNamed("10"), Rounding::Ten);
    EXPECT_EQ(prices::roundingNamed("99"), Rounding::End99);
    EXPECT_EQ(prices::roundingNamed("0,01"), std::nullopt);
    EXPECT_EQ(prices::roundingNamed("5"), std::nullopt);
}

// Each test gets a new store, once per build. The four products cover the cases of a currency
// change: tea with both prices in one currency that has a rate, coffee with a second currency
// unlike its first, sugar in a currency without a rate, and salt with neither price nor currency.
class Prices : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        dm = openStore(*GetParam(), dir.path());
        addRow(dm->Currencies, {I{0}, "руб", 1.0});
        addRow(dm->Currencies, {I{1}, "USD", 80.0});
        addRow(dm->Currencies, {I{2}, "EUR", 0.0});  // no rate
        // ID, NAME, NOTES, CATEGORY1_ID, PRICE1, CURRENCY1_ID, PRICE2, CURRENCY2_ID
        addRow(dm->Products, {I{1}, "Чай", "", I{1}, single(100), I{0}, single(80), I{0}});
        // -1 is no currency's ID here, so it can only be kept as it is, never converted from.
        addRow(dm->Products, {I{2}, "Кофе", "", I{2}, single(2.5), I{1}, single(2), I{-1}});
        addRow(dm->Products, {I{3}, "Сахар", "", I{1}, single(10.05), I{2}, single(9), I{2}});
        addRow(dm->Products, {I{4}, "Соль", "", I{1}, store::Value{}, store::Value{}, store::Value{}, store::Value{}});
    }
    // The field is read from the row Locate moved to, so the table is left standing on that row.
    double price(I id, const char* column) {
        EXPECT_TRUE(dm->Products.Locate(id));
        return dm->Products.FieldByName(column).AsFloat();
    }
    std::int64_t currency(I id, const char* column) {
        EXPECT_TRUE(dm->Products.Locate(id));
        return dm->Products.FieldByName(column).AsInteger();
    }
    // A refused plan throws before the apply. The plan is returned so that a test can check its
    // counts and lines.
    prices::PricePlan apply(const prices::PriceChange& change, const std::vector<I>* ids = nullptr) {
        prices::PricePlan plan = prices::PlanPriceChange(*dm, change, ids);
        prices::ApplyPriceChange(*dm, plan);
        return plan;
    }
    // Declared before dm, so destroyed after it: the store goes before the folder it was opened
    // in.
    TempDir dir;
    std::unique_ptr<store::TDM> dm;
};

// programName becomes part of the test names, where GoogleTest takes only letters, digits and
// underscores, and the two must differ.
INSTANTIATE_TEST_SUITE_P(Builds, Prices, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// The plan follows the filter set on the table: products 1, 3 and 4 are of category 1, so three
// rows are counted. The change relies on its defaults, a percentage of the price alone, rounded to
// the cent. Salt's empty price reads as 0, and 0 × 1.075 is still 0, so it gets no line.
TEST_P(Prices, PercentOfThePriceOfTheRowsTheFilterLetsThrough) {
    dm->Products.SetFilter("CATEGORY1_ID = 1");
    prices::PriceChange change;
    change.amount = 7.5;
    const prices::PricePlan plan = apply(change);
    EXPECT_EQ(plan.rows, 3);
    ASSERT_EQ(plan.changed(), 2);  // the empty price stays empty
    EXPECT_EQ(plan.lines[0].name, "Чай");
    EXPECT_EQ(plan.lines[0].oldPrice, 100);
    EXPECT_EQ(plan.lines[0].newPrice, 107.5);
    // The filter is lifted before the checks, as product 2 is of the other category.
    dm->Products.SetFilter("");
    EXPECT_EQ(price(1, "PRICE1"), 107.5);
    EXPECT_EQ(price(1, "PRICE2"), single(80));      // the cost was not asked for
    EXPECT_EQ(price(2, "PRICE1"), single(2.5));     // another category
    EXPECT_EQ(price(3, "PRICE1"), single(10.8));    // 10,05 × 1,075 = 10,80375
    // ProductsPRICE1 reads the row the table stands on, so the table is moved to salt first.
    EXPECT_TRUE(dm->Products.Locate(4));
    EXPECT_TRUE(dm->ProductsPRICE1->IsNull());
    EXPECT_EQ(prices::ResultText(plan), "Изменены цены товаров: 2 из 3");
}

// Percent and Multiply run on both prices, the others on one, to show that the price not asked for
// keeps its value. The markup case gives 80 × 1.32 = 105.6, whose nearest price ending in 90 is
// 105.90; 149 is nearer to 148.99 than to 149.99.
TEST_P(Prices, EveryMethodOnTheChosenPrices) {
    const std::vector<I> tea{1};
    const struct {
        const char* what;
        prices::Which which;
        prices::Method method;
        double amount;
        Rounding rounding;
        double price, cost;
    } cases[] = {
        {"percent of both", prices::Which::Both, prices::Method::Percent, -10, Rounding::Cent, 90, 72},
        {"add to the cost", prices::Which::Cost, prices::Method::Add, 5.5, Rounding::Cent, 100, 85.5},
        {"set the price", prices::Which::Price, prices::Method::Set, 149, Rounding::End99, 148.99, 80},
        {"multiply both", prices::Which::Both, prices::Method::Multiply, 1.5, Rounding::Ten, 150, 120},
        {"markup on the cost", prices::Which::Price, prices::Method::Markup, 32, Rounding::End90, 105.9, 80},
    };
    // Each case starts again from 100 and 80, since the one before it may have changed the stored
    // row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dm->Products.Locate(1);
        dm->Products.Edit();
        dm->ProductsPRICE1->SetAsFloat(100);
        dm->ProductsPRICE2->SetAsFloat(80);
        dm->Products.Post();
        prices::PriceChange change;
        change.which = c.which;
        change.method = c.method;
        change.amount = c.amount;
        change.rounding = c.rounding;
        apply(change, &tea);
        EXPECT_EQ(price(1, "PRICE1"), single(c.price));
        EXPECT_EQ(price(1, "PRICE2"), single(c.cost));
        EXPECT_EQ(price(2, "PRICE1"), single(2.5));  // not among the rows asked for
    }
}

// Zero percent leaves a price as it is, so what changes comes from the conversion alone. Only the
// price is asked for, yet the cost must be converted too, 80 ÷ 80 = 1, or it would keep an amount
// of the old currency under the new one.
TEST_P(Prices, CurrencyChangeConvertsByTheRatesAndLeavesRowsWithoutARate) {
    prices::PriceChange change;
    change.which = prices::Which::Price;
    change.amount = 0;
    change.currencyId = 1;  // USD at 80
    const prices::PricePlan plan = apply(change);
    EXPECT_EQ(plan.rows, 4);
    EXPECT_EQ(plan.notConverted, 2);  // EUR has no rate; Соль has no currency
    ASSERT_EQ(plan.changed(), 1);     // Кофе is in USD already
    EXPECT_EQ(plan.lines[0].oldCurrency, "руб");
    EXPECT_EQ(plan.lines[0].newCurrency, "USD");
    EXPECT_EQ(price(1, "PRICE1"), single(1.25));  // 100 руб × 1 ÷ 80
    EXPECT_EQ(price(1, "PRICE2"), single(1));     // the cost goes with its row's currency
    EXPECT_EQ(currency(1, "CURRENCY1_ID"), 1);
    EXPECT_EQ(currency(1, "CURRENCY2_ID"), 1);    // it went with the first
    EXPECT_EQ(price(3, "PRICE1"), single(10.05));
    EXPECT_EQ(currency(3, "CURRENCY1_ID"), 2);
    EXPECT_EQ(prices::ResultText(plan), "Изменены цены товаров: 1 из 4; не пересчитано (у валюты нет курса): 2");

    // Two refusals with one exception type: currency 2 exists but has no rate, currency 7 does not
    // exist.
    change.currencyId = 2;
    EXPECT_THROW(prices::PlanPriceChange(*dm, change), prices::PriceError);
    change.currencyId = 7;
    EXPECT_THROW(prices::PlanPriceChange(*dm, change), prices::PriceError);
}

// Adding -50 would take tea to 50 but coffee to -47.5, so tea must keep its 100 because of another
// product. Multiplying by 1e37 takes 100 to 1e39, above the largest single, about 3.4e38. The
// infinite amount is refused before a product is read.
TEST_P(Prices, RefusedChangesLeaveEveryPrice) {
    const std::string before = dumpAll(*dm);
    const struct {
        const char* what;
        prices::Method method;
        double amount;
    } cases[] = {
        {"negative", prices::Method::Add, -50},
        {"beyond a single", prices::Method::Multiply, 1e37},
        {"no number", prices::Method::Percent, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prices::PriceChange change;
        change.method = c.method;
        change.amount = c.amount;
        EXPECT_THROW(apply(change), prices::PriceError);
    }
    EXPECT_EQ(dumpAll(*dm), before);
    // The throw comes from the planning, so ApplyPriceChange never gets to its copy.
    EXPECT_TRUE(backups::listBackups(*dm).empty());
}

// Whole dumps are compared, so a difference outside the prices would show as well. The check in
// the middle makes sure there was a change to undo.
TEST_P(Prices, TheCopyTakenFirstUndoesTheChange) {
    const std::string before = dumpAll(*dm);
    prices::PriceChange change;
    change.which = prices::Which::Both;
    change.amount = 20;
    apply(change);
    EXPECT_NE(dumpAll(*dm), before);
    const std::vector<backups::BackupEntry> copies = backups::listBackups(*dm);
    ASSERT_EQ(copies.size(), 1u);
    // The name carries the label ApplyPriceChange gives its copy.
    EXPECT_NE(copies[0].name.find(" prices"), std::string::npos);
    FakeUi ui;
    backups::RestoreCommand(*dm, copies[0].name, ui);
    EXPECT_EQ(dumpAll(*dm), before);
}

// Follows one price from the request to the exported file: 19.994 is rounded to 19.99 in the plan,
// and the export must hold the single nearest to that.
TEST_P(Prices, ARoundedPriceGoesToTheHandheldAsTyped) {
    prices::PriceChange change;
    change.method = prices::Method::Set;
    change.amount = 19.994;
    const std::vector<I> tea{1};
    apply(change, &tea);
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    FakeUi ui;
    convert::ExportCommand(*dm, out.string(), ui);
    // The record of the tea: ID 1, "Чай" and its zero, empty notes, category 1, then PRICE1 as the
    // single 19.99 (41 9F EB 85), most significant byte first.
    const std::string record("\x00\x00\x00\x01\xD7\xE0\xE9\x00\x00\x00\x00\x00\x01\x41\x9F\xEB\x85", 17);
    // The length of 17 is given to the string because the record holds zero bytes, the first of
    // which would otherwise end it. The record is searched for, so its place in the file does not
    // matter.
    EXPECT_NE(readFile(out / "ZN_Products.pdb").find(record), std::string::npos);
}

// Tea is counted but gets no line: 100 × 1 to the cent equals the stored 100, and the cost was not
// asked for. Without updates ApplyPriceChange returns before it takes a copy.
TEST_P(Prices, AChangeOfNothingTakesNoCopy) {
    const std::string before = dumpAll(*dm);
    prices::PriceChange change;  // 0 %, to the cent, of prices already in cents
    const std::vector<I> tea{1};
    const prices::PricePlan plan = apply(change, &tea);
    EXPECT_EQ(plan.rows, 1);
    EXPECT_EQ(plan.changed(), 0);
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_TRUE(backups::listBackups(*dm).empty());
}

}  // namespace
