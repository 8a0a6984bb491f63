#pragma once
#include <cstdint>
#include <vector>

#include "store/Database.h"
#include "store/Value.h"

namespace store {

class Table;

// The stored columns of the rows a table holds that pass its filter, read once and forward, in
// table order, by one statement: what a walk over the table's views gives for a table just opened
// or refreshed, without first gathering every row ID as the views' positions need. Only the row
// at hand is kept. The table's own cursor does not move.
class TableScan {
public:
    // The table is open and no row of it is being typed (that one is not stored yet).
    explicit TableScan(Table& table);

    bool next();  // moves to the next row; false past the last one
    std::int64_t rowid() const { return rowid_; }
    const std::vector<Value>& values() const { return values_; }  // one a stored field, in field order

    // Moves on as next() does but copies nothing: the row's stored fields are then read where the
    // store holds them, valid until the next move (values() is not kept up by this walk).
    bool nextInPlace();
    ColumnView column(int field) const { return st_.viewColumn(field + 1); }
    void read(int field, Value& into) const { st_.readColumn(field + 1, into); }

private:
    Statement st_;
    std::vector<Value> values_;
    std::int64_t rowid_ = 0;
};

}  // namespace store
