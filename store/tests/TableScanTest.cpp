/*
 * Checks that TableScan reads from a table just what the table's own views show, for each of the
 * two store kinds. The fixture opens a fresh store; fill() writes awkward values by SQL, viewed()
 * collects the expected rows, and scanned() and scannedInPlace() collect the same rows through the
 * two ways of stepping a scan. expectSame() ties them together and compares bit by bit. The last
 * test covers what a scan must leave alone and when it must refuse to start.
 */
#include "store/TableScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "testing/TempDir.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Errors.h"

using namespace store;

namespace {

// Copies the bits instead of converting the number, so a NaN keeps the sign and payload it was
// given.
double fromBits(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Equal alternatives, and doubles equal to the bit (NaN payloads and signs, -0).
bool same(const Value& a, const Value& b) {
    // The kind of value counts too: an integer 3 and a real 3.0 are different here.
    if (a.index() != b.index()) return false;
    // Plain == would call a NaN unequal to itself and -0.0 equal to 0.0, hiding a lost sign and
    // failing on NaNs that match.
    if (const auto* x = std::get_if<double>(&a)) return std::memcmp(x, &std::get<double>(b), sizeof *x) == 0;
    return a == b;
}

// Reals print as their bit pattern, because two NaNs that same() tells apart could look alike as
// numbers.
std::string shown(const Value& v) {
    if (isNull(v)) return "NULL";
    if (const auto* i = std::get_if<std::int64_t>(&v)) return "int " + std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        std::uint64_t bits;
        std::memcpy(&bits, d, sizeof bits);
        return "real bits " + std::to_string(bits);
    }
    return "text '" + std::get<std::string>(v) + "'";
}

// What a column may hold in the store, written past the fields' checks so that every reading the
// table layer knows turns up: empty values, texts and integers in number columns, reals kept as
// bytes (NaN with sign and payload, -0), Cyrillic texts with the characters CSV quotes.
std::vector<Value> kindsOf(FieldType type) {
    const Value null{}, text{std::string("Привет, \"мир\"\nё")};
    const Value nan = std::numeric_limits<double>::quiet_NaN(), signedNan = fromBits(0xFFF8000000000123ull);
    switch (type) {
    case FieldType::Integer: return {null, std::int64_t{0}, std::int64_t{-7}, std::int64_t{2147483647}, 2.5, text};
    case FieldType::Float: return {null, -0.0, nan, signedNan, 1.5, -1e300, std::int64_t{3}, text, 0.1};
    case FieldType::DateTime: return {null, 36892.75, nan, -0.0, -693593.0, std::int64_t{40000}, text};
    case FieldType::Boolean: return {null, std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, -0.0};
    case FieldType::Text:
    case FieldType::Memo:
        // The explicit length 3 keeps the zero byte inside the text; without it the string would
        // end after "a".
        return {null, std::string(), text, std::string("Ёлка; \"ель\"\r\n"), std::string("a\0b", 3), std::int64_t{5}};
    }
    return {null};
}

// Exceeds the longest list in kindsOf (nine values), so each column meets every one of its kinds.
// It also shares no factor with the 5 used in fill(), which keeps the IDs there unique.
constexpr int kRows = 12;

class TableScanTest : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    TableScanTest()
        : dm(*GetParam(), makeStore(*GetParam(), GetParam()->isKD() ? dir / "Sundukon14.mdb" : dir / "Data")) {
        dm.DMCreate();
    }

    // kRows rows in every table; keyed ones get their IDs out of order.
    void fill(Table& t) {
        // The statement names every stored column and has one mark for each, so a row must hold
        // its values in the order of def.columns.
        const TableDef& def = t.Def();
        std::string columns, marks;
        for (const ColumnDef& c : def.columns) {
            columns += std::string(columns.empty() ? "" : ", ") + store::quotedName(c.name);
            marks += marks.empty() ? "?" : ", ?";
        }
        const std::string sql = "INSERT INTO " + store::quotedName(t.TableName()) + " (" + columns + ") VALUES (" + marks + ")";
        for (int r = 0; r < kRows; ++r) {
            std::vector<Value> row;
            for (std::size_t c = 0; c < def.columns.size(); ++c) {
                const std::vector<Value> kinds = kindsOf(def.columns[c].type);
                // IDs run 1, 6, 11, 4, 9 and so on, reaching each of 1 to 12 once. Other columns
                // start their list at their own index, so row 0 takes kind 0 in column 0 and kind
                // 1 in column 1.
                if (def.keyed && std::string_view(def.columns[c].name) == "ID")
                    row.push_back(std::int64_t{(r * 5) % kRows + 1});
                else row.push_back(kinds[(r + c) % kinds.size()]);
            }
            t.ExecSQL(sql, row);
        }
        // The rows went in by SQL and not through Append and Post, so the table has to reload
        // before its views are compared.
        t.Refresh();
    }

    // What the table's views show of its stored columns, row by row.
    static std::vector<std::vector<Value>> viewed(Table& t) {
        std::vector<std::vector<Value>> rows;
        for (int r = 0; r < t.ViewRowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < t.StoredFieldCount(); ++c) rows.back().push_back(t.ViewValue(r, c));
        }
        return rows;
    }

    static std::vector<std::vector<Value>> scanned(Table& t) {
        std::vector<std::vector<Value>> rows;
        TableScan scan(t);
        while (scan.next()) rows.push_back(scan.values());
        EXPECT_FALSE(scan.next()) << "the end stays the end";
        return rows;
    }

    // Text is copied into a string of its own, since the collected rows are kept after the scan
    // has stepped on.
    static Value valueOf(const ColumnView& c) {
        switch (c.kind) {
        case ColumnView::Kind::Null: return {};
        case ColumnView::Kind::Integer: return c.integer;
        case ColumnView::Kind::Real: return c.real;
        case ColumnView::Kind::Text: return std::string(c.text);
        }
        return {};
    }

    // The same rows read in place, each column both through its view and as a value.
    static std::vector<std::vector<Value>> scannedInPlace(Table& t) {
        std::vector<std::vector<Value>> rows;
        TableScan scan(t);
        while (scan.nextInPlace()) {
            rows.emplace_back();
            for (int c = 0; c < t.StoredFieldCount(); ++c) {
                // A fresh value for each column, so a read() that wrote nothing could not pass
                // with the previous column's content.
                Value read;
                scan.read(c, read);
                rows.back().push_back(valueOf(scan.column(c)));
                EXPECT_TRUE(same(read, rows.back().back())) << t.Name() << " column " << c << ": " << shown(read);
            }
        }
        EXPECT_FALSE(scan.nextInPlace()) << "the end stays the end";
        return rows;
    }

    static void expectSame(Table& t) {
        const auto views = viewed(t);
        for (const auto& scan : {scanned(t), scannedInPlace(t)}) {
            // Guards the indexing below against lists of unequal length. A failure here leaves
            // only this helper; the calling test goes on.
            ASSERT_EQ(scan.size(), views.size()) << t.Name();
            for (std::size_t r = 0; r < scan.size(); ++r)
                for (std::size_t c = 0; c < scan[r].size(); ++c)
                    EXPECT_TRUE(same(scan[r][c], views[r][c]))
                        << t.Name() << " row " << r << " column " << t.Def().columns[c].name << ": scan "
                        << shown(scan[r][c]) << ", views " << shown(views[r][c]);
        }
    }

    // Declared before dm, so the folder exists before the store opens in it and goes only after dm
    // is destroyed.
    TempDir dir;
    TDM dm;
};

INSTANTIATE_TEST_SUITE_P(Both, TableScanTest, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace

TEST_P(TableScanTest, GivesWhatTheViewsShowForEveryTableWithAndWithoutAFilterCopiedOrInPlace) {
    for (const TableDef& def : Tables()) {
        Table& t = dm.table(def.id);
        expectSame(t);  // empty
        fill(t);
        ASSERT_EQ(t.ViewRowCount(), kRows);
        expectSame(t);
    }
    // Rows in table order: ascending IDs where keyed, insertion order otherwise.
    std::vector<std::int64_t> ids;
    for (TableScan scan(dm.Products); scan.next();) ids.push_back(std::get<std::int64_t>(scan.values()[0]));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    std::vector<std::int64_t> rowids;
    // StoresState has no key, so the ascending rowid stands for the order of insertion.
    for (TableScan scan(dm.StoresState); scan.next();) rowids.push_back(scan.rowid());
    EXPECT_TRUE(std::is_sorted(rowids.begin(), rowids.end()) && rowids.size() == kRows);

    // Each filter must pass some rows but not all; otherwise the comparison could succeed with a
    // scan that ignored it. An integer column holds six kinds over twelve rows, so -7 turns up
    // twice.
    for (auto [table, filter] : {std::pair{TableId::ReqPos, "STORE_ID = 0"}, std::pair{TableId::Requests, "FCLOSED"},
                                 std::pair{TableId::Products, "CATEGORY1_ID = -7"}}) {
        Table& t = dm.table(table);
        t.SetFilter(filter);
        ASSERT_GT(t.ViewRowCount(), 0) << filter;
        ASSERT_LT(t.ViewRowCount(), kRows) << filter;
        expectSame(t);
    }
}

TEST_P(TableScanTest, LeavesTheCursorAndRefusesARowBeingTyped) {
    fill(dm.Customers);
    dm.Customers.SetRecNo(4);
    const Value id = dm.Customers.currentValue(0);
    EXPECT_EQ(scanned(dm.Customers).size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(dm.Customers.RecNo(), 4);
    EXPECT_TRUE(same(dm.Customers.currentValue(0), id));

    dm.Customers.Append();
    // The constructor itself refuses, before any step, while the table holds an unfinished new
    // row. A closed table is refused the same way below.
    EXPECT_THROW(TableScan{dm.Customers}, StoreError);
    dm.Customers.Cancel();
    dm.Categories.Close();
    EXPECT_THROW(TableScan{dm.Categories}, StoreError);
}
