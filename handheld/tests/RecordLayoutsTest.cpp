/*
 * Pins down, byte for byte, how store rows turn into handheld database records and back, once for
 * each of two builds. Export cases fill a module in a temporary directory, run the size and bytes
 * callbacks and compare the result with literal big-endian records; import cases feed records to a
 * handler and read the columns back. Further cases damage records, check error texts and table
 * state, and send whole tables through real files. A handler's work is complete after
 * finishImport, because one build keeps the last row pending until then.
 */
#include "handheld/RecordLayouts.h"

#include <gtest/gtest.h>

#include "testing/TempDir.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "handheld/Cp1251.h"
#include "store/DateTime.h"
#include "store/Errors.h"
#include "store/Store.h"

namespace handheld {
namespace {

using store::BuildTraits;
using store::TableId;
using store::TDM;
using Bytes = std::vector<std::uint8_t>;

// The store path depends on the build: a KD module uses name + ".mdb", the other one the bare
// name. DMCreate runs before the module is handed out, so callers can append rows at once. The
// caller owns the module and has to keep the TempDir alive for longer than it.
std::unique_ptr<TDM> openModule(const BuildTraits& traits, const TempDir& dir, const std::string& name) {
    auto dm = std::make_unique<TDM>(traits, store::makeStore(traits, dir / (traits.isKD() ? name + ".mdb" : name)));
    dm->DMCreate();
    return dm;
}

// A date-time is one double, whole days plus a fraction of a day, so the two parts are simply
// added.
double dateTime(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return store::EncodeDate(y, mo, d) + store::EncodeTime(h, mi, s, ms);
}

// High byte first: 2001 is 0x07D1 and is appended as 07, then D1.
void appendShort(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// Records of the current table rows, driven as the writer drives the callbacks: all sizes, then all bytes.
std::vector<Bytes> exportRecords(TDM& dm, const HandheldDatabase& db) {
    const int count = dm.table(db.table).RecordCount();
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) sizes.push_back(db.recordSize(dm, i));
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i) {
        // recordBytes returns a bare pointer, so the length has to come from the size pass for the
        // same index. The bytes are copied before the next call, so nothing here relies on how
        // long the pointer stays good.
        const std::uint8_t* p = db.recordBytes(dm, i);
        records.emplace_back(p, p + sizes[i]);
    }
    // The export command reads the store in place instead: its file holds the very same records.
    TempDir dir;
    const std::string path = (dir / db.fileName).string();
    std::string reason;
    EXPECT_EQ(exportDatabaseFile(dm, db, path, &reason), 0) << reason;
    std::vector<Bytes> written;
    EXPECT_EQ(readDatabaseFile(path, [&](const std::uint8_t* b, int n) { written.emplace_back(b, b + n); }, &reason), 0)
        << reason;
    // Both ways must agree in record count, order and content, so every test that exports through
    // this helper checks the direct export as well.
    EXPECT_EQ(written, records) << db.databaseName;
    return records;
}

// One file's import as the command runs it: the handler per record, then the pending row posted.
void importRecords(TDM& dm, const HandheldDatabase& db, const std::vector<Bytes>& records) {
    int read = 0;
    // The handler counts records through this pointer, so read has to outlive it.
    RecordHandler handler = makeImportHandler(dm, db, &read);
    for (const Bytes& r : records) handler(r.data(), static_cast<int>(r.size()));
    // With a build that defers posting, the last record is stored here, and the count tells which
    // one it was: after two records a refused last row is reported as record 1. If a handler call
    // throws, this line is skipped and the handler alone must have left the table in order.
    finishImport(dm, db, read);
}

// Gives each test a fresh, empty module of the build under test. The parameter is a pointer to the
// build's traits, which differ in store kind, text width and the way imported rows are posted.
class LayoutsTest : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    LayoutsTest() : dm_(openModule(*GetParam(), dir_, "a")), dm(*dm_) {}

    // The declaration order matters: dir_ is built before dm_, whose store lies in it, and is
    // destroyed after it. The reference dm comes last because it is bound to *dm_.
    TempDir dir_;
    std::unique_ptr<TDM> dm_;
    TDM& dm;
};

// The result becomes part of the test name, and GoogleTest takes letters, digits and underscores
// there, so programName has to keep to those.
std::string buildName(const ::testing::TestParamInfo<const BuildTraits*>& info) {
    return info.param->programName;
}

// ---- byte-exact records ---------------------------------------------------------------------

struct ExactCase {
    const char* name;
    // Picks both the table to fill and, through handheldDatabase, the layout that exports it.
    TableId table;
    std::function<void(TDM&)> fill;  // sets the columns of a new row
    // The whole expected record. Some of these also serve as import input.
    Bytes record;
};

// The date part of a record whose date column is null: second, minute, hour, day, month, year and
// weekday as big-endian shorts. Day zero of the store's date-times is 30 December 1899, hence
// 0x1E, 0x0C and 0x076B.
Bytes emptyDate() { return {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x0C, 0x07, 0x6B, 0x00, 0x00}; }

// Layout of the 42 bytes: three integers at 0, 4 and 8, COST and PROFIT as singles at 12 and 16,
// seven date shorts at 20, QTY at 34 and CURRENCY_ID at 38. 12.5 is 0x41480000 and 1 is
// 0x3F800000; the shorts read 9, 5, 14, 18, 9, 2001, 0.
Bytes revenueLine() {
    return {0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x41, 0x48,
            0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x09, 0x00, 0x05, 0x00, 0x0E, 0x00, 0x12,
            0x00, 0x09, 0x07, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01};
}

// Sets the columns that revenueLine spells out. The date is left to the caller so that several
// times within one second can be checked against the same bytes.
void fillRevenueLine(TDM& dm, double date) {
    dm.ReqPosREQUEST_ID->SetAsInteger(5);
    dm.ReqPosSTORE_ID->SetAsInteger(2);
    dm.ReqPosPRODUCT_ID->SetAsInteger(17);
    dm.ReqPosCOST->SetAsFloat(12.5);
    dm.ReqPosPROFIT->SetAsFloat(1);
    dm.ReqPosDATE->SetAsDateTime(date);
    dm.ReqPosQTY->SetAsInteger(3);
    dm.ReqPosCURRENCY_ID->SetAsInteger(1);
}

std::vector<ExactCase> exactCases() {
    // Null integers and reals are written as zeros, but a null date is not: 20 zero bytes, the 14
    // of the empty date, then zeros up to 42.
    Bytes emptyReqPos(20, 0);
    for (std::uint8_t b : emptyDate()) emptyReqPos.push_back(b);
    emptyReqPos.resize(42, 0);

    // ID 9 and a null CUSTOMER_ID fill 8 bytes and the date runs to 22. The remaining 22 are the
    // closed flag, four singles, CURRENCY_ID and the zero byte that ends the empty NOTES: 1 + 16 +
    // 4 + 1, which makes 44.
    Bytes emptyRequest = {0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00};
    for (std::uint8_t b : emptyDate()) emptyRequest.push_back(b);
    emptyRequest.resize(44, 0);

    return {
        {"CategoryTea", TableId::Categories,
         [](TDM& dm) {
             dm.CategoriesID->SetAsInteger(7);
             dm.CategoriesNAME->SetAsString("Tea");
         },
         {0x00, 0x00, 0x00, 0x07, 0x54, 0x65, 0x61, 0x00}},
        {"ProductWithNotes", TableId::Products,
         [](TDM& dm) {
             dm.ProductsID->SetAsInteger(12);
             dm.ProductsNAME->SetAsString("Tea");
             // The carriage return is dropped on export and the line feed stays, so four
             // characters become 61 0A 62 and a terminating zero.
             dm.ProductsNOTES->SetAsString("a\r\nb");
             dm.ProductsCATEGORY1_ID->SetAsInteger(7);
             dm.ProductsPRICE1->SetAsFloat(2.5);
             dm.ProductsCURRENCY1_ID->SetAsInteger(1);
             dm.ProductsPRICE2->SetAsFloat(0);
             dm.ProductsCURRENCY2_ID->SetAsInteger(2);
         },
         {0x00, 0x00, 0x00, 0x0C, 0x54, 0x65, 0x61, 0x00, 0x61, 0x0A, 0x62, 0x00, 0x00, 0x00, 0x00, 0x07,
          0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {"RevenueLine", TableId::ReqPos, [](TDM& dm) { fillRevenueLine(dm, dateTime(2001, 9, 18, 14, 5, 9)); },
         revenueLine()},
        {"MillisecondsDropped", TableId::ReqPos,
         [](TDM& dm) { fillRevenueLine(dm, dateTime(2001, 9, 18, 14, 5, 9, 750)); }, revenueLine()},
        {"LastMillisecondOfTheSecond", TableId::ReqPos,
         [](TDM& dm) { fillRevenueLine(dm, dateTime(2001, 9, 18, 14, 5, 9, 999)); }, revenueLine()},
        {"EmptyRevenueLine", TableId::ReqPos, [](TDM&) {}, emptyReqPos},
        {"EmptyRequest", TableId::Requests, [](TDM& dm) { dm.RequestsID->SetAsInteger(9); }, emptyRequest},
        {"CurrencyRate", TableId::Currencies,
         [](TDM& dm) {
             dm.CurrenciesID->SetAsInteger(0);
             // Text goes out in code page 1251, one byte per letter: F0 F3 E1, where UTF-8 would
             // take six bytes.
             dm.CurrenciesNAME->SetAsString("руб");
             // 0.1 has no exact single, so the nearest one, 0x3DCCCCCD, is written.
             dm.CurrenciesRATE->SetAsFloat(0.1);
         },
         {0x00, 0x00, 0x00, 0x00, 0xF0, 0xF3, 0xE1, 0x00, 0x3D, 0xCC, 0xCC, 0xCD}},
        {"StockRow", TableId::StoresState,
         [](TDM& dm) {
             // Negative integers are written in two's complement, so -1 gives four FF bytes.
             dm.StoresStateSTORE_ID->SetAsInteger(-1);
             dm.StoresStatePRODUCT_ID->SetAsInteger(1000);
             dm.StoresStateQTY->SetAsInteger(0x01020304);
         },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x03, 0xE8, 0x01, 0x02, 0x03, 0x04}},
        {"StoreCyrillic", TableId::StoresList,
         [](TDM& dm) {
             dm.StoresListID->SetAsInteger(3);
             // The numero sign has its own code, B9, in code page 1251. The empty NOTES below
             // still take one byte, their terminating zero.
             dm.StoresListNAME->SetAsString("Склад №1");
             dm.StoresListNOTES->SetAsString("");
         },
         {0x00, 0x00, 0x00, 0x03, 0xD1, 0xEA, 0xEB, 0xE0, 0xE4, 0x20, 0xB9, 0x31, 0x00, 0x00}},
        {"CustomerUnmappable", TableId::Customers,
         [](TDM& dm) {
             dm.CustomersID->SetAsInteger(4);
             // Neither the accented letter nor the ideograph exists in code page 1251, so each
             // becomes one question mark, 3F, and not one mark per UTF-8 byte.
             dm.CustomersNAME->SetAsString("Café 茶");
             // A carriage return without a line feed is dropped too, which leaves 78 79.
             dm.CustomersNOTES->SetAsString("x\ry");
         },
         {0x00, 0x00, 0x00, 0x04, 0x43, 0x61, 0x66, 0x3F, 0x20, 0x3F, 0x00, 0x78, 0x79, 0x00}},
    };
}

TEST_P(LayoutsTest, RowsBecomeTheExactRecords) {
    for (const ExactCase& c : exactCases()) {
        SCOPED_TRACE(c.name);
        store::Table& t = dm.table(c.table);
        // The module is shared by the cases of one test run, so rows of the previous case have to
        // go before the single-record check below.
        t.EmptyTable();
        t.Append();
        c.fill(dm);
        t.Post();
        std::vector<Bytes> records = exportRecords(dm, handheldDatabase(c.table));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], c.record);
        EXPECT_TRUE(t.Eof()) << "the export leaves the table at its end";
    }
}

// The reverse direction, fed with the same literal records. What export changes stays changed: the
// notes come back without the carriage return and the rate as a single.
TEST_P(LayoutsTest, ExactRecordsImportToTheirValues) {
    const HandheldDatabase& products = handheldDatabase(TableId::Products);
    const HandheldDatabase& reqPos = handheldDatabase(TableId::ReqPos);
    const HandheldDatabase& currencies = handheldDatabase(TableId::Currencies);
    // The cases are picked by position: 1 is ProductWithNotes and 7, below, is CurrencyRate.
    // Inserting a case ahead of them shifts these indexes.
    importRecords(dm, products, {exactCases()[1].record});
    importRecords(dm, reqPos, {revenueLine()});
    importRecords(dm, currencies, {exactCases()[7].record});

    dm.Products.First();
    EXPECT_EQ(dm.Products.RecordCount(), 1);
    EXPECT_EQ(dm.ProductsID->AsInteger(), 12);
    EXPECT_EQ(dm.ProductsNAME->AsString(), "Tea");
    EXPECT_EQ(dm.ProductsNOTES->AsString(), "a\nb");
    EXPECT_EQ(dm.ProductsCATEGORY1_ID->AsInteger(), 7);
    EXPECT_EQ(dm.ProductsPRICE1->AsFloat(), 2.5);
    EXPECT_EQ(dm.ProductsCURRENCY1_ID->AsInteger(), 1);
    EXPECT_EQ(dm.ProductsPRICE2->AsFloat(), 0.0);
    EXPECT_EQ(dm.ProductsCURRENCY2_ID->AsInteger(), 2);

    dm.ReqPos.First();
    EXPECT_EQ(dm.ReqPos.RecordCount(), 1);
    EXPECT_EQ(dm.ReqPosDATE->AsDateTime(), dateTime(2001, 9, 18, 14, 5, 9));
    const store::ClockTime time = store::DecodeTime(dm.ReqPosDATE->AsDateTime());
    // The record has no field for milliseconds, so the imported time falls on a whole second.
    EXPECT_EQ(time.millisecond, 0);
    EXPECT_EQ(dm.ReqPosCOST->AsFloat(), 12.5);
    EXPECT_EQ(dm.ReqPosQTY->AsInteger(), 3);

    dm.Currencies.First();
    EXPECT_EQ(dm.CurrenciesID->AsInteger(), 0);
    EXPECT_EQ(dm.CurrenciesNAME->AsString(), "руб");
    // The single 0x3DCCCCCD widens to this double exactly. Import does not turn it back into 0.1.
    EXPECT_EQ(dm.CurrenciesRATE->AsFloat(), 0.10000000149011612);
}

// Covers ordinary rounding and both ends of the range. 1/3 rounds up to 0x3EAAAAAB, the largest
// finite single goes through unchanged, 1e300 overflows to infinity with its sign kept, and 1e-50
// underflows to zero.
TEST_P(LayoutsTest, RealsAreRoundedToTheNearestSingle) {
    struct Case {
        double value;
        Bytes bytes;
    } cases[] = {
        {0.1, {0x3D, 0xCC, 0xCC, 0xCD}},          {1.0 / 3, {0x3E, 0xAA, 0xAA, 0xAB}},
        {-1, {0xBF, 0x80, 0x00, 0x00}},           {3.4028235e38, {0x7F, 0x7F, 0xFF, 0xFF}},
        {1e300, {0x7F, 0x80, 0x00, 0x00}},        {-1e300, {0xFF, 0x80, 0x00, 0x00}},
        {1e-50, {0x00, 0x00, 0x00, 0x00}},
    };
    const HandheldDatabase& db = handheldDatabase(TableId::Currencies);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        dm.Currencies.EmptyTable();
        dm.Currencies.Refresh();
        dm.Currencies.Append();
        dm.CurrenciesID->SetAsInteger(1);
        dm.CurrenciesRATE->SetAsFloat(c.value);
        dm.Currencies.Post();
        std::vector<Bytes> records = exportRecords(dm, db);
        ASSERT_EQ(records.size(), 1u);
        // The name is null here and takes just its zero byte, so the real starts at 4 + 1 = 5 and
        // runs to the end of the record.
        EXPECT_EQ(Bytes(records[0].begin() + 5, records[0].end()), c.bytes);
    }
}

// The bytes pass gives the rows as they stand: what the size pass built serves only while nothing
// was written since, and a bytes pass of its own builds every record from its row.
TEST_P(LayoutsTest, TheBytesPassGivesTheRowsAsTheyStand) {
    const HandheldDatabase& db = handheldDatabase(TableId::Customers);
    for (int id : {1, 2, 3}) {
        dm.Customers.Append();
        dm.CustomersID->SetAsInteger(id);
        dm.CustomersNAME->SetAsString("Имя " + std::to_string(id));
        dm.Customers.Post();
    }
    const std::vector<Bytes> before = exportRecords(dm, db);
    ASSERT_EQ(before.size(), 3u);

    // This size pass runs before the edit on purpose: whatever it prepared for row 1 is out of
    // date once the notes are posted.
    std::vector<int> sizes;
    for (int i = 0; i < 3; ++i) sizes.push_back(db.recordSize(dm, i));
    dm.Customers.First();
    dm.Customers.Next();
    dm.Customers.Edit();
    dm.CustomersNOTES->SetAsString("ab");  // two bytes longer
    dm.Customers.Post();
    std::vector<Bytes> after;
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t* p = db.recordBytes(dm, i);
        // The sizes date from before the edit, so the two added bytes are counted in by hand for
        // row 1. They would be cut off the copy otherwise.
        after.emplace_back(p, p + sizes[static_cast<std::size_t>(i)] + (i == 1 ? 2 : 0));
    }
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    Bytes edited = before[1];
    // A customer record ends with the zero byte of NOTES, so the new text belongs just before the
    // last byte.
    edited.insert(edited.end() - 1, {'a', 'b'});
    EXPECT_EQ(after[1], edited);

    // The lengths come from the records checked above, so recordBytes is called here without any
    // size callback since the last write.
    for (int i = 0; i < 3; ++i) {  // no size pass at all
        const std::uint8_t* p = db.recordBytes(dm, i);
        EXPECT_EQ(Bytes(p, p + after[static_cast<std::size_t>(i)].size()), after[static_cast<std::size_t>(i)]) << i;
    }
}

// Reals the handheld computed as 0/0 or that came out as -0: each comes back from the store with
// the very bits it went in with, a signalling NaN and a payload included.
TEST_P(LayoutsTest, EveryRealKeepsItsBitsThroughTheStore) {
    // The set holds quiet NaNs of both signs, one with a payload, two signalling NaNs, minus zero,
    // zero, infinity and the smallest denormal. A plain conversion between single and double may
    // set the quiet bit of a signalling NaN, so the fourth and fifth entries are the ones that
    // catch it.
    const Bytes reals[] = {{0x7F, 0xC0, 0x00, 0x00}, {0xFF, 0xC0, 0x00, 0x00}, {0x7F, 0xC1, 0x23, 0x45},
                           {0x7F, 0x80, 0x00, 0x01}, {0xFF, 0xBF, 0xFF, 0xFF}, {0x80, 0x00, 0x00, 0x00},
                           {0x00, 0x00, 0x00, 0x00}, {0x7F, 0x80, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x01}};
    const HandheldDatabase& db = handheldDatabase(TableId::Currencies);
    std::vector<Bytes> records;
    for (std::size_t i = 0; i < std::size(reals); ++i) {
        // IDs run from 1 upwards because equal IDs would be refused. The name is the single letter
        // x with its zero byte.
        Bytes r = {0, 0, 0, static_cast<std::uint8_t>(i + 1), 'x', 0};
        r.insert(r.end(), reals[i].begin(), reals[i].end());
        records.push_back(r);
    }
    importRecords(dm, db, records);
    dm.DMDestroy();  // read back from the file, not from what the table still holds
    dm.DMCreate();
    EXPECT_EQ(exportRecords(dm, db), records);

    dm.Currencies.First();
    EXPECT_TRUE(std::isnan(dm.CurrenciesRATE->AsFloat()));
    EXPECT_EQ(dm.CurrenciesRATE->AsString(), "nan");
    // Five steps from the first row lead to the sixth entry, minus zero. Comparing with 0.0 cannot
    // tell the two zeros apart, hence the sign bit and the text checks.
    for (int i = 0; i < 5; ++i) dm.Currencies.Next();
    EXPECT_EQ(dm.CurrenciesRATE->AsFloat(), 0.0);
    EXPECT_TRUE(std::signbit(dm.CurrenciesRATE->AsFloat()));
    EXPECT_EQ(dm.CurrenciesRATE->AsString(), "-0");
}

// ---- date-times -----------------------------------------------------------------------------

Bytes requestRecord(std::int32_t id, const std::array<std::uint16_t, 7>& date, std::uint8_t closed) {
    // The ID goes into the lowest byte alone, so this helper serves IDs from 0 to 255. CUSTOMER_ID
    // is zero.
    Bytes r = {0, 0, 0, static_cast<std::uint8_t>(id), 0, 0, 0, 0};
    for (std::uint16_t v : date) appendShort(r, v);
    r.push_back(closed);
    // The flag is byte 22. The four singles and CURRENCY_ID follow it as 20 zero bytes, up to 43.
    r.resize(43, 0);
    r.push_back(0);  // empty NOTES
    return r;
}

// The date sits at 20 to 33 and every other column is zero, so a record built here can fail only
// over its date.
Bytes reqPosRecord(const std::array<std::uint16_t, 7>& date) {
    Bytes r(20, 0);
    for (std::uint16_t v : date) appendShort(r, v);
    r.resize(42, 0);
    return r;
}

// One date the import has to refuse, and the exact text it has to give for it.
struct BadDateCase {
    const char* name;
    std::array<std::uint16_t, 7> date;  // second, minute, hour, day, month, year, weekDay
    const char* message;
};

// These are compared in full, so rewording a message in the importer means changing it here too.
const char* const kDateError = "Недопустимая дата: такой даты нет в календаре (годы от 1 до 9999)";
const char* const kTimeError = "Недопустимое время: такого времени суток нет";

// The cases sit right at the limits: 29 February in a common year, month 0 and 13, day 0, year 0,
// hour 24, minute 60, second 60. DateCheckedBeforeTime has both parts wrong and expects the date
// message, which fixes the order of the checks.
const BadDateCase kBadDates[] = {
    {"February31", {0, 0, 12, 31, 2, 2001, 0}, kDateError},
    {"February29InCommonYear", {0, 0, 0, 29, 2, 2001, 0}, kDateError},
    {"Month13", {0, 0, 0, 1, 13, 2001, 0}, kDateError},
    {"Month0", {0, 0, 0, 1, 0, 2001, 0}, kDateError},
    {"Day0", {0, 0, 0, 0, 5, 2001, 0}, kDateError},
    {"Year0", {0, 0, 0, 1, 1, 0, 0}, kDateError},
    {"DateCheckedBeforeTime", {60, 60, 24, 32, 1, 2001, 0}, kDateError},
    {"Hour24", {0, 0, 24, 18, 9, 2001, 0}, kTimeError},
    {"Minute60", {0, 60, 0, 18, 9, 2001, 0}, kTimeError},
    {"Second60", {60, 0, 0, 18, 9, 2001, 0}, kTimeError},
    {"ShortsAreUnsigned", {0xFFFF, 0, 0, 18, 9, 2001, 0}, kTimeError},
};

// Each bad date goes in twice, first straight through importRecord and then through the handler,
// for both tables that hold dates. The first way shows the plain message, the second the same
// message with the database name and record number in front.
TEST_P(LayoutsTest, BadDatesFailWithTheirMessageAndLeaveNoRow) {
    for (const BadDateCase& c : kBadDates) {
        SCOPED_TRACE(c.name);
        for (TableId id : {TableId::ReqPos, TableId::Requests}) {
            const HandheldDatabase& db = handheldDatabase(id);
            store::Table& t = dm.table(id);
            Bytes record = id == TableId::ReqPos ? reqPosRecord(c.date) : requestRecord(1, c.date, 0);
            const int before = t.RecordCount();

            try {
                db.importRecord(dm, record.data(), static_cast<int>(record.size()));
                ADD_FAILURE() << "accepted";
            } catch (const store::StoreError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            // The failed import must not leave a half-filled new row behind: the table is back in
            // Browse although nobody called Cancel here.
            EXPECT_EQ(t.GetState(), store::Table::State::Browse);

            try {
                importRecords(dm, db, {record});
                ADD_FAILURE() << "accepted";
            } catch (const ImportRecordError& e) {
                EXPECT_EQ(e.what(), std::string(db.databaseName) + ", запись 0: " + c.message);
                try {
                    // rethrow_if_nested returns quietly when nothing is nested, so reaching the
                    // next line means the original StoreError was lost.
                    std::rethrow_if_nested(e);
                    ADD_FAILURE() << "no nested error";
                } catch (const store::StoreError& inner) {
                    EXPECT_STREQ(inner.what(), c.message);
                }
            }
            EXPECT_EQ(t.GetState(), store::Table::State::Browse);
            EXPECT_EQ(t.RecordCount(), before);
        }
    }
}

TEST_P(LayoutsTest, WeekDayIsIgnoredAndWrittenAsZero) {
    const HandheldDatabase& db = handheldDatabase(TableId::ReqPos);
    // The records differ only in the weekday, 3 and 0xFFFF, neither of which matches the value
    // written later. Both become rows, so ReqPos accepts lines that are otherwise equal.
    importRecords(dm, db, {reqPosRecord({9, 5, 14, 18, 9, 2001, 3}), reqPosRecord({9, 5, 14, 18, 9, 2001, 0xFFFF})});
    std::vector<Bytes> records = exportRecords(dm, db);
    ASSERT_EQ(records.size(), 2u);
    for (const Bytes& r : records) EXPECT_EQ(r, reqPosRecord({9, 5, 14, 18, 9, 2001, 0}));
}

TEST_P(LayoutsTest, DatesBeforeTheEpochKeepTheirTimeOfDay) {
    const HandheldDatabase& db = handheldDatabase(TableId::ReqPos);
    // The first two dates lie before day zero, 30 December 1899, where day numbers are negative
    // and a time fraction taken with the wrong sign would give another hour. The third is the last
    // second of the last year accepted.
    const std::vector<Bytes> in = {reqPosRecord({30, 15, 6, 29, 12, 1899, 0}), reqPosRecord({0, 0, 18, 1, 1, 1, 0}),
                                   reqPosRecord({59, 59, 23, 31, 12, 9999, 0})};
    importRecords(dm, db, in);
    EXPECT_EQ(exportRecords(dm, db), in);
}

// The store keeps a plain true or false, so 2 and 255 come back as 1. A round trip keeps the
// meaning of the flag, not its byte.
TEST_P(LayoutsTest, ClosedFlagReadsAnyNonZeroAsTrueAndWritesOnlyZeroOrOne) {
    const HandheldDatabase& db = handheldDatabase(TableId::Requests);
    const std::array<std::uint16_t, 7> date = {0, 0, 0, 1, 1, 2020, 0};
    importRecords(dm, db,
                  {requestRecord(1, date, 0), requestRecord(2, date, 1), requestRecord(3, date, 2),
                   requestRecord(4, date, 255)});
    const bool expected[] = {false, true, true, true};
    dm.Requests.First();
    for (bool e : expected) {
        EXPECT_EQ(dm.RequestsFCLOSED->AsBoolean(), e) << "request " << dm.RequestsID->AsInteger();
        dm.Requests.Next();
    }
    std::vector<Bytes> records = exportRecords(dm, db);
    ASSERT_EQ(records.size(), 4u);
    const std::uint8_t written[] = {0, 1, 1, 1};
    // The flag stands at offset 22, after two integers and the 14 date bytes.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(records[i][22], written[i]) << "request " << i + 1;
}

// ---- damaged records ------------------------------------------------------------------------

// One valid record per database, with every string non-empty.
Bytes sampleRecord(TDM& dm, TableId id) {
    // Fills whichever table is asked for by column type, so a new column gets a value without any
    // change here. The table is emptied before and after, and callers get just the bytes.
    store::Table& t = dm.table(id);
    t.EmptyTable();
    t.Refresh();
    t.Append();
    for (int i = 0; i < t.StoredFieldCount(); ++i) {
        store::Field& f = *t.Fields()[i];
        switch (f.DataType()) {
        case store::FieldType::Integer: f.SetAsInteger(100 + i); break;
        // Multiples of 1.5 this small are exact as singles, so nothing is rounded on the way out.
        case store::FieldType::Float: f.SetAsFloat(1.5 * i); break;
        case store::FieldType::Text: f.SetAsString("Имя"); break;
        case store::FieldType::Memo: f.SetAsString("Заметка"); break;
        case store::FieldType::DateTime: f.SetAsDateTime(dateTime(2003, 4, 5, 6, 7, 8)); break;
        case store::FieldType::Boolean: f.SetAsBoolean(true); break;
        }
    }
    t.Post();
    std::vector<Bytes> records = exportRecords(dm, handheldDatabase(id));
    t.EmptyTable();
    t.Refresh();
    return records.at(0);
}

// Cuts a valid record of each database at every length from 0 to one byte short, so a missing
// check on any one column shows up. A cut within a string may be reported as unterminated, a cut
// elsewhere as too short.
TEST_P(LayoutsTest, ShortRecordsAndUnterminatedStringsAreRefusedNamingTheRecord) {
    for (const HandheldDatabase& db : handheldDatabases()) {
        SCOPED_TRACE(db.databaseName);
        const Bytes good = sampleRecord(dm, db.table);
        store::Table& t = dm.table(db.table);
        for (std::size_t length = 0; length < good.size(); ++length) {
            t.EmptyTable();
            t.Refresh();
            Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
            // The record before it must stay; the damaged one must leave nothing behind.
            Bytes otherKey = good;
            // Byte 3 is the low byte of the leading integer. Flipping one bit gives the first
            // record a key of its own, so the damaged one can't be refused merely as its
            // duplicate.
            otherKey[3] ^= 0x40;
            RecordHandler handler = makeImportHandler(dm, db);
            handler(otherKey.data(), static_cast<int>(otherKey.size()));
            try {
                handler(cut.data(), static_cast<int>(cut.size()));
                ADD_FAILURE() << "accepted " << length << " bytes";
            } catch (const ImportRecordError& e) {
                const std::string what = e.what();
                // Records are numbered from zero, so the damaged second record is number 1.
                const std::string prefix = std::string(db.databaseName) + ", запись 1: ";
                EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
                const std::string reason = what.substr(prefix.size());
                EXPECT_TRUE(reason == "запись короче, чем требует её формат" ||
                            reason == "строка без завершающего нулевого байта")
                    << what;
                try {
                    // The wrapper carries the original error inside it; anything other than a
                    // RecordError there is a failure.
                    std::rethrow_if_nested(e);
                } catch (const RecordError&) {
                } catch (...) {
                    ADD_FAILURE() << "nested error is not a RecordError";
                }
            }
            // In the deferring build a good row may still be waiting when an import stops. After
            // this call the valid record has to be the table's one row in both builds.
            finishImport(dm, db);
            EXPECT_EQ(t.GetState(), store::Table::State::Browse);
            EXPECT_EQ(t.RecordCount(), 1) << length << " bytes";
        }
    }
}

TEST_P(LayoutsTest, MissingZeroByteIsToldAsSuch) {
    const HandheldDatabase& db = handheldDatabase(TableId::Categories);
    // ID 7 and the letters of Tea, with the record ending where the zero byte belongs. The string
    // reader has to stop at the record's end and not run on in search of a zero.
    const Bytes record = {0x00, 0x00, 0x00, 0x07, 0x54, 0x65, 0x61};
    try {
        importRecords(dm, db, {record});
        ADD_FAILURE() << "accepted";
    } catch (const ImportRecordError& e) {
        EXPECT_STREQ(e.what(), "ZN_Categories, запись 0: строка без завершающего нулевого байта");
    }
    EXPECT_EQ(dm.Categories.RecordCount(), 0);
}

TEST_P(LayoutsTest, ExtraBytesAfterTheLayoutAreIgnored) {
    const HandheldDatabase& db = handheldDatabase(TableId::Categories);
    // The layout is satisfied after eight bytes. AA and BB are neither an error nor part of the
    // name.
    importRecords(dm, db, {{0x00, 0x00, 0x00, 0x07, 0x54, 0x65, 0x61, 0x00, 0xAA, 0xBB}});
    dm.Categories.First();
    EXPECT_EQ(dm.CategoriesNAME->AsString(), "Tea");
}

TEST_P(LayoutsTest, DuplicateIdentityIsRefusedNamingTheRecord) {
    const HandheldDatabase& db = handheldDatabase(TableId::Categories);
    const Bytes tea = {0x00, 0x00, 0x00, 0x07, 0x54, 0x65, 0x61, 0x00};
    // The same ID 7 under another name, so the checks below can tell which of the two was kept.
    const Bytes cup = {0x00, 0x00, 0x00, 0x07, 0x43, 0x75, 0x70, 0x00};
    try {
        importRecords(dm, db, {tea, cup});
        ADD_FAILURE() << "accepted";
    } catch (const ImportRecordError& e) {
        // DeskSunduk stores a row only when the next one comes or the file ends; either way the
        // error names the record that held the duplicate.
        const std::string where = "ZN_Categories, запись 1: ";
        EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
    }
    EXPECT_EQ(dm.Categories.GetState(), store::Table::State::Browse);
    // The first holder of the ID stays and the refused row is dropped, not left pending.
    EXPECT_EQ(dm.Categories.RecordCount(), 1);
    dm.Categories.First();
    EXPECT_EQ(dm.CategoriesNAME->AsString(), "Tea");
}

// ---- the build difference -------------------------------------------------------------------

TEST_P(LayoutsTest, KdPostsEachRowWhileDeskSundukLeavesTheLastPendingUntilTheFileEnds) {
    // The visible difference between the builds is when a row gets posted; the rows and their
    // order come out the same.
    const HandheldDatabase& db = handheldDatabase(TableId::StoresState);
    const Bytes a = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    const Bytes b = {0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6};
    RecordHandler handler = makeImportHandler(dm, db);
    handler(a.data(), 12);
    handler(b.data(), 12);
    // importInserts stands for posting at once: both rows are in and the table is in Browse.
    // Otherwise the second call has posted the first row, and its own row is still in Insert and
    // not yet counted.
    if (GetParam()->importInserts) {
        EXPECT_EQ(dm.StoresState.GetState(), store::Table::State::Browse);
        EXPECT_EQ(dm.StoresState.RecordCount(), 2);
    } else {
        EXPECT_EQ(dm.StoresState.GetState(), store::Table::State::Insert);
        EXPECT_EQ(dm.StoresState.RecordCount(), 1);
    }
    // Posts the waiting row in one build and must change nothing in the other.
    finishImport(dm, db);
    EXPECT_EQ(dm.StoresState.GetState(), store::Table::State::Browse);
    EXPECT_EQ(dm.StoresState.RecordCount(), 2);
    EXPECT_EQ(exportRecords(dm, db), (std::vector<Bytes>{a, b}));
}

TEST_P(LayoutsTest, FixedSizeCallbacksDoNotMoveTheTable) {
    for (int i = 0; i < 3; ++i) {
        dm.StoresState.Append();
        dm.StoresStateQTY->SetAsInteger(i);
        dm.StoresState.Post();
        dm.ReqPos.Append();
        dm.ReqPos.Post();
    }
    // Each table is placed away from its end, where the last Post left it, and on a record other
    // than the one asked about, so any move to row 0 would show.
    dm.StoresState.SetRecNo(1);
    dm.ReqPos.SetRecNo(2);
    // A stock row is three integers, 12 bytes, and a request line is 42, whatever the row holds.
    // The size can be told without visiting the row.
    EXPECT_EQ(StoresStateRecordSize(dm, 0), 12);
    EXPECT_EQ(ReqPosRecordSize(dm, 0), 42);
    EXPECT_EQ(dm.StoresState.RecNo(), 1);
    EXPECT_EQ(dm.ReqPos.RecNo(), 2);
}

// ---- texts ----------------------------------------------------------------------------------

TEST(StripCarriageReturns, DropsOnlyCarriageReturns) {
    struct Case {
        // Line feeds survive in every position, and a carriage return inside a Cyrillic word goes
        // without harming the two-byte letters around it.
        std::string in, out;
    } cases[] = {{"", ""}, {"plain", "plain"}, {"a\r\nb", "a\nb"}, {"\r\r\r", ""}, {"\n\r\n", "\n\n"},
                 {"стр\rока", "строка"}};
    for (const Case& c : cases) EXPECT_EQ(stripCarriageReturns(c.in), c.out) << c.in;
}

// One notes text and the number of bytes it may take in the record, its terminating zero not
// counted.
struct NotesCase {
    const char* name;
    std::string notes;     // UTF-8, as the column holds it
    std::size_t expected;  // bytes written
};

// The limit counts code page 1251 bytes, not UTF-8 ones: 4096 Cyrillic letters are 8192 bytes in
// the column but 4096 in the record, and lose just one letter.
TEST_P(LayoutsTest, LongNotesAreCutTo4095BytesAfterCarriageReturnsGo) {
    std::string cyrillic4096;
    for (int i = 0; i < 4096; ++i) cyrillic4096 += "ж";
    std::string withReturns;
    for (int i = 0; i < 2047; ++i) withReturns += "ю\r\n";  // 4094 bytes once the returns are gone
    // The last letter brings the text to exactly 4095 bytes, so nothing may be cut. Counting
    // before the returns are removed gives 2047 * 3 + 2 = 6143 and would lose the tail.
    withReturns += "я\r";
    const NotesCase cases[] = {
        {"Exactly4095", std::string(4095, 'x'), 4095},
        {"Ascii4096", std::string(4096, 'x'), 4095},
        {"Cyrillic4096", cyrillic4096, 4095},
        {"FitsOnceReturnsAreGone", withReturns, 4095},
        {"Huge", std::string(20000, 'z'), 4095},
    };
    for (const NotesCase& c : cases) {
        SCOPED_TRACE(c.name);
        dm.Products.EmptyTable();
        dm.Products.Refresh();
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(1);
        dm.ProductsNAME->SetAsString("n");
        dm.ProductsNOTES->SetAsString(c.notes);
        // The record's last column gets four different bytes, so that a wrong offset after the cut
        // notes can't go unnoticed.
        dm.ProductsCURRENCY2_ID->SetAsInteger(0x0A0B0C0D);
        dm.Products.Post();
        std::vector<Bytes> records = exportRecords(dm, handheldDatabase(TableId::Products));
        ASSERT_EQ(records.size(), 1u);
        const Bytes& r = records[0];
        // Apart from the notes there are 4 bytes of ID, 2 of name and 20 of numbers, which makes
        // 26, plus the zero that ends the notes. The notes themselves start at 4 + 2 = 6.
        ASSERT_EQ(r.size(), 26 + 1 + c.expected);
        EXPECT_EQ(r[6 + c.expected], 0) << "notes end with their zero byte";
        EXPECT_EQ(Bytes(r.end() - 4, r.end()), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
        const std::string written(r.begin() + 6, r.begin() + 6 + static_cast<std::ptrdiff_t>(c.expected));
        EXPECT_EQ(written, utf8ToCp1251(stripCarriageReturns(c.notes)).substr(0, 4095));
    }
}

TEST_P(LayoutsTest, ImportedTextIsCutToTheColumnWidth) {
    std::string longName;
    for (int i = 0; i < 300; ++i) longName.push_back(static_cast<char>(0xC0 + i % 32));  // А..Я
    Bytes record = {0, 0, 0, 1};
    record.insert(record.end(), longName.begin(), longName.end());
    record.push_back(0);
    importRecords(dm, handheldDatabase(TableId::Categories), {record});
    dm.Categories.First();
    const std::string name = dm.CategoriesNAME->AsString();
    // In code page 1251 a byte is a character, so cutting the bytes at textWidth equals cutting
    // the column at that many characters.
    EXPECT_EQ(name, cp1251ToUtf8(longName.substr(0, static_cast<std::size_t>(GetParam()->textWidth))));
}

// Text taken from the handheld's bytes is what assigning their UTF-8 gives: every byte value,
// cut at the column's width or not, in a Text and in a Memo column.
TEST_P(LayoutsTest, TextFromHandheldBytesEqualsAssigningTheirUtf8) {
    const int width = GetParam()->textWidth;
    std::string every;
    // Starts at 1 because a zero byte ends a string in the record and can't be part of one.
    for (int b = 1; b < 256; ++b) every.push_back(static_cast<char>(b));
    // The lengths cover nothing, one byte, just the width, one past it, every value once at 255
    // and every value twice at 510.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, static_cast<std::size_t>(width),
                                     static_cast<std::size_t>(width) + 1, every.size(), every.size() * 2}) {
        std::string bytes;
        while (bytes.size() < length) bytes += every;
        bytes.resize(length);
        for (store::Field* f : {dm.CategoriesNAME, dm.ProductsNOTES}) {
            SCOPED_TRACE(f->FieldName() + ", " + std::to_string(length) + " bytes");
            f->DataSet().Append();
            f->SetAsString(cp1251ToUtf8(bytes));
            // Has to be a copy, because the same field is overwritten by the next call.
            const store::Value assigned = f->AsValue();
            f->SetAsCp1251(bytes);
            EXPECT_EQ(f->AsValue(), assigned);
            // Nothing is posted, so the next length starts from a new row again.
            f->DataSet().Cancel();
        }
    }
}

// ---- round trip through files ---------------------------------------------------------------

void fillSampleTables(TDM& dm) {
    // Rows shared by the tables that have an ID. They include an empty name, empty notes, returns
    // with and without a line feed, and an ID of 70000, which doesn't fit in 16 bits.
    struct Named {
        int id;
        const char* name;
        const char* notes;
    };
    const Named named[] = {{1, "Чай зелёный", "Китай\r\nурожай 2001"},
                           {2, "Кофе «Арабика»", ""},
                           {5, "", "только заметка"},
                           {70000, "Sugar – 1 kg", "a\r\rb\nc"}};
    for (const Named& n : named) {
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(n.id);
        dm.ProductsNAME->SetAsString(n.name);
        dm.ProductsNOTES->SetAsString(n.notes);
        dm.ProductsCATEGORY1_ID->SetAsInteger(n.id % 3);
        dm.ProductsPRICE1->SetAsFloat(n.id * 1.1);
        dm.ProductsCURRENCY1_ID->SetAsInteger(-1);
        dm.ProductsPRICE2->SetAsFloat(1e-3 * n.id);
        dm.ProductsCURRENCY2_ID->SetAsInteger(n.id + 1);
        dm.Products.Post();

        dm.Categories.Append();
        dm.CategoriesID->SetAsInteger(n.id);
        dm.CategoriesNAME->SetAsString(n.name);
        dm.Categories.Post();

        dm.Currencies.Append();
        // Shifted by one so that a currency with ID 0 makes the trip as well.
        dm.CurrenciesID->SetAsInteger(n.id - 1);
        dm.CurrenciesNAME->SetAsString(n.name);
        dm.CurrenciesRATE->SetAsFloat(0.1 * n.id);
        dm.Currencies.Post();

        dm.StoresList.Append();
        dm.StoresListID->SetAsInteger(n.id);
        dm.StoresListNAME->SetAsString(n.name);
        dm.StoresListNOTES->SetAsString(n.notes);
        dm.StoresList.Post();

        dm.Customers.Append();
        dm.CustomersID->SetAsInteger(n.id);
        dm.CustomersNAME->SetAsString(n.name);
        dm.CustomersNOTES->SetAsString(n.notes);
        dm.Customers.Post();

        dm.Requests.Append();
        dm.RequestsID->SetAsInteger(n.id);
        dm.RequestsCUSTOMER_ID->SetAsInteger(n.id == 5 ? 0 : n.id);
        // The remainders 1, 2, 5 and 0 give the years 2004, 2008, 2020 and 2000. Each is a leap
        // year, so 29 February exists, and the 640 milliseconds are there to be lost.
        dm.RequestsDATE->SetAsDateTime(dateTime(2000 + 4 * (n.id % 7), 2, 29, 23, 59, 58, 640));
        dm.RequestsFCLOSED->SetAsBoolean(n.id % 2 == 1);
        dm.RequestsREALCOST->SetAsFloat(100.25);
        dm.RequestsCOST->SetAsFloat(99.99);
        dm.RequestsDISCOUNTPERCENT->SetAsFloat(-5);
        dm.RequestsPROFIT->SetAsFloat(1e30);
        dm.RequestsCURRENCY_ID->SetAsInteger(0);
        dm.RequestsNOTES->SetAsString(n.notes);
        dm.Requests.Post();
    }
    for (int i = 0; i < 6; ++i) {
        dm.StoresState.Append();
        dm.StoresStateSTORE_ID->SetAsInteger(i % 2 + 1);
        dm.StoresStatePRODUCT_ID->SetAsInteger(5 - i);
        dm.StoresStateQTY->SetAsInteger(i * -7);
        dm.StoresState.Post();

        dm.ReqPos.Append();
        dm.ReqPosREQUEST_ID->SetAsInteger(i);
        dm.ReqPosSTORE_ID->SetAsInteger(i % 2 + 1);
        dm.ReqPosPRODUCT_ID->SetAsInteger(i * 3);
        dm.ReqPosCOST->SetAsFloat(i / 3.0);
        dm.ReqPosPROFIT->SetAsFloat(-i / 7.0);
        if (i != 4) dm.ReqPosDATE->SetAsDateTime(dateTime(2001, 9, 18, 14, 5, i, i * 111));
        dm.ReqPosQTY->SetAsInteger(i);
        dm.ReqPosCURRENCY_ID->SetAsInteger(i - 1);
        dm.ReqPos.Post();
    }
}

// What a column holds once it went to the handheld and back.
store::Value afterRoundTrip(const store::Field& f) {
    // A record can't express null, so each type falls back to its zero value: 0, 0.0 or an empty
    // string.
    if (f.IsNull()) {
        switch (f.DataType()) {
        case store::FieldType::Integer:
        case store::FieldType::Boolean: return std::int64_t{0};
        case store::FieldType::Float:
        case store::FieldType::DateTime: return 0.0;
        case store::FieldType::Text:
        case store::FieldType::Memo: return std::string();
        }
    }
    switch (f.DataType()) {
    case store::FieldType::Integer: return std::int64_t{f.AsInteger()};
    case store::FieldType::Boolean: return std::int64_t{f.AsBoolean()};
    // Going through float and back gives the same rounding as storing the value in four bytes.
    case store::FieldType::Float: return static_cast<double>(static_cast<float>(f.AsFloat()));
    // Rebuilt from its parts with zero milliseconds, as the record keeps whole seconds. Encoding
    // the parts again gives the very double that import computes, so the comparison can be exact.
    case store::FieldType::DateTime: {
        const double v = f.AsDateTime();
        const store::CalendarDate d = store::DecodeDate(v);
        const store::ClockTime t = store::DecodeTime(v);
        return store::EncodeDate(d.year, d.month, d.day) + store::EncodeTime(t.hour, t.minute, t.second, 0);
    }
    case store::FieldType::Text: return f.AsString();
    // Only Memo columns are stripped here; the Text case above expects its value unchanged.
    case store::FieldType::Memo: return stripCarriageReturns(f.AsString());
    }
    return {};
}

// The counterpart of afterRoundTrip: it reads without any adjustment but returns the same variant
// type for each column type, because values of different alternatives never compare equal.
store::Value asImported(const store::Field& f) {
    switch (f.DataType()) {
    case store::FieldType::Integer: return std::int64_t{f.AsInteger()};
    case store::FieldType::Boolean: return std::int64_t{f.AsBoolean()};
    case store::FieldType::Float: return f.AsFloat();
    case store::FieldType::DateTime: return f.AsDateTime();
    case store::FieldType::Text:
    case store::FieldType::Memo: return f.AsString();
    }
    return {};
}

// Walks the table in its own order and leaves it at the end. The reader decides how a column is
// seen, so one walk yields either the expected or the actual rows.
std::vector<std::vector<store::Value>> rows(store::Table& t, store::Value (*read)(const store::Field&)) {
    std::vector<std::vector<store::Value>> out;
    for (t.First(); !t.Eof(); t.Next()) {
        std::vector<store::Value> row;
        for (int i = 0; i < t.StoredFieldCount(); ++i) row.push_back(read(*t.Fields()[i]));
        out.push_back(std::move(row));
    }
    return out;
}

// Every stored value as it is held, a real by its bits (a NaN equals itself).
std::vector<std::vector<std::string>> heldRows(store::Table& t) {
    std::vector<std::vector<std::string>> out;
    for (t.First(); !t.Eof(); t.Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < t.StoredFieldCount(); ++i) {
            const store::Value& v = t.Fields()[i]->AsValue();
            // The prefix keeps types apart: the integer 1 gives i1 and the text 1 gives s1.
            if (const auto* n = std::get_if<std::int64_t>(&v)) row.push_back("i" + std::to_string(*n));
            else if (const auto* d = std::get_if<double>(&v)) {
                // Comparing bits tells minus zero from zero and lets equal NaNs match, neither of
                // which comparing doubles can do.
                std::uint64_t bits;
                std::memcpy(&bits, d, sizeof bits);
                row.push_back("d" + std::to_string(bits));
            } else if (const auto* text = std::get_if<std::string>(&v)) row.push_back("s" + *text);
            else row.push_back("null");
        }
        out.push_back(std::move(row));
    }
    return out;
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A database file without its creation and modification dates, which follow the clock.
Bytes withoutDates(Bytes b) {
    // Two four-byte dates stand at 36 and 40. They are zeroed because two files written a moment
    // apart may differ there while everything else is equal.
    constexpr std::size_t kDates = 36, kDatesEnd = 44;
    for (std::size_t i = kDates; i < kDatesEnd && i < b.size(); ++i) b[i] = 0;
    return b;
}

using BuildPair = std::pair<const BuildTraits*, const BuildTraits*>;

// The pair names the exporting build first and the importing build second. Modules are opened in
// the test body, since two builds may be involved.
class RoundTripTest : public ::testing::TestWithParam<BuildPair> {};

// Every database is written by one module and read by others. The file is produced in two ways and
// read in two ways, and both ways must agree each time.
TEST_P(RoundTripTest, EveryLayoutComesBackThroughRealFiles) {
    TempDir dir;
    auto from = openModule(*GetParam().first, dir, "from");
    auto to = openModule(*GetParam().second, dir, "to");
    // Receives the same files through importDatabaseFile, so its rows can be set beside those the
    // record handler put into the second module.
    auto direct = openModule(*GetParam().second, dir, "direct");
    fillSampleTables(*from);
    std::filesystem::create_directory(dir / "pdb");

    for (const HandheldDatabase& db : handheldDatabases()) {
        SCOPED_TRACE(db.databaseName);
        const std::string path = (dir / "pdb" / db.fileName).string();
        store::Table& source = from->table(db.table);
        std::string reason;
        ASSERT_EQ(writeDatabaseFile(path, db.databaseName, kDatabaseType, kDatabaseCreator, source.RecordCount(),
                                    makeSizeFn(*from, db), makeBytesFn(*from, db), &reason),
                  0)
            << reason;
        // After the bytes pass the table stands at its end, as after a walk through all its rows.
        EXPECT_TRUE(source.Eof());
        // The export command's way, reading the store in place, writes the very same file.
        const std::string scanned = path + ".scanned";
        ASSERT_EQ(exportDatabaseFile(*from, db, scanned, &reason), 0) << reason;
        EXPECT_EQ(withoutDates(fileBytes(scanned)), withoutDates(fileBytes(path)));
        std::filesystem::remove(scanned);

        // Starts at a value no count can have, so a counter that was never written would show.
        int read = -1;
        ASSERT_EQ(readDatabaseFile(path, makeImportHandler(*to, db, &read), &reason), 0) << reason;
        // Has to come before the rows are compared, as the deferring build still holds its last
        // row back.
        finishImport(*to, db);
        EXPECT_EQ(read, source.RecordCount());
        // The source rows are adjusted for what a record can't hold and the imported ones are
        // taken as they are. The order of the rows has to match too.
        EXPECT_EQ(rows(to->table(db.table), asImported), rows(source, afterRoundTrip));

        // The file read the import command's way holds just what the handler made of it.
        EXPECT_EQ(importDatabaseFile(*direct, db, path, &reason), 0) << reason;
        // Stricter than the check above: held values are compared without conversion, so a null in
        // place of a zero would fail here.
        EXPECT_EQ(heldRows(direct->table(db.table)), heldRows(to->table(db.table)));
    }
}

// Both builds are paired with themselves and with each other, because a file written by one has to
// be readable by the other.
INSTANTIATE_TEST_SUITE_P(Builds, RoundTripTest,
                         ::testing::Values(BuildPair{&BuildTraits::KD(), &BuildTraits::KD()},
                                           BuildPair{&BuildTraits::Sunduk(), &BuildTraits::Sunduk()},
                                           BuildPair{&BuildTraits::KD(), &BuildTraits::Sunduk()},
                                           BuildPair{&BuildTraits::Sunduk(), &BuildTraits::KD()}),
                         [](const ::testing::TestParamInfo<BuildPair>& info) {
                             return std::string(info.param.first->programName) + "To" +
                                    info.param.second->programName;
                         });

// A file read in ID order gives what the file order gives: the same rows, or the same error naming
// the record that order refuses first.
TEST_P(LayoutsTest, RecordsInAnyOrderImportAsTheFileOrderDoes) {
    // Builds a complete category record with an ID of up to 255. The name is taken up to its zero
    // byte, which is then added explicitly.
    auto category = [](std::uint8_t id, const char* name) {
        Bytes b = {0x00, 0x00, 0x00, id};
        for (const char* c = name; *c; ++c) b.push_back(static_cast<std::uint8_t>(*c));
        b.push_back(0);
        return b;
    };
    const Bytes unterminated = {0x00, 0x00, 0x00, 0x01, 0x78};  // ID 1, sorts first
    auto request = [](std::uint8_t id, const Bytes& date) {
        Bytes b = {0x00, 0x00, 0x00, id, 0x00, 0x00, 0x00, 0x00};
        b.insert(b.end(), date.begin(), date.end());
        b.resize(44, 0);
        b.push_back(0);
        return b;
    };
    // A zero date is not the empty date: day and month 0 don't exist in the calendar, so this
    // record is refused. With ID 1 it sorts ahead of the good request with ID 5.
    const Bytes badDate = request(1, Bytes(14, 0));  // day and month 0
    struct Case {
        const char* name;
        TableId table;
        std::vector<Bytes> records;
        const char* error;  // the start of the expected error; null for none
    };
    // The error cases set file order against ID order. With IDs 9, 9 and a broken 1, ID order
    // meets record 2 first, but file order refuses record 1, and that is the error to report. A
    // two-byte record has no complete ID to sort by at all.
    const std::vector<Case> cases = {
        {"shuffled", TableId::Categories, {category(3, "c"), category(1, "a"), category(2, "b")}, nullptr},
        {"negative IDs first", TableId::Categories, {category(3, "c"), {0xFF, 0xFF, 0xFF, 0xFE, 0x00}}, nullptr},
        {"empty file", TableId::Categories, {}, nullptr},
        {"names beyond the column widths", TableId::Categories,
         {category(2, std::string(300, 'b').c_str()), category(1, std::string(60, 'a').c_str())}, nullptr},
        {"reals of every kind", TableId::Currencies,
         {{0, 0, 0, 2, 0x41, 0, 0x7F, 0x80, 0x00, 0x01},    // a signalling NaN
          {0, 0, 0, 1, 0x42, 0, 0x80, 0x00, 0x00, 0x00},    // minus zero
          {0, 0, 0, 3, 0x43, 0, 0xFF, 0x80, 0x00, 0x00}},  // minus infinity
         nullptr},
        {"the later duplicate is refused", TableId::Categories,
         {category(7, "Tea"), category(2, "x"), category(7, "Cup")}, "ZN_Categories, запись 2: "},
        {"a duplicate before a bad record with a lower ID", TableId::Categories,
         {category(9, "a"), category(9, "b"), unterminated},
         "ZN_Categories, запись 1: "},
        {"a bad record before a duplicate", TableId::Categories,
         {category(9, "a"), unterminated, category(9, "b")},
         "ZN_Categories, запись 1: строка без завершающего нулевого байта"},
        {"a record too short for its ID", TableId::Categories, {category(5, "e"), category(4, "d"), {0x00, 0x00}},
         "ZN_Categories, запись 2: запись короче, чем требует её формат"},
        {"a bad date with a lower ID", TableId::Requests, {request(5, emptyDate()), badDate}, "ZN_Requests, запись 1: "},
    };
    // A second module of the same build, filled record by record in file order, provides the
    // expected result, so the build's own differences cancel out.
    auto other = openModule(*GetParam(), dir_, "b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandheldDatabase& file = handheldDatabase(c.table);
        const std::string path = (dir_ / file.fileName).string();
        ASSERT_EQ(writeDatabaseFile(
                      path, file.databaseName, kDatabaseType, kDatabaseCreator, static_cast<int>(c.records.size()),
                      [&](int i) { return static_cast<int>(c.records[static_cast<std::size_t>(i)].size()); },
                      [&](int i) { return c.records[static_cast<std::size_t>(i)].data(); }),
                  0);
        // An empty string stands for an import without an error, so one comparison covers both
        // outcomes.
        std::string byId, inFileOrder;
        // Rows left by the previous case could clash with the new IDs or slip into the comparison,
        // so both modules start each case empty.
        for (TDM* m : {&dm, other.get()}) {
            m->table(c.table).EmptyTable();
            m->PrimeIdCounters();
        }
        try {
            EXPECT_EQ(importDatabaseFile(dm, file, path), 0);
        } catch (const ImportRecordError& e) {
            byId = e.what();
        }
        try {
            int read = 0;
            EXPECT_EQ(readDatabaseFile(path, makeImportHandler(*other, file, &read)), 0);
            finishImport(*other, file, read);
        } catch (const ImportRecordError& e) {
            inFileOrder = e.what();
        }
        EXPECT_EQ(byId, inFileOrder);
        // The expected text is checked as a prefix, since what follows the record number may
        // depend on the store. The full texts were already compared with each other.
        if (c.error) EXPECT_EQ(byId.rfind(c.error, 0), 0u) << byId;
        else EXPECT_EQ(byId, "");
        EXPECT_EQ(dm.table(c.table).GetState(), store::Table::State::Browse);
        // The table stands on the row of the file's last record, as after reading in file order.
        EXPECT_EQ(dm.table(c.table).Fields()[0]->AsValue(), other->table(c.table).Fields()[0]->AsValue());
        EXPECT_EQ(heldRows(dm.table(c.table)), heldRows(other->table(c.table)));
    }
}

// Goes through all layouts with no rows: the export still writes a proper file, and importing it
// succeeds and adds nothing.
TEST_P(LayoutsTest, EmptyTableExportsAnEmptyFileWithoutCallingBack) {
    TempDir files;
    for (const HandheldDatabase& db : handheldDatabases()) {
        SCOPED_TRACE(db.databaseName);
        int calls = 0;
        const std::string path = (files / db.fileName).string();
        ASSERT_EQ(writeDatabaseFile(path, db.databaseName, kDatabaseType, kDatabaseCreator,
                                    dm.table(db.table).RecordCount(),
                                    [&](int i) { ++calls; return db.recordSize(dm, i); },
                                    [&](int i) { ++calls; return db.recordBytes(dm, i); }),
                  0);
        EXPECT_EQ(calls, 0);
        // Without records the size doesn't depend on the layout.
        EXPECT_EQ(std::filesystem::file_size(path), 80u);
        // The handler is never called for an empty file, so a result of 0 shows that the counter
        // is reset when the handler is made.
        int records = -1;
        ASSERT_EQ(readDatabaseFile(path, makeImportHandler(dm, db, &records)), 0);
        finishImport(dm, db);
        EXPECT_EQ(records, 0);
        EXPECT_EQ(dm.table(db.table).RecordCount(), 0);
    }
}

// ---- the database list ----------------------------------------------------------------------

TEST(HandheldDatabases, FollowTheExportOrderWithTheirNames) {
    const char* const names[] = {"ZN_Products", "ZN_Categories", "ZN_Currencies", "ZN_StoresState",
                                 "ZN_StoresList", "ZN_ReqPos",   "ZN_Requests",   "ZN_Customers"};
    const auto& dbs = handheldDatabases();
    for (std::size_t i = 0; i < dbs.size(); ++i) {
        // The position in the list equals the TableId value, so reordering either one alone breaks
        // this.
        EXPECT_EQ(static_cast<std::size_t>(dbs[i].table), i);
        EXPECT_STREQ(dbs[i].databaseName, names[i]);
        EXPECT_EQ(std::string(dbs[i].fileName), std::string(names[i]) + ".pdb");
        EXPECT_STREQ(store::tableDef(dbs[i].table).storeName, names[i]) << "named like its desktop table";
    }
}

// Runs each LayoutsTest case once per build, with the build's program name in the test name.
INSTANTIATE_TEST_SUITE_P(Builds, LayoutsTest, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         buildName);

}  // namespace
}  // namespace handheld
