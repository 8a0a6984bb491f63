/*
 * Turns filter texts into SQL conditions and checks the result, or checks that a text is refused
 * with a StoreError. The helper compile() sends a text through FilterExpr::parse with the table's
 * definition and then through sql() with the alias t, keeping both the SQL and the bound values.
 * The refusal cases call parse alone, so the error has to come before any SQL is asked for.
 */
#include "store/FilterExpr.h"

#include <gtest/gtest.h>

#include "store/Errors.h"

using namespace store;

namespace {

struct Compiled { std::string sql; std::vector<Value> params; };

// The values travel apart from the SQL: sql() fills c.params, one entry for each question mark and
// in the same order.
Compiled compile(std::string_view text, TableId table, bool dayCounts) {
    Compiled c;
    c.sql = FilterExpr::parse(text, tableDef(table), dayCounts).sql("t", c.params);
    return c;
}

}  // namespace

TEST(FilterExpr, TextsTheFilterPanelsBuild) {
    Compiled full = compile(
        "STORE_ID = 3 AND CURRENCY_ID = 1 AND DATE >= 36892 AND DATE <= 37257 AND REQUEST_ID = 12",
        TableId::ReqPos, true);
    // No number from the text reaches the SQL, and coalesce makes a null column compare as 0.
    EXPECT_EQ(full.sql,
              "coalesce(t.[STORE_ID], 0) = ? AND coalesce(t.[CURRENCY_ID], 0) = ? AND "
              "coalesce(t.[DATE], 0) >= ? AND coalesce(t.[DATE], 0) <= ? AND coalesce(t.[REQUEST_ID], 0) = ?");
    EXPECT_EQ(full.params, (std::vector<Value>{std::int64_t{3}, std::int64_t{1}, 36892.0, 37257.0, std::int64_t{12}}));

    // With dayCounts false the same days are written as calendar dates: 01.01.2001 becomes
    // 36892.0, and 01.01.2002, 365 days later, becomes 37257.0.
    Compiled dates = compile("STORE_ID = 3 AND DATE >= 01.01.2001 AND DATE <= 01.01.2002", TableId::ReqPos, false);
    EXPECT_EQ(dates.params, (std::vector<Value>{std::int64_t{3}, 36892.0, 37257.0}));

    EXPECT_EQ(compile("CUSTOMER_ID = 5 AND NOT FCLOSED", TableId::Requests, true).sql,
              "coalesce(t.[CUSTOMER_ID], 0) = ? AND coalesce(t.[FCLOSED], 0) = 0");
    EXPECT_EQ(compile("FCLOSED", TableId::Requests, true).sql, "coalesce(t.[FCLOSED], 0) <> 0");
    EXPECT_EQ(compile("CATEGORY1_ID = -1", TableId::Products, true).params, (std::vector<Value>{std::int64_t{-1}}));
    // An empty text gives a condition true for every row, so a caller can still place it after
    // WHERE.
    EXPECT_EQ(compile("", TableId::Products, true).sql, "1");
}

TEST(FilterExpr, TextsOutsideTheGrammarAreRefused) {
    struct Case { const char* text; TableId table; bool dayCounts; };
    for (Case c : {
             // Some cases differ from an accepted text in one point: FCLOSED is accepted for
             // Requests but not for Products, and each way of writing dates is refused under the
             // other dayCounts setting. April has 30 days and 2001 is no leap year, so 31.04.2001
             // and 29.02.2001 name no day.
             Case{"CATEGORY1_ID = 1; DROP TABLE ZN_Products", TableId::Products, true},
             Case{"CATEGORY1_ID = 1 OR 1 = 1", TableId::Products, true},
             Case{"NAME = 'x'", TableId::Products, true},
             Case{"NOPE = 1", TableId::Products, true},
             Case{"CATEGORY1_ID < 1", TableId::Products, true},
             Case{"CATEGORY1_ID = ", TableId::Products, true},
             Case{"CATEGORY1_ID = 99999999999", TableId::Products, true},
             Case{"CATEGORY1_ID = 1 AND ", TableId::Products, true},
             Case{"DATE >= 01.01.2001", TableId::ReqPos, true},
             Case{"DATE >= 36892", TableId::ReqPos, false},
             Case{"DATE >= 31.04.2001", TableId::ReqPos, false},
             Case{"DATE >= 29.02.2001", TableId::ReqPos, false},
             Case{"DATE >=   .  .    ", TableId::ReqPos, false},
             Case{"FCLOSED", TableId::Products, true},
         }) {
        EXPECT_THROW(FilterExpr::parse(c.text, tableDef(c.table), c.dayCounts), StoreError) << c.text;
    }
}
