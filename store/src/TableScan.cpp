/*
 * Walks the stored rows that pass a table's filter, in rowid order, through a statement of its own
 * rather than the table's cursor.
 */
#include "store/TableScan.h"

#include "store/Errors.h"
#include "store/Table.h"

namespace store {

TableScan::TableScan(Table& table) {
    if (!table.Active()) throw StoreError(table.Name() + ": Cannot perform this operation on a closed dataset");
    if (table.GetState() != Table::State::Browse)
        throw StoreError(table.Name() + ": a row being typed is not read by a scan of the stored rows");
    // The rowid takes result column 0, so stored field i is read from column i + 1.
    std::string list = "t.rowid";
    for (int i = 0; i < table.StoredFieldCount(); ++i) list += ", t." + quotedName(table.Fields()[i]->FieldName());
    std::vector<Value> params;
    const std::string cond = table.parsedFilter().sql("t", params);
    st_ = Statement(table.db(), "SELECT " + list + " FROM " + quotedName(table.TableName()) + " AS t WHERE " + cond +
                                    " ORDER BY t.rowid");
    // Only the filter's condition has parameters, so its values bind from the first mark.
    st_.bindAll(params);
    values_.resize(static_cast<std::size_t>(table.StoredFieldCount()));
}

bool TableScan::nextInPlace() {
    if (!st_.valid() || !st_.step()) {
        st_.finalize();  // the statement holds the store's read lock only while rows remain
        return false;
    }
    rowid_ = st_.columnInt(0);
    return true;
}

// Copies the row into values_; nextInPlace alone moves on and leaves there what an earlier call
// copied.
bool TableScan::next() {
    if (!nextInPlace()) return false;
    for (std::size_t i = 0; i < values_.size(); ++i) st_.readColumn(static_cast<int>(i) + 1, values_[i]);
    return true;
}

}  // namespace store
