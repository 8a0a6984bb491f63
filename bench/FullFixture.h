// What the benchmarks of whole commands share: the fixture of full tables (8 x 65535 rows),
// made once per run by make_fixture in a temporary folder, and a command front end that says
// nothing.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "store/BuildTraits.h"
#include "store/CommandUi.h"

namespace bench {

constexpr int kRecords = 65535;

class QuietUi : public store::CommandUi {
public:
    void SetStatus(const std::string&) override {}
    int MessageBox(const std::string&, const std::string&, int) override { return store::IDOK; }
    void MessageBeep(int) override {}
};

// The run's folder; its "fixture" holds make_fixture's files of kRecords records.
inline const std::filesystem::path& work() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "desksunduk-bench-XXXXXX").string();
        std::filesystem::path made = mkdtemp(pattern.data());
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

// Argument 0 of a benchmark: 0 for DeskSundukKD, 1 for DeskSunduk.
inline const store::BuildTraits& traitsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? store::BuildTraits::KD() : store::BuildTraits::Sunduk();
}

}  // namespace bench
