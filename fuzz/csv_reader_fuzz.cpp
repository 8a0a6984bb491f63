// Feeds arbitrary bytes to the reading side of the spreadsheet loads. The first byte chooses the
// table (bits 0-2), the build (bit 3: DeskSunduk's data folder, else the KD embedded store) and
// --replace (bit 4); the rest is the file. The bytes go to the CSV reader and every field to the
// value reader of each column type; then they are written to a file, read back with the file
// reader and planned into the chosen table of a store holding a few rows. Beyond "no crash", it
// checks what a load relies on: a refusal is a SheetError (a value's std::invalid_argument) with a
// short message; every record has a line for each field and the lines never go back; the file
// reads as the bytes do; a plan accounts for every row, leaves at most 65535 rows, gives each added
// row every column and only values the column holds (no NUL in a text, 32-bit integers, reals a
// single holds or NaN), and changes no row.
//
// Built with -DCSV_READER_SEEDS it is instead the seed writer:
//   csv_reader_fuzz_seeds <folder>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "sheets/SheetFormats.h"
#include "sheets/SheetLoad.h"
#include "sheets/WorkbookRead.h"
#include "store/DataModule.h"
#include "store/Store.h"
#include "store/TableLoad.h"

namespace {

namespace fs = std::filesystem;

#ifndef CSV_READER_SEEDS

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr store::FieldType kTypes[] = {store::FieldType::Integer, store::FieldType::Float,
                                       store::FieldType::Text,    store::FieldType::Memo,
                                       store::FieldType::DateTime, store::FieldType::Boolean};
constexpr std::int64_t kMaxTableRows = 65535;
// A message quotes at most 80 characters of a value; the rest is the place, the reason and at most
// the table's column names.
constexpr std::size_t kLongestMessage = 2048;

void checkMessage(const char* what) { check(std::strlen(what) < kLongestMessage); }

// A few rows in the tables a load merges into, so that IDs meet stored rows.
void fill(store::TDM& dm) {
    for (int i = 1; i <= 3; ++i) {
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(i);
        dm.ProductsNAME->SetAsString("Товар " + std::to_string(i));
        dm.ProductsCATEGORY1_ID->SetAsInteger(i);
        dm.Products.Post();
        dm.Categories.Append();
        dm.CategoriesID->SetAsInteger(i);
        dm.CategoriesNAME->SetAsString("Категория");
        dm.Categories.Post();
        dm.StoresState.Append();
        dm.StoresStatePRODUCT_ID->SetAsInteger(i);
        dm.StoresStateQTY->SetAsInteger(i);
        dm.StoresState.Post();
        dm.Customers.Append();
        dm.CustomersID->SetAsInteger(i * 10);
        dm.Customers.Post();
    }
}

struct Stores {
    fs::path folder;
    std::unique_ptr<store::TDM> kd, sunduk;

    Stores() {
        std::string pattern = (fs::temp_directory_path() / "csv-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        kd = open(store::BuildTraits::KD(), folder / "s.mdb");
        sunduk = open(store::BuildTraits::Sunduk(), folder / "Data");
    }
    // The folder goes with the stores: at exit the stores close first, then their files go.
    ~Stores() {
        kd.reset();
        sunduk.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static std::unique_ptr<store::TDM> open(const store::BuildTraits& traits, const fs::path& location) {
        auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location));
        dm->DMCreate();
        fill(*dm);
        return dm;
    }
    static Stores& instance() {
        static Stores stores;
        return stores;
    }
};

void checkValue(const store::Value& v, const store::ColumnDef& col) {
    using T = store::FieldType;
    if (store::isNull(v)) return;
    if (const auto* s = std::get_if<std::string>(&v)) {
        check(col.type == T::Text || col.type == T::Memo);
        check(s->find('\0') == std::string::npos);
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
        check(col.type == T::Integer || col.type == T::Boolean);
        check(*i >= INT32_MIN && *i <= INT32_MAX);
        if (col.type == T::Boolean) check(*i == 0 || *i == 1);
    } else {
        const double d = std::get<double>(v);
        check(col.type == T::Float || col.type == T::DateTime);
        if (col.type == T::Float) check(std::isnan(d) || store::fitsReal(d));
        else check(std::isfinite(d));
    }
}

// The same records from the file as from the bytes, or the same refusal.
void checkFileReadsAsBytes(const fs::path& file, bool parsed, const sheets::CsvFile& fromBytes) {
    try {
        const sheets::CsvFile read = sheets::readCsvFile(file);
        check(parsed);
        check(read.records.size() == fromBytes.records.size());
        for (std::size_t r = 0; r < read.records.size(); ++r) {
            check(read.records[r].fields == fromBytes.records[r].fields);
            check(read.records[r].lines == fromBytes.records[r].lines);
        }
    } catch (const sheets::SheetError& e) {
        check(!parsed);
        checkMessage(e.what());
    }
}

void checkPlan(store::TDM& dm, store::TableId id, bool replace, const sheets::CsvFile& csv,
               const sheets::LoadPlan& plan) {
    const store::TableDef& def = store::tableDef(id);
    check(plan.load.table == id && plan.load.replace == replace);
    check(plan.updated == static_cast<int>(plan.load.updates.size()));
    check(plan.added == static_cast<int>(plan.load.added.size()));
    check(static_cast<std::size_t>(plan.updated + plan.added) + 1 == csv.records.size());
    check(!plan.taken.empty());
    if (def.keyed) check(plan.taken.size() > 1 || plan.taken.front() != "ID");
    const std::int64_t before = replace ? 0 : store::StoredRowCount(dm, id);
    check(before + plan.added <= kMaxTableRows);
    const std::vector<std::int64_t> storedIds = store::StoredIds(dm, id);
    const std::set<std::int64_t> stored(storedIds.begin(), storedIds.end());
    std::set<std::int64_t> ids;
    for (const store::RowUpdate& u : plan.load.updates) {
        check(def.keyed && !replace && stored.count(u.id) && ids.insert(u.id).second);
        check(u.values.size() == plan.load.columns.size());
        for (std::size_t c = 0; c < u.values.size(); ++c) checkValue(u.values[c], def.columns[plan.load.columns[c]]);
    }
    for (const std::vector<store::Value>& row : plan.load.added) {
        check(row.size() == def.columns.size());
        for (std::size_t c = 0; c < row.size(); ++c) checkValue(row[c], def.columns[c]);
        if (!def.keyed) continue;
        const auto* rowId = std::get_if<std::int64_t>(&row[0]);
        check(rowId && ids.insert(*rowId).second && (replace || !stored.count(*rowId)));
        check(*rowId <= plan.lastId);
    }
}

void planLoad(std::uint8_t control, const fs::path& file, bool parsed, const sheets::CsvFile& csv) {
    Stores& stores = Stores::instance();
    store::TDM& dm = (control & 8) ? *stores.sunduk : *stores.kd;
    const auto id = static_cast<store::TableId>((control & 7) % store::kTableCount);
    const bool replace = (control & 16) != 0;
    const std::int64_t rows = store::StoredRowCount(dm, id);
    const std::int32_t* counter = store::IdCounter(dm, id);
    const std::int32_t counterBefore = counter ? *counter : 0;
    try {
        const sheets::LoadPlan plan = sheets::PlanLoad(dm, id, file, replace);
        check(parsed);
        checkPlan(dm, id, replace, csv, plan);
    } catch (const sheets::SheetError& e) {
        checkMessage(e.what());
    }
    check(store::StoredRowCount(dm, id) == rows);
    check((counter ? *counter : 0) == counterBefore);
}

#endif  // CSV_READER_SEEDS

}  // namespace

#ifndef CSV_READER_SEEDS

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    sheets::CsvFile csv;
    bool parsed = true;
    try {
        csv = sheets::parseCsv(std::string(bytes), "fuzz.csv");
    } catch (const sheets::SheetError& e) {
        checkMessage(e.what());
        parsed = false;
    }
    check(csv.separator == ',' || csv.separator == ';');
    int line = 1;
    for (const sheets::CsvRecord& r : csv.records) {
        check(!r.fields.empty() && r.fields.size() == r.lines.size());
        for (int l : r.lines) {
            check(l >= line);
            line = l;
        }
        for (const std::string_view f : r.fields) {
            for (store::FieldType type : kTypes) {
                try {
                    sheets::parseCell(f, type);
                } catch (const std::invalid_argument& e) {
                    checkMessage(e.what());
                }
            }
        }
    }
    const fs::path file = Stores::instance().folder / "fuzz.csv";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        check(static_cast<bool>(out));
    }
    checkFileReadsAsBytes(file, parsed, csv);
    if (!sheets::startsAsZip(bytes)) planLoad(data[0], file, parsed, csv);  // a workbook: workbook_reader_fuzz
    return 0;
}

#else

// Writes files of every dialect and of the refused kinds, each for a table, into the folder given
// as the argument.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    struct Seed {
        std::uint8_t control;  // table | 8 DeskSunduk | 16 replace
        std::string bytes;
    };
    const Seed seeds[] = {
        {0, "ID,NAME,NOTES,PRICE1\n1,Чай,\"a, \"\"b\"\"\nc\",1.5\n2,,,nan\n,Новый,,3.4028235e38\n"},
        {6 | 8, "\xEF\xBB\xBFID;DATE;FCLOSED;COST\r\n1;05.03.2024 14:30:15;Да;-2,5\r\n;2024-03-05;нет;1e+21\r\n"},
        {2, "ID;NAME;RATE\r\n7;\xC5\xE2\xF0\xEE;1,25\r\n"},
        {7 | 16, "a\r\"x\r\ny\"\r\r\nz"},
        {0 | 8, "ID,Category1Name,PRICE1\n2,Кофе,5\n9,,1e39\n"},
        {0, "Category1Name,Currency1Name\nЧай,руб\n"},
        {7, "ID\n10\n99\n"},
        {3 | 16, "STORE_ID,PRODUCT_ID,QTY,ProductName\n1,2,3,x\n,,,\n"},
        {5 | 8, "REQUEST_ID;PRODUCT_ID;QTY;COST;DATE\n1;1;2;inf;2001-02-03\n"},
        {1, std::string("ID,NAME\n1,ab\0c\n", 15)},
        {0, "ID,NAME\n1,Чай\n2,Caf\xe9\n"},
        {4 | 8, "ID,NAME,NOTES\n1,\"Склад\",\"\"\n1,x,y\n"},
        {0, "ID,NAME\n2147483647,max\n,next\n"},
    };
    int n = 0;
    for (const Seed& s : seeds) {
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".csv", std::ios::binary);
        out.put(static_cast<char>(s.control));
        out.write(s.bytes.data(), static_cast<std::streamsize>(s.bytes.size()));
    }
    return 0;
}

#endif
