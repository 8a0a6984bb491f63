/*
 * Searches the tables for one text and prints each match as a CSV line. A single finder, built
 * from the text, serves every table the optional filter lets through, and each match is put
 * together in one reused buffer before it goes to the stream.
 */
#include "FindCommand.h"

#include <limits>
#include <stdexcept>

#include "find/Find.h"
#include "sheets/TableDump.h"

namespace cli {

namespace {

constexpr const char* kSpecial = ",\"\r\n";

}  // namespace

void FindCommand(store::TDM& dm, const std::string& text, const std::optional<store::TableId>& table,
                 std::ostream& out) {
    find::Finder finder(text);
    out << "table,id,column,value\n";
    std::string line;
    // The schema lists the tables in the order of the window's tabs.
    for (const store::TableDef& def : store::Tables()) {
        const store::TableId id = def.id;
        if (table && *table != id) continue;
        const find::Target target{&dm.table(id), find::shownFields(dm, id)};
        const bool keyed = store::tableDef(id).keyed;
        for (const find::Match& m : finder.all(target, std::numeric_limits<std::size_t>::max())) {
            line.clear();
            line += target.table->Name();
            line += ',';
            // Positions count from 0, so the first row of a table without IDs prints as 1.
            line += std::to_string(keyed ? m.rowid : m.position + 1);
            line += ',';
            line += target.columns[static_cast<std::size_t>(m.column)]->FieldName();
            line += ',';
            sheets::appendCsvText(line, m.text, kSpecial);
            line += '\n';
            out << line;
        }
    }
    // Buffered output may fail only when flushed, so the stream is tested after this.
    out.flush();
    if (!out) throw std::runtime_error("cannot write to standard output");
}

}  // namespace cli
