#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "store/Schema.h"
#include "store/Value.h"

namespace store {

// A parsed filter text: parts joined by " AND ", each "COLUMN op value" (op =, >=, <=)
// or "[NOT ]FCLOSED". Only stored columns of the table are accepted.
struct FilterExpr {
    enum class Op { Eq, Ge, Le, IsTrue, IsFalse };
    struct Part {
        std::string column;
        Op op;
        Value value;  // integer, or a day count for DATE
    };
    std::vector<Part> parts;

    bool empty() const { return parts.empty(); }

    // Throws StoreError naming what is wrong. dayCounts: DATE values are day counts, else d.m.y.
    static FilterExpr parse(std::string_view text, const TableDef& table, bool dayCounts);

    // SQL condition on the columns of alias (always "1" when empty); values are appended to params.
    std::string sql(const std::string& alias, std::vector<Value>& params) const;
};

}  // namespace store
