// Rows written into one table at once, for loading a spreadsheet: updates of chosen columns of rows
// found by ID, and added rows, in one transaction.
#pragma once
#include <cstdint>
#include <vector>

#include "store/Database.h"
#include "store/Schema.h"
#include "store/Value.h"

namespace store {

class TDM;
class Table;

struct RowUpdate {
    std::int64_t id;
    std::vector<Value> values;  // one per TableLoad::columns
};

struct TableLoad {
    TableId table = TableId::Products;
    bool replace = false;                   // every row is deleted first
    std::vector<int> columns;               // stored column indexes the updates set
    std::vector<RowUpdate> updates;         // keyed tables only
    std::vector<std::vector<Value>> added;  // every stored column, in record order
};

// The IDs of all rows of a keyed table, whatever its filter lets through, in ascending order.
std::vector<std::int64_t> StoredIds(TDM& dm, TableId table);

// How many rows the table holds, whatever its filter lets through.
std::int64_t StoredRowCount(TDM& dm, TableId table);

// The data module's next-identity counter of a keyed table; nullptr for StoresState and ReqPos.
std::int32_t* IdCounter(TDM& dm, TableId table);

// Adds rows to a table straight past the table's new-row path: for a bulk load that builds whole
// rows itself, inside the caller's transaction. Each row holds every stored column, in order, as
// the table's fields would hold it. Rows are stored several to a statement, in the order given:
// a statement's step costs more than the row it stores. The table is told at the end.
class RowInserter {
public:
    explicit RowInserter(Table& table);
    // Takes a copy of the row; it is stored by this call or a later one, at the latest by finish().
    // A failure (a constraint, say) may so come from a row given before, as an error either way.
    void insert(const std::vector<Value>& row);
    // Stores the rows still held; the table stands on the last row stored, as after posting it,
    // nothing when none was.
    void finish();

private:
    void flush(Statement& into, std::size_t firstRow, std::size_t rows);

    Table& table_;
    std::size_t width_;
    Statement many_, one_;   // kRowsAtOnce rows a statement, and one
    std::vector<Value> held_;  // the rows not stored yet, one after another
    std::size_t heldRows_ = 0;
    std::int64_t last_ = 0;
    bool any_ = false;
};

// Stores pending rows, then writes the load all or nothing: on any failure the store keeps what
// it held and the error passes on. Every open table is refreshed afterwards.
void ApplyTableLoad(TDM& dm, const TableLoad& load);

}  // namespace store
