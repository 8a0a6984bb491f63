// The sync cycle's bookkeeping on full tables (8 x 65535 rows from make_fixture), beside the
// commands it rides on: an import over a full store and an export of one, each with the
// exchange remembered as they do it; the remembering alone, as the import does it (its record
// dropped and set up again, the edits counted first) and as the export does it; and the dry run
// of the import. The remembering should cost under 5 % of the command, the dry run no more than
// the import.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "FullFixture.h"
#include "convert/Commands.h"
#include "convert/Preview.h"
#include "exchange/Exchange.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
using store::BuildTraits;

using namespace bench;

std::string pdb() { return (work() / "fixture" / "pdb").string(); }

// A store of the build holding the fixture, its last exchange that import.
std::unique_ptr<store::TDM> fullStore(const BuildTraits& traits, const std::string& name) {
    const fs::path location = work() / name / (traits.isKD() ? "Sundukon14.mdb" : "Data");
    fs::remove_all(location.parent_path());
    fs::create_directories(location.parent_path());
    auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location));
    dm->DMCreate();
    QuietUi ui;
    convert::ImportCommand(*dm, pdb(), ui);
    return dm;
}

void BM_ImportOverFullStore(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    QuietUi ui;
    auto dm = fullStore(traits, "import");
    for (auto _ : state) convert::ImportCommand(*dm, pdb(), ui);
    dm->DMDestroy();
}

void BM_ImportsRemembering(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    auto dm = fullStore(traits, "import-remember");
    store::Database& db = dm->store().db();
    for (auto _ : state) {
        benchmark::DoNotOptimize(exchange::desktopEdits(db, traits));
        db.StartTransaction();
        exchange::forgetBeforeImport(db, traits);
        exchange::remember(db, traits);
        db.Commit();
    }
    dm->DMDestroy();
}

void BM_ExportFullStore(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    QuietUi ui;
    auto dm = fullStore(traits, "export");
    fs::create_directories(work() / "exported");
    for (auto _ : state) convert::ExportCommand(*dm, (work() / "exported").string(), ui);
    dm->DMDestroy();
}

void BM_ExportsRemembering(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    auto dm = fullStore(traits, "export-remember");
    for (auto _ : state) exchange::remember(dm->store().db(), traits);
    dm->DMDestroy();
}

void BM_ImportDryRunOverFullStore(benchmark::State& state) {
    const BuildTraits& traits = traitsOf(state);
    QuietUi ui;
    auto dm = fullStore(traits, "dry-run");
    for (auto _ : state) benchmark::DoNotOptimize(convert::PreviewImport(dm.get(), traits, pdb(), ui, false));
    dm->DMDestroy();
}

BENCHMARK(BM_ImportOverFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportsRemembering)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ExportFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportsRemembering)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImportDryRunOverFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(work());
    return 0;
}
