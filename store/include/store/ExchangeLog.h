// What the tables held at the last exchange with the handheld (an import or an export), kept
// desktop-only beside each table: a log table "<table>_Exchanged" in the table's own database,
// and three triggers that note a row's state there the first time it is inserted, changed or
// deleted after the exchange (RID its row ID, EXISTED 0 for a row that was not there, else 1
// with its stored columns as they were). The rows not in the log are as they were then.
//
// Writing it at an exchange costs no walk over the rows: the log is emptied. A command that
// puts a whole state in place (an import, a restore) drops the triggers first and sets them up
// again, in its own transaction. A store without the log tables (made before them, or by hand)
// knows no exchange. The log never goes into the handheld files.
#pragma once
#include <string>
#include <vector>

#include "store/Schema.h"

namespace store {

struct BuildTraits;
class Database;

// The table and its log as SQL names, each qualified with the database that holds them.
struct LoggedTable {
    std::string table;
    std::string log;
};
LoggedTable loggedTable(const BuildTraits& traits, const TableDef& def);

// The log's own columns, before the table's stored columns.
constexpr const char* kLogRowId = "RID";
constexpr const char* kLogExisted = "EXISTED";

// True when every table of the open store has its log: an exchange is known.
bool hasExchangeLog(Database& db, const BuildTraits& traits);
// Drops the triggers and log tables (none there is no error). Within the caller's transaction.
void dropExchangeLog(Database& db, const BuildTraits& traits);
// The tables' present state becomes the last exchange: empty logs, triggers in place (made when
// missing). The unsent tables keep what their logs hold. Within the caller's transaction.
void markExchange(Database& db, const BuildTraits& traits, const std::vector<TableId>& unsent = {});

}  // namespace store
