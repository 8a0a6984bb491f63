#include "sheets/SheetLoad.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "sheets/SheetFormats.h"
#include "store/BuildTraits.h"
#include "store/Field.h"
#include "store/ValueCheck.h"

namespace sheets {

namespace {

using store::FieldType;
using store::TableId;
using store::Value;

constexpr int kNotLoaded = -1;  // a header column that names a lookup: passed over
// A table with more than store::kMaxTableRows could not be exported whole.
using store::kMaxTableRows;

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmedName(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Stored column index for every header column, or kNotLoaded; what is passed over is told in
// passedOver.
std::vector<int> headerColumns(const store::Table& table, const CsvFile& csv, const std::string& file,
                               std::vector<std::string>& passedOver) {
    const store::TableDef& def = table.Def();
    const CsvRecord& header = csv.records.front();
    std::vector<int> columns;
    std::vector<std::size_t> unnamed;  // empty columns without a name
    for (std::size_t c = 0; c < header.fields.size(); ++c) {
        const std::string_view name = trimmedName(header.fields[c]);
        int index = kNotLoaded;
        for (std::size_t k = 0; k < def.columns.size(); ++k)
            if (sameName(name, def.columns[k].name)) index = static_cast<int>(k);
        if (index == kNotLoaded) {
            const store::Field* lookup = nullptr;
            for (const auto& f : table.Fields())
                if (f->IsLookup() && sameName(name, f->FieldName())) lookup = f.get();
            bool unnamedAndEmpty = name.empty();
            for (std::size_t r = 1; unnamedAndEmpty && r < csv.records.size(); ++r)
                unnamedAndEmpty = c >= csv.records[r].fields.size() || csv.records[r].fields[c].empty();
            if (!lookup && !unnamedAndEmpty) {
                if (name.empty()) throw SheetError(placeText(file, header.lines[c], c + 1) + ": у столбца нет имени");
                throw SheetError(placeText(file, header.lines[c], c + 1) + ": столбца «" + shownValue(name) +
                                 "» нет в таблице " + def.name);
            }
            // Told once each, so that what is said stays short whatever the header repeats.
            const std::string told = lookup ? lookup->FieldName() + " (подстановка, в таблице не хранится)" : "";
            if (!lookup) unnamed.push_back(c + 1);
            else if (std::find(passedOver.begin(), passedOver.end(), told) == passedOver.end()) passedOver.push_back(told);
        } else if (std::find(columns.begin(), columns.end(), index) != columns.end()) {
            throw SheetError(placeText(file, header.lines[c], c + 1) + ": столбец " + def.columns[index].name +
                             " назван дважды");
        }
        columns.push_back(index);
    }
    if (unnamed.size() == 1) passedOver.push_back("столбец " + std::to_string(unnamed[0]) + " (без имени и пустой)");
    if (unnamed.size() > 1) passedOver.push_back("столбцы без имени и пустые: " + std::to_string(unnamed.size()));
    return columns;
}

// What the table's new-row handler puts into a new row, read from a row begun and given up.
std::vector<Value> newRowDefaults(store::TDM& dm, store::Table& table) {
    std::int32_t* counter = store::IdCounter(dm, table.Def().id);
    const std::int32_t saved = counter ? *counter : 0;
    if (counter) *counter = 0;  // the ID it issues is not used, so none is used up
    const bool wasBatch = table.BatchMode();
    table.F_SetBatchMode(true);  // the bound controls never see the row
    std::vector<Value> values;
    try {
        table.Append();
        for (const store::Field* f : storedFields(table)) values.push_back(f->AsValue());
        table.Cancel();
    } catch (...) {
        table.Cancel();
        if (counter) *counter = saved;
        table.F_SetBatchMode(wasBatch);
        throw;
    }
    if (counter) *counter = saved;
    table.F_SetBatchMode(wasBatch);
    return values;
}

}  // namespace

LoadPlan PlanLoad(store::TDM& dm, TableId id, const std::filesystem::path& path, bool replace) {
    dm.PostPendingRows();
    store::Table& table = dm.table(id);
    const store::TableDef& def = table.Def();
    const std::string file = path.string();
    const CsvFile csv = readCsvFile(path);
    if (csv.records.empty()) throw SheetError(fileText(file) + ": нет строки заголовка");
    LoadPlan plan;
    const std::vector<int> columns = headerColumns(table, csv, file, plan.passedOver);
    const int textWidth = dm.traits().textWidth;

    constexpr int kIdColumn = 0;  // keyed tables hold their ID first
    int idField = kNotLoaded;     // header column of the ID
    bool anyValue = false;        // a column besides the key: without one no row would change
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] == kNotLoaded) continue;
        plan.taken.push_back(def.columns[columns[c]].name);
        if (def.keyed && columns[c] == kIdColumn) idField = static_cast<int>(c);
        else anyValue = true;
    }
    if (!anyValue) {
        std::string names;
        for (const store::ColumnDef& col : def.columns) names += (names.empty() ? "" : ", ") + std::string(col.name);
        std::string passed;
        for (const std::string& p : plan.passedOver) passed += (passed.empty() ? "" : ", ") + p;
        throw SheetError(fileText(file) + ": в файле нет столбцов таблицы " + def.name +
                         (idField != kNotLoaded ? ", кроме ID" : "") +
                         (passed.empty() ? "" : " (пропущены: " + passed + ")") +
                         ", загружать нечего; её столбцы: " + names);
    }
    // Every row of the file is a row of the table afterwards, updated or added: one over the limit
    // is known before a value is read.
    const std::int64_t fileRows = static_cast<std::int64_t>(csv.records.size()) - 1;
    if (fileRows > kMaxTableRows)
        throw SheetError(fileText(file) + ": строк данных " + std::to_string(fileRows) + ", а в таблице " + def.name +
                         " может быть не больше " + std::to_string(kMaxTableRows) +
                         " (столько записей вмещает файл КПК)");

    struct Row {
        std::vector<Value> values;  // by header column
        int line;
        std::optional<std::int64_t> id;
    };
    std::vector<Row> rows;
    std::map<std::int64_t, int> idLines;
    for (std::size_t r = 1; r < csv.records.size(); ++r) {
        const CsvRecord& rec = csv.records[r];
        if (rec.fields.size() != columns.size()) {
            const std::size_t c = std::min(rec.fields.size(), columns.size());
            const int line = rec.lines[std::min(c, rec.lines.size() - 1)];
            throw SheetError(placeText(file, line, c + 1) + ": полей в строке " + std::to_string(rec.fields.size()) +
                             ", а в заголовке " + std::to_string(columns.size()));
        }
        Row row{std::vector<Value>(columns.size()), rec.lines.front(), std::nullopt};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c] == kNotLoaded) continue;
            const store::ColumnDef& col = def.columns[columns[c]];
            try {
                row.values[c] = parseCell(rec.fields[c], col.type);
            } catch (const std::invalid_argument& e) {
                throw SheetError(placeText(file, rec.lines[c], c + 1, col.name) + ": " + e.what());
            }
            if (auto* s = std::get_if<std::string>(&row.values[c])) store::keepAsStored(*s, col.type, textWidth);
        }
        if (idField != kNotLoaded) {
            if (auto* v = std::get_if<std::int64_t>(&row.values[idField])) {
                auto [it, fresh] = idLines.emplace(*v, rec.lines[idField]);
                if (!fresh)
                    throw SheetError(placeText(file, rec.lines[idField], idField + 1, "ID") + ": ID " +
                                     std::to_string(*v) + " уже есть в строке " + std::to_string(it->second));
                row.id = *v;
            }
        }
        rows.push_back(std::move(row));
    }

    plan.load.table = id;
    plan.load.replace = replace;
    for (int c : columns)
        if (c != kNotLoaded && c != kIdColumn) plan.load.columns.push_back(c);  // only keyed tables update

    std::unordered_set<std::int64_t> stored;
    std::int64_t highest = 0, kept = 0;  // kept: rows of the table that stay
    if (def.keyed) {
        const std::int32_t* counter = store::IdCounter(dm, id);
        highest = counter ? *counter : 0;
        for (std::int64_t stored_id : store::StoredIds(dm, id)) {
            if (!replace) stored.insert(stored_id);
            highest = std::max(highest, stored_id);
        }
        if (!idLines.empty()) highest = std::max(highest, idLines.rbegin()->first);
        kept = static_cast<std::int64_t>(stored.size());
    } else if (!replace) {
        kept = store::StoredRowCount(dm, id);
    }
    std::int64_t adding = 0;
    for (const Row& row : rows) adding += !(row.id && stored.count(*row.id));
    if (kept + adding > kMaxTableRows)
        throw SheetError(fileText(file) + ": после загрузки в таблице " + def.name + " было бы " +
                         std::to_string(kept + adding) + " строк, а в ней может быть не больше " +
                         std::to_string(kMaxTableRows) + " (столько записей вмещает файл КПК)");

    std::vector<Value> defaults;
    std::int64_t next = highest;
    for (Row& row : rows) {
        if (row.id && stored.count(*row.id)) {
            store::RowUpdate update{*row.id, {}};
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (columns[c] != kNotLoaded && columns[c] != kIdColumn) update.values.push_back(std::move(row.values[c]));
            plan.load.updates.push_back(std::move(update));
            continue;
        }
        if (defaults.empty()) defaults = newRowDefaults(dm, table);
        std::vector<Value> added = defaults;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c] != kNotLoaded) added[columns[c]] = std::move(row.values[c]);
        if (def.keyed) {
            if (!row.id) {
                if (next >= std::numeric_limits<std::int32_t>::max())
                    throw SheetError(fileText(file) + ": строка " + std::to_string(row.line) + ": в таблице " +
                                     def.name + " не осталось ID для новой строки");
                row.id = ++next;
            }
            added[kIdColumn] = *row.id;
        }
        plan.load.added.push_back(std::move(added));
    }
    plan.updated = static_cast<int>(plan.load.updates.size());
    plan.added = static_cast<int>(plan.load.added.size());
    plan.lastId = static_cast<std::int32_t>(std::max(highest, next));
    return plan;
}

std::string LoadColumnsText(const LoadPlan& plan) {
    std::string text = "столбцы таблицы: ";
    for (std::size_t i = 0; i < plan.taken.size(); ++i) text += (i ? ", " : "") + plan.taken[i];
    if (!plan.passedOver.empty()) {
        text += "; пропущены: ";
        for (std::size_t i = 0; i < plan.passedOver.size(); ++i) text += (i ? ", " : "") + plan.passedOver[i];
    }
    return text;
}

void ApplyLoad(store::TDM& dm, const LoadPlan& plan) {
    store::ApplyTableLoad(dm, plan.load);
    if (std::int32_t* counter = store::IdCounter(dm, plan.load.table)) *counter = std::max(*counter, plan.lastId);
}

}  // namespace sheets
