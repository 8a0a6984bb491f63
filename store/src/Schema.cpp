/*
 * Holds the one fixed description of the store's tables and answers lookups in it by id or by
 * name. Creating tables, checking their columns and copying rows all loop over this list, with
 * sqlType turning each column's type into the word used in CREATE TABLE. Entries must stand in
 * TableId order, since tableDef uses the id as an index.
 */
#include "store/Schema.h"

namespace store {

namespace {
using T = FieldType;
}

// Built on the first call and never moved, so callers may keep references and compare entries by
// address. Products, being first, supplies the main database of a data folder; the other files are
// attached to it.
const std::array<TableDef, kTableCount>& Tables() {
    static const std::array<TableDef, kTableCount> tables{{
        {TableId::Products, "Products", "ZN_Products", "Products.db", true,
         {{"ID", T::Integer}, {"NAME", T::Text}, {"NOTES", T::Memo}, {"CATEGORY1_ID", T::Integer},
          {"PRICE1", T::Float}, {"CURRENCY1_ID", T::Integer}, {"PRICE2", T::Float},
          {"CURRENCY2_ID", T::Integer}}},
        {TableId::Categories, "Categories", "ZN_Categories", "Categories.db", true,
         {{"ID", T::Integer}, {"NAME", T::Text}}},
        {TableId::Currencies, "Currencies", "ZN_Currencies", "Currencies.db", true,
         {{"ID", T::Integer}, {"NAME", T::Text}, {"RATE", T::Float}}},
        {TableId::StoresState, "StoresState", "ZN_StoresState", "StoresState.db", false,
         {{"STORE_ID", T::Integer}, {"PRODUCT_ID", T::Integer}, {"QTY", T::Integer}}},
        {TableId::StoresList, "StoresList", "ZN_StoresList", "StoresList.db", true,
         {{"ID", T::Integer}, {"NAME", T::Text}, {"NOTES", T::Memo}}},
        {TableId::ReqPos, "ReqPos", "ZN_ReqPos", "ReqPos.db", false,
         {{"REQUEST_ID", T::Integer}, {"STORE_ID", T::Integer}, {"PRODUCT_ID", T::Integer},
          {"COST", T::Float}, {"PROFIT", T::Float}, {"DATE", T::DateTime}, {"QTY", T::Integer},
          {"CURRENCY_ID", T::Integer}}},
        {TableId::Requests, "Requests", "ZN_Requests", "Requests.DB", true,
         {{"ID", T::Integer}, {"CUSTOMER_ID", T::Integer}, {"DATE", T::DateTime}, {"FCLOSED", T::Boolean},
          {"REALCOST", T::Float}, {"COST", T::Float}, {"DISCOUNTPERCENT", T::Float}, {"PROFIT", T::Float},
          {"CURRENCY_ID", T::Integer}, {"NOTES", T::Memo}}},
        {TableId::Customers, "Customers", "ZN_Customers", "Customers.DB", true,
         {{"ID", T::Integer}, {"NAME", T::Text}, {"NOTES", T::Memo}}},
    }};
    return tables;
}

const TableDef& tableDef(TableId id) { return Tables()[static_cast<std::size_t>(id)]; }

// Matches the plain name exactly, case included: "Products" is found, "ZN_Products" gives null.
const TableDef* findTable(std::string_view name) {
    for (const TableDef& t : Tables())
        if (name == t.name) return &t;
    return nullptr;
}

const char* sqlType(FieldType t) {
    switch (t) {
    // The ID column needs exactly this word: only INTEGER PRIMARY KEY makes it SQLite's rowid.
    case FieldType::Integer:
    case FieldType::Boolean: return "INTEGER";
    // Dates are kept as floating-point numbers, which dateTimeText decodes.
    case FieldType::Float:
    case FieldType::DateTime: return "REAL";
    default: return "TEXT";
    }
}

}  // namespace store
