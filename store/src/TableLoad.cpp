#include "store/TableLoad.h"

#include <algorithm>
#include <string>

#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Table.h"

namespace store {

namespace {

std::string sqlName(TDM& dm, TableId table) { return quotedName(dm.store().tableName(tableDef(table))); }

void write(TDM& dm, const TableLoad& load) {
    Database& db = dm.store().db();
    const TableDef& def = tableDef(load.table);
    const std::string name = sqlName(dm, load.table);
    if (load.replace) db.exec("DELETE FROM " + name);
    if (!load.updates.empty()) {
        if (!def.keyed) throw StoreError(std::string(def.name) + ": rows without ID cannot be updated");
        std::string sets;
        for (int c : load.columns) {
            if (!sets.empty()) sets += ", ";
            sets += quotedName(def.columns.at(static_cast<std::size_t>(c)).name) + " = ?";
        }
        if (!sets.empty()) {
            Statement update(db, "UPDATE " + name + " SET " + sets + " WHERE [ID] = ?");
            for (const RowUpdate& u : load.updates) {
                update.reset();
                update.bindAll(u.values);
                update.bind(static_cast<int>(u.values.size()) + 1, u.id);
                update.run();
            }
        }
    }
    if (!load.added.empty()) {
        RowInserter insert(dm.table(load.table));
        for (const std::vector<Value>& row : load.added) insert.insert(row);
        insert.finish();
    }
}

}  // namespace

namespace {

// Enough for the steps to cost little beside the rows; a row is at most a table's ten columns.
constexpr std::size_t kRowsAtOnce = 32;

std::string insertSql(const TableDef& def, const std::string& name, std::size_t rows) {
    std::string cols, marks;
    for (const ColumnDef& c : def.columns) {
        if (!cols.empty()) cols += ", ", marks += ", ";
        cols += quotedName(c.name);
        marks += "?";
    }
    std::string sql = "INSERT INTO " + quotedName(name) + " (" + cols + ") VALUES ";
    for (std::size_t r = 0; r < rows; ++r) sql += (r ? ", (" : "(") + marks + ")";
    return sql;
}

}  // namespace

RowInserter::RowInserter(Table& table)
    : table_(table), width_(table.Def().columns.size()),
      many_(table.db(), insertSql(table.Def(), table.TableName(), kRowsAtOnce)),
      one_(table.db(), insertSql(table.Def(), table.TableName(), 1)), held_(kRowsAtOnce * width_) {}

void RowInserter::insert(const std::vector<Value>& row) {
    if (row.size() != width_)
        throw StoreError("Строка для таблицы " + table_.Name() + ": значений " + std::to_string(row.size()) +
                         ", а столбцов " + std::to_string(width_));
    // Assigned in place, so the held texts keep their room for the next rows.
    std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width_),
              held_.begin() + static_cast<std::ptrdiff_t>(heldRows_ * width_));
    if (++heldRows_ == kRowsAtOnce) {
        flush(many_, 0, kRowsAtOnce);
        heldRows_ = 0;
    }
}

void RowInserter::flush(Statement& into, std::size_t firstRow, std::size_t rows) {
    into.rewind();
    const std::size_t first = firstRow * width_, n = rows * width_;
    for (std::size_t i = 0; i < n; ++i) into.bindInPlace(static_cast<int>(i) + 1, held_[first + i]);
    into.run();
    into.rewind();
    last_ = table_.db().lastInsertRowid();
    any_ = true;
}

void RowInserter::finish() {
    for (std::size_t r = 0; r < heldRows_; ++r) flush(one_, r, 1);
    heldRows_ = 0;
    if (any_) table_.StandOnStored(last_);
}

std::vector<std::int64_t> StoredIds(TDM& dm, TableId table) {
    std::vector<std::int64_t> ids;
    if (!tableDef(table).keyed) return ids;
    Statement st(dm.store().db(), "SELECT [ID] FROM " + sqlName(dm, table) + " ORDER BY [ID]");
    while (st.step()) ids.push_back(st.columnInt(0));
    return ids;
}

std::int64_t StoredRowCount(TDM& dm, TableId table) {
    Statement st(dm.store().db(), "SELECT count(*) FROM " + sqlName(dm, table));
    return st.step() ? st.columnInt(0) : 0;
}

std::int32_t* IdCounter(TDM& dm, TableId table) {
    switch (table) {
    case TableId::Products: return &dm.FLastProductID;
    case TableId::Categories: return &dm.FLastCategoryID;
    case TableId::Currencies: return &dm.FLastCurrencyID;
    case TableId::StoresList: return &dm.FLastStoreID;
    case TableId::Requests: return &dm.FLastRequestID;
    case TableId::Customers: return &dm.FLastCustomerID;
    case TableId::StoresState:
    case TableId::ReqPos: break;
    }
    return nullptr;
}

namespace {

// About what the load's rows take in the store. The cache gets room for them and as much again for
// the rows they replace, which the record of the last exchange keeps: a page that has to leave the
// cache early is written twice and costs a sync of the journal. Never more than kMostCache.
std::int64_t cacheForLoad(const TableLoad& load) {
    constexpr std::int64_t kMostCache = 64 << 20;
    std::int64_t bytes = 0;
    auto add = [&bytes](const std::vector<Value>& values) {
        for (const Value& v : values) {
            const auto* text = std::get_if<std::string>(&v);
            bytes += text ? static_cast<std::int64_t>(text->size()) + 2 : 9;
        }
    };
    for (const std::vector<Value>& row : load.added) add(row);
    for (const RowUpdate& u : load.updates) add(u.values);
    return std::min(2 * bytes, kMostCache);
}

// The usual cache again once the load is over, whatever became of it.
struct LoadCache {
    Store& store;
    LoadCache(Store& s, std::int64_t bytes, const TableDef& def) : store(s) { store.SetCacheBudget(bytes, &def); }
    ~LoadCache() {
        try {
            store.SetCacheBudget();
        } catch (...) {
        }
    }
    LoadCache(const LoadCache&) = delete;
    LoadCache& operator=(const LoadCache&) = delete;
};

}  // namespace

void ApplyTableLoad(TDM& dm, const TableLoad& load) {
    if (!dm.IsOpen()) throw StoreError(kStoreNotOpenMessage);
    dm.PostPendingRows();
    Database& db = dm.store().db();
    const LoadCache cache(dm.store(), cacheForLoad(load), tableDef(load.table));
    // A savepoint is a transaction of its own outside one, and nests inside a command's.
    db.exec("SAVEPOINT table_load");
    try {
        write(dm, load);
        db.exec("RELEASE table_load");
    } catch (...) {
        try {
            db.exec("ROLLBACK TO table_load");
            db.exec("RELEASE table_load");
        } catch (...) {
        }
        if (db.onRollback) db.onRollback();
        throw;
    }
    dm.RefreshOpenTables();
}

}  // namespace store
