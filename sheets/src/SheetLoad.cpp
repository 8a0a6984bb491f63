#include "sheets/SheetLoad.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_set>

#include "sheets/SheetFormats.h"
#include "sheets/WorkbookRead.h"
#include "store/DateTime.h"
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

// A cell as the load reads it, of a CSV file (always a text) or of a workbook.
struct CellView {
    CellKind kind = CellKind::Empty;
    std::string_view text;
    double number = 0;
};

// The rows of a CSV file or of a workbook's first sheet, the header first, and where each cell
// stands for the messages. A CSV file's fields stay where the reader put them.
struct Source {
    std::string file;
    CsvFile csv;
    Workbook book;
    bool workbook = false;
    bool guarded = false;  // Excel's CSV: texts that would be formulas carry an apostrophe

    std::size_t rows() const { return workbook ? book.rows.size() : csv.records.size(); }
    std::size_t width(std::size_t r) const {
        return workbook ? book.rows[r].cells.size() : csv.records[r].fields.size();
    }
    CellView cell(std::size_t r, std::size_t c) const {
        if (c >= width(r)) return {};
        if (!workbook) return {CellKind::Text, csv.records[r].fields[c], 0};
        const SheetCell& cell = book.rows[r].cells[c];
        return {cell.kind, cell.text, cell.number};
    }
    // A row's cells, once read, give their memory to what is made of them; its lines stay for the
    // messages.
    void release(std::size_t r) {
        if (workbook) std::vector<SheetCell>().swap(book.rows[r].cells);
        else std::vector<std::string_view>().swap(csv.records[r].fields);
    }
    // The sheet's row, or the line a CSV record starts on.
    int line(std::size_t r) const { return workbook ? book.rows[r].number : csv.records[r].lines.front(); }
    std::string place(std::size_t r, std::size_t c, const std::string& columnName = {}) const {
        if (workbook) return cellPlaceText(file, book.sheetName, book.rows[r].number, c, columnName);
        const std::vector<int>& l = csv.records[r].lines;
        return placeText(file, l[std::min(c, l.size() - 1)], c + 1, columnName);
    }
};

// What no load reads, told by its first bytes.
const char* knownOtherFormat(std::string_view bytes) {
    if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return "это книга Excel старого формата (.xls) или другой документ Office";
    if (bytes.substr(0, 5) == "%PDF-") return "это документ PDF";
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8) || bytes.substr(0, 3) == "\xFF\xD8\xFF" ||
        bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a")
        return "это картинка";
    if (bytes.substr(0, 5) == "{\\rtf") return "это документ RTF";
    return nullptr;
}

Source readSource(const std::filesystem::path& path) {
    Source source;
    source.file = path.string();
    std::string bytes = readLoadedFile(path);
    if (startsAsZip(bytes)) {
        source.book = parseWorkbook(bytes, source.file);
        source.workbook = true;
        return source;
    }
    if (const char* other = knownOtherFormat(bytes))
        throw SheetError(fileText(source.file) + ": " + other + "; " + kLoadedFormatsText);
    source.csv = parseCsv(std::move(bytes), source.file);
    source.guarded = source.csv.separator == ';';
    return source;
}

std::string headerName(const CellView& cell) {
    if (cell.kind == CellKind::Text) return std::string(cell.text);
    if (cell.kind == CellKind::Number) return shortest(cell.number);
    return {};
}

[[noreturn]] void badCell(const std::string& what) { throw std::invalid_argument(what); }

// The latest day a spreadsheet counts: 31 December 9999.
constexpr double kLastSheetDay = 2958465;

// A spreadsheet keeps 15 digits of a number (LibreOffice) and a workbook 16: a real that close to a
// single is that single, as the handheld holds it. What a user types (0.1) is further from one.
double asHeldReal(double v) {
    if (!std::isfinite(v)) return v;
    const double single = static_cast<float>(v);
    return std::isfinite(single) && std::fabs(v - single) <= std::fabs(single) * 1e-14 ? single : v;
}

// One cell of a column: texts as a CSV field reads, numbers, dates and truth values as they are
// where the column holds them. Throws std::invalid_argument saying what is wrong.
Value cellValue(const CellView& cell, FieldType type, bool guarded) {
    const bool text = type == FieldType::Text || type == FieldType::Memo;
    switch (cell.kind) {
    case CellKind::Empty: return {};
    case CellKind::Error: badCell("ячейка содержит ошибку " + shownValue(cell.text) + " вместо значения");
    case CellKind::Text: {
        Value v = parseCell(cell.text, type);
        if (guarded && text)
            if (auto* s = std::get_if<std::string>(&v)) *s = withoutFormulaGuard(std::move(*s));
        if (type == FieldType::Float)
            if (auto* d = std::get_if<double>(&v)) *d = asHeldReal(*d);
        return v;
    }
    case CellKind::Number: {
        const double v = cell.number;
        if (text) return shortest(v);
        if (type == FieldType::Integer) {
            if (v != std::trunc(v)) badCell("число " + shortest(v) + " не является целым");
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                badCell("число " + shortest(v) + " вне диапазона 32-битных целых чисел");
            return static_cast<std::int64_t>(v);
        }
        if (type == FieldType::Float) {
            if (!store::fitsReal(v))
                badCell("число " + shortest(v) +
                        " вне диапазона чисел, которые хранит КПК (одинарной точности: от -3.4028235e38 до 3.4028235e38)");
            return asHeldReal(v);
        }
        if (type == FieldType::Boolean) {
            if (v != 0 && v != 1) badCell("число " + shortest(v) + " не является логическим значением (1 или 0)");
            return static_cast<std::int64_t>(v);
        }
        [[fallthrough]];
    }
    case CellKind::DateTime: {
        if (type == FieldType::DateTime) {
            if (!(cell.number >= 1 && cell.number < kLastSheetDay + 1))
                badCell("число " + shortest(cell.number) + " не является датой");
            return dateTimeFromWorkbook(cell.number);
        }
        if (text) return dateTimeText(dateTimeFromWorkbook(cell.number), true);
        badCell("ячейка содержит дату " + dateTimeText(dateTimeFromWorkbook(cell.number), true) + ", а не число");
    }
    case CellKind::Boolean: {
        if (text) return std::string(cell.number != 0 ? "Да" : "Нет");
        if (type == FieldType::DateTime) badCell("ячейка содержит логическое значение, а не дату");
        if (type == FieldType::Float) return cell.number;
        return static_cast<std::int64_t>(cell.number != 0);
    }
    }
    return {};
}

// Stored column index for every header column, or kNotLoaded; what is passed over is told in
// passedOver.
std::vector<int> headerColumns(const store::Table& table, const Source& source, std::vector<std::string>& passedOver) {
    const store::TableDef& def = table.Def();
    std::vector<int> columns;
    std::vector<std::size_t> unnamed;  // empty columns without a name
    for (std::size_t c = 0; c < source.width(0); ++c) {
        const std::string nameText = headerName(source.cell(0, c));
        const std::string_view name = trimmedName(nameText);
        int index = kNotLoaded;
        for (std::size_t k = 0; k < def.columns.size(); ++k)
            if (sameName(name, def.columns[k].name)) index = static_cast<int>(k);
        if (index == kNotLoaded) {
            const store::Field* lookup = nullptr;
            for (const auto& f : table.Fields())
                if (f->IsLookup() && sameName(name, f->FieldName())) lookup = f.get();
            bool unnamedAndEmpty = name.empty();
            for (std::size_t r = 1; unnamedAndEmpty && r < source.rows(); ++r) {
                const CellView cell = source.cell(r, c);
                unnamedAndEmpty = cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty());
            }
            if (!lookup && !unnamedAndEmpty) {
                if (name.empty()) throw SheetError(source.place(0, c) + ": у столбца нет имени");
                throw SheetError(source.place(0, c) + ": столбца «" + shownValue(name) + "» нет в таблице " + def.name);
            }
            // Told once each, so that what is said stays short whatever the header repeats.
            const std::string told = lookup ? lookup->FieldName() + " (подстановка, в таблице не хранится)" : "";
            if (!lookup) unnamed.push_back(c + 1);
            else if (std::find(passedOver.begin(), passedOver.end(), told) == passedOver.end()) passedOver.push_back(told);
        } else if (std::find(columns.begin(), columns.end(), index) != columns.end()) {
            throw SheetError(source.place(0, c) + ": столбец " + def.columns[index].name + " назван дважды");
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
    Source source = readSource(path);
    if (source.rows() == 0)
        throw SheetError(fileText(file) + (source.workbook ? ", лист «" + source.book.sheetName + "»" : "") +
                         ": нет строки заголовка");
    LoadPlan plan;
    const std::vector<int> columns = headerColumns(table, source, plan.passedOver);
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
    const std::int64_t fileRows = static_cast<std::int64_t>(source.rows()) - 1;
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
    for (std::size_t r = 1; r < source.rows(); ++r) {
        const std::size_t width = source.width(r);
        if (!source.workbook && width != columns.size()) {
            const std::size_t c = std::min(width, columns.size());
            throw SheetError(source.place(r, c) + ": полей в строке " + std::to_string(width) + ", а в заголовке " +
                             std::to_string(columns.size()));
        }
        for (std::size_t c = columns.size(); c < width; ++c)
            if (source.cell(r, c).kind != CellKind::Empty)
                throw SheetError(source.place(r, c) + ": значение в столбце без имени (заголовок пуст)");
        const int line = source.line(r);
        Row row{std::vector<Value>(columns.size()), line, std::nullopt};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c] == kNotLoaded) continue;
            const store::ColumnDef& col = def.columns[columns[c]];
            try {
                row.values[c] = cellValue(source.cell(r, c), col.type, source.guarded);
            } catch (const std::invalid_argument& e) {
                throw SheetError(source.place(r, c, col.name) + ": " + e.what());
            }
            if (auto* s = std::get_if<std::string>(&row.values[c])) store::keepAsStored(*s, col.type, textWidth);
        }
        if (idField != kNotLoaded) {
            if (auto* v = std::get_if<std::int64_t>(&row.values[idField])) {
                auto [it, fresh] = idLines.emplace(*v, r);
                if (!fresh)
                    throw SheetError(source.place(r, idField, "ID") + ": ID " + std::to_string(*v) + " уже есть в " +
                                     (source.workbook ? "ячейке " + cellName(source.line(it->second), idField)
                                                      : "строке " + std::to_string(source.csv.records[it->second].lines[idField])));
                row.id = *v;
            }
        }
        rows.push_back(std::move(row));
        source.release(r);
    }
    // Every value is read: the file's cells go before the table's rows are made of them, so that
    // the two are not held at once.
    source = Source{};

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
            std::vector<Value>().swap(row.values);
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
        std::vector<Value>().swap(row.values);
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
