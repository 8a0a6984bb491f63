#include "store/TableLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/TableScan.h"
#include "testing/TempDir.h"

using namespace store;

namespace {

class RowInserterTest : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    RowInserterTest()
        : dm(*GetParam(), makeStore(*GetParam(), GetParam()->isKD() ? dir / "Sundukon14.mdb" : dir / "Data")) {
        dm.DMCreate();
    }

    static std::vector<std::vector<Value>> scanned(Table& t) {
        std::vector<std::vector<Value>> rows;
        TableScan scan(t);
        while (scan.next()) rows.push_back(scan.values());
        return rows;
    }

    TempDir dir;
    TDM dm;
};

INSTANTIATE_TEST_SUITE_P(Both, RowInserterTest, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace

// Rows go several to a statement: counts around a statement's worth must all arrive, in the order
// given, each with its own texts (a long text before a short one in the same held place).
TEST_P(RowInserterTest, StoresEveryRowInTheOrderGivenAndStandsOnTheLast) {
    for (const int count : {0, 1, 31, 32, 33, 64, 97}) {
        Table& stock = dm.table(TableId::StoresState);
        Table& categories = dm.table(TableId::Categories);
        dm.StartTransaction();
        std::vector<std::vector<Value>> given, named;
        {
            RowInserter stockRows(stock), categoryRows(categories);
            for (int i = 0; i < count; ++i) {
                given.push_back({std::int64_t{i % 3}, std::int64_t{count - i}, i % 5 ? Value{std::int64_t{i}} : Value{}});
                stockRows.insert(given.back());
                // IDs out of order; the names long and short by turns.
                named.push_back({std::int64_t{(i * 7) % 101 + 1}, std::string(i % 2 ? 3 : 300, static_cast<char>('a' + i % 26))});
                categoryRows.insert(named.back());
            }
            stockRows.finish();
            categoryRows.finish();
        }
        dm.Commit();
        stock.Refresh();
        EXPECT_EQ(scanned(stock), given) << count << " rows";
        std::vector<std::vector<Value>> byId = named;
        std::sort(byId.begin(), byId.end());
        EXPECT_EQ(scanned(categories), byId) << count << " rows";
        if (count > 0) {
            categories.Refresh();
            EXPECT_EQ(categories.RecordCount(), count);
        }
        stock.EmptyTable();
        categories.EmptyTable();
    }
}

// A refused row may be one held for a later statement: its refusal comes by finish() at the latest,
// and the caller's transaction takes the rows back.
TEST_P(RowInserterTest, ARefusedRowIsAnErrorWhereverItWasHeld) {
    for (const int duplicateAt : {5, 40, 70}) {
        Table& categories = dm.table(TableId::Categories);
        dm.StartTransaction();
        bool refused = false;
        try {
            RowInserter rows(categories);
            for (int i = 0; i < 70; ++i)
                rows.insert({std::int64_t{i == duplicateAt - 1 ? 1 : i + 1}, std::string("x")});
            rows.finish();
        } catch (const std::exception&) {
            refused = true;
        }
        dm.Rollback();
        EXPECT_TRUE(refused) << "the same ID at row " << duplicateAt - 1;
        categories.Refresh();
        EXPECT_EQ(categories.RecordCount(), 0);
    }
}
