// The copy of the store that an import takes before it changes a row, synced to the disk, beside
// the import itself, on full tables (8 x 65535 rows from make_fixture). The copy should cost under
// a tenth of the import.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "FullFixture.h"
#include "convert/Commands.h"
#include "backups/BackupSet.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
using store::BuildTraits;

using namespace bench;

// The store sits one level inside a folder named after the benchmark, so removing the parent
// folder clears one benchmark's store without touching the other's or the shared fixture.
fs::path locationOf(const BuildTraits& traits, const std::string& name) {
    return work() / name / (traits.isKD() ? "Sundukon14.mdb" : "Data");
}

// Makes only the parent folder and leaves the store itself to makeStore and DMCreate. Both callers
// end with DMDestroy.
std::unique_ptr<store::TDM> openAt(const BuildTraits& traits, const fs::path& location) {
    fs::create_directories(location.parent_path());
    auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location));
    dm->DMCreate();
    return dm;
}

void BM_ImportFullStore(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    QuietUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from no store at all; otherwise the second import would run over the
        // rows of the first. The first call to work() also makes the fixture, here while the clock
        // is stopped.
        fs::remove_all(work() / "import");
        auto dm = openAt(traits, locationOf(traits, "import"));
        state.ResumeTiming();
        convert::ImportCommand(*dm, (work() / "fixture" / "pdb").string(), ui);
        state.PauseTiming();
        dm->DMDestroy();
        state.ResumeTiming();
    }
}

void BM_BackupFullStore(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    QuietUi ui;
    const fs::path location = locationOf(traits, "full");
    fs::remove_all(location.parent_path());
    auto dm = openAt(traits, location);
    // One untimed import fills the store, and every pass then copies those same rows.
    convert::ImportCommand(*dm, (work() / "fixture" / "pdb").string(), ui);
    const backups::BackupSet backups(traits, location);
    for (auto _ : state) {
        std::string name = backups.create(dm->store().db(), "import");
        state.PauseTiming();
        // The copy goes before the next pass, untimed, so copies don't pile up on the disk.
        fs::remove_all(backups.folder() / name);
        state.ResumeTiming();
    }
    dm->DMDestroy();
}

// Arg 0 runs the KD build and 1 the other; the count is fixed at three imports for each.
BENCHMARK(BM_ImportFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Waits until all runs are over, since both benchmarks read the one fixture kept in this
    // folder.
    fs::remove_all(work());
    return 0;
}
