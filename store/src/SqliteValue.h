// What every SQLite connection of the store shares, for the files that use the C API directly.
#pragma once
#include "store/Value.h"

struct sqlite3;
struct sqlite3_value;

namespace store {

// Extended result codes, and no double-quoted string literals: SQLite would read an unknown
// double-quoted name as a string (a missing column as its own name) instead of failing.
void setUpConnection(sqlite3* db);

// A stored value as the table layer reads it: an 8-byte BLOB is a double kept bit for bit, any
// other BLOB its bytes as text.
void readValue(sqlite3_value* v, Value& into);

}  // namespace store
