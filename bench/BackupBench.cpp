// The copy of the store that an import takes before it changes a row, synced to the disk, beside
// the import itself, on full tables (8 x 65535 rows from make_fixture). The copy should cost under
// a tenth of the import.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "convert/Commands.h"
#include "backups/BackupSet.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
using store::BuildTraits;

constexpr int kRecords = 65535;

class QuietUi : public store::CommandUi {
public:
    void SetStatus(const std::string&) override {}
    int MessageBox(const std::string&, const std::string&, int) override { return store::IDOK; }
    void MessageBeep(int) override {}
};

const fs::path& work() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "desksunduk-bench-XXXXXX").string();
        fs::path made = mkdtemp(pattern.data());
        std::string cmd = std::string("'") + DESKSUNDUK_MAKE_FIXTURE + "' '" + (made / "fixture").string() + "' " +
                          std::to_string(kRecords) + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::cerr << "make_fixture failed\n";
            std::exit(2);
        }
        return made;
    }();
    return dir;
}

const BuildTraits& traitsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? BuildTraits::KD() : BuildTraits::Sunduk();
}

fs::path locationOf(const BuildTraits& traits, const std::string& name) {
    return work() / name / (traits.isKD() ? "Sundukon14.mdb" : "Data");
}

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
    convert::ImportCommand(*dm, (work() / "fixture" / "pdb").string(), ui);
    const backups::BackupSet backups(traits, location);
    for (auto _ : state) {
        std::string name = backups.create(dm->store().db(), "import");
        state.PauseTiming();
        fs::remove_all(backups.folder() / name);
        state.ResumeTiming();
    }
    dm->DMDestroy();
}

BENCHMARK(BM_ImportFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupFullStore)->ArgName("DeskSunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(work());
    return 0;
}
