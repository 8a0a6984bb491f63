#include "reports/ReportQueries.h"

#include <cstdio>
#include <unordered_map>

#include "history/StockHistory.h"
#include "store/Database.h"
#include "store/DateTime.h"
#include "store/Store.h"

namespace reports {

using store::Statement;
using store::Store;
using store::TableDef;
using store::TableId;
using store::Tables;
using store::Value;

namespace {

// Julian day number of 30 December 1899, midnight: day counts plus this are SQLite time values.
constexpr const char* kJulianOfDayZero = "2415018.5";

// Table names of the store with the placeholders of a statement text replaced: {ReqPos} ...
std::string withTables(Store& store, std::string sql) {
    for (const TableDef& def : Tables()) {
        const std::string key = std::string("{") + def.name + "}";
        for (std::size_t at; (at = sql.find(key)) != std::string::npos;)
            sql.replace(at, key.size(), store::quotedName(store.tableName(def)));
    }
    return sql;
}

// The whole day of t's DATE: truncated toward zero, as dates are decoded everywhere.
const std::string kDay = "CAST(COALESCE(t.[DATE], 0) AS INTEGER)";

// Conditions of the grouped rows, each with its one bound value.
void narrow(const ReportParams& p, bool store, bool dates, std::string& where, std::vector<Value>& params) {
    if (store && p.storeId) {
        where += " AND COALESCE(t.[STORE_ID], 0) = ?";
        params.emplace_back(std::int64_t{*p.storeId});
    }
    if (dates && p.fromDay) {
        where += " AND " + kDay + " >= ?";
        params.emplace_back(std::int64_t{*p.fromDay});
    }
    if (dates && p.toDay) {
        where += " AND " + kDay + " <= ?";
        params.emplace_back(std::int64_t{*p.toDay});
    }
}

// What revenue lines sum to, by period or by product.
const char* const kLineFigures = " COUNT(*) AS n, SUM(COALESCE(t.[QTY], 0)) AS qty, TOTAL(t.[COST]) AS cost,"
                                 " TOTAL(t.[PROFIT]) AS profit";

// The rows of `from` grouped by the key column and the currency; each group named from `names`
// and Currencies: key, name, currency ID, currency name, then the `sums` of the group's `figures`.
std::string byKeyAndCurrency(const char* key, const char* from, const char* names, const std::string& figures,
                             const char* sums, const std::string& where, const char* order) {
    return std::string("SELECT g.gid, COALESCE(k.[NAME], ''), g.cid, COALESCE(c.[NAME], ''), ") + sums +
           " FROM (SELECT COALESCE(t." + store::quotedName(key) + ", 0) AS gid, COALESCE(t.[CURRENCY_ID], 0) AS cid," + figures +
           " FROM {" + from + "} AS t WHERE 1" + where + " GROUP BY gid, cid) AS g"
           " LEFT JOIN {" + names + "} AS k ON k.[ID] = g.gid LEFT JOIN {Currencies} AS c ON c.[ID] = g.cid"
           " ORDER BY " + order;
}

std::string revenueSql(const std::string& where) {
    return std::string("SELECT g.period, g.cid, COALESCE(c.[NAME], ''), g.n, g.qty, g.cost, g.profit FROM ("
                       "SELECT strftime(?, ") + kDay + " + " + kJulianOfDayZero + ") AS period,"
           " COALESCE(t.[CURRENCY_ID], 0) AS cid," + kLineFigures +
           " FROM {ReqPos} AS t WHERE 1" + where + " GROUP BY period, cid) AS g"
           " LEFT JOIN {Currencies} AS c ON c.[ID] = g.cid ORDER BY g.period, g.cid";
}

std::string productsSql(const std::string& where) {
    return byKeyAndCurrency("PRODUCT_ID", "ReqPos", "Products", kLineFigures, "g.n, g.qty, g.cost, g.profit", where,
                            "g.cost DESC, g.gid, g.cid LIMIT ?");
}

std::string stockSql(const std::string& where) {
    return "SELECT g.sid, COALESCE(s.[NAME], ''), g.cid, COALESCE(c.[NAME], ''), g.n, g.qty, g.value"
           " FROM (SELECT COALESCE(t.[STORE_ID], 0) AS sid,"
           " CASE WHEN p.[ID] IS NULL THEN -1 ELSE COALESCE(p.[CURRENCY1_ID], 0) END AS cid,"
           " COUNT(*) AS n, SUM(COALESCE(t.[QTY], 0)) AS qty,"
           " TOTAL(COALESCE(t.[QTY], 0) * p.[PRICE1]) AS value"
           " FROM {StoresState} AS t LEFT JOIN {Products} AS p ON p.[ID] = COALESCE(t.[PRODUCT_ID], 0)"
           " WHERE 1" + where + " GROUP BY sid, cid) AS g"
           " LEFT JOIN {StoresList} AS s ON s.[ID] = g.sid LEFT JOIN {Currencies} AS c ON c.[ID] = g.cid"
           " ORDER BY g.sid, g.cid";
}

std::string customersSql(const std::string& where) {
    return byKeyAndCurrency("CUSTOMER_ID", "Requests", "Customers",
                            " COUNT(*) AS n, SUM(CASE WHEN COALESCE(t.[FCLOSED], 0) = 0 THEN 1 ELSE 0 END) AS open,"
                            " TOTAL(t.[REALCOST]) AS realcost, TOTAL(t.[COST]) AS cost,"
                            " TOTAL(t.[PROFIT]) AS profit",
                            "g.n, g.open, g.realcost, g.cost, g.profit", where, "g.gid, g.cid");
}

// Sales of the last ?1 days counted back from the newest revenue line, so that an old store still
// reports, per store and product; the stock is the product's StoresState rows of that store, summed
// only for the pairs sold (grouping the whole stock table would cost more than the rest). The
// quantity to order is the whole units that make the stock last ?2 days, rounded up, in integers:
// with both day counts at most kMaxReorderDays, ?2 x sold and stock x ?1 stay far inside 64 bits.
std::string reorderSql(const std::string& where) {
    return "WITH r AS MATERIALIZED (SELECT COALESCE(t.[STORE_ID], 0) AS sid, COALESCE(t.[PRODUCT_ID], 0) AS pid,"
           " SUM(COALESCE(t.[QTY], 0)) AS sold FROM {ReqPos} AS t"
           " WHERE " + kDay + " > (SELECT MAX(" + kDay + ") FROM {ReqPos} AS t) - ?1" + where +
           " GROUP BY sid, pid),"
           " q AS (SELECT COALESCE(t.[STORE_ID], 0) AS sid, COALESCE(t.[PRODUCT_ID], 0) AS pid,"
           " SUM(COALESCE(t.[QTY], 0)) AS qty FROM {StoresState} AS t"
           " WHERE (COALESCE(t.[STORE_ID], 0), COALESCE(t.[PRODUCT_ID], 0)) IN (SELECT sid, pid FROM r)"
           " GROUP BY sid, pid)"
           " SELECT g.sid, COALESCE(s.[NAME], ''), g.pid, COALESCE(p.[NAME], ''), g.stock, g.sold,"
           " g.sold * 1.0 / ?1,"
           " CASE WHEN g.sold > 0 THEN g.stock * 1.0 * ?1 / g.sold END AS cover,"
           " CASE WHEN ?2 * g.sold - g.stock * ?1 > 0 THEN (?2 * g.sold - g.stock * ?1 + ?1 - 1) / ?1 ELSE 0 END"
           " FROM (SELECT r.sid, r.pid, r.sold, COALESCE(q.qty, 0) AS stock"
           " FROM r LEFT JOIN q ON q.sid = r.sid AND q.pid = r.pid) AS g"
           " LEFT JOIN {StoresList} AS s ON s.[ID] = g.sid LEFT JOIN {Products} AS p ON p.[ID] = g.pid"
           " ORDER BY cover IS NULL, cover, g.sid, g.pid";
}

// Products with a price, by category name and product name; the IDs settle equal names.
const char* const kOfCategory = " AND COALESCE(t.[CATEGORY1_ID], 0) = ?";

std::string priceListSql(const std::string& where) {
    return std::string("SELECT COALESCE(t.[CATEGORY1_ID], 0) AS cat, COALESCE(k.[NAME], '') AS category,"
                       " COALESCE(t.[ID], 0) AS pid, COALESCE(t.[NAME], '') AS product, t.[PRICE1],"
                       " COALESCE(t.[CURRENCY1_ID], 0) AS cid, COALESCE(c.[NAME], '')"
                       " FROM {Products} AS t LEFT JOIN {Categories} AS k ON k.[ID] = COALESCE(t.[CATEGORY1_ID], 0)"
                       " LEFT JOIN {Currencies} AS c ON c.[ID] = COALESCE(t.[CURRENCY1_ID], 0)"
                       " WHERE COALESCE(t.[PRICE1], 0) <> 0") + where +
           " ORDER BY category, cat, product, pid";
}

std::vector<std::vector<Value>> readAll(Statement& st) {
    std::vector<std::vector<Value>> rows;
    const int n = st.columnCount();
    while (st.step()) {
        std::vector<Value>& row = rows.emplace_back(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) st.readColumn(i, row[static_cast<std::size_t>(i)]);
    }
    return rows;
}

std::unordered_map<std::int64_t, std::string> namesOf(Store& store, TableId table) {
    std::unordered_map<std::int64_t, std::string> out;
    for (auto& [id, name] : QueryNames(store, table)) out.emplace(id, std::move(name));
    return out;
}

std::string dateTimeText(double dateTime) {
    const store::CalendarDate d = store::DecodeDate(dateTime);
    const store::ClockTime t = store::DecodeTime(dateTime);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
    return buf;
}

// The stock history's moves named from the tables as they stand now. A sale takes goods away,
// so what the sales do not explain is the change plus the sold quantity: goods received when
// positive, a loss when negative.
std::vector<std::vector<Value>> movementRows(Store& store, const ReportParams& p) {
    history::MoveFilter filter;
    if (p.productId) filter.productId = *p.productId;
    if (p.storeId) filter.storeId = *p.storeId;
    filter.fromDay = p.fromDay;
    filter.toDay = p.toDay;
    const std::vector<history::Move> moves = history::readMoves(store, filter);
    std::vector<std::vector<Value>> rows;
    if (moves.empty()) return rows;
    const auto stores = namesOf(store, TableId::StoresList);
    const auto products = namesOf(store, TableId::Products);
    auto name = [](const std::unordered_map<std::int64_t, std::string>& names, std::int64_t id) {
        const auto it = names.find(id);
        return it == names.end() ? std::string() : it->second;
    };
    rows.reserve(moves.size());
    for (const history::Move& m : moves) {
        const std::int64_t change = m.after - m.before;
        rows.push_back({dateTimeText(m.made), std::string(m.kind == "restore" ? "восстановление" : "импорт"),
                        m.storeId, name(stores, m.storeId), m.productId, name(products, m.productId), m.before,
                        m.after, change, m.sold ? Value{*m.sold} : Value{}, m.sold ? Value{change + *m.sold} : Value{}});
    }
    return rows;
}

}  // namespace

std::vector<std::vector<Value>> QueryReport(Store& store, const ReportParams& p) {
    std::string where;
    std::vector<Value> params;
    std::string sql;
    switch (p.kind) {
    case ReportKind::Revenue:
        params.emplace_back(std::string(p.byDay ? "%Y-%m-%d" : "%Y-%m"));
        narrow(p, true, true, where, params);
        sql = revenueSql(where);
        break;
    case ReportKind::Products:
        narrow(p, true, true, where, params);
        sql = productsSql(where);
        params.emplace_back(std::int64_t{p.top > 0 ? p.top : -1});
        break;
    case ReportKind::Stock:
        narrow(p, true, false, where, params);
        sql = stockSql(where);
        break;
    case ReportKind::Customers:
        narrow(p, false, true, where, params);
        sql = customersSql(where);
        break;
    case ReportKind::Reorder:
        params.emplace_back(std::int64_t{p.days});
        params.emplace_back(std::int64_t{p.cover});
        if (p.storeId) {
            where = " AND COALESCE(t.[STORE_ID], 0) = ?3";  // numbered: ?1 and ?2 come again later
            params.emplace_back(std::int64_t{*p.storeId});
        }
        sql = reorderSql(where);
        break;
    case ReportKind::PriceList:
        if (p.categoryId) {
            where = kOfCategory;
            params.emplace_back(std::int64_t{*p.categoryId});
        }
        sql = priceListSql(where);
        break;
    case ReportKind::Movement:
        return movementRows(store, p);
    }
    Statement st(store.db(), withTables(store, sql));
    st.bindAll(params);
    return readAll(st);
}

std::int64_t QueryUnpricedCount(Store& store, std::optional<std::int32_t> categoryId) {
    std::string sql = "SELECT COUNT(*) FROM {Products} AS t WHERE COALESCE(t.[PRICE1], 0) = 0";
    if (categoryId) sql += kOfCategory;
    Statement st(store.db(), withTables(store, sql));
    if (categoryId) st.bindAll({Value{std::int64_t{*categoryId}}});
    return st.step() ? st.columnInt(0) : 0;
}

std::vector<CurrencyRate> QueryRates(Store& store) {
    Statement st(store.db(), withTables(store, "SELECT COALESCE([ID], 0), COALESCE([NAME], ''), [RATE] FROM"
                                               " {Currencies} ORDER BY 1"));
    std::vector<CurrencyRate> out;
    while (st.step()) {
        Value name = st.column(1);
        out.push_back({st.columnInt(0), std::holds_alternative<std::string>(name) ? std::get<std::string>(name) : "",
                       st.column(2)});
    }
    return out;
}

std::vector<std::pair<std::int32_t, std::string>> QueryNames(Store& store, TableId table) {
    Statement st(store.db(), withTables(store, std::string("SELECT [ID], COALESCE([NAME], '') FROM {") +
                                                   tableDef(table).name + "} ORDER BY [ID]"));
    std::vector<std::pair<std::int32_t, std::string>> out;
    while (st.step()) {
        Value name = st.column(1);
        out.emplace_back(static_cast<std::int32_t>(st.columnInt(0)),
                         std::holds_alternative<std::string>(name) ? std::get<std::string>(name) : std::string());
    }
    return out;
}

}  // namespace reports
