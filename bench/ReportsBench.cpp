// The reports on stores of 65535 rows in each of the eight tables (bench/make_fixture's handheld
// files, imported once per build into the temporary folder): each report's sums alone, and the
// reports window changing to each report (sums, table and chart), as a change of option does;
// and each report's CSV as the converter writes it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "ReportsWindow.h"
#include "convert/Commands.h"
#include "reports/Reports.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRecords = 65535;

class Quiet : public store::CommandUi {
public:
    void SetStatus(const std::string&) override {}
    int MessageBox(const std::string&, const std::string&, int) override { return store::IDOK; }
    void MessageBeep(int) override {}
};

// The handheld files and the two stores imported from them, removed at exit.
struct Fixture {
    fs::path folder;
    std::unique_ptr<store::TDM> dms[2];

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "desksunduk-reports-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        const std::string command = std::string("'") + DESKSUNDUK_MAKE_FIXTURE + "' '" + folder.string() + "' " +
                                    std::to_string(kRecords) + " >/dev/null";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    ~Fixture() {
        for (auto& dm : dms) dm.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// One imported store per build, kept open for all benchmarks.
store::TDM& shop(int build) {
    static Fixture fixture;
    std::unique_ptr<store::TDM>& dm = fixture.dms[build];
    if (!dm) {
        const store::BuildTraits& traits = build == 0 ? store::BuildTraits::KD() : store::BuildTraits::Sunduk();
        const fs::path where = fixture.folder / (build == 0 ? "Sundukon14.mdb" : "Data");
        dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, where));
        dm->DMCreate();
        Quiet ui;
        convert::ImportCommand(*dm, (fixture.folder / "pdb").string(), ui);
    }
    return *dm;
}

struct Kind {
    const char* name;
    reports::ReportOptions options;
};

reports::ReportOptions options(reports::ReportKind kind, bool byDay = false, int top = 0,
                               std::optional<std::int32_t> inCurrency = std::nullopt, int days = 30) {
    reports::ReportOptions o;
    o.kind = kind;
    o.byDay = byDay;
    o.top = top;
    o.inCurrency = inCurrency;
    o.days = days;
    return o;
}

const Kind kKinds[] = {
    {"revenue by month", options(reports::ReportKind::Revenue)},
    {"revenue by day", options(reports::ReportKind::Revenue, true)},
    {"products, top 10", options(reports::ReportKind::Products, false, 10)},
    {"products, all", options(reports::ReportKind::Products)},
    {"stock", options(reports::ReportKind::Stock)},
    {"customers", options(reports::ReportKind::Customers)},
    {"reorder, 30 days", options(reports::ReportKind::Reorder)},
    {"reorder, 3650 days", options(reports::ReportKind::Reorder, false, 0, std::nullopt, 3650)},
    {"price list", options(reports::ReportKind::PriceList)},
    {"price list in currency 1", options(reports::ReportKind::PriceList, false, 0, 1)},
    {"revenue by day, total in currency 1", options(reports::ReportKind::Revenue, true, 0, 1)},
    {"products, total in currency 1", options(reports::ReportKind::Products, false, 0, 1)},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);

void BM_Report(benchmark::State& state) {
    store::TDM& dm = shop(static_cast<int>(state.range(0)));
    const Kind& kind = kKinds[state.range(1)];
    std::size_t rows = 0;
    for (auto _ : state) rows = reports::RunReport(dm.store(), kind.options).rows.size();
    state.SetLabel(std::string(dm.traits().programName) + ", " + kind.name + ", " + std::to_string(rows) + " rows");
}
BENCHMARK(BM_Report)->ArgsProduct({{0, 1}, benchmark::CreateDenseRange(0, kKindCount - 1, 1)})->Unit(benchmark::kMillisecond);

// What the converter's CSV costs beyond the sums: the report made and written out whole.
void BM_ReportCsv(benchmark::State& state) {
    store::TDM& dm = shop(static_cast<int>(state.range(0)));
    const Kind& kind = kKinds[state.range(1)];
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream csv;
        reports::WriteReportCsv(reports::RunReport(dm.store(), kind.options), csv);
        bytes = csv.str().size();
    }
    state.SetLabel(std::string(dm.traits().programName) + ", " + kind.name + ", " + std::to_string(bytes) + " bytes");
}
BENCHMARK(BM_ReportCsv)->ArgsProduct({{0, 1}, benchmark::CreateDenseRange(0, kKindCount - 1, 1)})->Unit(benchmark::kMillisecond);

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_reports";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

// The window showing a report anew, as after a change of option: the sums, the table model and
// the chart made again, then painted.
void BM_WindowShowsReport(benchmark::State& state) {
    app();
    store::TDM& dm = shop(static_cast<int>(state.range(0)));
    ui::ReportsWindow window;
    window.resize(800, 600);
    window.setStore(&dm.store());
    window.show();
    const int kind = static_cast<int>(state.range(1));
    window.KindBox->setCurrentIndex(kind);
    QApplication::processEvents();
    for (auto _ : state) {
        window.Refresh();
        QApplication::processEvents();  // the chart and table painted
    }
    state.SetLabel(std::string(dm.traits().programName) + ", " + reports::ReportDefs()[kind].name);
}
BENCHMARK(BM_WindowShowsReport)->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

}  // namespace
