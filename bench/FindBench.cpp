// The find bar's search on stores of 65535 rows in each of the eight tables (made once per build,
// in the temporary folder), in both builds: the one match in the last row of the last table,
// found from the first tab through all eight in tab order, as F3 with "во всех таблицах" does;
// a text found nowhere, which reads everything twice (shown rows, then those a filter hides);
// and a list of every match of a common text, as Enter in the find box makes it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "find/Find.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/DateTime.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 65535;
constexpr int kCategories = 500, kStores = 20, kCurrencies = 10, kRequests = 4000, kCustomers = 300;
constexpr const char* kLastName = "Покупатель Ёлкин";

const store::BuildTraits& traitsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? store::BuildTraits::KD() : store::BuildTraits::Sunduk();
}

void fill(store::TDM& dm) {
    dm.FBatchMode = true;
    for (std::size_t t = 0; t < store::kTableCount; ++t) dm.table(static_cast<store::TableId>(t)).F_SetBatchMode(true);
    dm.StartTransaction();
    const double firstDay = store::EncodeDate(2000, 1, 1);
    auto named = [](store::Table& t, store::Field* id, store::Field* name, int i, const std::string& text) {
        t.Append();
        id->SetAsInteger(i);
        name->SetAsString(text);
        t.Post();
    };
    for (int i = 1; i <= kRows; ++i) {
        const std::string n = " " + std::to_string(i);
        named(dm.Categories, dm.CategoriesID, dm.CategoriesNAME, i, "Категория" + n);
        named(dm.Currencies, dm.CurrenciesID, dm.CurrenciesNAME, i, "Валюта" + n);
        named(dm.StoresList, dm.StoresListID, dm.StoresListNAME, i, "Склад" + n);
        named(dm.Customers, dm.CustomersID, dm.CustomersNAME, i, i == kRows ? kLastName : "Покупатель" + n);

        dm.Products.Append();
        dm.ProductsID->SetAsInteger(i);
        dm.ProductsNAME->SetAsString("Товар" + n);
        dm.ProductsCATEGORY1_ID->SetAsInteger(i % kCategories + 1);
        dm.ProductsPRICE1->SetAsFloat(i * 1.5);
        dm.ProductsCURRENCY1_ID->SetAsInteger(i % kCurrencies + 1);
        dm.ProductsPRICE2->SetAsFloat(i * 1.1);
        dm.Products.Post();

        dm.StoresState.Append();
        dm.StoresStateSTORE_ID->SetAsInteger(i % kStores + 1);
        dm.StoresStatePRODUCT_ID->SetAsInteger(i);
        dm.StoresStateQTY->SetAsFloat(i % 40);
        dm.StoresState.Post();

        dm.Requests.Append();
        dm.RequestsID->SetAsInteger(i);
        dm.RequestsCUSTOMER_ID->SetAsInteger(i % kCustomers + 1);
        dm.RequestsDATE->SetAsDateTime(firstDay + i % 1000);
        dm.RequestsFCLOSED->SetAsBoolean(i % 2 == 0);
        dm.RequestsREALCOST->SetAsFloat(100 + i % 50);
        dm.RequestsCURRENCY_ID->SetAsInteger(i % kCurrencies + 1);
        dm.Requests.Post();

        dm.ReqPos.Append();
        dm.ReqPosREQUEST_ID->SetAsInteger(i % kRequests + 1);
        dm.ReqPosSTORE_ID->SetAsInteger(i % kStores + 1);
        dm.ReqPosPRODUCT_ID->SetAsInteger(i);
        dm.ReqPosCURRENCY_ID->SetAsInteger(i % kCurrencies + 1);
        dm.ReqPosDATE->SetAsDateTime(firstDay + i % 1000);
        dm.ReqPosQTY->SetAsFloat(1 + i % 5);
        dm.ReqPosCOST->SetAsFloat(10 + i % 90);
        dm.ReqPos.Post();
    }
    dm.Commit();
    for (std::size_t t = 0; t < store::kTableCount; ++t) dm.table(static_cast<store::TableId>(t)).F_SetBatchMode(false);
    dm.FBatchMode = false;
}

std::string storeLocation(const store::BuildTraits& traits) {
    const fs::path dir = fs::temp_directory_path() / "desksunduk-find-bench" / traits.programName;
    const fs::path location = dir / (traits.isKD() ? "Sundukon14.mdb" : "Data");
    const fs::path done = dir / "complete";
    if (!fs::exists(done)) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            store::TDM dm(traits, store::makeStore(traits, location.string()));
            dm.DMCreate();
            fill(dm);
        }
        std::ofstream(done.string()) << kRows;
    }
    return location.string();
}

struct OpenStore {
    explicit OpenStore(const store::BuildTraits& traits) : dm(traits, store::makeStore(traits, storeLocation(traits))) {
        dm.DMCreate();
        for (std::size_t t = 0; t < store::kTableCount; ++t) {
            const auto id = static_cast<store::TableId>(t);
            dm.table(id).First();
            targets.push_back({&dm.table(id), find::shownFields(dm, id)});
        }
    }
    store::TDM dm;
    std::vector<find::Target> targets;  // the eight tables in tab order (the export order too)
};

// F3 from the first row of the first tab: every table is read before the last one's last row.
void BM_FindLastMatchInAllTables(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    for (auto _ : state) {
        find::Finder finder("ёлкин");
        std::optional<find::Match> m;
        // From the first cell of the first tab, as the window starts; the other tables whole.
        std::optional<find::Cell> from = find::Cell{1, 0};
        for (const find::Target& t : s.targets) {
            if ((m = finder.next(t, from))) break;
            from.reset();
        }
        if (!m || m->rowid != kRows) state.SkipWithError("the last row was not found");
        benchmark::DoNotOptimize(m);
    }
}

// Nothing matches: every table is read, then the filtered ones again without their filter (the
// products here, narrowed to one category, as the bar asks before it says "скрыто фильтром").
void BM_FindNothingInAllTables(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    s.dm.Products.SetFilter("CATEGORY1_ID = 7");
    for (auto _ : state) {
        find::Finder finder("нигде такого нет");
        bool any = false;
        for (const find::Target& t : s.targets) any = any || finder.next(t, std::nullopt);
        for (const find::Target& t : s.targets)
            if (!t.table->parsedFilter().empty()) any = any || finder.next(t, std::nullopt, true, false);
        if (any) state.SkipWithError("found");
    }
}

// A number as the grid writes it: the number columns are read and written out as text.
void BM_FindNumberInAllTables(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    for (auto _ : state) {
        find::Finder finder("98302,5");  // the price of the last product
        std::optional<find::Match> m;
        for (const find::Target& t : s.targets)
            if ((m = finder.next(t, std::nullopt))) break;
        if (!m) state.SkipWithError("the price was not found");
        benchmark::DoNotOptimize(m);
    }
}

// Enter in the find box on a text in every product name: the list's first 5000 matches.
void BM_ListCommonText(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    for (auto _ : state) {
        find::Finder finder("товар");
        std::size_t found = 0;
        for (const find::Target& t : s.targets) {
            if (found >= 5000) break;
            found += finder.all(t, 5000 - found).size();
        }
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace

BENCHMARK(BM_FindLastMatchInAllTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNothingInAllTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNumberInAllTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCommonText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
