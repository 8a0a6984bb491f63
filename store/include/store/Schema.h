#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace store {

enum class FieldType { Integer, Float, Text, Memo, DateTime, Boolean };

struct ColumnDef {
    const char* name;
    FieldType type;
};

// The eight tables in the order of the export file list.
enum class TableId { Products, Categories, Currencies, StoresState, StoresList, ReqPos, Requests, Customers };
constexpr std::size_t kTableCount = 8;

struct TableDef {
    TableId id;
    const char* name;        // component and bare table name: "Products"
    const char* storeName;   // table name in the embedded store: "ZN_Products"
    const char* fileName;    // table file in the data folder: "Products.db"
    bool keyed;              // ID is the unique key and the table order
    std::vector<ColumnDef> columns;  // stored columns, in record order
};

const std::array<TableDef, kTableCount>& Tables();
const TableDef& tableDef(TableId id);
const TableDef* findTable(std::string_view name);  // by bare name, nullptr if unknown

// The SQLite column type a field of this type is stored as.
const char* sqlType(FieldType type);

}  // namespace store
