/*
 * Gives tests a recording user interface, stores opened in a chosen directory, sample rows, and
 * files in the handheld's format. A typical path opens a store, fills it through addRow, and
 * compares the text from dumpAll. The record builders produce raw bytes that writeRecords puts
 * into a database file, which recordCount can read back. Failures are reported in different ways:
 * writeRecords throws, recordCount returns -1, and shell returns whatever text it got.
 */
#include "testing/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "sheets/TableDump.h"
#include "handheld/Export.h"
#include "handheld/Import.h"
#include "store/DateTime.h"
#include "store/Store.h"

namespace testing_support {

using store::Value;

// Each call is logged twice: in events, which keeps the order across all kinds of call, and in a
// list of its own kind.
void FakeUi::SetStatus(const std::string& text) {
    events.push_back("status: " + text);
    statuses.push_back(text);
    // Entries match those of statuses one to one only if dm was set before the first status
    // arrived.
    if (dm) batchAtStatus.push_back(dm->FBatchMode);
}

// Nothing is shown and nothing waits; the caller gets the answer the test has set beforehand, the
// same one for every box until it is changed.
int FakeUi::MessageBox(const std::string& text, const std::string& caption, int flags) {
    events.push_back("box: " + text);
    boxes.push_back({text, caption, flags});
    return answer;
}

void FakeUi::MessageBeep(int type) {
    events.push_back("beep: " + std::to_string(type));
    beeps.push_back(type);
}

// The KD build gets the path of a single file, any other build the path "Data" under the same
// directory.
fs::path storeLocation(const store::BuildTraits& traits, const fs::path& dir) {
    return traits.isKD() ? dir / "Sundukon14.mdb" : dir / "Data";
}

std::unique_ptr<store::TDM> openStore(const store::BuildTraits& traits, const fs::path& dir) {
    auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, storeLocation(traits, dir)));
    // DMCreate runs before the module is handed out, so callers can use the tables at once. The
    // caller owns the result.
    dm->DMCreate();
    return dm;
}

// Values go to the fields by index. A shorter list leaves the remaining fields as Append set them;
// a list longer than the table's fields would index past their end.
void addRow(store::Table& table, const std::vector<Value>& values) {
    table.Append();
    for (std::size_t i = 0; i < values.size(); ++i) table.Fields()[i]->SetValue(values[i]);
    table.Post();
}

// Dates count in days and the time is added as a fraction of one, so noon adds 0.5.
double dateTime(int year, int month, int day, int hour, int minute, int second) {
    return store::EncodeDate(year, month, day) + store::EncodeTime(hour, minute, second, 0);
}

// The texts include commas, quotes and a line break, and some currency IDs are -1, so that a round
// trip through a text or binary format meets them.
void fillSample(store::TDM& dm) {
    using I = std::int64_t;
    addRow(dm.Categories, {I{1}, "Чай"});
    addRow(dm.Categories, {I{2}, "Кофе"});
    addRow(dm.Categories, {I{5}, "Сладости, \"разные\""});
    addRow(dm.Currencies, {I{0}, "руб", 1.0});
    addRow(dm.Currencies, {I{1}, "USD", 30.5});
    addRow(dm.StoresList, {I{1}, "Склад №1", "Первая строка\nвторая строка"});
    addRow(dm.StoresList, {I{2}, "Магазин", ""});
    addRow(dm.Products, {I{1}, "Чай зелёный", "Китай", I{1}, 12.5, I{0}, 0.25, I{1}});
    addRow(dm.Products, {I{2}, "Кофе", "", I{2}, 100.0, I{1}, 3.75, I{-1}});
    addRow(dm.Products, {I{3}, "Конфеты", "к чаю, \"Мишка\"", I{5}, 7.125, I{0}, 0.0, I{-1}});
    addRow(dm.StoresState, {I{1}, I{1}, I{10}});
    addRow(dm.StoresState, {I{1}, I{2}, I{5}});
    addRow(dm.StoresState, {I{2}, I{3}, I{100}});
    addRow(dm.Requests, {I{1}, I{1}, dateTime(2024, 3, 5, 14, 30, 15), I{1}, 100.5, 90.25, 5.0, 10.5, I{0},
                         "срочно"});
    addRow(dm.Requests, {I{2}, I{0}, dateTime(2023, 12, 31, 23, 59, 59), I{0}, 0.0, 0.0, 0.0, 0.0, I{-1}, ""});
    addRow(dm.ReqPos, {I{1}, I{1}, I{1}, 12.5, 2.5, dateTime(2024, 3, 5, 14, 30, 15), I{3}, I{0}});
    addRow(dm.ReqPos, {I{2}, I{2}, I{2}, 100.0, 10.0, dateTime(2023, 12, 31, 23, 59, 59), I{1}, I{1}});
    addRow(dm.Customers, {I{1}, "Иванов И.И.", "постоянный"});
    addRow(dm.Customers, {I{2}, "ООО \"Ромашка\"", ""});
    // Comes after the last row because the rows above carry explicit IDs.
    dm.PrimeIdCounters();
}

std::string dumpAll(store::TDM& dm) {
    std::ostringstream out;
    for (std::size_t i = 0; i < store::kTableCount; ++i) {
        // The cast relies on the TableId values running from 0 to kTableCount - 1 without gaps.
        // Tables come out in that order, each under a "# name" line.
        store::Table& t = dm.table(static_cast<store::TableId>(i));
        out << "# " << t.Name() << '\n';
        sheets::DumpTable(t, out);
    }
    return out.str();
}

void writeRecords(const fs::path& path, const char* name, const std::vector<std::vector<std::uint8_t>>& records) {
    std::string reason;
    // The two callbacks supply the size and bytes of record i straight from the caller's vectors,
    // without a copy.
    int rc = handheld::writeDatabaseFile(
        path.string(), name, "DATA", "Zndk", static_cast<int>(records.size()),
        [&](int i) { return static_cast<int>(records[i].size()); }, [&](int i) { return records[i].data(); },
        &reason);
    if (rc != 0) throw std::runtime_error("cannot write " + path.string() + ": " + reason);
}

std::vector<std::uint8_t> categoryRecord(std::int32_t id, const std::string& cp1251Name) {
    // Four bytes for the ID, one per character of the name, and one more at the end: a name of
    // three letters makes 8 bytes. The name must already be in cp1251, as nothing is converted
    // here.
    std::vector<std::uint8_t> r(4 + cp1251Name.size() + 1);
    std::uint8_t* p = r.data();
    handheld::putInt32(p, id);
    handheld::putString(p, cp1251Name);
    return r;
}

std::vector<std::uint8_t> reqPosRecord(std::int32_t requestId, int day, int month, int year) {
    // 42 is the exact sum of the fields: three 4-byte IDs, two 4-byte floats, seven 2-byte date
    // parts and two more 4-byte integers, or 12 + 8 + 14 + 8. The order of the put calls is the
    // layout, because each one continues where the last stopped.
    std::vector<std::uint8_t> r(42);
    std::uint8_t* p = r.data();
    handheld::putInt32(p, requestId);
    handheld::putInt32(p, 1);       // STORE_ID
    handheld::putInt32(p, 1);       // PRODUCT_ID
    handheld::putFloat(p, 12.5f);   // COST
    handheld::putFloat(p, 2.5f);    // PROFIT
    // Day, month and year are written as given, without a range check, so a test can also build a
    // record with an impossible date.
    for (int v : {0, 30, 12, day, month, year, 0}) handheld::putInt16(p, static_cast<std::uint16_t>(v));
    handheld::putInt32(p, 3);       // QTY
    handheld::putInt32(p, 0);       // CURRENCY_ID
    return r;
}

std::uintmax_t fileSize(const fs::path& path) { return fs::file_size(path); }

int recordCount(const fs::path& path) {
    int n = 0;
    // An unreadable file gives -1, which keeps it apart from a readable one with no records.
    if (handheld::readDatabaseFile(path.string(), [&](const std::uint8_t*, int) { ++n; }) != 0) return -1;
    return n;
}

// Returns what the command writes to standard output; its error output is not captured unless the
// command redirects it. The result is empty if the pipe cannot be opened, and the exit status is
// not passed on.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

}  // namespace testing_support
