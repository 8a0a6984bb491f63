#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/Schema.h"
#include "store/Value.h"

namespace store {
class Store;
}  // namespace store

namespace reports {

// The summaries the reports are made of; each one groups in the store, in one statement.
enum class ReportKind { Revenue, Products, Stock, Customers, Reorder, PriceList, Movement };

// Reorder's day counts are 1 to this, so that its integer arithmetic cannot overflow.
constexpr int kMaxReorderDays = 3650;

// What narrows a summary. Whole days are day counts (30 December 1899 is 0) and both ends are
// inclusive; a row's day is its date-time with the time of day dropped.
struct ReportParams {
    ReportKind kind = ReportKind::Revenue;
    bool byDay = false;                   // revenue: group by day instead of by month
    int top = 0;                          // products: only the first rows; 0 keeps all
    std::optional<std::int32_t> storeId;  // revenue, products, stock
    std::optional<std::int32_t> fromDay, toDay;  // revenue, products, customers
    int days = 30;                        // reorder: the days of sales counted, back from the newest line
    int cover = 14;                       // reorder: the days the stock should last
    std::optional<std::int32_t> categoryId;  // price list
    std::optional<std::int32_t> productId;   // movement
};

// One row per group, in report order, one value per report column:
//   Revenue   period, currency_id, currency, lines, qty, cost, profit
//   Products  product_id, product, currency_id, currency, lines, qty, cost, profit
//   Stock     store_id, store, currency_id, currency, products, qty, value
//   Customers customer_id, customer, currency_id, currency, requests, open, realcost, cost, profit
//   Reorder   store_id, store, product_id, product, stock, sold, per_day, cover_days, to_order
//   PriceList category_id, category, product_id, product, price, currency_id, currency
//   Movement  date, kind, store_id, store, product_id, product, qty_before, qty_after, change,
//             sold, unexplained (empty sold and unexplained for the first entry of the history)
// Empty columns read as 0 (references included, as elsewhere in the program); a name whose row
// does not exist is the empty text; a stock row whose product does not exist has currency -1
// and no value. Ids and counts are integers, sums of reals are reals.
std::vector<std::vector<store::Value>> QueryReport(store::Store& store, const ReportParams& params);

// Products the price list leaves out because their PRICE1 is empty or 0 (of one category, when given).
std::int64_t QueryUnpricedCount(store::Store& store, std::optional<std::int32_t> categoryId);

// Every currency's ID, NAME and RATE (as stored: it may be empty, 0 or not a number).
struct CurrencyRate {
    std::int64_t id;
    std::string name;
    store::Value rate;
};
std::vector<CurrencyRate> QueryRates(store::Store& store);

// The ID and NAME of every row of a keyed table, by ID, for pickers.
std::vector<std::pair<std::int32_t, std::string>> QueryNames(store::Store& store, store::TableId table);

}  // namespace reports
