#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "backups/Backups.h"
#include "convert/Commands.h"
#include "history/StockHistory.h"
#include "store/Database.h"
#include "testing/TestSupport.h"

namespace {

using namespace testing_support;
using history::Move;
using store::BuildTraits;
using store::TDM;
using store::Value;

// The moments the imports are made at, and the revenue lines dated around them.
constexpr double kFirst = 40000.5, kSecond = 40010.5, kThird = 40020.5;
double clockNow = kFirst;
double fixedClock() { return clockNow; }

struct Stock {
    std::int64_t storeId, productId, qty;
};
struct Sale {
    std::int64_t storeId, productId, qty;
    double date;
};

// (store, product, before, after, sold or -1 for none) of a move.
using Seen = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

std::vector<Seen> seen(const std::vector<Move>& moves, std::int64_t importId) {
    std::vector<Seen> out;
    for (const Move& m : moves)
        if (m.importId == importId) out.emplace_back(m.storeId, m.productId, m.before, m.after, m.sold.value_or(-1));
    return out;
}

// A desktop store of either build, and a handheld's tables in a store of their own whose export
// gives the files each import reads.
class StockHistory : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        history::setClock(fixedClock);
        fs::create_directories(dir / "desk");
        fs::create_directories(dir / "device");
        desk = openStore(traits(), dir / "desk");
        device = openStore(traits(), dir / "device");
    }
    void TearDown() override { history::setClock(nullptr); }
    const BuildTraits& traits() const { return *GetParam(); }

    // The handheld's stock becomes rows; its sales so far stay and these are added.
    void onDevice(const std::vector<Stock>& stock, const std::vector<Sale>& sales = {}) {
        device->StoresState.EmptyTable();
        for (const Stock& s : stock) addRow(device->StoresState, {Value{s.storeId}, Value{s.productId}, Value{s.qty}});
        for (const Sale& s : sales)
            addRow(device->ReqPos, {Value{std::int64_t{1}}, Value{s.storeId}, Value{s.productId}, Value{1.5}, Value{0.5},
                                    Value{s.date}, Value{s.qty}, Value{std::int64_t{0}}});
    }
    void importAt(double when) {
        const fs::path files = dir / ("files" + std::to_string(++exports));
        fs::create_directories(files);
        ASSERT_EQ(convert::ExportCommand(*device, files.string(), ui).failedFiles, 0);
        clockNow = when;
        ASSERT_EQ(convert::ImportCommand(*desk, files.string(), ui).failedFiles, 0);
    }
    std::vector<Move> moves(const history::MoveFilter& filter = {}) { return history::readMoves(desk->store(), filter); }

    TempDir dir;
    std::unique_ptr<TDM> desk, device;
    FakeUi ui;
    int exports = 0;
};

INSTANTIATE_TEST_SUITE_P(Builds, StockHistory, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// Three imports with sales between them: what came, went and changed, summed over a product's
// rows in a store, with the sales dated after the previous import and up to this one.
TEST_P(StockHistory, ThreeImportsRecordEveryChangedQuantityWithTheSalesBetween) {
    EXPECT_EQ(history::countEntries(desk->store()), 0);  // a store before its first import has none
    onDevice({{1, 10, 5}, {1, 11, 3}, {2, 10, 7}}, {{1, 10, 9, kFirst - 1}});
    importAt(kFirst);
    onDevice({{1, 10, 3}, {2, 10, 6}, {2, 10, 4}, {2, 12, 4}},
             {{1, 10, 2, kFirst + 5}, {2, 10, 1, kFirst + 5}, {1, 11, 1, kFirst + 6}});
    importAt(kSecond);
    onDevice({{1, 10, 3}, {2, 10, 6}, {2, 10, 4}, {2, 12, 1}},
             {{1, 10, 1, kSecond + 1}, {2, 12, 3, kSecond + 2}, {2, 12, 50, kThird + 1}});
    importAt(kThird);

    const std::vector<Move> all = moves();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(history::countEntries(desk->store()), 3);
    // The first has no previous import to count sales from.
    EXPECT_EQ(seen(all, 1), (std::vector<Seen>{{1, 10, 0, 5, -1}, {1, 11, 0, 3, -1}, {2, 10, 0, 7, -1}}));
    EXPECT_EQ(seen(all, 2), (std::vector<Seen>{{1, 10, 5, 3, 2}, {1, 11, 3, 0, 1}, {2, 10, 7, 10, 1}, {2, 12, 0, 4, 0}}));
    // An unchanged quantity is no move, sales or not; a line dated after the import is not counted.
    EXPECT_EQ(seen(all, 3), (std::vector<Seen>{{2, 12, 4, 1, 3}}));
    for (const Move& m : all) {
        EXPECT_EQ(m.kind, "import");
        EXPECT_EQ(m.made, m.importId == 1 ? kFirst : m.importId == 2 ? kSecond : kThird);
    }

    // Narrowed by product, store and the day of the import.
    EXPECT_EQ(moves({10, {}, {}, {}}).size(), 4u);
    EXPECT_EQ(moves({10, 2, {}, {}}).size(), 2u);
    EXPECT_EQ(moves({{}, {}, static_cast<std::int32_t>(kSecond), static_cast<std::int32_t>(kSecond)}).size(), 4u);
    EXPECT_EQ(moves({{}, {}, static_cast<std::int32_t>(kThird) + 1, {}}).size(), 0u);
}

// The quantity before is the desktop's, edits included.
TEST_P(StockHistory, CountsFromTheQuantityTheDesktopHeld) {
    onDevice({{1, 10, 5}});
    importAt(kFirst);
    desk->StoresState.First();
    desk->StoresState.Edit();
    desk->StoresState.Fields()[2]->SetValue(Value{std::int64_t{8}});
    desk->StoresState.Post();
    importAt(kSecond);
    EXPECT_EQ(seen(moves(), 2), (std::vector<Seen>{{1, 10, 8, 5, 0}}));
}

// A failed import changes the history no more than the tables.
TEST_P(StockHistory, AFailedImportLeavesTheHistoryAsItWas) {
    onDevice({{1, 10, 5}});
    importAt(kFirst);
    const fs::path bad = dir / "bad";
    fs::create_directories(bad);
    std::ofstream(bad / "ZN_StoresState.pdb") << "not a database";
    clockNow = kSecond;
    EXPECT_THROW(convert::ImportCommand(*desk, bad.string(), ui), convert::ImportError);
    EXPECT_EQ(history::countEntries(desk->store()), 1);
    EXPECT_EQ(moves().size(), 1u);
}

// Clearing keeps the history; a restore adds its own entry and leaves the earlier ones be.
TEST_P(StockHistory, SurvivesClearingAndRestoreRecordsItsOwnEntry) {
    onDevice({{1, 10, 5}});
    importAt(kFirst);
    onDevice({{1, 10, 2}});
    importAt(kSecond);
    const std::string beforeSecond = backups::listBackups(*desk).back().name;
    ASSERT_TRUE(convert::ClearCommand(*desk, ui, false));
    EXPECT_EQ(history::countEntries(desk->store()), 2);

    clockNow = kThird;
    backups::RestoreCommand(*desk, beforeSecond, ui);
    const std::vector<Move> all = moves();
    EXPECT_EQ(history::countEntries(desk->store()), 3);
    EXPECT_EQ(seen(all, 1), (std::vector<Seen>{{1, 10, 0, 5, -1}}));
    EXPECT_EQ(seen(all, 2), (std::vector<Seen>{{1, 10, 5, 2, 0}}));
    // From the cleared tables back to the copy made before the second import.
    EXPECT_EQ(seen(all, 3), (std::vector<Seen>{{1, 10, 0, 5, 0}}));
    EXPECT_EQ(all.back().kind, "restore");
    EXPECT_EQ(all.back().source, beforeSecond);

    // And a later import goes on from there.
    onDevice({{1, 10, 4}});
    importAt(kThird + 1);
    EXPECT_EQ(seen(moves(), 4), (std::vector<Seen>{{1, 10, 5, 4, 0}}));
}

// Moves are written many at once; none is lost at the edges of a batch.
TEST_P(StockHistory, RecordsEveryMoveOfALargeChange) {
    for (std::int64_t rows : {63, 64, 65, 200}) {
        SCOPED_TRACE(rows);
        desk->StartTransaction();
        history::StockRecorder stock(desk->store());
        desk->StoresState.EmptyTable();
        for (std::int64_t p = 1; p <= rows; ++p) addRow(desk->StoresState, {Value{rows}, Value{p}, Value{p * 10}});
        stock.record("import", "x");
        desk->Commit();
        const std::vector<Move> last = moves({{}, rows, {}, {}});
        ASSERT_EQ(last.size(), static_cast<std::size_t>(rows));
        for (std::int64_t p = 1; p <= rows; ++p) {
            EXPECT_EQ(last[static_cast<std::size_t>(p - 1)].productId, p);
            EXPECT_EQ(last[static_cast<std::size_t>(p - 1)].after, p * 10);
        }
    }
    // Each later entry also took the earlier store's rows away.
    EXPECT_EQ(moves().size(), 63u + (64 + 63) + (65 + 64) + (200 + 65));
}

// Only the newest entries are kept, their moves with them.
TEST_P(StockHistory, KeepsTheNewestEntries) {
    desk->StartTransaction();
    for (std::int64_t i = 1; i <= history::kKeptImports + 3; ++i) {
        history::StockRecorder stock(desk->store());
        desk->StoresState.EmptyTable();
        addRow(desk->StoresState, {Value{std::int64_t{1}}, Value{std::int64_t{10}}, Value{i}});
        stock.record("import", "x");
    }
    desk->Commit();
    EXPECT_EQ(history::countEntries(desk->store()), history::kKeptImports);
    const std::vector<Move> all = moves();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(history::kKeptImports));
    EXPECT_EQ(all.front().importId, 4);
    EXPECT_EQ(all.front().before, 3);
    EXPECT_EQ(all.back().after, history::kKeptImports + 3);
}

}  // namespace
