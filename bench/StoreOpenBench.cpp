// Opens the data module on a store of 32767 rows per table and presents every table with its lookups.
// Compare with: sqlite3 <store> 'select * from ZN_Products; ...' > /dev/null (scripts/store_open_baseline.sh).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "store/DataModule.h"

using namespace store;
namespace fs = std::filesystem;

namespace {

// Measures opening a data module on a large store, once with every cell of every table read and
// once with just the first rows. Both benchmarks share one store file, which makeFixture fills the
// first time and later runs find again. Each timed round builds a new module on that file, calls
// DMCreate, walks the tables through their cursors, and closes the module with the clock stopped.
constexpr int kRows = 32767;

// For "Товар" and 7 this gives "Товар №7 Пример": the number makes each name distinct.
std::string name(const char* what, int i) { return std::string(what) + " №" + std::to_string(i) + " Пример"; }

// Fills the store once through the data module in one transaction.
void makeFixture(const fs::path& file) {
    // The file's existence alone decides whether it is filled, so after a change to the rows below
    // an old file has to be deleted before the change shows in the timings.
    if (fs::exists(file)) return;
    TDM dm(BuildTraits::KD(), makeStore(BuildTraits::KD(), file));
    dm.DMCreate();
    dm.FBatchMode = true;
    for (std::size_t t = 0; t < kTableCount; ++t) dm.table(static_cast<TableId>(t)).F_SetBatchMode(true);
    dm.StartTransaction();
    const std::string note = "Адрес: ул. Ленина, д. 1\nТелефон 8-800-000-00-00";
    for (int i = 1; i <= kRows; ++i) {
        dm.Products.Insert();
        dm.ProductsID->SetAsInteger(i);
        dm.ProductsNAME->SetAsString(name("Товар", i));
        dm.ProductsNOTES->SetAsString(note);
        // References are kept within the IDs 1 to 32767 made here, so that lookups find a row:
        // categories run from 1 to 500, currencies from 1 to 10, stores from 1 to 50.
        dm.ProductsCATEGORY1_ID->SetAsInteger(i % 500 + 1);
        dm.ProductsPRICE1->SetAsFloat(i * 1.5);
        dm.ProductsCURRENCY1_ID->SetAsInteger(i % 10 + 1);
        dm.ProductsPRICE2->SetAsFloat(i * 1.1);
        dm.ProductsCURRENCY2_ID->SetAsInteger(i % 10 + 1);
        dm.Products.Post();
        // These four tables are filled alike through an ID and a name field. The tuples must all
        // have the same type for the braced list to compile.
        for (auto [table, id, nameField] : {std::tuple{&dm.Categories, dm.CategoriesID, dm.CategoriesNAME},
                                            std::tuple{&dm.Currencies, dm.CurrenciesID, dm.CurrenciesNAME},
                                            std::tuple{&dm.StoresList, dm.StoresListID, dm.StoresListNAME},
                                            std::tuple{&dm.Customers, dm.CustomersID, dm.CustomersNAME}}) {
            table->Insert();
            id->SetAsInteger(i);
            nameField->SetAsString(name(table->Name().c_str(), i));
            // FindField gives null for a table without notes, and such a table simply goes
            // without.
            if (Field* notes = table->FindField("NOTES")) notes->SetAsString(note);
            table->Post();
        }
        dm.StoresState.Insert();
        dm.StoresStateSTORE_ID->SetAsInteger(i % 50 + 1);
        dm.StoresStatePRODUCT_ID->SetAsInteger(i);
        dm.StoresStateQTY->SetAsInteger(i % 100);
        dm.StoresState.Post();
        dm.ReqPos.Insert();
        dm.ReqPosREQUEST_ID->SetAsInteger(i);
        dm.ReqPosSTORE_ID->SetAsInteger(i % 50 + 1);
        dm.ReqPosPRODUCT_ID->SetAsInteger(i);
        dm.ReqPosCOST->SetAsFloat(i * 2.0);
        dm.ReqPosPROFIT->SetAsFloat(i * 0.5);
        // The days cycle through 365 values, 36892 to 37256, and the added half puts the time at
        // noon.
        dm.ReqPosDATE->SetAsDateTime(36892 + i % 365 + 0.5);
        dm.ReqPosQTY->SetAsInteger(i % 7 + 1);
        dm.ReqPosCURRENCY_ID->SetAsInteger(i % 10 + 1);
        dm.ReqPos.Post();
        dm.Requests.Insert();
        dm.RequestsID->SetAsInteger(i);
        dm.RequestsCUSTOMER_ID->SetAsInteger(i % 1000 + 1);
        dm.RequestsDATE->SetAsDateTime(36892 + i % 365);
        dm.RequestsFCLOSED->SetAsBoolean(i % 2);
        dm.RequestsREALCOST->SetAsFloat(i * 3.0);
        dm.RequestsCOST->SetAsFloat(i * 2.9);
        dm.RequestsDISCOUNTPERCENT->SetAsFloat(3);
        dm.RequestsPROFIT->SetAsFloat(i * 0.3);
        dm.RequestsCURRENCY_ID->SetAsInteger(i % 10 + 1);
        dm.RequestsNOTES->SetAsString(note);
        dm.Requests.Post();
    }
    dm.Commit();
    dm.FBatchMode = false;
}

fs::path fixturePath() {
    const char* dir = std::getenv("DESKSUNDUK_BENCH_DIR");
    fs::path base = dir ? fs::path(dir) : fs::temp_directory_path() / "desksunduk-bench";
    fs::create_directories(base);
    // The row count is written out in the file name, so a change of kRows needs a new name here,
    // or the old store would be used again.
    return base / "store-open-32767.mdb";
}

void BM_OpenAndPresentAllTables(benchmark::State& state) {
    const fs::path file = fixturePath();
    // Done before the loop, so that filling the store on a first run is never part of the measured
    // time.
    makeFixture(file);
    std::size_t cells = 0;
    for (auto _ : state) {
        TDM dm(BuildTraits::KD(), std::make_unique<EmbeddedStore>(file));
        dm.DMCreate();
        for (std::size_t t = 0; t < kTableCount; ++t) {
            Table& table = dm.table(static_cast<TableId>(t));
            for (table.First(); !table.Eof(); table.Next())
                for (const auto& f : table.Fields()) {
                    // Keeps the compiler from dropping a read whose value nobody uses.
                    benchmark::DoNotOptimize(f->AsValue());
                    ++cells;
                }
        }
        state.PauseTiming();  // closing compacts the file; not part of opening
        dm.DMDestroy();
        state.ResumeTiming();
    }
    // Eight tables of 32767 rows make 262136.
    state.counters["rows"] = kRows * 8.0;
    // cells adds up over all rounds, and kAvgIterations divides it back to the number read in one
    // opening.
    state.counters["cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports kilobytes, hence the division to MiB. The figure is the highest the process
    // has reached, filling the store included if that happened in this run.
    state.counters["peak_rss_MiB"] = usage.ru_maxrss / 1024.0;
}

// What every window start, export, import and clear pays before its own work: opening the data
// module (the counters primed) and standing on each table's first row.
void BM_OpenToFirstRows(benchmark::State& state) {
    const fs::path file = fixturePath();
    makeFixture(file);
    for (auto _ : state) {
        TDM dm(BuildTraits::KD(), std::make_unique<EmbeddedStore>(file));
        dm.DMCreate();
        for (std::size_t t = 0; t < kTableCount; ++t) {
            Table& table = dm.table(static_cast<TableId>(t));
            table.First();
            // Reading the fields makes sure that the first row's values are really fetched, rather
            // than the cursor merely placed.
            for (const auto& f : table.Fields()) benchmark::DoNotOptimize(f->AsValue());
        }
        state.PauseTiming();  // closing compacts the file; not part of opening
        dm.DMDestroy();
        state.ResumeTiming();
    }
}

}  // namespace

// Each benchmark runs five times and prints just the aggregates, such as mean and median, which
// steadies figures that depend on the disk.
BENCHMARK(BM_OpenAndPresentAllTables)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenToFirstRows)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
