// The main window over a store of 32767 rows in every table (made once, in the temporary folder);
// the first paint also over a full store of 65535.
// Each iteration ends with the window painted, so the times are what the user waits for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <filesystem>
#include <memory>
#include <string>

#include "Fixture.h"
#include "MainForm.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "ui/PageControl.h"
#include "ui/db/DBGrid.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 32767;
const store::BuildTraits& kd() { return store::BuildTraits::KD(); }

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

fs::path storeFile(int rows = kRows) {
    const fs::path dir = fs::temp_directory_path() / ("desksunduk-window-bench-" + std::to_string(rows));
    const fs::path f = dir / "Sundukon14.mdb";
    if (!fs::exists(f)) {
        fs::create_directories(dir);
        store::TDM dm(kd(), store::makeStore(kd(), f));
        dm.DMCreate();
        ui::test::fillFixture(dm, rows);
    }
    return f;
}

void paint(QWidget& w) {
    QApplication::processEvents();
    w.repaint();
}

// From nothing to the painted window on its first tab: data module opened, window built and bound.
void BM_OpenAndShowProductsTab(benchmark::State& state) {
    app();
    const int rows = static_cast<int>(state.range(0));
    const fs::path file = storeFile(rows);
    QDir::setCurrent(QString::fromStdString(file.parent_path().string()));
    for (auto _ : state) {
        auto dm = std::make_unique<store::TDM>(kd(), store::makeStore(kd(), file));
        dm->DMCreate();
        auto form = std::make_unique<ui::TForm1>(kd());
        form->BindDataModule(dm.get());
        form->show();
        paint(*form);
        benchmark::DoNotOptimize(form->DBGrid1->model()->rowCount());
        state.PauseTiming();
        form->BindDataModule(nullptr);
        form.reset();
        dm->DMDestroy();  // not timed: the compaction at close
        dm.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

// The window already built: binding it to an open data module and painting the products tab.
void BM_BindAndShowProductsTab(benchmark::State& state) {
    app();
    store::TDM dm(kd(), store::makeStore(kd(), storeFile()));
    dm.DMCreate();
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<ui::TForm1>(kd());
        state.ResumeTiming();
        form->BindDataModule(&dm);
        form->show();
        paint(*form);
        state.PauseTiming();
        form->BindDataModule(nullptr);
        form.reset();
        state.ResumeTiming();
    }
}

class ShownWindow {
public:
    ShownWindow() : dm(kd(), store::makeStore(kd(), storeFile())) {
        app();
        dm.DMCreate();
        form = std::make_unique<ui::TForm1>(kd());
        form->BindDataModule(&dm);
        form->show();
        paint(*form);
    }
    ~ShownWindow() { form->BindDataModule(nullptr); }
    store::TDM dm;
    std::unique_ptr<ui::TForm1> form;
};

// Scroll bar to the end and back, each time painted.
void BM_ScrollProductsToEndAndBack(benchmark::State& state) {
    ShownWindow w;
    QScrollBar* bar = w.form->DBGrid1->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->maximum());
        paint(*w.form->DBGrid1);
        bar->setValue(0);
        paint(*w.form->DBGrid1);
    }
}

// The current row to the last and back to the first, the grid following and painted.
void BM_MoveCurrentRowLastAndFirst(benchmark::State& state) {
    ShownWindow w;
    for (auto _ : state) {
        w.dm.Products.Last();
        paint(*w.form->DBGrid1);
        w.dm.Products.First();
        paint(*w.form->DBGrid1);
    }
    benchmark::DoNotOptimize(w.dm.Products.RecNo());
}

// Turning to the stock tab (lookups into products) and back to products.
void BM_TurnToStockTabAndBack(benchmark::State& state) {
    ShownWindow w;
    for (auto _ : state) {
        w.form->PageControl1->setCurrentPage(w.form->TabSheet4);
        paint(*w.form);
        w.form->PageControl1->setCurrentPage(w.form->TabSheet1);
        paint(*w.form);
    }
}

}  // namespace

BENCHMARK(BM_OpenAndShowProductsTab)->Arg(kRows)->Arg(65535)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BindAndShowProductsTab)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScrollProductsToEndAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveCurrentRowLastAndFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnToStockTabAndBack)->Unit(benchmark::kMillisecond);
