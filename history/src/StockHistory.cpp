/*
 * Keeps a log of stock changes in two SQLite tables: StockImports holds one row per entry, and
 * StockMoves the quantities that entry changed. A StockRecorder sums the stock when it is
 * constructed, and record() sums it again, walks the two sorted lists together and stores the
 * differences. The time of the previous entry also bounds the revenue lines counted as sold, so
 * entries build on one another. The recorder must therefore be made before the stock rows are
 * replaced and record() called after. The readers check that the tables exist, since only record()
 * creates them.
 */
#include "history/StockHistory.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>

#include "store/Database.h"
#include "store/DateTime.h"
#include "store/Schema.h"
#include "store/Store.h"

namespace history {

using store::Statement;
using store::Value;

namespace {

// Null means the system clock; shared by all recorders in the process.
Clock clock_ = nullptr;

// Milliseconds are set to 0, so two entries made within one second get the same time.
double localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return store::ComposeDateTime(store::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                                  store::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0));
}

std::string tableOf(store::Store& store, store::TableId id) {
    return store::quotedName(store.tableName(store::tableDef(id)));
}

// In the first file of the store: the store file itself, or the first table's file of a data folder.
bool hasHistory(store::Store& store) {
    // Both tables must be there, so the readers return nothing rather than fail on a missing
    // table.
    Statement st(store.db(), "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name IN (?, ?)");
    st.bindAll({Value{std::string("StockImports")}, Value{std::string("StockMoves")}});
    return st.step() && st.columnInt(0) == 2;
}

// The moves are keyed by entry, store and product: one tree, no index beside it.
void makeHistory(store::Store& store) {
    // ID is SQLite's rowid, one above the largest present; pruning and the reading order rely on
    // its growth.
    store.db().exec("CREATE TABLE IF NOT EXISTS main.StockImports (ID INTEGER PRIMARY KEY, MADE REAL NOT NULL,"
                    " KIND TEXT NOT NULL, SOURCE TEXT NOT NULL)");
    store.db().exec("CREATE TABLE IF NOT EXISTS main.StockMoves (IMPORT_ID INTEGER NOT NULL, STORE_ID INTEGER NOT NULL,"
                    " PRODUCT_ID INTEGER NOT NULL, QTY_BEFORE INTEGER NOT NULL, QTY_AFTER INTEGER NOT NULL, SOLD INTEGER,"
                    " PRIMARY KEY (IMPORT_ID, STORE_ID, PRODUCT_ID)) WITHOUT ROWID");
}

double numberOf(const Value& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0;
}

// Keeps an empty SOLD (no previous entry) apart from a counted 0.
std::optional<std::int64_t> intOf(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    return std::nullopt;
}

}  // namespace

void setClock(Clock clock) { clock_ = clock; }

double now() { return clock_ ? clock_() : localNow(); }

// read() uses store_, which must stay declared ahead of before_ because members are initialised in
// declaration order.
StockRecorder::StockRecorder(store::Store& store) : store_(store), before_(read()) {}

// A product may have several rows in one store: its quantity there is their sum. Empty columns
// count as 0. Summed here rather than grouped by the store, whose sorter takes several times as long.
std::vector<StockRecorder::Quantity> StockRecorder::read() const {
    Statement st(store_.db(), "SELECT [STORE_ID], [PRODUCT_ID], [QTY] FROM " +
                                  tableOf(store_, store::TableId::StoresState));
    std::vector<Quantity> rows;
    while (st.step()) rows.push_back({st.columnInt(0), st.columnInt(1), st.columnInt(2)});
    std::sort(rows.begin(), rows.end(), [](const Quantity& a, const Quantity& b) {
        return a.storeId != b.storeId ? a.storeId < b.storeId : a.productId < b.productId;
    });
    std::vector<Quantity> out;
    // Sorting has put equal keys side by side, so comparing with the last one is enough: (2, 10,
    // 6) and (2, 10, 4) become (2, 10, 10). Each key then occurs once, as the walk in record()
    // requires.
    for (const Quantity& q : rows) {
        if (!out.empty() && out.back().storeId == q.storeId && out.back().productId == q.productId)
            out.back().qty += q.qty;
        else
            out.push_back(q);
    }
    return out;
}

// before_ is not moved forward here, so a recorder serves one replacement of the stock.
void StockRecorder::record(const std::string& kind, const std::string& source) {
    const std::vector<Quantity> after = read();
    store::Database& db = store_.db();
    makeHistory(store_);
    const double made = now();

    // Read ahead of the insert below; afterwards the newest row would be this entry itself and the
    // sales interval would be empty.
    std::optional<double> previous;
    {
        Statement st(db, "SELECT MADE FROM main.StockImports ORDER BY ID DESC LIMIT 1");
        if (st.step()) previous = numberOf(st.column(0));
    }
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> sold;
    if (previous) {
        // The interval excludes its start and includes its end, so a line dated exactly at an
        // entry counts for that entry and not again for the next. Empty columns become 0 to match
        // the keys read() makes.
        Statement st(db, "SELECT COALESCE([STORE_ID], 0) AS s, COALESCE([PRODUCT_ID], 0) AS p, SUM(COALESCE([QTY], 0))"
                         " FROM " + tableOf(store_, store::TableId::ReqPos) +
                             " WHERE [DATE] > ? AND [DATE] <= ? GROUP BY s, p");
        st.bindAll({Value{*previous}, Value{made}});
        while (st.step()) sold.emplace(std::make_pair(st.columnInt(0), st.columnInt(1)), st.columnInt(2));
    }

    db.exec("INSERT INTO main.StockImports (MADE, KIND, SOURCE) VALUES (?, ?, ?)", {Value{made}, Value{kind}, Value{source}});
    const std::int64_t id = db.lastInsertRowid();
    // Many rows a statement: a statement's step costs more than the row it stores.
    constexpr int kRowsAtOnce = 64;
    auto insertOf = [&](int rows) {
        std::string sql = "INSERT INTO main.StockMoves (IMPORT_ID, STORE_ID, PRODUCT_ID, QTY_BEFORE, QTY_AFTER, SOLD) VALUES ";
        for (int r = 0; r < rows; ++r) sql += r ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
        return Statement(db, sql);
    };
    // Each is prepared only when first needed, so a small change never builds the 64-row
    // statement.
    Statement many, one;
    std::vector<Value> pending;
    // Binds the oldest rows in pending, parameters counting from 1, then rewinds the statement for
    // reuse and drops what was written.
    auto flush = [&](Statement& st, std::size_t rows) {
        for (std::size_t i = 0; i < rows * 6; ++i) st.bind(static_cast<int>(i + 1), pending[i]);
        st.run();
        st.rewind();
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(rows * 6));
    };
    auto add = [&](std::int64_t storeId, std::int64_t productId, std::int64_t from, std::int64_t to) {
        if (from == to) return;
        // Stays empty for the first entry; later ones get 0 when nothing was sold.
        Value soldValue;
        if (previous) {
            const auto it = sold.find({storeId, productId});
            soldValue = it == sold.end() ? std::int64_t{0} : it->second;
        }
        // Same order as the column list in insertOf, six values a row.
        for (Value v : {Value{id}, Value{storeId}, Value{productId}, Value{from}, Value{to}, soldValue})
            pending.push_back(std::move(v));
        // Checked after each row, so a batch goes out at exactly 64 rows: 200 moves make three
        // batches and leave 8 rows for the single-row statement.
        if (pending.size() == kRowsAtOnce * 6) {
            if (!many.valid()) many = insertOf(kRowsAtOnce);
            flush(many, kRowsAtOnce);
        }
    };
    // Both lists are ordered by store and product: one walk finds what changed, came and went.
    std::size_t b = 0, a = 0;
    while (b < before_.size() || a < after.size()) {
        // The end checks come first, so neither list is indexed past its end. With 5 of (1, 10)
        // and 3 of (1, 11) before, and 3 of (1, 10) and 4 of (2, 12) after, the walk gives 5 to 3,
        // 3 to 0 and 0 to 4.
        const bool takeBefore =
            a == after.size() || (b < before_.size() && std::make_pair(before_[b].storeId, before_[b].productId) <
                                                            std::make_pair(after[a].storeId, after[a].productId));
        const bool takeAfter =
            b == before_.size() || (a < after.size() && std::make_pair(after[a].storeId, after[a].productId) <
                                                            std::make_pair(before_[b].storeId, before_[b].productId));
        if (takeBefore) {
            add(before_[b].storeId, before_[b].productId, before_[b].qty, 0);
            ++b;
        } else if (takeAfter) {
            add(after[a].storeId, after[a].productId, 0, after[a].qty);
            ++a;
        } else {
            add(after[a].storeId, after[a].productId, before_[b].qty, after[a].qty);
            ++a, ++b;
        }
    }
    if (!pending.empty()) one = insertOf(1);
    while (!pending.empty()) flush(one, 1);
    // Entry 1001 removes entry 1 and leaves 2 to 1001. The tables declare no cascade, so the moves
    // are deleted separately.
    if (id > kKeptImports) {
        const Value oldest{id - kKeptImports};
        db.exec("DELETE FROM main.StockMoves WHERE IMPORT_ID <= ?", {oldest});
        db.exec("DELETE FROM main.StockImports WHERE ID <= ?", {oldest});
    }
}

std::vector<Move> readMoves(store::Store& store, const MoveFilter& filter) {
    std::vector<Move> out;
    if (!hasHistory(store)) return out;
    // WHERE 1 lets each filter append its own AND. An entry without moves yields no row here,
    // though countEntries counts it.
    std::string sql = "SELECT i.ID, i.MADE, i.KIND, i.SOURCE, m.STORE_ID, m.PRODUCT_ID, m.QTY_BEFORE, m.QTY_AFTER, m.SOLD"
                      " FROM main.StockMoves AS m JOIN main.StockImports AS i ON i.ID = m.IMPORT_ID WHERE 1";
    // Filled in the order the question marks are appended, since binding goes by position.
    std::vector<Value> params;
    if (filter.productId) sql += " AND m.PRODUCT_ID = ?", params.emplace_back(*filter.productId);
    if (filter.storeId) sql += " AND m.STORE_ID = ?", params.emplace_back(*filter.storeId);
    // The whole day of the entry, as the reports take the day of a revenue line.
    if (filter.fromDay) sql += " AND CAST(i.MADE AS INTEGER) >= ?", params.emplace_back(std::int64_t{*filter.fromDay});
    // The cast drops the time of day: 40010.5 becomes 40010, so a toDay of 40010 takes in that
    // whole day.
    if (filter.toDay) sql += " AND CAST(i.MADE AS INTEGER) <= ?", params.emplace_back(std::int64_t{*filter.toDay});
    // Ordered by entry number rather than by MADE, so a clock set back does not reorder the moves.
    sql += " ORDER BY m.IMPORT_ID, m.STORE_ID, m.PRODUCT_ID";
    Statement st(store.db(), sql);
    st.bindAll(params);
    while (st.step()) {
        Value kind = st.column(2), source = st.column(3);
        out.push_back({st.columnInt(0), numberOf(st.column(1)),
                       std::holds_alternative<std::string>(kind) ? std::get<std::string>(kind) : std::string(),
                       std::holds_alternative<std::string>(source) ? std::get<std::string>(source) : std::string(),
                       st.columnInt(4), st.columnInt(5), st.columnInt(6), st.columnInt(7), intOf(st.column(8))});
    }
    return out;
}

std::int64_t countEntries(store::Store& store) {
    if (!hasHistory(store)) return 0;
    Statement st(store.db(), "SELECT count(*) FROM main.StockImports");
    return st.step() ? st.columnInt(0) : 0;
}

}  // namespace history
