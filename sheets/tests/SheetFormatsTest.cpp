// Spreadsheet files: values and CSV read in every dialect, the two CSV dialects and the workbook
// written, and loads merged into the tables of both builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "testing/TestSupport.h"
#include "sheets/SheetLoad.h"
#include "sheets/TableDump.h"
#include "sheets/SheetFormats.h"
#include "handheld/Cp1251.h"
#include "store/DateTime.h"
#include "store/Errors.h"

namespace {

using namespace testing_support;
using sheets::parseCell;
using sheets::SheetError;
using sheets::SheetFormat;
using store::BuildTraits;
using store::FieldType;
using store::TableId;
using store::Value;
using I = std::int64_t;

// Binary mode keeps CR, LF and NUL bytes as given, and inserting a std::string writes its full
// size rather than stopping at a NUL. The temporary stream closes at the end of the statement, so
// the bytes are on disk before the next call reads the file.
void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string show(const Value& v) {
    if (store::isNull(v)) return "null";
    if (auto i = std::get_if<std::int64_t>(&v)) return "int " + std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        char buf[64];
        // Seventeen significant digits are enough to tell any two different doubles apart. The
        // test *d == 0 holds for both zeros, so the sign bit decides whether the suffix is added.
        std::snprintf(buf, sizeof buf, "real %.17g%s", *d, std::signbit(*d) && *d == 0 ? " (negative)" : "");
        return buf;
    }
    return "text " + std::get<std::string>(v);
}

// Left-out parts mean midnight: at(2024, 3, 5) is the start of that day.
double at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return dateTime(y, m, d, h, mi, s); }

// ---- values ----

TEST(SheetCells, ReadsEveryDialect) {
    struct Case {
        const char* text;
        FieldType type;
        Value expected;
    };
    // A quiet NaN stands here only as a mark for the loop below, which tests for NaN instead of
    // comparing with it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bound for reals comes from rounding to single. The largest single is 0x1.fffffep127, and
    // the point halfway to the next step, 0x1.ffffffp127, already rounds up to infinity;
    // 0x1.fffffefffffffp127 is the double just below that point. The literal with the no-break
    // space is split in two because the hex escape would otherwise swallow the digits 234. For
    // 1700 the six hours are subtracted: before the epoch the day count is negative and the time
    // is its fraction, hence -0.25.
    const std::vector<Case> cases{
        {"42", FieldType::Integer, I{42}},
        {" -7 ", FieldType::Integer, I{-7}},
        {"+3", FieldType::Integer, I{3}},
        {"1 234", FieldType::Integer, I{1234}},
        {"2147483647", FieldType::Integer, I{2147483647}},
        {"-2147483648", FieldType::Integer, I{-2147483648LL}},
        {"", FieldType::Integer, Value{}},
        {"  ", FieldType::Float, Value{}},
        {"1.5", FieldType::Float, 1.5},
        {"1,5", FieldType::Float, 1.5},
        {"-0", FieldType::Float, -0.0},
        {"-2,5e-3", FieldType::Float, -2.5e-3},
        {"1,5E+21", FieldType::Float, 1.5e21},
        {"5e-324", FieldType::Float, 5e-324},
        // The largest a single holds, as it shows it, and the largest double that rounds to it.
        {"3.4028235e38", FieldType::Float, 3.4028235e38},
        {"-3,4028235E+38", FieldType::Float, -3.4028235e38},
        {"3.4028235677973362e38", FieldType::Float, 0x1.fffffefffffffp127},
        {"1\xC2\xA0" "234,5", FieldType::Float, 1234.5},
        {" nan ", FieldType::Float, nan},  // as the dump writes every NaN
        {"2024-03-05 14:30:15", FieldType::DateTime, at(2024, 3, 5, 14, 30, 15)},
        {"05.03.2024 14:30:15", FieldType::DateTime, at(2024, 3, 5, 14, 30, 15)},
        {"5.3.2024 9:05", FieldType::DateTime, at(2024, 3, 5, 9, 5)},
        {"2024-03-05", FieldType::DateTime, at(2024, 3, 5)},
        {"2024-03-05T14:30:15", FieldType::DateTime, at(2024, 3, 5, 14, 30, 15)},
        {"29.02.2024", FieldType::DateTime, at(2024, 2, 29)},
        {"1700-01-01 06:00:00", FieldType::DateTime, store::EncodeDate(1700, 1, 1) - 0.25},
        {"1", FieldType::Boolean, I{1}},
        {"0", FieldType::Boolean, I{0}},
        {"Да", FieldType::Boolean, I{1}},
        {"НЕТ", FieldType::Boolean, I{0}},
        {"True", FieldType::Boolean, I{1}},
        {"false", FieldType::Boolean, I{0}},
        {"  a; \"b\"\n", FieldType::Memo, std::string("  a; \"b\"\n")},
        {"", FieldType::Text, Value{}},
    };
    for (const Case& c : cases) {
        Value v = parseCell(c.text, c.type);
        // NaN has its own branch because the text printed for it may carry a sign, which is of no
        // interest here. The check that the result holds a double comes first, since std::get
        // would throw on a null or a text.
        if (auto d = std::get_if<double>(&c.expected); d && std::isnan(*d))
            EXPECT_TRUE(std::holds_alternative<double>(v) && std::isnan(std::get<double>(v))) << c.text;
        else
            EXPECT_EQ(show(v), show(c.expected)) << c.text;
    }
}

TEST(SheetCells, SaysWhatIsWrong) {
    struct Case {
        // A std::string rather than a char pointer, so that entries such as std::string("1\0", 2)
        // keep their NUL.
        std::string text;
        FieldType type;
        std::string message;
    };
    // The cut is counted in characters, not bytes. 79 x and two Cyrillic letters make 81
    // characters, so the first letter stays whole, with both its bytes, and the second gives way
    // to the ellipsis. Exactly 80 characters are quoted in full, without an ellipsis. Some entries
    // give only part of the message, which is enough for the search below.
    const std::vector<Case> cases{
        {"abc", FieldType::Integer, "значение «abc» не является целым числом"},
        {"1.5", FieldType::Integer, "значение «1.5» не является целым числом"},
        {"2147483648", FieldType::Integer, "значение «2147483648» вне диапазона 32-битных целых чисел"},
        {"-99999999999999999999", FieldType::Integer, "вне диапазона 32-битных целых чисел"},
        {"abc", FieldType::Float, "значение «abc» не является числом"},
        {"1.234,5", FieldType::Float, "значение «1.234,5» не является числом"},
        // What a single cannot hold would reach the handheld as an infinity: the grid refuses it too.
        {"3.4028236e38", FieldType::Float,
         "значение «3.4028236e38» вне диапазона чисел, которые хранит КПК (одинарной точности: от -3.4028235e38 до "
         "3.4028235e38)"},
        {"-1e39", FieldType::Float, "значение «-1e39» вне диапазона чисел, которые хранит КПК"},
        {"1e400", FieldType::Float, "значение «1e400» вне диапазона чисел, которые хранит КПК"},
        {"inf", FieldType::Float, "значение «inf» вне диапазона чисел, которые хранит КПК"},
        {"-Infinity", FieldType::Float, "значение «-Infinity» вне диапазона чисел, которые хранит КПК"},
        {"NaN", FieldType::Float, "значение «NaN» не является числом (nan пишется только так: nan)"},
        {"-nan", FieldType::Float, "значение «-nan» не является числом (nan пишется только так: nan)"},
        {"nan(0x1)", FieldType::Float, "не является числом"},
        // A NUL is shown, not taken for the end of the message; a long value is cut at 80 characters.
        {std::string("1\0", 2), FieldType::Integer, "значение «1\\0» не является целым числом"},
        {std::string(100, 'x') + "ж", FieldType::Integer, "значение «" + std::string(80, 'x') + "…» не является целым числом"},
        {"ab" + std::string(200, 'x') + "ж", FieldType::Float, "значение «ab" + std::string(78, 'x') + "…» не является числом"},
        {std::string(79, 'x') + "жж", FieldType::Boolean, "значение «" + std::string(79, 'x') + "ж…» не является логическим"},
        {std::string(80, 'x'), FieldType::DateTime, "значение «" + std::string(80, 'x') + "» не является датой"},
        // The handheld's texts end at a NUL: the rest would be read as the next fields.
        {std::string("ab\0c", 4), FieldType::Text, "текст содержит нулевой байт (NUL), которого в тексте КПК быть не может"},
        {std::string("\0", 1), FieldType::Memo, "текст содержит нулевой байт (NUL)"},
        {"31.02.2024", FieldType::DateTime, "значение «31.02.2024» не является существующими датой и временем"},
        {"2024-13-01", FieldType::DateTime, "не является существующими датой и временем"},
        {"05.03.2024 24:00", FieldType::DateTime, "не является существующими датой и временем"},
        {"05.03.24", FieldType::DateTime, "значение «05.03.24» не является датой (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ"},
        {"2024-03-05 14", FieldType::DateTime, "не является датой"},
        {"yes", FieldType::Boolean, "значение «yes» не является логическим значением (1/0, Да/Нет, ИСТИНА/ЛОЖЬ, TRUE/FALSE)"},
    };
    // Here the error is std::invalid_argument, without file or position: parseCell knows only the
    // text and the type. Any other exception type would escape the handler and fail the test.
    for (const Case& c : cases) {
        try {
            parseCell(c.text, c.type);
            // Reached only when parseCell returned a value, which for these texts is itself the
            // failure.
            ADD_FAILURE() << c.text << " was read";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The size is in bytes, and a Cyrillic letter takes two. The bound holds the whole
            // message short, explanation included, not only the quoted value.
            EXPECT_LT(std::string(e.what()).size(), 400u) << e.what();
        }
    }
}

// ---- CSV records ----

TEST(SheetCsv, FindsSeparatorCodePageAndLines) {
    struct Case {
        std::string bytes;
        char separator;
        bool cp1251;
        // The views point into string literals, which live as long as the program, so the table
        // may be copied or moved freely. A view of a temporary string would dangle here.
        std::vector<std::vector<std::string_view>> records;
        // The line a record starts on is not its index plus one: quoted line breaks and blank
        // lines count as lines but start no record. These are the numbers that error messages
        // quote.
        std::vector<int> firstLines;
    };
    const std::vector<Case> cases{
        // Quotes written twice around and before a line end; the lines after are counted on.
        {"a\n\"\"\"x\"\"\ny\",\"p\"\"\"\nz\n", ',', false, {{"a"}, {"\"x\"\ny", "p\""}, {"z"}}, {1, 2, 4}},
        {"a,b\n1,2\n", ',', false, {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"\xEF\xBB\xBF" "a;b\r\n1,5;\"x;y\"\r\n", ';', false, {{"a", "b"}, {"1,5", "x;y"}}, {1, 2}},
        {"a;b\r1;2,3\r", ';', false, {{"a", "b"}, {"1", "2,3"}}, {1, 2}},
        {"\"a,b\";c;d\n", ';', false, {{"a,b", "c", "d"}}, {1}},
        {"a\n\"x\r\ny\ny\"\n\nz", ',', false, {{"a"}, {"x\r\ny\ny"}, {"z"}}, {1, 2, 6}},
        {"a,b\n\"\",\"q\"\"q\"\n", ',', false, {{"a", "b"}, {"", "q\"q"}}, {1, 2}},
        {"a\n\"\"\n", ',', false, {{"a"}, {""}}, {1, 2}},
        {handheld::utf8ToCp1251("Имя;Курс\nЕвро;1,25\n"), ';', true, {{"Имя", "Курс"}, {"Евро", "1,25"}}, {1, 2}},
    };
    for (const Case& c : cases) {
        sheets::CsvFile f = sheets::parseCsv(c.bytes, "f.csv");
        EXPECT_EQ(f.separator, c.separator) << c.bytes;
        EXPECT_EQ(f.cp1251, c.cp1251) << c.bytes;
        // An ASSERT, not an EXPECT: the loop below indexes f.records by the expected count and
        // would run past the end if fewer were read.
        ASSERT_EQ(f.records.size(), c.records.size()) << c.bytes;
        for (std::size_t r = 0; r < c.records.size(); ++r) {
            EXPECT_EQ(f.records[r].fields, c.records[r]) << c.bytes;
            EXPECT_EQ(f.records[r].lines.front(), c.firstLines[r]) << c.bytes;
        }
    }
}

// The code page is one for the whole file: a single stray byte must not turn every other row into
// mojibake.
TEST(SheetCsv, DecidesTheCodePageOnTheWholeFile) {
    std::string utf8Rows = "ID,NAME\n";
    for (int i = 1; i <= 200; ++i) utf8Rows += std::to_string(i) + ",Конфеты\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool cp1251;
        std::string firstName;  // the NAME of the first row as read
    };
    // In these inputs bytes that are not UTF-8 mean Windows-1251 when no valid UTF-8 letter or
    // mark stands beside them. Pure ASCII reads the same both ways and is reported as not
    // Windows-1251.
    const std::vector<Case> cases{
        {"only ASCII: either, read as UTF-8", "ID,NAME\n1,Tea\n", false, "Tea"},
        {"UTF-8", "ID,NAME\n1,Чай\n", false, "Чай"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFID,NAME\n1,Чай\n", false, "Чай"},
        {"Windows-1251 throughout", handheld::utf8ToCp1251("ID,NAME\n1,Чай\n2,Кофе\n"), true, "Чай"},
        {"Windows-1251 with Ё", handheld::utf8ToCp1251("ID,NAME\n1,Ёж\n"), true, "Ёж"},
    };
    for (const Case& c : cases) {
        const sheets::CsvFile f = sheets::parseCsv(c.bytes, "f.csv");
        EXPECT_EQ(f.cp1251, c.cp1251) << c.name;
        // Counting line ends gives the number of records because none of these inputs has a blank
        // line or a line break inside quotes. The check must stop the test, since row 1 is read
        // next.
        ASSERT_EQ(f.records.size(), static_cast<std::size_t>(std::count(c.bytes.begin(), c.bytes.end(), '\n')))
            << c.name;
        EXPECT_EQ(f.records[1].fields[1], c.firstName) << c.name;
    }

    struct Refused {
        const char* name;
        std::string bytes;
        std::string message;  // after "Файл f.csv: "
    };
    const std::string tail = " от начала файла); сохраните файл в UTF-8 или в Windows-1251 целиком";
    const std::vector<Refused> refused{
        {"200 UTF-8 rows and one Latin-1 line", utf8Rows + "5000,Caf\xe9 cr\xe8me\n",
         "строка 202: байт 0xE9 не является UTF-8 (смещение " + std::to_string(utf8Rows.size() + 8) + tail},
        {"marked as UTF-8, but not", "\xEF\xBB\xBFID\r\na\xFF\r\n", "строка 2: байт 0xFF не является UTF-8 (смещение 8" + tail},
        {"Windows-1251 and one UTF-8 letter", handheld::utf8ToCp1251("ID;NAME\r\r1;Чай\r") + "2;Кофе\r",
         "строка 3: байт 0xD7 не является UTF-8 (смещение 11" + tail},
        {"a UTF-8 letter cut short at the end", "ID\nЧ\xD0", "строка 2: байт 0xD0 не является UTF-8 (смещение 5" + tail},
        {"an overlong form is no UTF-8 letter, the one after it is", "ID\n\xC0\xAF\nж\n",
         "строка 2: байт 0xC0 не является UTF-8 (смещение 3" + tail},
    };
    for (const Refused& c : refused) {
        try {
            sheets::parseCsv(c.bytes, "f.csv");
            ADD_FAILURE() << c.name << " was read";
        } catch (const SheetError& e) {
            // The whole text is compared, so the file name given to parseCsv, the line and the
            // offset must all be right.
            EXPECT_EQ(std::string(e.what()), "Файл f.csv: " + c.message) << c.name;
        }
    }
}

// ---- writing ----

class SheetFiles : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    // Each test gets a fresh folder and a freshly filled store, so a test may empty tables or move
    // counters without touching the next one.
    void SetUp() override {
        dm = openStore(traits(), dir.path());
        fillSample(*dm);
    }
    const BuildTraits& traits() const { return *GetParam(); }
    fs::path file(const std::string& name) const { return dir.path() / name; }
    store::Table& table(TableId id) { return dm->table(id); }

    // Every table to a file and back with --replace; the CSV dump of everything before and after.
    void roundTrip(SheetFormat format, bool replace) {
        // All files are written before the first load, so they hold one state of the store, the
        // one the dump describes. Both CSV dialects go under the .csv name, and PlanLoad is not
        // told which one it gets: it has to find out from the contents.
        const std::string before = dumpAll(*dm);
        for (std::size_t i = 0; i < store::kTableCount; ++i) {
            store::Table& t = table(static_cast<TableId>(i));
            sheets::WriteTableFile(t, sheets::storedFields(t), format, file(t.Name() + ".csv"));
        }
        for (std::size_t i = 0; i < store::kTableCount; ++i) {
            store::Table& t = table(static_cast<TableId>(i));
            const bool keyed = t.Def().keyed;
            // A table without a key cannot match rows, so loading its own rows into it without
            // replacing would double them. It is therefore replaced in both modes, and only keyed
            // tables take the merging path.
            sheets::LoadPlan plan = sheets::PlanLoad(*dm, t.Def().id, file(t.Name() + ".csv"), replace || !keyed);
            // When merging, every row of the file finds its own ID, so the updates equal the row
            // count; when replacing, nothing counts as updated. The condition is grouped as
            // (replace || !keyed) before the question mark. The check comes before ApplyLoad,
            // while the table still has its old rows.
            EXPECT_EQ(plan.updated, replace || !keyed ? 0 : t.RecordCount()) << t.Name();
            sheets::ApplyLoad(*dm, plan);
        }
        EXPECT_EQ(dumpAll(*dm), before);
    }

    // Rows of every kind in Requests: reals (to the ends of what the handheld holds), dates around
    // the epoch, empty values, awkward texts.
    void addAwkwardRequests() {
        // Before the epoch the time of day is subtracted from the negative day count. Taking 10/24
        // (0.41666...) off twice turns a day plus ten hours into a day minus ten hours, which
        // stands for 10:00 on that day. The note mixes CR LF, a lone LF and an empty line inside
        // one cell, so a reader that normalised line ends would fail the round trip.
        addRow(dm->Requests, {I{10}, I{2147483647}, at(1700, 1, 1, 10, 0, 0) - 2 * 0.4166666666666667, I{0},
                              0.1, 1.0 / 3, 1e21, -0.0, I{-2147483648LL},
                              "«кавычки» \"двойные\"; точка с запятой, запятая\r\nвторая строка\n\nи третья"});
        // Limits of both precisions: 5e-324 is the smallest positive double, the hex pair the
        // largest magnitudes that still round to a finite single, and 1.401298464324817e-45 the
        // smallest positive single. The nulls must come back as nulls, not as zeros or empty
        // texts.
        addRow(dm->Requests, {I{11}, Value{}, at(9999, 12, 31, 23, 59, 59), Value{}, 5e-324,
                              0x1.fffffefffffffp127, -0x1.fffffefffffffp127, 1.401298464324817e-45, Value{}, Value{}});
        // 30.12.1899 is day zero, so the stored date is 0.0 and must not be mistaken for an empty
        // one. A NaN can be compared here because the round trip compares dumps, where it is the
        // text nan.
        addRow(dm->Requests, {I{12}, I{0}, at(1899, 12, 30), I{1}, 2.2250738585072014e-308, -2.5,
                              123456789.123456789, std::numeric_limits<double>::quiet_NaN(), I{0}, ";"});
        // An empty text and a text that is just one quote: the second must be written as four
        // quotes, the outer pair and the doubled one.
        addRow(dm->Customers, {I{9}, "", "\""});
    }

    // The order of these two members matters: they are destroyed in reverse, so the store is
    // closed before its folder is removed.
    TempDir dir;
    std::unique_ptr<store::TDM> dm;
};

// The generator gives each build a readable test name. GoogleTest needs these names to be unique
// and made of letters, digits and underscores, so programName has to meet that.
INSTANTIATE_TEST_SUITE_P(Stores, SheetFiles, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST_P(SheetFiles, ExcelCsvIsWhatARussianSpreadsheetOpens) {
    // The sample rows go first, because the expected text is the complete output.
    dm->Requests.EmptyTable();
    addRow(dm->Requests, {I{1}, I{3}, at(2024, 3, 5, 14, 30, 15), I{1}, 0.1, 1e21, -2.5, Value{}, I{-1},
                          "a;b \"c\"\nd"});
    // Negative zero keeps its sign as -0, and NaN is written as the bare word nan, the one
    // spelling of it that parseCell accepts.
    addRow(dm->Requests, {I{2}, Value{}, Value{}, I{0}, -0.0, 3.0, std::numeric_limits<double>::quiet_NaN(), Value{}, Value{}, "x,y"});
    std::ostringstream out;
    sheets::WriteTable(dm->Requests, sheets::storedFields(dm->Requests), SheetFormat::ExcelCsv, out);
    // Records end in CR LF, but the line break inside the note stays a plain LF. Values with a
    // comma are quoted although the separator is a semicolon: 0.1 becomes "0,1" in quotes. 1e+21
    // has no fraction, hence no comma and no quotes. Nulls are empty, so row 2 starts with 2 and
    // three semicolons.
    EXPECT_EQ(out.str(),
              "\xEF\xBB\xBF"
              "ID;CUSTOMER_ID;DATE;FCLOSED;REALCOST;COST;DISCOUNTPERCENT;PROFIT;CURRENCY_ID;NOTES\r\n"
              "1;3;05.03.2024 14:30:15;Да;\"0,1\";1e+21;\"-2,5\";;-1;\"a;b \"\"c\"\"\nd\"\r\n"
              "2;;;Нет;-0;3;nan;;;\"x,y\"\r\n");
}

TEST_P(SheetFiles, EveryCsvDialectLoadsBackToTheSameRows) {
    addAwkwardRequests();
    // The passes build on one another: each must leave the tables exactly as they were, or the
    // next one starts from changed rows.
    for (SheetFormat format : {SheetFormat::Csv, SheetFormat::ExcelCsv}) {
        roundTrip(format, /*replace*/ true);
        roundTrip(format, /*replace*/ false);
    }
}

TEST_P(SheetFiles, WhatTheGridShowsIsSavedWithoutMovingIt) {
    // The filter leaves one product visible, and WriteTable must write that row alone.
    dm->Products.SetFilter("CATEGORY1_ID = 2");
    dm->Products.First();
    std::vector<const store::Field*> fields = sheets::storedFields(dm->Products);
    // A lookup field is not among storedFields, so it is added by hand; its column then holds the
    // name found through CATEGORY1_ID.
    fields.push_back(dm->ProductsCategory1Name);
    std::ostringstream out;
    sheets::WriteTable(dm->Products, fields, SheetFormat::Csv, out);
    EXPECT_EQ(out.str(),
              "ID,NAME,NOTES,CATEGORY1_ID,PRICE1,CURRENCY1_ID,PRICE2,CURRENCY2_ID,Category1Name\n"
              "2,Кофе,,2,100,1,3.75,-1,Кофе\n");
    dm->Products.SetFilter("");
    // WriteTable walks all the rows, so the current row has to be put back afterwards. With the
    // filter gone the cursor stands on ID 2, and it must still be there after the write. What this
    // second call adds to the stream is not looked at.
    dm->Products.Locate(2);
    sheets::WriteTable(dm->Products, fields, SheetFormat::Csv, out);
    EXPECT_EQ(dm->ProductsID->AsInteger(), 2);
}

TEST_P(SheetFiles, AFailedWriteLeavesTheFileAsItWas) {
    addRow(dm->Customers, {I{20}, "длинный", std::string(40000, 'x')});
    const fs::path target = file("customers.xlsx");
    writeFile(target, "old");
    try {
        sheets::WriteTableFile(dm->Customers, sheets::storedFields(dm->Customers), SheetFormat::Xlsx, target);
        ADD_FAILURE() << "written";
    } catch (const SheetError& e) {
        EXPECT_EQ(std::string(e.what()), "Файл " + target.string() +
                                             ": строка 4, столбец 3 (NOTES): текст длиннее 32767 знаков не "
                                             "помещается в ячейку книги Excel. Сохраните в файл .csv.");
    }
    EXPECT_EQ(readFile(target), "old");
    // The new contents are gathered under the .part name first. A leftover there would show that
    // the failed write was not cleaned up.
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    try {
        sheets::WriteTableFile(dm->Customers, sheets::storedFields(dm->Customers), SheetFormat::Csv,
                                file("missing/c.csv"));
        ADD_FAILURE() << "written";
    } catch (const SheetError& e) {
        // rfind with position 0 tests whether the message starts with this text; whatever follows
        // it is left open.
        EXPECT_EQ(std::string(e.what()).rfind(sheets::cannotCreateText(file("missing/c.csv").string()), 0), 0u)
            << e.what();
    }
    // The missing folder must not be created as a side effect of trying to write into it.
    EXPECT_FALSE(fs::exists(file("missing")));
}

// The workbook as another program reads it: Debian's python3 with openpyxl.
TEST_P(SheetFiles, WorkbookOpensInAnotherReader) {
    // Python exits with a non-zero status when the import fails, and the test is then skipped
    // rather than failed, so a machine without openpyxl still gets a usable run.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed; the workbook is not checked";
    dm->Requests.EmptyTable();
    addRow(dm->Requests, {I{1}, I{3}, at(2024, 3, 5, 14, 30, 15), I{1}, 0.1, 1e21, -2.5, Value{}, I{-1},
                          "строка; \"кавычки\"\nвторая"});
    // Values that a workbook cannot hold as what they are: Excel's date serials begin in 1900, and
    // there is no numeric cell for infinity. Both are expected as texts in row 3 below. The empty
    // text reads back as None, the same as a null.
    addRow(dm->Requests, {I{2}, Value{}, at(1899, 12, 31), I{0}, std::numeric_limits<double>::infinity(), 3.0,
                          Value{}, Value{}, Value{}, ""});
    const fs::path book = file("requests.xlsx");
    sheets::WriteTableFile(dm->Requests, sheets::storedFields(dm->Requests), SheetFormat::Xlsx, book);
    const fs::path out = file("read.txt");
    // The macro must expand to a string holding the path of the reading script. That path goes to
    // the shell without quotes, while the two temporary paths are quoted.
    const std::string cmd = std::string("/usr/bin/python3 ") + DESKSUNDUK_READ_WORKBOOK + " '" + book.string() +
                            "' > '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(out);
    // The header row is frozen, so scrolling starts at A2. Truth values and numbers arrive as real
    // booleans and numbers, not as texts; the infinity and the date of 1899 are the two that turn
    // into texts. The widths are checked as well, so a change to how they are worked out has to be
    // carried over here.
    EXPECT_EQ(readFile(out),
              "sheets: ['Requests']\n"
              "frozen: A2\n"
              "row 1: ['ID', 'CUSTOMER_ID', 'DATE', 'FCLOSED', 'REALCOST', 'COST', 'DISCOUNTPERCENT', 'PROFIT', "
              "'CURRENCY_ID', 'NOTES']\n"
              "row 2: [1, 3, datetime.datetime(2024, 3, 5, 14, 30, 15), True, 0.1, 1e+21, -2.5, None, -1, "
              "'строка; \"кавычки\"\\nвторая']\n"
              "row 3: [2, None, '31.12.1899 00:00:00', False, 'inf', 3, None, None, None, None]\n"
              "date format: dd.mm.yyyy hh:mm:ss\n"
              "widths: [7, 14, 22, 10, 11, 8, 18, 9, 14, 20]\n");
}

// ---- loading ----

TEST_P(SheetFiles, KeyedTablesMergeByIdAndOthersAddEveryRow) {
    // Products filtered to one category: rows outside it are still found by their ID.
    dm->Products.SetFilter("CATEGORY1_ID = 5");
    // Header names match whatever their case, and columns may stand in any order. ID 2 exists but
    // lies outside the filter and must be updated, not added again; ID 7 is new; the last row has
    // no ID and is given one.
    writeFile(file("p.csv"), "id;Price1;name\n2;99,5;Кофе молотый\n7;1;Новый\n;2;Без номера\n");
    sheets::LoadPlan plan = sheets::PlanLoad(*dm, TableId::Products, file("p.csv"), false);
    EXPECT_EQ(plan.updated, 1);
    EXPECT_EQ(plan.added, 2);
    sheets::ApplyLoad(*dm, plan);
    // The filter is cleared before writing, since WriteTable writes only the rows it lets through.
    dm->Products.SetFilter("");
    std::ostringstream products;
    sheets::WriteTable(dm->Products, sheets::storedFields(dm->Products), SheetFormat::Csv, products);
    // In the build with this trait a new row starts with category 0 when the switch is off; in the
    // other the field stays empty.
    const std::string category = traits().zeroDefaultsWhenSwitchOff ? "0" : "";
    // Columns that the file lacks keep their stored values in an updated row: product 2 still has
    // category 2 and its second price. The row without an ID got 8, one past the 7 that the same
    // file brought in.
    EXPECT_EQ(products.str(),
              "ID,NAME,NOTES,CATEGORY1_ID,PRICE1,CURRENCY1_ID,PRICE2,CURRENCY2_ID\n"
              "1,Чай зелёный,Китай,1,12.5,0,0.25,1\n"
              "2,Кофе молотый,,2,99.5,1,3.75,-1\n"
              "3,Конфеты,\"к чаю, \"\"Мишка\"\"\",5,7.125,0,0,-1\n"
              "7,Новый,," + category + ",1,,,\n"
              "8,Без номера,," + category + ",2,,,\n");
    // The counter has to follow the IDs that were loaded, or the next appended row would collide
    // with one of them: after 8 the new row gets 9. Cancel drops that row again.
    EXPECT_EQ(dm->FLastProductID, 8);
    dm->Products.Append();
    EXPECT_EQ(dm->ProductsID->AsInteger(), 9);
    dm->Products.Cancel();

    writeFile(file("s.csv"), "QTY,PRODUCT_ID\n7,1\n8,2\n");
    // StoresState has no key, so the load adds both rows even without replace: 3 sample rows and 2
    // more make 5. Replacing with the same file afterwards leaves just those 2.
    plan = sheets::PlanLoad(*dm, TableId::StoresState, file("s.csv"), false);
    EXPECT_EQ(plan.updated, 0);
    EXPECT_EQ(plan.added, 2);
    sheets::ApplyLoad(*dm, plan);
    EXPECT_EQ(dm->StoresState.RecordCount(), 5);

    plan = sheets::PlanLoad(*dm, TableId::StoresState, file("s.csv"), true);
    sheets::ApplyLoad(*dm, plan);
    std::ostringstream stock;
    sheets::WriteTable(dm->StoresState, sheets::storedFields(dm->StoresState), SheetFormat::Csv, stock);
    EXPECT_EQ(stock.str(), "STORE_ID,PRODUCT_ID,QTY\n" + category + ",1,7\n" + category + ",2,8\n");
}

TEST_P(SheetFiles, AddedRowsStartFromTheNewRowHandler) {
    // With these switches on, a new product takes the category, and a new stock row the store,
    // that is current in its list. The two Locate calls below choose which, so they must come
    // before the loads.
    dm->ProductsCategoryCheckOn = [] { return true; };
    dm->StoresStateStoreCheckOn = [] { return true; };
    dm->Categories.Locate(5);
    dm->StoresList.Locate(2);
    const std::int32_t counter = dm->FLastProductID;
    // No ID column at all: both rows are added, with IDs that follow the counter.
    writeFile(file("p.csv"), "NAME\nА\nБ\n");
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::Products, file("p.csv"), false));
    writeFile(file("s.csv"), "PRODUCT_ID;QTY\n1;4\n");
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::StoresState, file("s.csv"), true));
    // Two rows may move the counter by two only. Running the new-row handler also hands out an ID,
    // and counting that as well as the loaded one would leave gaps.
    EXPECT_EQ(dm->FLastProductID, counter + 2);  // the handler's own IDs were not used up
    dm->Products.Last();
    EXPECT_EQ(dm->ProductsID->AsInteger(), counter + 2);
    EXPECT_EQ(dm->ProductsCATEGORY1_ID->AsInteger(), 5);
    std::ostringstream stock;
    sheets::WriteTable(dm->StoresState, sheets::storedFields(dm->StoresState), SheetFormat::Csv, stock);
    EXPECT_EQ(stock.str(), "STORE_ID,PRODUCT_ID,QTY\n2,1,4\n");
    // Here STORE_ID is a column of the file, so its empty cell in the first row must win over the
    // default store 2 that the handler fills in. An absent column would have kept the 2, as in the
    // load before.
    writeFile(file("s.csv"), "PRODUCT_ID;STORE_ID\n1;\n2;1\n");
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::StoresState, file("s.csv"), true));
    stock.str("");
    sheets::WriteTable(dm->StoresState, sheets::storedFields(dm->StoresState), SheetFormat::Csv, stock);
    EXPECT_EQ(stock.str(), "STORE_ID,PRODUCT_ID,QTY\n,1,\n1,2,\n");  // the file's values win, empty ones too
    // Loading goes through new-row handling, and the table must not be left in the middle of an
    // edit when it is done.
    EXPECT_EQ(dm->Products.GetState(), store::Table::State::Browse);
}

TEST_P(SheetFiles, TextsAreKeptAsAGridKeepsThemAndLookupsPassedOver) {
    std::string longName;
    for (int i = 0; i < 300; ++i) longName += "ж";
    // Category1Name is no column of Customers, neither stored nor looked up, so the whole file is
    // refused. The same header is accepted for Products, where the name is a lookup and its value
    // is ignored.
    writeFile(file("c.csv"), "ID,NAME,NOTES,Category1Name\n1," + longName + "," + longName + ",any\n");
    EXPECT_THROW(sheets::PlanLoad(*dm, TableId::Customers, file("c.csv"), false), SheetError);
    writeFile(file("p.csv"), "ID,NAME,NOTES,Category1Name\n1," + longName + "," + longName + ",any\n");
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::Products, file("p.csv"), false));
    dm->Products.Locate(1);
    // The width counts characters, while substr counts bytes. The letter takes two bytes in UTF-8,
    // hence the factor 2; min covers a width larger than the 300 letters given. NOTES is not cut.
    EXPECT_EQ(dm->ProductsNAME->AsString(), longName.substr(0, 2 * std::min(traits().textWidth, 300)));
    EXPECT_EQ(dm->ProductsNOTES->AsString(), longName);
    // The lookup column held the word any; the stored category behind it must not have changed.
    EXPECT_EQ(dm->ProductsCATEGORY1_ID->AsInteger(), 1);
    // Characters the handheld's code page lacks become '?', as typed into a grid.
    writeFile(file("p.csv"), "ID,NAME,NOTES\n1,Чай \xE2\x98\x95,\xF0\x9F\x98\x80 ok\n");
    // Replacement goes by character, not by byte: the 3-byte and the 4-byte sequence become one
    // question mark each.
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::Products, file("p.csv"), false));
    dm->Products.Locate(1);
    EXPECT_EQ(dm->ProductsNAME->AsString(), "Чай ?");
    EXPECT_EQ(dm->ProductsNOTES->AsString(), "? ok");
}

TEST_P(SheetFiles, Windows1251FileWithSemicolonsAndDecimalCommasLoads) {
    // Nothing tells the load about the code page, the separator or the decimal comma; all three
    // are found in the file. The file gives ID 7 before ID 1, yet the rows come out in ID order,
    // and ID 0, which it does not name, stays.
    writeFile(file("rates.csv"), handheld::utf8ToCp1251("ID;NAME;RATE\r\n7;Евро;1,25\r\n1;Доллар США;92,5\r\n"));
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::Currencies, file("rates.csv"), false));
    std::ostringstream out;
    sheets::WriteTable(dm->Currencies, sheets::storedFields(dm->Currencies), SheetFormat::Csv, out);
    EXPECT_EQ(out.str(), "ID,NAME,RATE\n0,руб,1\n1,Доллар США,92.5\n7,Евро,1.25\n");
}

// A date-time typed into a cell, dumped and loaded back is one value, on both sides of
// 30.12.1899: before it the day count is negative and the time still counts forward.
TEST_P(SheetFiles, TypedDatesAgreeWithTheDumpAndTheLoadAroundTheEpoch) {
    struct Case {
        const char* typed;
        double expected;
        const char* shown;   // as the cell shows it
        const char* dumped;  // as the dump writes it
    };
    // 29.12.1899 is day -1, and six hours are a quarter of a day, giving -1.25; 18:00 gives -1.75.
    // Plain arithmetic would place -1.25 at 18:00 on the 28th, the error these entries catch. From
    // 30.12.1899 on the time is added: noon is 0.5, and six o'clock the next day 1.25.
    const std::vector<Case> cases{
        {"29.12.1899 06:00:00", -1.25, "29.12.1899 06:00:00", "1899-12-29 06:00:00"},
        {"29.12.1899 18:00", -1.75, "29.12.1899 18:00:00", "1899-12-29 18:00:00"},
        {"28.12.1899", -2.0, "28.12.1899 00:00:00", "1899-12-28 00:00:00"},
        {"01.01.1700 10:00:00", store::EncodeDate(1700, 1, 1) - 10.0 / 24, "01.01.1700 10:00:00",
         "1700-01-01 10:00:00"},
        {"01.01.0001 23:59:59", store::EncodeDate(1, 1, 1) - store::EncodeTime(23, 59, 59, 0), "01.01.0001 23:59:59",
         "0001-01-01 23:59:59"},
        {"30.12.1899 12:00:00", 0.5, "30.12.1899 12:00:00", "1899-12-30 12:00:00"},
        {"31.12.1899 06:00:00", 1.25, "31.12.1899 06:00:00", "1899-12-31 06:00:00"},
        {"05.03.2024 14:30:15", at(2024, 3, 5, 14, 30, 15), "05.03.2024 14:30:15", "2024-03-05 14:30:15"},
    };
    for (const Case& c : cases) {
        dm->Requests.Append();
        dm->RequestsDATE->SetAsString(c.typed);
        dm->Requests.Post();
        // After Post the new row is still the current one, so the field reads back what was stored
        // rather than what was typed.
        const double stored = dm->RequestsDATE->AsDateTime();
        EXPECT_EQ(stored, c.expected) << c.typed;
        EXPECT_EQ(dm->RequestsDATE->AsString(), c.shown) << c.typed;
        std::string dumped;
        sheets::appendCsvField(dumped, FieldType::DateTime, stored);
        EXPECT_EQ(dumped, c.dumped) << c.typed;
        // Both written forms, the dump's and the cell's, are parsed back and compared through
        // show, which also tells apart values that differ in the last digit.
        EXPECT_EQ(show(parseCell(dumped, FieldType::DateTime)), show(stored)) << c.typed;
        EXPECT_EQ(show(parseCell(c.shown, FieldType::DateTime)), show(stored)) << c.typed;
    }
}

TEST_P(SheetFiles, BadFilesNameLineAndColumnAndChangeNothing) {
    struct Case {
        TableId table;
        std::string content;
        std::string message;  // after "Файл FILE: "
    };
    const std::vector<Case> cases{
        {TableId::Products, "ID;PRICE1\n1;2\n3;abc\n",
         "строка 3, столбец 2 (PRICE1): значение «abc» не является числом"},
        {TableId::Requests, "ID,DATE\n1,2024-02-30\n",
         "строка 2, столбец 2 (DATE): значение «2024-02-30» не является существующими датой и временем"},
        {TableId::Requests, "ID,FCLOSED\n1,maybe\n",
         "строка 2, столбец 2 (FCLOSED): значение «maybe» не является логическим значением (1/0, Да/Нет, ИСТИНА/ЛОЖЬ, TRUE/FALSE)"},
        {TableId::Customers, "ID,NOTES\n9,\"a\nb\"\n10,c\n9,d\n", "строка 5, столбец 1 (ID): ID 9 уже есть в строке 2"},
        {TableId::Customers, "NAME,ID\nx,2147483648\n",
         "строка 2, столбец 2 (ID): значение «2147483648» вне диапазона 32-битных целых чисел"},
        {TableId::ReqPos, "REQUEST_ID;QTY\n1;2,5\n", "строка 2, столбец 2 (QTY): значение «2,5» не является целым числом"},
        {TableId::Products, "ID,PRIC\n", "строка 1, столбец 2: столбца «PRIC» нет в таблице Products"},
        {TableId::Products, "id,NAME,ID\n", "строка 1, столбец 3: столбец ID назван дважды"},
        {TableId::StoresState, "ID,QTY\n", "строка 1, столбец 1: столбца «ID» нет в таблице StoresState"},
        {TableId::Products, "ID,,NAME\n1,x,y\n", "строка 1, столбец 2: у столбца нет имени"},
        {TableId::Products, "ID,NAME\n1,a\n2\n", "строка 3, столбец 2: полей в строке 1, а в заголовке 2"},
        {TableId::Products, "ID,NAME\n1,a,b\n", "строка 2, столбец 3: полей в строке 3, а в заголовке 2"},
        {TableId::Products, "ID,NAME\n1,\"abc\n\n", "строка 2, столбец 2: поле в кавычках не закрыто"},
        {TableId::Products, "ID,NAME\n1,\"a\"b\n", "строка 2, столбец 2: текст после закрывающей кавычки"},
        {TableId::Products, "", "нет строки заголовка"},
        // The handheld would read the text up to the NUL, and the rest as the next fields.
        {TableId::Products, std::string("ID,NAME\n1,ab\0c\n", 15),
         "строка 2, столбец 2 (NAME): текст содержит нулевой байт (NUL), которого в тексте КПК быть не может; уберите "
         "его из файла"},
        {TableId::Customers, std::string("ID;NOTES\n1;\"a\nb\0\"\n", 18),
         "строка 2, столбец 2 (NOTES): текст содержит нулевой байт (NUL), которого в тексте КПК быть не может; уберите "
         "его из файла"},
        // What the grid refuses: reals a single cannot hold, infinities, NaN but as the dump writes it.
        {TableId::Products, "ID,PRICE1\n1,1e39\n",
         "строка 2, столбец 2 (PRICE1): значение «1e39» вне диапазона чисел, которые хранит КПК (одинарной точности: "
         "от -3.4028235e38 до 3.4028235e38)"},
        {TableId::Requests, "ID;COST\n1;-inf\n",
         "строка 2, столбец 2 (COST): значение «-inf» вне диапазона чисел, которые хранит КПК (одинарной точности: "
         "от -3.4028235e38 до 3.4028235e38)"},
        {TableId::Currencies, "ID,RATE\n1,NaN\n",
         "строка 2, столбец 2 (RATE): значение «NaN» не является числом (nan пишется только так: nan)"},
        // Lookups alone, or an ID alone, would change nothing or add blank rows.
        {TableId::Products, "ID,Category1Name\n1,Чай\n7,Кофе\n",
         "в файле нет столбцов таблицы Products, кроме ID (пропущены: Category1Name (подстановка, в таблице не "
         "хранится)), загружать нечего; её столбцы: ID, NAME, NOTES, CATEGORY1_ID, PRICE1, CURRENCY1_ID, PRICE2, "
         "CURRENCY2_ID"},
        {TableId::StoresState, "productname;\nЧай;\n",
         "в файле нет столбцов таблицы StoresState (пропущены: ProductName (подстановка, в таблице не хранится), "
         "столбец 2 (без имени и пустой)), загружать нечего; её столбцы: STORE_ID, PRODUCT_ID, QTY"},
        {TableId::Customers, "ID\n1\n99\n",
         "в файле нет столбцов таблицы Customers, кроме ID, загружать нечего; её столбцы: ID, NAME, NOTES"},
        // A message quotes no more than 80 characters of what the file holds.
        {TableId::Products, "ID," + std::string(200000, 'x') + "\n",
         "строка 1, столбец 2: столбца «" + std::string(80, 'x') + "…» нет в таблице Products"},
        {TableId::Products, std::string("ID,NA\0ME\n", 10), "строка 1, столбец 2: столбца «NA\\0ME» нет в таблице Products"},
        // One code page for the whole file.
        {TableId::Products, "ID,NAME\n1,Чай\n2,Caf\xe9\n",
         "строка 3: байт 0xE9 не является UTF-8 (смещение 22 от начала файла); сохраните файл в UTF-8 или в "
         "Windows-1251 целиком"},
    };
    const std::string before = dumpAll(*dm);
    // The counter is not part of the dump, so it is kept apart. Files naming customers 9 and 10
    // are refused, and they must not move it either.
    const std::int32_t counter = dm->FLastCustomerID;
    for (const Case& c : cases) {
        writeFile(file("bad.csv"), c.content);
        // Both modes must give the same message and leave the same rows. Replacing is the harder
        // one, since a late error must not find the old rows already gone.
        for (bool replace : {false, true}) {
            try {
                sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, c.table, file("bad.csv"), replace));
                ADD_FAILURE() << c.content << " was loaded";
            } catch (const SheetError& e) {
                EXPECT_EQ(std::string(e.what()), "Файл " + file("bad.csv").string() + ": " + c.message)
                    << e.what();
            }
        }
    }
    EXPECT_THROW(sheets::PlanLoad(*dm, TableId::Products, file("none.csv"), false), SheetError);
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_EQ(dm->FLastCustomerID, counter);
}

TEST_P(SheetFiles, AFailingWriteRollsTheWholeLoadBack) {
    const std::string before = dumpAll(*dm);
    // The load is built by hand because PlanLoad refuses a repeated ID before the store is
    // reached. This way the failure comes in the middle of writing: the first row fits, and the
    // second has the same key.
    store::TableLoad load;
    load.table = TableId::Categories;
    load.replace = true;
    load.added = {{I{40}, "новая"}, {I{40}, "та же"}};  // the store refuses the second
    EXPECT_THROW(store::ApplyTableLoad(*dm, load), store::StoreError);
    // The first new row must be gone and the replaced rows back. The row count is then checked on
    // the table itself, in addition to the dump.
    EXPECT_EQ(dumpAll(*dm), before);
    EXPECT_EQ(dm->Categories.RecordCount(), 3);
}

TEST_P(SheetFiles, LoadSaysWhichColumnsItTakesAndWhichItPassesOver) {
    writeFile(file("p.csv"), "CATEGORY1NAME;id;Price1;;Currency1Name\nЧай;2;99,5;;руб\n");
    sheets::LoadPlan plan = sheets::PlanLoad(*dm, TableId::Products, file("p.csv"), false);
    // The names come in the table's own spelling, not the file's: id is reported as ID. A column
    // with neither name nor contents is passed over, but one with contents is an error, as the
    // test of bad files shows.
    EXPECT_EQ(plan.taken, (std::vector<std::string>{"ID", "PRICE1"}));
    EXPECT_EQ(plan.passedOver, (std::vector<std::string>{"Category1Name (подстановка, в таблице не хранится)",
                                                         "Currency1Name (подстановка, в таблице не хранится)",
                                                         "столбец 4 (без имени и пустой)"}));
    EXPECT_EQ(sheets::LoadColumnsText(plan),
              "столбцы таблицы: ID, PRICE1; пропущены: Category1Name (подстановка, в таблице не хранится), "
              "Currency1Name (подстановка, в таблице не хранится), столбец 4 (без имени и пустой)");
    // What the header repeats is told once: the text stays short whatever the file holds.
    std::string header = "PRICE1";
    // The loop adds 10000 columns, nameless at even i and the lookup at odd i, 5000 of each. The
    // data row has a 1 and 10000 commas, which makes 10001 fields, as many as the header has. A
    // repeated lookup is tolerated, whereas ID named twice is refused.
    for (int i = 0; i < 10000; ++i) header += i % 2 ? ",category1name" : ",";
    writeFile(file("p.csv"), header + "\n1" + std::string(10000, ',') + "\n");
    plan = sheets::PlanLoad(*dm, TableId::Products, file("p.csv"), false);
    EXPECT_EQ(sheets::LoadColumnsText(plan),
              "столбцы таблицы: PRICE1; пропущены: Category1Name (подстановка, в таблице не хранится), столбцы без "
              "имени и пустые: 5000");
    writeFile(file("s.csv"), "QTY\n1\n");
    // With nothing passed over, the second half of the sentence is left out.
    EXPECT_EQ(sheets::LoadColumnsText(sheets::PlanLoad(*dm, TableId::StoresState, file("s.csv"), false)),
              "столбцы таблицы: QTY");
}

// A handheld database holds 65535 records: a load that would leave more in the table is refused
// before anything changes, counting the rows that stay, those updated and those added.
TEST_P(SheetFiles, ALoadThatWouldLeaveMoreRowsThanAHandheldFileHoldsIsRefused) {
    const std::string before = dumpAll(*dm);
    auto rowsFile = [&](const std::string& header, const std::string& first, int rows) {
        // With two columns the generated line leaves the ID empty, so it always adds a row. With
        // one column there is no ID at all and the line is just the value.
        const std::string line = header.find(',') == std::string::npos ? "1\n" : ",1\n";
        std::string text = header + "\n" + first;
        for (int i = 0; i < rows; ++i) text += line;
        writeFile(file("many.csv"), text);
        return file("many.csv");
    };
    struct Case {
        TableId table;
        std::string header, first;  // the header, then lines before the generated ones
        int rows;                   // generated lines
        bool replace;
        std::string refusal;        // empty: planned
    };
    const std::string limit = ", а в ней может быть не больше 65535 (столько записей вмещает файл КПК)";
    // The limit applies to the rows after the load. With line "1,1" updating one of the 3 stored
    // rows, 65532 more give 65535 and pass, and 65533 give 65536 and are refused. When the file
    // itself has 65536 data rows, 3 updating and 65533 adding, its size alone settles it and the
    // other message appears. In replace mode the old rows do not count, so 65535 is allowed.
    const std::vector<Case> cases{
        // Products holds 3 rows: 3 + 65532 = 65535, with the stored rows updated or not.
        {TableId::Products, "PRICE1", "", 65532, false, ""},
        {TableId::Products, "PRICE1", "", 65533, false, "после загрузки в таблице Products было бы 65536 строк" + limit},
        {TableId::Products, "ID,PRICE1", "1,1\n", 65532, false, ""},
        {TableId::Products, "ID,PRICE1", "1,1\n", 65533, false,
         "после загрузки в таблице Products было бы 65536 строк" + limit},
        {TableId::Products, "ID,PRICE1", "1,1\n2,1\n3,1\n", 65532, false, ""},
        // Every row of the file is a row of the table afterwards: too many is known before a value is read.
        {TableId::Products, "ID,PRICE1", "1,1\n2,1\n3,1\n", 65533, false,
         "строк данных 65536, а в таблице Products может быть не больше 65535 (столько записей вмещает файл КПК)"},
        {TableId::Products, "PRICE1", "", 65535, true, ""},
        {TableId::Products, "PRICE1", "", 65536, true,
         "строк данных 65536, а в таблице Products может быть не больше 65535 (столько записей вмещает файл КПК)"},
        // StoresState holds 3 rows and adds every row of a file.
        {TableId::StoresState, "QTY", "", 65532, false, ""},
        {TableId::StoresState, "QTY", "", 65533, false, "после загрузки в таблице StoresState было бы 65536 строк" + limit},
        {TableId::StoresState, "QTY", "", 65535, true, ""},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(store::tableDef(c.table).name) + " " + c.header + " " +
                                 std::to_string(c.rows) + (c.replace ? " replace" : "");
        const fs::path f = rowsFile(c.header, c.first, c.rows);
        try {
            const sheets::LoadPlan plan = sheets::PlanLoad(*dm, c.table, f, c.replace);
            // Both ways out of the block are checked: planning must succeed only where no refusal
            // is expected, and in the handler an empty refusal cannot match the message.
            EXPECT_TRUE(c.refusal.empty()) << what << " was planned";
            EXPECT_EQ(plan.added, c.rows) << what;
            // The lines in first all name stored IDs, so their number is the number of updates.
            EXPECT_EQ(plan.updated, std::count(c.first.begin(), c.first.end(), '\n')) << what;
        } catch (const SheetError& e) {
            EXPECT_EQ(std::string(e.what()), "Файл " + f.string() + ": " + c.refusal) << what;
        }
    }
    // The accepted plans were never applied, so planning alone, even of a full table, must leave
    // the store as it was.
    EXPECT_EQ(dumpAll(*dm), before);
}

// A pipe or a device may never end (/dev/zero), and no file is read past the bound.
TEST(SheetCsvFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
    TempDir dir;
    const fs::path pipe = dir / "pipe.csv", huge = dir / "huge.csv", folder = dir / "folder.csv";
    // Nobody opens the other end of the pipe, so a plain blocking open for reading would wait
    // forever.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    std::ofstream(huge).close();
    // One byte above the bound, the smallest size that has to be refused.
    fs::resize_file(huge, sheets::kMaxCsvFileBytes + 1);  // sparse: nothing is written
    struct Case {
        fs::path file;
        std::string message;  // after "Файл FILE: "
    };
    const std::vector<Case> cases{
        {pipe, "это не обычный файл (канал или устройство); загрузить можно только файл CSV, .xlsx или .ods"},
        {"/dev/zero", "это не обычный файл (канал или устройство); загрузить можно только файл CSV, .xlsx или .ods"},
        {folder, "это папка, а не файл"},
        {huge, "больше 256 МиБ, а загрузка берёт не больше (это полная таблица из 65535 строк по 4 КиБ); разделите "
               "файл на части"},
        {dir / "missing.csv", "не удаётся открыть (No such file or directory)"},
    };
    ::alarm(10);  // a blocking open ends the test run instead of hanging it
    for (const Case& c : cases) {
        try {
            // The refusal has to come from what kind of file it is and how large, before its
            // contents are read.
            sheets::readCsvFile(c.file);
            ADD_FAILURE() << c.file << " was read";
        } catch (const SheetError& e) {
            EXPECT_EQ(std::string(e.what()), "Файл " + c.file.string() + ": " + c.message);
        }
    }
    ::alarm(0);
    EXPECT_TRUE(fs::is_fifo(pipe));
    writeFile(dir / "small.csv", "ID\n1\n");
    // The header counts as a record, so one data row makes two. This also shows that an ordinary
    // file still gets through the checks.
    EXPECT_EQ(sheets::readCsvFile(dir / "small.csv").records.size(), 2u);
}

// Written as export writes the handheld's files: through a link to where it points, and never over
// what the user may not write or what is no file.
TEST_P(SheetFiles, SavedFilesAreWrittenThroughLinksAndNeverOverWhatMayNotBeWritten) {
    fs::create_directory(file("real"));
    for (SheetFormat format : {SheetFormat::Csv, SheetFormat::ExcelCsv, SheetFormat::Xlsx}) {
        const std::string name = format == SheetFormat::Xlsx ? "c.xlsx" : "c.csv";
        // The two CSV formats share a name, so the previous round is cleared away first. Removing
        // file(name) takes away the link itself, not what it points to.
        fs::remove(file("real") / name);
        fs::remove(file(name));
        writeFile(file("real") / name, "old");
        // A relative link is resolved from the folder the link is in, not from the current
        // directory, so it points to the file inside real.
        fs::create_symlink(fs::path("real") / name, file(name));
        sheets::WriteTableFile(dm->Categories, sheets::storedFields(dm->Categories), format, file(name));
        // Renaming a finished file over the link would replace the link with a plain file and
        // leave the real one old. The write must resolve the link first and replace its target.
        EXPECT_TRUE(fs::is_symlink(file(name))) << name;
        const std::string written = readFile(file("real") / name);
        // The first two bytes tell the format: a workbook is a ZIP archive and starts with PK, the
        // machine CSV starts with the ID column, and Excel's CSV with the first two bytes of the
        // UTF-8 mark.
        EXPECT_EQ(written.substr(0, 2), format == SheetFormat::Xlsx ? "PK" : format == SheetFormat::Csv ? "ID" : "\xEF\xBB")
            << name;
    }
    // The temporary files lay beside the real files, and are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(file("real")), fs::directory_iterator()), 2);
    // A link to a file not there yet makes it where the link points.
    fs::create_symlink("real/new.csv", file("new.csv"));
    sheets::WriteTableFile(dm->Categories, sheets::storedFields(dm->Categories), SheetFormat::Csv, file("new.csv"));
    // The link dangled until now; the target must appear in real under the name the link gives.
    EXPECT_EQ(readFile(file("real/new.csv")).substr(0, 8), "ID,NAME\n");

    ASSERT_EQ(::mkfifo(file("pipe.csv").c_str(), 0600), 0);
    fs::create_directory(file("folder.xlsx"));
    struct Case {
        fs::path target;
        SheetFormat format;
        std::string message;  // after "Файл TARGET: "
    };
    const std::vector<Case> cases{
        {file("pipe.csv"), SheetFormat::Csv, "это не обычный файл (канал или устройство), он оставлен как был. Выберите файл."},
        {file("folder.xlsx"), SheetFormat::Xlsx, "это папка, а не файл. Выберите файл."},
    };
    ::alarm(10);
    for (const Case& c : cases) {
        try {
            sheets::WriteTableFile(dm->Categories, sheets::storedFields(dm->Categories), c.format, c.target);
            ADD_FAILURE() << c.target << " was written";
        } catch (const SheetError& e) {
            EXPECT_EQ(std::string(e.what()), "Файл " + c.target.string() + ": " + c.message);
        }
    }
    ::alarm(0);
    // Both targets are still what they were, and nothing was put into the folder on the way to the
    // refusal.
    EXPECT_TRUE(fs::is_fifo(file("pipe.csv")));
    EXPECT_TRUE(fs::is_empty(file("folder.xlsx")));
}

// Root may write any file whatever its mode: run as root, the write is made in a child process that
// has given up root first. It prints the refusal and exits 1, or exits 0 when it wrote.
[[noreturn]] void writeAsOrdinaryUser(const fs::path& target, SheetFormat format) {
    constexpr uid_t kNobody = 65534;
    // The group has to be given up first: once the user is no longer root, setgid would be
    // refused. An ordinary user skips both calls and tests with its own rights.
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        std::fprintf(stderr, "cannot give up root\n");
        // _Exit leaves without running destructors or exit handlers, which in this forked child
        // belong to the parent test: its temporary folder must survive. Status 2 keeps this
        // failure apart from the refusal.
        std::_Exit(2);
    }
    try {
        // The smallest file there is: one integer column and one row, which as CSV is "ID\n1\n".
        // The writer calls the function back for the rows.
        sheets::WriteSheetFile(target, format, "Лист", {{"ID", FieldType::Integer}},
                               [](sheets::SheetWriter& writer) { writer.row({I{1}}); });
    } catch (const SheetError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(SheetFileTargets, AFileTheUserMayNotWriteIsRefusedAndKept) {
    TempDir dir;
    // The child may run as another user and needs to create a file beside the target. With an open
    // folder a refusal can come only from the mode of the file itself.
    fs::permissions(dir.path(), fs::perms::all);  // the folder takes new files from anybody
    for (const char* name : {"ro.csv", "ro.xlsx"}) {
        const fs::path target = dir / name;
        writeFile(target, "old");
        fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The statement runs in a child process, and the pattern is matched against what it prints
        // to stderr. Giving up root there does not affect this process, which afterwards looks at
        // the same files on disk.
        EXPECT_EXIT(writeAsOrdinaryUser(target, std::string(name).find("xlsx") != std::string::npos ? SheetFormat::Xlsx
                                                                                               : SheetFormat::Csv),
                    ::testing::ExitedWithCode(1),
                    "Файл .*/ro\\..*: в этот файл писать запрещено, он оставлен без изменений. Разрешите запись в него "
                    "или выберите другой файл.");
        EXPECT_EQ(readFile(target), "old") << name;
        EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read)
            << name;
    }
    // Just the two read-only files: the refused writes left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    // A writable one is replaced and keeps the mode it had.
    const fs::path target = dir / "rw.csv";
    writeFile(target, "old");
    fs::permissions(target, fs::perms::all);
    EXPECT_EXIT(writeAsOrdinaryUser(target, SheetFormat::Csv), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(target), "ID\n1\n");
    // The contents are new but the mode is the old one. A replacement that simply took the default
    // mode of a new file would fail here.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::all);
}

// What SQLite keeps beside the store comes and goes: the next change of the store would delete a
// report written there, so such names are refused whether the file is there or not.
TEST_P(SheetFiles, TheStoresFilesAndWhatSqliteKeepsBesideThemAreRefused) {
    // One build keeps its store in a single file, the other in a folder with separate files, of
    // which Requests.DB serves as the example.
    const fs::path base = traits().isKD() ? storeLocation(traits(), dir.path())
                                          : storeLocation(traits(), dir.path()) / "Requests.DB";
    // The suffixes are SQLite's rollback journal, its write-ahead log with the shared-memory file,
    // and the journal it uses for a transaction over several databases. The empty suffix is the
    // store's own file.
    for (const char* suffix : {"", "-journal", "-wal", "-shm", "-mj1A2B3C4D"}) {
        const fs::path target = base.string() + suffix;
        EXPECT_THROW(sheets::refuseFileOfStore(dm->store(), target), SheetError) << target;
    }
    // The name link.csv looks harmless, and the journal it points to need not exist. The check has
    // to follow the link and judge the name at its end.
    fs::create_symlink(base.string() + "-journal", file("link.csv"));
    EXPECT_THROW(sheets::refuseFileOfStore(dm->store(), file("link.csv")), SheetError);
    // Only complete names are refused. These merely begin like them: -journal.csv carries on after
    // the suffix, and journal lacks the dash.
    for (const char* suffix : {".csv", "-notes.csv", "-journal.csv", "journal"}) {
        const fs::path target = base.string() + suffix;
        EXPECT_NO_THROW(sheets::refuseFileOfStore(dm->store(), target)) << target;
    }
}

TEST_P(SheetFiles, EveryNanIsWrittenAsLoadReadsIt) {
    dm->Currencies.EmptyTable();
    // The minus sets the sign bit of the NaN. Printed as it is, it could come out as -nan, which
    // parseCell refuses, so the file could not be loaded back.
    addRow(dm->Currencies, {I{1}, "a", -std::numeric_limits<double>::quiet_NaN()});
    for (SheetFormat format : {SheetFormat::Csv, SheetFormat::ExcelCsv}) {
        std::ostringstream out;
        sheets::WriteTable(dm->Currencies, sheets::storedFields(dm->Currencies), format, out);
        EXPECT_EQ(out.str(), format == SheetFormat::Csv ? "ID,NAME,RATE\n1,a,nan\n" : "\xEF\xBB\xBFID;NAME;RATE\r\n1;a;nan\r\n");
        writeFile(file("nan.csv"), out.str());
        const std::string before = dumpAll(*dm);
        sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::Currencies, file("nan.csv"), true));
        EXPECT_EQ(dumpAll(*dm), before);
    }
}

}  // namespace

namespace {

// A text a spreadsheet would run as a formula goes into Excel's CSV behind an apostrophe, which
// load takes away again; the machine CSV keeps every text as it stands.
TEST_P(SheetFiles, TextsThatLookLikeFormulasStayTexts) {
    // Besides the leading signs = + - @, tab and CR, the list has texts that already start with
    // apostrophes. Those are the ones where taking an apostrophe away on load could damage the
    // text.
    const std::vector<std::string> names{"=HYPERLINK(\"http://x\")", "=cmd|' /C calc'!A0", "+1", "-x", "@SUM(A1)",
                                         "\tтаб", "\rcr", "'=уже", "''+два", "'обычный", "a=b", "'"};
    dm->Customers.EmptyTable();
    for (std::size_t i = 0; i < names.size(); ++i) addRow(dm->Customers, {I(i + 1), names[i], Value{}});
    const std::string before = dumpAll(*dm);
    std::ostringstream excel, plain;
    sheets::WriteTable(dm->Customers, sheets::storedFields(dm->Customers), SheetFormat::ExcelCsv, excel);
    sheets::WriteTable(dm->Customers, sheets::storedFields(dm->Customers), SheetFormat::Csv, plain);
    EXPECT_NE(excel.str().find("\r\n1;\"'=HYPERLINK(\"\"http://x\"\")\";\r\n"), std::string::npos) << excel.str();
    // The apostrophe is added when a formula sign comes first, or comes after nothing but
    // apostrophes: '=уже gets a second one and ''+два a third. 'обычный and a lone apostrophe stay
    // as they are. Since texts already escaped-looking are escaped once more, taking away exactly
    // one restores the original. An equals sign further in, as in a=b, does not count.
    for (const char* line : {"\r\n2;'=cmd|' /C calc'!A0;", "\r\n3;'+1;", "\r\n4;'-x;", "\r\n5;'@SUM(A1);",
                             "\r\n6;\"'\tтаб\";", "\r\n7;\"'\rcr\";", "\r\n8;''=уже;", "\r\n9;'''+два;",
                             "\r\n10;'обычный;", "\r\n11;a=b;", "\r\n12;';"})
        EXPECT_NE(excel.str().find(line), std::string::npos) << line;
    EXPECT_NE(plain.str().find("\n1,\"=HYPERLINK(\"\"http://x\"\")\",\n2,=cmd|' /C calc'!A0,\n3,+1,"), std::string::npos)
        << plain.str();
    // Texts that start with an apostrophe and a sign must come back whole from the machine CSV
    // too, where none was added.
    for (SheetFormat format : {SheetFormat::Csv, SheetFormat::ExcelCsv}) {
        sheets::WriteTableFile(dm->Customers, sheets::storedFields(dm->Customers), format, file("c.csv"));
        sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, TableId::Customers, file("c.csv"), true));
        EXPECT_EQ(dumpAll(*dm), before);
    }
}

TEST(SheetCells, TruthValuesInEverySpreadsheetsWords) {
    // Letter case does not matter, in Cyrillic or in Latin, and the result is the integer 1 rather
    // than a separate truth type.
    for (const char* yes : {"ИСТИНА", "истина", "Истина", "TRUE", "true", "Да", "ДА", "1"})
        EXPECT_EQ(show(parseCell(yes, FieldType::Boolean)), "int 1") << yes;
    for (const char* no : {"ЛОЖЬ", "ложь", "FALSE", "False", "Нет", "нет", "0"})
        EXPECT_EQ(show(parseCell(no, FieldType::Boolean)), "int 0") << no;
}

}  // namespace
