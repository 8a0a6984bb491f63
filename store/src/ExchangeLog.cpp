#include "store/ExchangeLog.h"

#include <algorithm>

#include "store/BuildTraits.h"
#include "store/Database.h"

namespace store {

namespace {

struct Place {
    std::string schema, table, log;
};

// Where the adapters keep each table: all in the one file, or each in its own attached file (the
// first one's being the main database). A trigger and the tables it writes share that database.
Place placeOf(const BuildTraits& traits, const TableDef& def) {
    Place p;
    p.schema = traits.isKD() || &def == &Tables()[0] ? "main" : def.name;
    p.table = traits.isKD() ? def.storeName : def.name;
    p.log = p.table + "_Exchanged";
    return p;
}

std::string columnList(const TableDef& def, const char* prefix) {
    std::string list;
    for (const ColumnDef& c : def.columns) list += ", " + std::string(prefix) + quotedName(c.name);
    return list;
}

const char* const kTriggers[] = {"Ins", "Upd", "Del"};

void createLog(Database& db, const TableDef& def, const Place& p, bool emptied) {
    const std::string s = quotedName(p.schema) + ".";
    std::string create = "CREATE TABLE IF NOT EXISTS " + s + quotedName(p.log) + " (" + quotedName(kLogRowId) +
                         " INTEGER PRIMARY KEY, " + quotedName(kLogExisted) + " INTEGER";
    for (const ColumnDef& c : def.columns) create += ", " + quotedName(c.name) + " " + sqlType(c.type);
    db.exec(create + ")");
    // Emptied only when it holds rows: emptying an empty table still writes its page, and a
    // transaction that writes to every file of a data folder syncs each one several times.
    bool holdsRows = false;
    {
        Statement any(db, "SELECT EXISTS (SELECT 1 FROM " + s + quotedName(p.log) + ")");
        holdsRows = any.step() && any.columnInt(0) != 0;
    }
    if (emptied && holdsRows) db.exec("DELETE FROM " + s + quotedName(p.log));
    // Statements inside a trigger name their tables bare: they are those of the trigger's database.
    const std::string log = quotedName(p.log);
    const std::string heads = " (" + quotedName(kLogRowId) + ", " + quotedName(kLogExisted);
    const std::string noteAbsent = "INSERT OR IGNORE INTO " + log + heads + ") VALUES (NEW.rowid, 0);";
    const std::string noteOld = "INSERT OR IGNORE INTO " + log + heads + columnList(def, "") +
                                ") VALUES (OLD.rowid, 1" + columnList(def, "OLD.") + ");";
    const std::string on = " ON " + quotedName(p.table) + " BEGIN ";
    db.exec("CREATE TRIGGER IF NOT EXISTS " + s + quotedName(p.log + kTriggers[0]) + " AFTER INSERT" + on +
            noteAbsent + " END");
    // The row's old state first: a row that keeps its ID is then noted once, as it was.
    db.exec("CREATE TRIGGER IF NOT EXISTS " + s + quotedName(p.log + kTriggers[1]) + " AFTER UPDATE" + on +
            noteOld + noteAbsent + " END");
    db.exec("CREATE TRIGGER IF NOT EXISTS " + s + quotedName(p.log + kTriggers[2]) + " AFTER DELETE" + on +
            noteOld + " END");
}

}  // namespace

LoggedTable loggedTable(const BuildTraits& traits, const TableDef& def) {
    const Place p = placeOf(traits, def);
    const std::string s = quotedName(p.schema) + ".";
    return {s + quotedName(p.table), s + quotedName(p.log)};
}

bool hasExchangeLog(Database& db, const BuildTraits& traits) {
    for (const TableDef& def : Tables()) {
        const Place p = placeOf(traits, def);
        Statement st(db, "SELECT count(*) FROM " + quotedName(p.schema) +
                             ".sqlite_master WHERE type = 'table' AND name = ?");
        st.bind(1, Value(p.log));
        if (!st.step() || st.columnInt(0) == 0) return false;
    }
    return true;
}

void dropExchangeLog(Database& db, const BuildTraits& traits) {
    db.stopReaders();
    for (const TableDef& def : Tables()) {
        const Place p = placeOf(traits, def);
        const std::string s = quotedName(p.schema) + ".";
        for (const char* t : kTriggers) db.exec("DROP TRIGGER IF EXISTS " + s + quotedName(p.log + t));
        db.exec("DROP TABLE IF EXISTS " + s + quotedName(p.log));
    }
}

void markExchange(Database& db, const BuildTraits& traits, const std::vector<TableId>& unsent) {
    db.stopReaders();
    for (const TableDef& def : Tables())
        createLog(db, def, placeOf(traits, def), std::find(unsent.begin(), unsent.end(), def.id) == unsent.end());
}

}  // namespace store
