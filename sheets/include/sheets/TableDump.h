#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "store/Schema.h"
#include "store/Table.h"
#include "store/Value.h"

namespace sheets {

// Appends text as a CSV field, in quotes (quotes doubled) when it holds one of the special characters.
void appendCsvText(std::string& line, std::string_view text, const char* special);

// Appends one value as a CSV field (RFC 4180): integers in decimal, floats in the shortest form
// that reads back to the same double, booleans 0/1, date-times as YYYY-MM-DD HH:MM:SS (cut to the
// second), texts as stored and quoted when they hold a comma, quote, CR or LF; empty for NULL.
void appendCsvField(std::string& line, store::FieldType type, const store::Value& value);

// Writes the table's stored columns as CSV with LF line ends: a header of the column names, then
// every row the table presents, in table order. The current row does not move.
void DumpTable(store::Table& table, std::ostream& out);

}  // namespace sheets
