// What the stock history adds to an import of full tables (8 x 65535 rows from make_fixture):
// the stock read before and after and the moves written, with no quantity changed and with every
// one changed, beside the import itself. The history should cost a small part of the import.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "FullFixture.h"
#include "convert/Commands.h"
#include "history/StockHistory.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
using store::BuildTraits;

using namespace bench;

std::unique_ptr<store::TDM> importedStore(const BuildTraits& traits, const std::string& name) {
    const fs::path location = work() / name / (traits.isKD() ? "Sundukon14.mdb" : "Data");
    fs::remove_all(location.parent_path());
    fs::create_directories(location.parent_path());
    auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location));
    dm->DMCreate();
    QuietUi ui;
    convert::ImportCommand(*dm, (work() / "fixture" / "pdb").string(), ui);
    return dm;
}

void BM_ImportFullStore(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    for (auto _ : state) {
        auto dm = importedStore(traits, "import");
        state.PauseTiming();
        dm->DMDestroy();
        state.ResumeTiming();
    }
}

// Recorded within a transaction that is then rolled back, so that every round starts alike.
// range(1): 1 when every quantity changes between the two reads (untimed).
void BM_RecordStockHistory(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    auto dm = importedStore(traits, "history");
    const std::string stock = dm->store().tableName(store::tableDef(store::TableId::StoresState));
    for (auto _ : state) {
        state.PauseTiming();
        dm->StartTransaction();
        state.ResumeTiming();
        history::StockRecorder recorder(dm->store());
        if (state.range(1)) {
            state.PauseTiming();
            dm->store().db().exec("UPDATE " + store::quotedName(stock) + " SET QTY = COALESCE(QTY, 0) + 1");
            state.ResumeTiming();
        }
        recorder.record("import", "bench");
        state.PauseTiming();
        dm->Rollback();
        state.ResumeTiming();
    }
    dm->DMDestroy();
}

BENCHMARK(BM_ImportFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordStockHistory)
    ->ArgNames({"DeskSunduk", "all_changed"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(work());
    return 0;
}
