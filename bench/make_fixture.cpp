// Writes the benchmark fixture of the converter: the eight handheld files with N records each
// (realistic Cyrillic names and notes) into FOLDER/pdb, and the very rows an import stores as
// eight CSV files with a header row into FOLDER/csv, for the sqlite3 shell to load.
//
//   make_fixture [--shuffled] FOLDER [RECORDS]     (RECORDS defaults to 32767)
//
// --shuffled writes the records of the keyed tables (those whose ID is the table order) in a
// fixed random order instead of ID order, as a handheld that keeps them in its own order does;
// the CSV files hold the rows in the same order as the handheld files.
//
// Rows are made from their index alone, so the size and bytes passes of the writer and the CSV
// pass see the same row without holding the whole table.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "sheets/TableDump.h"
#include "handheld/Cp1251.h"
#include "handheld/Export.h"
#include "handheld/RecordLayouts.h"
#include "store/DateTime.h"
#include "store/Schema.h"

namespace {

namespace fs = std::filesystem;

// One column value in the record's own kind.
struct Cell {
    // The kind decides which members below count: i serves Integer and Byte, r serves Real, s
    // serves String, and the six calendar fields serve Date. The rest keep their defaults and are
    // not read.
    enum Kind { Integer, Real, String, Byte, Date };
    explicit Cell(Kind k, std::int32_t v = 0) : kind(k), i(v) {}
    Kind kind;
    std::int32_t i = 0;
    float r = 0;
    std::string s;  // UTF-8
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
};
using Row = std::vector<Cell>;

Cell integer(std::int32_t v) { return Cell(Cell::Integer, v); }
Cell real(float v) {
    Cell c(Cell::Real);
    c.r = v;
    return c;
}
Cell text(std::string v) {
    Cell c(Cell::String);
    c.s = std::move(v);
    return c;
}
Cell byte(bool v) { return Cell(Cell::Byte, v ? 1 : 0); }

// The word lists here and below must hold only characters that CP1251 has. The handheld file gets
// the converted text while the CSV gets the UTF-8 string itself, so a character lost in conversion
// would make the two disagree. Reordering or resizing a list changes the rows made from it.
const std::vector<std::string> kGoods{"Чай", "Кофе", "Сахар", "Мука", "Крупа гречневая", "Масло подсолнечное",
                                      "Молоко", "Сыр", "Конфеты", "Печенье", "Шоколад", "Макароны", "Рис",
                                      "Соль", "Мёд", "Варенье", "Сок яблочный", "Минеральная вода"};
const std::vector<std::string> kKinds{"зелёный", "чёрный", "отборный", "высший сорт", "«Лунцзин»", "«Алёнка»",
                                      "фасованный", "весовой", "экстра", "домашний", "органический"};
const std::vector<std::string> kUnits{"100 г", "250 г", "500 г", "1 кг", "0,5 л", "1 л", "12 шт."};
const std::vector<std::string> kNoteWords{"поставка", "по", "средам", "срок", "годности", "до", "конца",
                                          "месяца", "хранить", "в", "сухом", "месте", "скидка", "постоянным",
                                          "покупателям", "уточнить", "цену", "у", "поставщика", "звонить",
                                          "после", "обеда", "оплата", "наличными", "доставка", "самовывоз"};
const std::vector<std::string> kSurnames{"Иванов", "Петрова", "Сидоренко", "Кузнецов", "Смирнова", "Попов",
                                         "Васильева", "Соколов", "Михайлов", "Новикова", "Фёдоров", "Морозова"};
const std::vector<std::string> kCompanies{"ООО «Ромашка»", "ИП Гордеев", "ЗАО «Северный путь»",
                                          "Магазин №", "Кафе «Уют»", "Столовая №"};
const std::vector<std::string> kPlaces{"Склад", "Магазин", "Ларёк", "Павильон", "Точка"};

// One random stream for one row. A row is rebuilt from scratch in each pass, so whatever it
// contains must come from this generator or from the arguments of makeRow, never from state kept
// between rows.
class Gen {
public:
    // The factor keeps the seeds of two tables apart: an index stays below 65535, far less than
    // 1000003, so no row of one table shares a seed with a row of another.
    Gen(int table, int index) : rng_(static_cast<std::uint32_t>(table * 1000003 + index)) {}
    // Both ends are included and lo must not exceed hi. The standard fixes the output of mt19937
    // but not the way this distribution maps it, so another standard library may give other rows
    // for the same seed.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // The list must not be empty, or the upper bound would fall to -1.
    const std::string& pick(const std::vector<std::string>& v) { return v[between(0, int(v.size()) - 1)]; }
    // Draws whole hundredths, from 0.01 to 5000.00; a draw of 12345 gives 123.45.
    float money() { return static_cast<float>(between(1, 500000)) / 100.0f; }
    // Joins zero to maxWords words, so an empty note is a normal result.
    std::string notes(int maxWords) {
        std::string s;
        int n = between(0, maxWords);
        for (int k = 0; k < n; ++k) {
            // Breaks the line after every nine words: with 14 words, words 0 to 8 stand on the
            // first line and words 9 to 13 on the second.
            if (k) s += (k % 9 == 0) ? "\n" : " ";
            s += pick(kNoteWords);
        }
        return s;
    }
    Cell date() {
        Cell c(Cell::Date);
        c.y = between(2001, 2024);
        c.mo = between(1, 12);
        // Stopping at 28 makes the day valid in every month, February included.
        c.d = between(1, 28);
        c.h = between(0, 23);
        c.mi = between(0, 59);
        c.sec = between(0, 59);
        return c;
    }

private:
    std::mt19937 rng_;
};

// Builds the row of index i, the same one on every call with the same arguments. Cells in a braced
// list are evaluated left to right, so adding, removing or moving a draw changes the later cells
// of that row too. The cells must stand in the column order of the table, because both output
// files are written by position.
Row makeRow(store::TableId table, int i, int records) {
    Gen g(static_cast<int>(table), i);
    const std::int32_t id = i + 1;
    // A reference to another row: about one in ten is the given none value, the others an ID from
    // 1 to records, which is the range that id covers. It needs at least one record, and with zero
    // records no row is ever made.
    auto ref = [&](int none) { return g.between(0, 9) == 0 ? none : g.between(1, records); };
    switch (table) {
    case store::TableId::Products:
        return {integer(id), text(g.pick(kGoods) + " " + g.pick(kKinds) + " " + g.pick(kUnits)), text(g.notes(14)),
                integer(ref(0)), real(g.money()), integer(g.between(-1, 3)), real(g.money()),
                integer(g.between(-1, 3))};
    case store::TableId::Categories:
        return {integer(id), text(g.pick(kGoods) + " и " + g.pick(kGoods) + " " + std::to_string(id))};
    case store::TableId::Currencies:
        // The ID joins only the second name, as the + binds tighter than the ?:, so about half the
        // rows share the plain first name.
        return {integer(id), text(g.between(0, 1) ? "руб." : "у.е. " + std::to_string(id)),
                real(static_cast<float>(g.between(1, 10000)) / 100.0f)};
    case store::TableId::StoresState:
        // This table has no ID of its own, and since its references are drawn independently, the
        // same pair can turn up in several rows.
        return {integer(ref(0)), integer(g.between(1, records)), integer(g.between(0, 5000))};
    case store::TableId::StoresList:
        return {integer(id), text(g.pick(kPlaces) + " на ул. " + g.pick(kSurnames) + "а, " + std::to_string(id)),
                text(g.notes(10))};
    case store::TableId::ReqPos:
        return {integer(g.between(1, records)), integer(ref(0)), integer(g.between(1, records)), real(g.money()),
                real(g.money() / 10), g.date(), integer(g.between(1, 100)), integer(g.between(-1, 3))};
    case store::TableId::Requests:
        return {integer(id), integer(ref(0)), g.date(), byte(g.between(0, 1) == 1), real(g.money()),
                real(g.money()), real(static_cast<float>(g.between(0, 20))), real(g.money() / 10),
                integer(g.between(-1, 3)), text(g.notes(8))};
    case store::TableId::Customers:
        // Two draws out of three, 1 and 2, give a person's name; 0 gives a company name with the
        // ID appended.
        return {integer(id),
                text(g.between(0, 2) ? g.pick(kSurnames) + " " + "А.Б." : g.pick(kCompanies) + std::to_string(id)),
                text(g.notes(12))};
    }
    return {};
}

std::string cp1251(const std::string& utf8) { return handheld::utf8ToCp1251(utf8); }

// Must count exactly the bytes putRecord writes, since that function sizes its buffer from this
// result and the file writer receives it as the record's length. A new kind needs a case in both
// switches.
int recordSize(const Row& row) {
    int n = 0;
    for (const Cell& c : row) {
        switch (c.kind) {
        case Cell::Integer:
        case Cell::Real: n += 4; break;
        case Cell::Byte: n += 1; break;
        // Seven 16-bit values, as putRecord writes them.
        case Cell::Date: n += 14; break;
        // The length is taken after conversion, where a Cyrillic letter is one byte instead of
        // two. "Чай и Сыр 7" takes 11 bytes plus 1 for the end of the string, so with its 4-byte
        // ID that record is 16 bytes.
        case Cell::String: n += static_cast<int>(cp1251(c.s).size()) + 1; break;
        }
    }
    return n;
}

void putRecord(const Row& row, std::vector<std::uint8_t>& out) {
    // The buffer is sized once, up front; nothing below checks for its end. Its old contents need
    // no clearing, as the cells fill the whole length.
    out.resize(static_cast<std::size_t>(recordSize(row)));
    std::uint8_t* p = out.data();
    for (const Cell& c : row) {
        switch (c.kind) {
        case Cell::Integer: handheld::putInt32(p, c.i); break;
        case Cell::Real: handheld::putFloat(p, c.r); break;
        case Cell::Byte: handheld::putByte(p, static_cast<std::uint8_t>(c.i)); break;
        case Cell::String: handheld::putString(p, cp1251(c.s)); break;
        case Cell::Date:
            // Smallest unit first, with a closing zero: 2024-03-05 14:07:09 goes out as 9, 7, 14,
            // 5, 3, 2024, 0.
            for (int v : {c.sec, c.mi, c.h, c.d, c.mo, c.y, 0}) handheld::putInt16(p, static_cast<std::uint16_t>(v));
            break;
        }
    }
}

// The value as the store holds it after an import: reals widened, date-times as day counts.
void appendCsv(std::string& line, const Cell& c) {
    switch (c.kind) {
    case Cell::Integer:
    case Cell::Byte: sheets::appendCsvField(line, store::FieldType::Integer, std::int64_t{c.i}); break;
    // Widening keeps the float's own rounding: a stored 0.1f is passed on as about 0.10000000149,
    // not as 0.1.
    case Cell::Real: sheets::appendCsvField(line, store::FieldType::Float, static_cast<double>(c.r)); break;
    case Cell::String: sheets::appendCsvField(line, store::FieldType::Memo, c.s); break;
    case Cell::Date: {
        double v = store::ComposeDateTime(store::EncodeDate(c.y, c.mo, c.d), store::EncodeTime(c.h, c.mi, c.sec, 0));
        sheets::appendCsvField(line, store::FieldType::Float, v);
        break;
    }
    }
}

// Which row each record of a file holds: the rows in ID order, or a fixed permutation of them.
std::vector<int> recordOrder(int records, bool shuffled) {
    std::vector<int> order(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) order[static_cast<std::size_t>(i)] = i;
    if (shuffled) {
        // The constant seed gives the same permutation on every run with the same record count and
        // standard library.
        std::mt19937 rng(20240601u);
        std::shuffle(order.begin(), order.end(), rng);
    }
    return order;
}

}  // namespace

int main(int argc, char** argv) {
    bool shuffled = false;
    // The flag counts only as the first argument. Dropping it from argc and argv lets the code
    // below find FOLDER at index 1 either way.
    if (argc > 1 && std::string(argv[1]) == "--shuffled") {
        shuffled = true;
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_fixture [--shuffled] FOLDER [RECORDS]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    const int records = argc == 3 ? std::atoi(argv[2]) : 32767;
    // Refusing a negative count here also protects recordOrder, where the cast to size_t would
    // turn it into a huge size.
    if (records < 0 || records > 65535) {
        std::cerr << "make_fixture: RECORDS must lie in 0..65535\n";
        return 2;
    }
    // Opening an output file does not create its folder, so both must exist first; folders already
    // there are accepted.
    fs::create_directories(folder / "pdb");
    fs::create_directories(folder / "csv");

    const std::vector<int> inOrder = recordOrder(records, false);
    // Without the flag this equals inOrder, so the choice made for each table below has no effect
    // then.
    const std::vector<int> shuffledOrder = recordOrder(records, shuffled);
    for (const handheld::HandheldDatabase& db : handheld::handheldDatabases()) {
        const std::vector<int>& order = store::tableDef(db.table).keyed ? shuffledOrder : inOrder;
        // Maps a position in the file to a row. If order starts with 2, record 0 holds the row
        // with ID 3. Both files read rows through this lambda, which keeps them in the same order.
        auto rowAt = [&](int i) { return makeRow(db.table, order[static_cast<std::size_t>(i)], records); };
        std::vector<std::uint8_t> buffer;
        std::string reason;
        int rc = handheld::writeDatabaseFile(
            (folder / "pdb" / db.fileName).string(), db.databaseName, handheld::kDatabaseType,
            handheld::kDatabaseCreator, records, [&](int i) { return recordSize(rowAt(i)); },
            [&](int i) {
                // One buffer serves all records of the table, so the returned pointer holds good
                // only until the next record is built.
                putRecord(rowAt(i), buffer);
                return buffer.data();
            },
            &reason);
        if (rc != 0) {
            std::cerr << "make_fixture: " << reason << '\n';
            return 1;
        }

        const store::TableDef& def = store::tableDef(db.table);
        // Binary mode keeps each line end a single '\n' on Windows too, including those inside
        // notes.
        std::ofstream csv(folder / "csv" / (std::string(def.storeName) + ".csv"), std::ios::binary);
        std::string line;
        for (std::size_t k = 0; k < def.columns.size(); ++k) line += (k ? "," : "") + std::string(def.columns[k].name);
        csv << line << '\n';
        for (int i = 0; i < records; ++i) {
            line.clear();
            Row row = rowAt(i);
            for (std::size_t k = 0; k < row.size(); ++k) {
                if (k) line += ',';
                appendCsv(line, row[k]);
            }
            csv << line << '\n';
        }
        // A failed open or an earlier failed write leaves the stream in a failed state, so this
        // one test after the flush catches those as well.
        if (!csv.flush()) {
            std::cerr << "make_fixture: cannot write the CSV of " << def.storeName << '\n';
            return 1;
        }
    }
    return 0;
}
