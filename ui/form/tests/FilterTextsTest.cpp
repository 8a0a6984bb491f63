/*
 * Checks the filter strings built from the window's settings, as plain text and without a window
 * or a store. Dates come first: typed text becomes a day number or is refused with a fixed
 * message. The later tests build on that, since a date condition carries the day number in the KD
 * build and the typed text in the other. They go on to the joining of parts with AND, and to the
 * two complete filters, where a part appears while its switch is on and the order of the parts is
 * fixed.
 */
#include "FilterTexts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "store/BuildTraits.h"
#include "store/Errors.h"

namespace ui {
namespace {

const store::BuildTraits& kd() { return store::BuildTraits::KD(); }
const store::BuildTraits& sunduk() { return store::BuildTraits::Sunduk(); }

// One typed date and what must come of it. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores.
struct LiteralCase {
    const char* name;
    const char* text;
    const char* literal;  // nullptr: the date conversion error
};

// Google Test finds this by argument lookup and prints the typed text in its messages; without it
// a case would show up as raw bytes.
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DateFilterLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(DateFilterLiteralTest, ReadsDayMonthYear) {
    const LiteralCase& c = GetParam();
    // A null literal marks a text that must be refused. Then the message is compared as well,
    // because it has to quote the text exactly as typed.
    if (c.literal) {
        EXPECT_EQ(DateFilterLiteral(c.text), c.literal);
    } else {
        try {
            DateFilterLiteral(c.text);
            // Reached when nothing was thrown. FAIL records the failure and returns, so it can't
            // be mistaken for the exception caught below.
            FAIL() << "no error for '" << c.text << "'";
        } catch (const store::StoreError& e) {
            EXPECT_EQ(e.what(), invalidDateMessage(c.text));
        }
    }
}

// Literals count days from 30.12.1899, so the day before is -1, and 2001 being a common year puts
// 01.01.2002 at 36892 + 365 = 37257. Reading stops after the year's digits: "01.01.20 1" is the
// year 20, which is 19 * 365 + 4 leap days = 6939 days after 01.01.0001, and -693593 + 6939 =
// -686654. Blanks may stand before a number but not between it and its stop.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateFilterLiteralTest,
    ::testing::Values(
        LiteralCase{"NewYear2001", "01.01.2001", "36892"},
        LiteralCase{"NewYear2002", "01.01.2002", "37257"},
        LiteralCase{"NinthOfAugust", "09.08.2001", "37112"},
        LiteralCase{"LeapDay2000", "29.02.2000", "36585"},
        LiteralCase{"LeadingZeroIsDecimal", "08.08.2008", "39668"},
        LiteralCase{"DayBeforeTheEpoch", "29.12.1899", "-1"},
        LiteralCase{"TheEpoch", "30.12.1899", "0"},
        LiteralCase{"FirstYear", "01.01.0001", "-693593"},
        LiteralCase{"LastDay", "31.12.9999", "2958465"},
        LiteralCase{"BlanksBeforeNumbers", " 1. 1.2001", "36892"},
        LiteralCase{"ShortNumbers", "1.1.2001", "36892"},
        LiteralCase{"TextAfterYearIgnored", "01.01.2001 12:00", "36892"},
        LiteralCase{"StopAfterYearIgnored", "01.01.2001.5", "36892"},
        LiteralCase{"BlankInsideYearEndsIt", "01.01.20 1", "-686654"},
        LiteralCase{"ThirtyFirstOfApril", "31.04.2001", nullptr},
        LiteralCase{"LeapDayOfCommonYear", "29.02.2001", nullptr},
        LiteralCase{"CenturyNotLeap", "29.02.1900", nullptr},
        LiteralCase{"MonthZero", "01.00.2001", nullptr},
        LiteralCase{"MonthThirteen", "01.13.2001", nullptr},
        LiteralCase{"DayZero", "00.01.2001", nullptr},
        LiteralCase{"YearZero", "01.01.0000", nullptr},
        LiteralCase{"YearTooLarge", "01.01.10000", nullptr},
        LiteralCase{"HugeNumber", "01.01.99999999999999999999", nullptr},
        LiteralCase{"BlankBeforeStop", "1 .01.2001", nullptr},
        LiteralCase{"AllBlanks", "  .  .    ", nullptr},
        LiteralCase{"NoYear", "01.01.", nullptr},
        LiteralCase{"TwoNumbers", "01.01", nullptr},
        LiteralCase{"Empty", "", nullptr},
        LiteralCase{"OtherSeparator", "01/01/2001", nullptr},
        LiteralCase{"Sign", "-1.01.2001", nullptr}),
    [](const ::testing::TestParamInfo<LiteralCase>& info) { return std::string(info.param.name); });

// The second build keeps the text as typed but must still check it, or a date that doesn't exist
// would get into the filter unnoticed.
TEST(DateLiteralTest, DayCountsInKdTextAsTypedInDeskSunduk) {
    EXPECT_EQ(DateLiteral("01.01.2001", kd()), "36892");
    EXPECT_EQ(DateLiteral("01.01.2001", sunduk()), "01.01.2001");
    // Both builds refuse a date that does not exist in the same words.
    for (const store::BuildTraits* traits : {&kd(), &sunduk()})
        for (const char* wrong : {"31.04.2001", "1 .01.2001"}) {
            try {
                DateLiteral(wrong, *traits);
                ADD_FAILURE() << wrong << " taken";
            } catch (const store::StoreError& e) {
                EXPECT_EQ(e.what(), invalidDateMessage(wrong));
            }
        }
}

// A part is either a ready condition, taken as it is, or a field, an operator and a value joined
// by blanks. AND stands between parts only, so no part gives an empty text and one part has no
// AND.
TEST(FilterTextTest, JoinsPartsWithAnd) {
    EXPECT_EQ(FilterText().str(), "");
    EXPECT_EQ(FilterText().add("FCLOSED").str(), "FCLOSED");
    EXPECT_EQ(FilterText().add("A", "=", 1).add("B", ">=", "x").add("NOT FCLOSED").str(),
              "A = 1 AND B >= x AND NOT FCLOSED");
}

TEST(FilterTextTest, IdsInDecimalWithSign) {
    EXPECT_EQ(CategoryFilterText(5), "CATEGORY1_ID = 5");
    EXPECT_EQ(CategoryFilterText(0), "CATEGORY1_ID = 0");
    EXPECT_EQ(StoreFilterText(-1), "STORE_ID = -1");
    EXPECT_EQ(StoreFilterText(2147483647), "STORE_ID = 2147483647");
    // Written as a subtraction because 2147483648 doesn't fit an int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(StoreFilterText(-2147483647 - 1), "STORE_ID = -2147483648");
}

// The arguments are just the switches; the values behind them are filled in regardless. A value
// that turns up in a text while its switch is off therefore shows as a failure.
ReqPosFilterSettings revenue(bool store, bool currency, bool from, bool to, bool request) {
    ReqPosFilterSettings s;
    s.byStore = store;
    s.storeId = 3;
    s.byCurrency = currency;
    s.currencyId = 1;
    s.dates = {from, "01.01.2001", to, "01.01.2002"};
    s.byRequest = request;
    s.requestId = 12;
    return s;
}

struct ReqPosCase {
    const char* name;
    ReqPosFilterSettings settings;
    const char* kd;
    const char* sunduk;
};

// The order is store, currency, from date, to date, request, whichever of them are on. The
// expected texts of the two builds differ in the dates alone.
TEST(ReqPosFilterTextTest, PartsInOrderWhileOn) {
    const std::vector<ReqPosCase> cases = {
        {"nothing on", revenue(false, false, false, false, false), "", ""},
        {"everything on", revenue(true, true, true, true, true),
         "STORE_ID = 3 AND CURRENCY_ID = 1 AND DATE >= 36892 AND DATE <= 37257 AND REQUEST_ID = 12",
         "STORE_ID = 3 AND CURRENCY_ID = 1 AND DATE >= 01.01.2001 AND DATE <= 01.01.2002 AND "
         "REQUEST_ID = 12"},
        {"to date alone", revenue(false, false, false, true, false), "DATE <= 37257",
         "DATE <= 01.01.2002"},
        {"from date alone", revenue(false, false, true, false, false), "DATE >= 36892",
         "DATE >= 01.01.2001"},
        {"request alone", revenue(false, false, false, false, true), "REQUEST_ID = 12",
         "REQUEST_ID = 12"},
        {"store and request", revenue(true, false, false, false, true),
         "STORE_ID = 3 AND REQUEST_ID = 12", "STORE_ID = 3 AND REQUEST_ID = 12"},
        {"currency and to date", revenue(false, true, false, true, false),
         "CURRENCY_ID = 1 AND DATE <= 37257", "CURRENCY_ID = 1 AND DATE <= 01.01.2002"},
    };
    for (const ReqPosCase& c : cases) {
        // The case name goes into the message, since one loop runs them all and the line number
        // wouldn't tell them apart.
        EXPECT_EQ(ReqPosFilterText(c.settings, kd()), c.kd) << c.name;
        EXPECT_EQ(ReqPosFilterText(c.settings, sunduk()), c.sunduk) << c.name;
    }
}

// A half-typed date must not disturb the filter while its box is unticked. The same wrong text is
// tried with the switch off, where the filter is built without it, and then on, where both builds
// throw.
TEST(ReqPosFilterTextTest, InvalidDateMattersOnlyWhileItsSwitchIsOn) {
    ReqPosFilterSettings s = revenue(true, false, false, true, false);
    s.dates.fromText = "31.04.2001";
    EXPECT_EQ(ReqPosFilterText(s, kd()), "STORE_ID = 3 AND DATE <= 37257");
    s.dates.fromOn = true;
    EXPECT_THROW(ReqPosFilterText(s, kd()), store::StoreError);
    EXPECT_THROW(ReqPosFilterText(s, sunduk()), store::StoreError);
}

// Two flags govern the closed state: closedFilter decides whether there is a condition at all,
// closedOnly which one, FCLOSED or NOT FCLOSED.
RequestsFilterSettings requests(bool customer, bool from, bool to, bool closedFilter, bool closedOnly) {
    RequestsFilterSettings s;
    s.byCustomer = customer;
    s.customerId = 5;
    s.dates = {from, "01.01.2001", to, "01.01.2002"};
    s.closedFilter = closedFilter;
    s.closedOnly = closedOnly;
    return s;
}

struct RequestsCase {
    const char* name;
    RequestsFilterSettings settings;
    const char* kd;
    const char* sunduk;
};

// The closed condition comes last, after customer and dates. With closedFilter off, closedOnly has
// no effect, so that case expects the same empty text as nothing on.
TEST(RequestsFilterTextTest, PartsInOrderWhileOn) {
    const std::vector<RequestsCase> cases = {
        {"nothing on", requests(false, false, false, false, false), "", ""},
        {"closed alone changes nothing", requests(false, false, false, false, true), "", ""},
        {"customer, not closed", requests(true, false, false, true, false),
         "CUSTOMER_ID = 5 AND NOT FCLOSED", "CUSTOMER_ID = 5 AND NOT FCLOSED"},
        {"customer, closed", requests(true, false, false, true, true), "CUSTOMER_ID = 5 AND FCLOSED",
         "CUSTOMER_ID = 5 AND FCLOSED"},
        {"closed first", requests(false, false, false, true, true), "FCLOSED", "FCLOSED"},
        {"everything on", requests(true, true, true, true, false),
         "CUSTOMER_ID = 5 AND DATE >= 36892 AND DATE <= 37257 AND NOT FCLOSED",
         "CUSTOMER_ID = 5 AND DATE >= 01.01.2001 AND DATE <= 01.01.2002 AND NOT FCLOSED"},
        {"to date and closed", requests(false, false, true, true, true), "DATE <= 37257 AND FCLOSED",
         "DATE <= 01.01.2002 AND FCLOSED"},
    };
    for (const RequestsCase& c : cases) {
        EXPECT_EQ(RequestsFilterText(c.settings, kd()), c.kd) << c.name;
        EXPECT_EQ(RequestsFilterText(c.settings, sunduk()), c.sunduk) << c.name;
    }
}

}  // namespace
}  // namespace ui
