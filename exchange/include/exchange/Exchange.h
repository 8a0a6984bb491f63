// The sync cycle seen from the desktop: what the tables held at the last exchange with the
// handheld, what an import or a restore would change, and what was edited on the computer since.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store/BuildTraits.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Value.h"

namespace exchange {

// One row that differs between the state in place and the state that would come.
struct RowChange {
    enum Kind { Added, Removed, Changed };
    Kind kind;
    std::vector<store::Value> before;  // stored columns in place; empty for an added row
    std::vector<store::Value> after;   // stored columns to come; empty for a removed row
};

// Rows are matched by ID in the keyed tables, by STORE_ID and PRODUCT_ID in StoresState (a pair
// held twice counts twice), and as whole rows in ReqPos, which then knows no changed row.
struct TableChanges {
    store::TableId table{};
    std::int64_t added = 0, removed = 0, changed = 0, unchanged = 0;
    std::vector<RowChange> rows;  // only when asked for, added, removed and changed ones
    std::int64_t differing() const { return added + removed + changed; }
};
using Changes = std::array<TableChanges, store::kTableCount>;

std::int64_t totalDiffering(const Changes& changes);

// A row as the comparison sees it: the key it is matched by, a digest of its stored values and
// where to read it again.
struct RowDigest {
    std::int64_t key1 = 0, key2 = 0;
    std::uint64_t digest = 0;
    std::int64_t rowid = 0;
    bool operator<(const RowDigest& o) const {
        return key1 != o.key1 ? key1 < o.key1 : key2 != o.key2 ? key2 < o.key2 : digest < o.digest;
    }
};
// Every table's rows, digested and sorted.
struct StoreDigest {
    std::array<std::vector<RowDigest>, store::kTableCount> tables;
};
// Reads every row of the open store once. Only reads, through db alone: it may run on a thread
// of its own while another connection works.
StoreDigest digestStore(store::Database& db, const store::BuildTraits& traits);
// One table's rows, read through db where the table goes by the SQL name table.
std::vector<RowDigest> digestTable(store::Database& db, const store::TableDef& def, const std::string& table);

// The tables of `incoming` against those of `current`, two open stores of the same kind (one
// of them may be a copy or a scratch store). Only reads.
Changes compareStores(store::Database& current, store::Database& incoming, const store::BuildTraits& traits,
                      bool withRows);
// The same from digests taken of both; the rows are read again only when asked for.
Changes compareStores(store::Database& current, const StoreDigest& currentDigest, store::Database& incoming,
                      const StoreDigest& incomingDigest, const store::BuildTraits& traits, bool withRows);

// ---- the last exchange ----

// Whether the store remembers an exchange; one that does not counts no desktop edit.
bool exchangeKnown(store::Database& db, const store::BuildTraits& traits);
// The rows that differ from what the last exchange left, per table (all 0 when none is known).
Changes desktopEdits(store::Database& db, const store::BuildTraits& traits);
// A whole state is about to be put in place within the open transaction: the rows it writes are
// no desktop edits.
void forgetBeforeImport(store::Database& db, const store::BuildTraits& traits);
// The tables as they stand are the last exchange, but for the unsent ones, whose logs keep what
// they hold. Within the open transaction, or its own.
void remember(store::Database& db, const store::BuildTraits& traits, const std::vector<store::TableId>& unsent = {});

// ---- texts ----

// "Products: 3 changed, 1 added, 0 removed, 61 unchanged", one line per table; with rows, each
// differing row after its table (columns as NAME: old → new, values as the dump writes them).
std::string describeChanges(const Changes& changes, bool withRows);
// One column's value as the dump writes it ("" for an empty one).
std::string shownValue(store::FieldType type, const store::Value& value);
// A whole row as "NAME: value, PRICE1: value, …", its values as shownValue writes them.
std::string wholeRow(const store::TableDef& def, const std::vector<store::Value>& values);
// The columns a changed row differs in (a value, or how it is stored), with both values shown.
struct ColumnChange {
    std::size_t column;
    std::string before, after;
};
std::vector<ColumnChange> changedColumns(const store::TableDef& def, const RowChange& row);
// The tables' names as the window's tabs say them.
const char* tableCaption(store::TableId table);
// "Перечень товаров: 3, Склады: 1": the tables with edits.
std::string editsByTable(const Changes& edits, bool captions);
// The window's question before an import that would replace desktop edits.
std::string replaceEditsQuestion(const Changes& edits);
// What the converter says after an import that replaced desktop edits kept in the copy backup.
std::string replacedEditsWarning(const Changes& edits, const std::string& backup);

}  // namespace exchange
