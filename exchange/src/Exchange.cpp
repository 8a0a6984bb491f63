/*
 * Compares two states of the same tables and puts the differences into words. Each row becomes a
 * key, a digest of its columns and a row ID; the sorted lists of both sides are merged key by key,
 * and full rows are read back by row ID just for those that differ, when the caller wants them.
 * The same merge serves two uses: one store against another, and the rows noted in the exchange
 * log against the table as it stands. The text functions at the end work from the resulting
 * Changes and read no database.
 */
#include "exchange/Exchange.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>

#include "sheets/TableDump.h"
#include "store/ExchangeLog.h"

namespace exchange {

namespace {

using store::Database;
using store::Statement;
using store::TableDef;
using store::Value;

using Entry = RowDigest;

// Each name is preceded by ", ", so the list can follow "SELECT rowid" directly; RowReader selects
// no row ID and cuts the first two characters off.
std::string columnsOf(const TableDef& def) {
    std::string list;
    for (const store::ColumnDef& c : def.columns) list += ", " + store::quotedName(c.name);
    return list;
}

// Gives 0 for the first column and also for a name the table lacks, so the result means something
// only where the column exists. entriesOf looks up all three names for each table but reads just
// those its key rule uses.
std::size_t columnIndex(const TableDef& def, const char* name) {
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (std::strcmp(def.columns[i].name, name) == 0) return i;
    return 0;
}

// The entries of the rows a statement gives (its first column a row ID, then the stored
// columns in table order), sorted.
std::vector<Entry> entriesOf(Database& db, const TableDef& def, const std::string& sql) {
    std::vector<Entry> entries;
    Statement st(db, sql);
    const bool pairs = def.id == store::TableId::StoresState;
    // The added 1 steps over the row ID, which is column 0 of the result.
    const int idCol = 1 + static_cast<int>(columnIndex(def, "ID"));
    const int storeCol = 1 + static_cast<int>(columnIndex(def, "STORE_ID"));
    const int productCol = 1 + static_cast<int>(columnIndex(def, "PRODUCT_ID"));
    auto key = [&](int c) {
        // NULL keys all take the smallest integer, so they form one group that sorts ahead of
        // ordinary IDs.
        return st.columnIsNull(c) ? std::numeric_limits<std::int64_t>::min() : st.columnInt(c);
    };
    while (st.step()) {
        Entry e;
        e.rowid = st.columnInt(0);
        // The digest starts after the row ID, so a row with equal contents under another row ID
        // still counts as the same row.
        e.digest = st.columnsDigest(1);
        // The key decides what can count as a change. A row whose ID is altered no longer meets
        // its old self and shows as one removed and one added; so does any altered row in a table
        // without keys, because its digest is its key.
        if (def.keyed) e.key1 = key(idCol);
        else if (pairs) e.key1 = key(storeCol), e.key2 = key(productCol);
        else e.key1 = static_cast<std::int64_t>(e.digest);  // a whole row is its own key
        entries.push_back(e);
    }
    // A keyed table reads in ID order already.
    if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
    return entries;
}

// A table's rows by rowid, through one statement for all of them.
class RowReader {
public:
    // The list starts with ", ", which substr(2) drops to leave a valid SELECT.
    RowReader(Database& db, const std::string& from, const TableDef& def)
        : st_(db, "SELECT " + columnsOf(def).substr(2) + " FROM " + from + " WHERE rowid = ?") {}
    // Gives an empty vector when no row has the ID. The reset comes first because the statement
    // still stands on the row of the call before.
    std::vector<Value> at(std::int64_t id) {
        st_.reset();
        st_.bind(1, Value(id));
        std::vector<Value> values;
        if (st_.step())
            for (int c = 0; c < st_.columnCount(); ++c) values.push_back(st_.column(c));
        return values;
    }

private:
    Statement st_;
};

// Row IDs of the two sides belong to different databases in compareStores: removed and the first
// of each changed pair are looked up in the current store, added and the second in the incoming
// one.
struct Pairing {
    std::vector<std::int64_t> removed, added;                       // row IDs
    std::vector<std::pair<std::int64_t, std::int64_t>> changed;      // before, after
};

// Equal rows of the same key cancel; what is left of a key pairs up as changed rows, the rest
// was removed or added.
void pairUp(TableChanges& out, const std::vector<Entry>& before, const std::vector<Entry>& after, Pairing* rows) {
    auto sameKey = [](const Entry& a, const Entry& b) { return a.key1 == b.key1 && a.key2 == b.key2; };
    auto keyLess = [](const Entry& a, const Entry& b) { return std::tie(a.key1, a.key2) < std::tie(b.key1, b.key2); };
    std::size_t i = 0, j = 0;
    // These point into before and after, which must stay unmodified while the merge runs.
    std::vector<const Entry*> leftBefore, leftAfter;
    while (i < before.size() || j < after.size()) {
        // Takes the smaller key of the two heads, or the one side that still has rows. A key held
        // by one side alone leaves an empty run on the other, so its rows all end up as removed or
        // added.
        const Entry* key = i < before.size() && (j >= after.size() || !keyLess(after[j], before[i])) ? &before[i] : &after[j];
        leftBefore.clear();
        leftAfter.clear();
        const Entry k = *key;
        std::size_t i2 = i, j2 = j;
        while (i2 < before.size() && sameKey(before[i2], k)) ++i2;
        while (j2 < after.size() && sameKey(after[j2], k)) ++j2;
        // Both runs are sorted by digest.
        while (i < i2 || j < j2) {
            // With digests 10, 20 before and 20, 30 after, 10 is left over, the two 20s cancel and
            // 30 is left over: one row unchanged, and 10 pairs with 30 as one changed.
            if (i < i2 && j < j2 && before[i].digest == after[j].digest) {
                ++out.unchanged;
                ++i, ++j;
            } else if (i < i2 && (j >= j2 || before[i].digest < after[j].digest)) {
                leftBefore.push_back(&before[i++]);
            } else {
                leftAfter.push_back(&after[j++]);
            }
        }
        // Leftovers pair in digest order, so among duplicates of a key the partner is arbitrary,
        // while the counts are not: one left before and three after give one changed and two
        // added.
        const std::size_t paired = std::min(leftBefore.size(), leftAfter.size());
        out.changed += static_cast<std::int64_t>(paired);
        out.removed += static_cast<std::int64_t>(leftBefore.size() - paired);
        out.added += static_cast<std::int64_t>(leftAfter.size() - paired);
        if (!rows) continue;
        for (std::size_t p = 0; p < paired; ++p) rows->changed.push_back({leftBefore[p]->rowid, leftAfter[p]->rowid});
        for (std::size_t p = paired; p < leftBefore.size(); ++p) rows->removed.push_back(leftBefore[p]->rowid);
        for (std::size_t p = paired; p < leftAfter.size(); ++p) rows->added.push_back(leftAfter[p]->rowid);
    }
}

}  // namespace

std::int64_t totalDiffering(const Changes& changes) {
    std::int64_t n = 0;
    for (const TableChanges& t : changes) n += t.differing();
    return n;
}

// The table name goes into the SQL as given, so it must come in a form SQL accepts.
std::vector<RowDigest> digestTable(Database& db, const TableDef& def, const std::string& table) {
    return entriesOf(db, def, "SELECT rowid" + columnsOf(def) + " FROM " + table);
}

// Tables are stored under their ID as index, the slot compareStores reads them from.
StoreDigest digestStore(Database& db, const store::BuildTraits& traits) {
    StoreDigest digest;
    for (const TableDef& def : store::Tables())
        digest.tables[static_cast<std::size_t>(def.id)] = digestTable(db, def, store::loggedTable(traits, def).table);
    return digest;
}

Changes compareStores(Database& current, Database& incoming, const store::BuildTraits& traits, bool withRows) {
    const StoreDigest before = digestStore(current, traits);
    return compareStores(current, before, incoming, digestStore(incoming, traits), traits, withRows);
}

// With withRows, rows are fetched by the row IDs in the digests, so neither store may have changed
// since its digest was taken. Without it the databases are not touched at all.
Changes compareStores(Database& current, const StoreDigest& currentDigest, Database& incoming,
                      const StoreDigest& incomingDigest, const store::BuildTraits& traits, bool withRows) {
    Changes changes;
    for (const TableDef& def : store::Tables()) {
        const std::size_t i = static_cast<std::size_t>(def.id);
        TableChanges& out = changes[i];
        out.table = def.id;
        const std::string table = store::loggedTable(traits, def).table;
        Pairing pairing;
        pairUp(out, currentDigest.tables[i], incomingDigest.tables[i], withRows ? &pairing : nullptr);
        if (!withRows) continue;
        RowReader was(current, table, def), comes(incoming, table, def);
        // The side a row does not exist on stays an empty vector; the rows come out as changed,
        // then added, then removed.
        for (const auto& [b, a] : pairing.changed) out.rows.push_back({RowChange::Changed, was.at(b), comes.at(a)});
        for (std::int64_t a : pairing.added) out.rows.push_back({RowChange::Added, {}, comes.at(a)});
        for (std::int64_t b : pairing.removed) out.rows.push_back({RowChange::Removed, was.at(b), {}});
    }
    return changes;
}

bool exchangeKnown(Database& db, const store::BuildTraits& traits) { return store::hasExchangeLog(db, traits); }

// Only the rows noted since the exchange are read: as they were (from the log) and as they are.
Changes desktopEdits(Database& db, const store::BuildTraits& traits) {
    Changes edits;
    // The table IDs are set before the early return because the text functions look each table up
    // by them, even when all counts are zero. Later steps index by ID, so the IDs must run in the
    // order of Tables().
    for (std::size_t i = 0; i < edits.size(); ++i) edits[i].table = store::Tables()[i].id;
    // Without a log there is nothing to compare with, so the counts are zero; exchangeKnown tells
    // this apart from a store with no edits.
    if (!store::hasExchangeLog(db, traits)) return edits;
    for (const TableDef& def : store::Tables()) {
        const store::LoggedTable t = store::loggedTable(traits, def);
        const std::string rid = store::quotedName(store::kLogRowId);
        // A noted row that did not exist at the exchange has no "before" side: it counts as added
        // if it is still there, and not at all if it was deleted again.
        const auto before = entriesOf(db, def, "SELECT " + rid + columnsOf(def) + " FROM " + t.log + " WHERE " +
                                                   store::quotedName(store::kLogExisted) + " = 1");
        const auto now = entriesOf(db, def, "SELECT rowid" + columnsOf(def) + " FROM " + t.table +
                                                " WHERE rowid IN (SELECT " + rid + " FROM " + t.log + ")");
        pairUp(edits[static_cast<std::size_t>(def.id)], before, now, nullptr);
        edits[static_cast<std::size_t>(def.id)].unchanged = 0;  // of the noted rows only: not told
    }
    return edits;
}

void forgetBeforeImport(Database& db, const store::BuildTraits& traits) { store::dropExchangeLog(db, traits); }

void remember(Database& db, const store::BuildTraits& traits, const std::vector<store::TableId>& unsent) {
    // Inside a transaction of the caller the mark joins it, and commit or rollback stays with the
    // caller. Otherwise it gets one of its own, so it is made whole or not at all.
    if (db.InTransaction()) {
        store::markExchange(db, traits, unsent);
        return;
    }
    db.StartTransaction();
    try {
        store::markExchange(db, traits, unsent);
        db.Commit();
    } catch (...) {
        // A failing rollback is swallowed so that the first error, which tells what went wrong, is
        // the one thrown on.
        try {
            db.Rollback();
        } catch (...) {
        }
        throw;
    }
}

// ---- texts ----

std::string shownValue(store::FieldType type, const Value& value) {
    // Values take their CSV form, so a text with a comma comes out in quotes and its own quotes
    // are doubled.
    std::string s;
    sheets::appendCsvField(s, type, value);
    return s;
}

const char* tableCaption(store::TableId table) {
    // Indexed by the number of the TableId: the order must follow that enum, and a new table needs
    // its caption in the same place.
    static const char* const kCaptions[] = {"Перечень товаров", "Категории товаров", "Валюты",
                                            "Товары на складе", "Склады",            "Выручка",
                                            "Заявки",           "Покупатели"};
    return kCaptions[static_cast<std::size_t>(table)];
}

std::string wholeRow(const TableDef& def, const std::vector<Value>& values) {
    std::string s;
    for (std::size_t c = 0; c < def.columns.size() && c < values.size(); ++c)
        s += (c ? ", " : "") + std::string(def.columns[c].name) + ": " + shownValue(def.columns[c].type, values[c]);
    return s;
}

std::vector<ColumnChange> changedColumns(const TableDef& def, const RowChange& row) {
    std::vector<ColumnChange> out;
    for (std::size_t c = 0; c < def.columns.size() && c < row.before.size() && c < row.after.size(); ++c) {
        std::string b = shownValue(def.columns[c].type, row.before[c]);
        std::string a = shownValue(def.columns[c].type, row.after[c]);
        // Comparing the stored types as well catches values that look alike, such as the integer 5
        // and the text 5; otherwise a changed row could list no column.
        if (b != a || row.before[c].index() != row.after[c].index()) out.push_back({c, std::move(b), std::move(a)});
    }
    return out;
}

std::string describeChanges(const Changes& changes, bool withRows) {
    std::string out;
    for (const TableChanges& t : changes) {
        const TableDef& def = store::tableDef(t.table);
        out += std::string(def.name) + ": " + std::to_string(t.changed) + " changed, " + std::to_string(t.added) +
               " added, " + std::to_string(t.removed) + " removed, " + std::to_string(t.unchanged) + " unchanged\n";
        // Rows are there to print only if the comparison was also made with withRows.
        if (!withRows) continue;
        for (const RowChange& r : t.rows) {
            if (r.kind == RowChange::Added) {
                out += "  added: " + wholeRow(def, r.after) + "\n";
            } else if (r.kind == RowChange::Removed) {
                out += "  removed: " + wholeRow(def, r.before) + "\n";
            } else {
                std::string cols;
                for (const ColumnChange& c : changedColumns(def, r))
                    cols += (cols.empty() ? "" : ", ") + std::string(def.columns[c.column].name) + ": " + c.before + " → " + c.after;
                // Which row: its ID, or its store and product; a revenue line has no changed rows.
                std::string key;
                // Paired rows share their key, so the before side will do. This relies on ID, or
                // STORE_ID and PRODUCT_ID, being the first columns of the table.
                if (def.keyed) key = "ID " + shownValue(def.columns[0].type, r.before[0]) + ": ";
                else if (def.id == store::TableId::StoresState)
                    key = "STORE_ID " + shownValue(def.columns[0].type, r.before[0]) + ", PRODUCT_ID " +
                          shownValue(def.columns[1].type, r.before[1]) + ": ";
                out += "  changed: " + key + cols + "\n";
            }
        }
    }
    return out;
}

std::string editsByTable(const Changes& edits, bool captions) {
    std::string s;
    for (const TableChanges& t : edits) {
        // Tables without edits are left out, so no edits at all give an empty string.
        if (t.differing() == 0) continue;
        s += (s.empty() ? "" : ", ") + std::string(captions ? tableCaption(t.table) : store::tableDef(t.table).name) +
             ": " + std::to_string(t.differing());
    }
    return s;
}

std::string replaceEditsQuestion(const Changes& edits) {
    return "После последнего обмена с устройством на компьютере изменено записей: " +
           std::to_string(totalDiffering(edits)) + " (" + editsByTable(edits, true) +
           "). Импорт заменит их данными с устройства; они останутся в резервной копии. Продолжить?";
}

// Tables appear under their schema names here, not the captions of the question, and the backup
// name is repeated inside the command so that it can be copied whole.
std::string replacedEditsWarning(const Changes& edits, const std::string& backup) {
    return "Импорт заменил записи, изменённые на компьютере после последнего обмена с устройством: " +
           std::to_string(totalDiffering(edits)) + " (" + editsByTable(edits, false) +
           "). Они сохранены в резервной копии \"" + backup + "\"; вернёт их: desksunduk-convert restore \"" +
           backup + "\"";
}

}  // namespace exchange
