// The browsing filters on stores of 32767 rows per table (made once per build, in the temporary
// folder): each assignment followed by reading the first screen of rows, lookups included, as the
// grids of the tab would; then the same through the window's panels, painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FilterTexts.h"
#include "MainForm.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/DateTime.h"
#include "ui/DateEdit.h"
#include "ui/PageControl.h"
#include "ui/db/DBGrid.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 32767;
constexpr int kCategories = 500, kStores = 20, kCurrencies = 10, kRequests = 4000, kCustomers = 300;
constexpr int kScreenRows = 20;  // rows a grid of the window shows at once

const store::BuildTraits& traitsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? store::BuildTraits::KD() : store::BuildTraits::Sunduk();
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_filter";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

// Every table holds kRows rows; references spread over the first rows of the tables they name,
// so that a category holds about 65 products, a store about 1600 stock rows and revenue lines.
void fill(store::TDM& dm) {
    dm.FBatchMode = true;
    for (std::size_t t = 0; t < store::kTableCount; ++t) dm.table(static_cast<store::TableId>(t)).F_SetBatchMode(true);
    dm.StartTransaction();
    const double firstDay = store::EncodeDate(2000, 1, 1);
    auto named = [](store::Table& t, store::Field* id, store::Field* name, int i, const char* what) {
        t.Append();
        id->SetAsInteger(i);
        name->SetAsString(std::string(what) + " " + std::to_string(i));
        t.Post();
    };
    for (int i = 1; i <= kRows; ++i) {
        named(dm.Categories, dm.CategoriesID, dm.CategoriesNAME, i, "Категория");
        named(dm.Currencies, dm.CurrenciesID, dm.CurrenciesNAME, i, "Валюта");
        named(dm.StoresList, dm.StoresListID, dm.StoresListNAME, i, "Склад");
        named(dm.Customers, dm.CustomersID, dm.CustomersNAME, i, "Покупатель");

        dm.Products.Append();
        dm.ProductsID->SetAsInteger(i);
        dm.ProductsNAME->SetAsString("Товар " + std::to_string(i));
        dm.ProductsCATEGORY1_ID->SetAsInteger(i % kCategories + 1);
        dm.ProductsPRICE1->SetAsFloat(i * 1.5);
        dm.ProductsCURRENCY1_ID->SetAsInteger(i % kCurrencies + 1);
        dm.ProductsPRICE2->SetAsFloat(i * 1.1);
        dm.ProductsCURRENCY2_ID->SetAsInteger(i % kCurrencies + 1);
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
        dm.RequestsFCLOSED->SetAsBoolean(i / kCustomers % 2 == 0);  // each customer has both
        dm.RequestsCURRENCY_ID->SetAsInteger(i % kCurrencies + 1);
        dm.Requests.Post();

        dm.ReqPos.Append();
        dm.ReqPosREQUEST_ID->SetAsInteger(i % kRequests + 1);
        dm.ReqPosSTORE_ID->SetAsInteger(i % kStores + 1);
        dm.ReqPosPRODUCT_ID->SetAsInteger(i);
        dm.ReqPosCURRENCY_ID->SetAsInteger(i % kCurrencies + 1);
        dm.ReqPosDATE->SetAsDateTime(firstDay + i % 1000);
        dm.ReqPosQTY->SetAsFloat(1 + i % 5);
        dm.ReqPos.Post();
    }
    dm.Commit();
    for (std::size_t t = 0; t < store::kTableCount; ++t) dm.table(static_cast<store::TableId>(t)).F_SetBatchMode(false);
    dm.FBatchMode = false;
}

// The store of a build, made on first use.
std::string storeLocation(const store::BuildTraits& traits) {
    const fs::path dir = fs::temp_directory_path() / "desksunduk-filter-bench" / traits.programName;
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
    explicit OpenStore(const store::BuildTraits& traits)
        : dm(traits, store::makeStore(traits, storeLocation(traits))) {
        dm.DMCreate();
        // Priming leaves every table on its last row; start from the first ones, whose ids the
        // references use.
        for (std::size_t t = 0; t < store::kTableCount; ++t) dm.table(static_cast<store::TableId>(t)).First();
    }
    store::TDM dm;
};

// What a grid reads to show its first screen: the row count, then every column of each row.
std::size_t readScreen(store::Table& t, const std::vector<store::Field*>& columns) {
    std::size_t cells = 0;
    const int rows = std::min(t.ViewRowCount(), kScreenRows);
    for (int r = 0; r < rows; ++r)
        for (store::Field* f : columns) {
            benchmark::DoNotOptimize(t.ViewValue(r, f->Index()));
            ++cells;
        }
    return cells;
}

std::vector<store::Field*> productsColumns(store::TDM& dm) {
    return {dm.ProductsNAME, dm.ProductsCategory1Name, dm.ProductsPRICE1, dm.ProductsPRICE2,
            dm.ProductsCurrency1Name};
}
std::vector<store::Field*> stockColumns(store::TDM& dm) {
    return {dm.StoresStateProductName,      dm.StoresStateStoreName,     dm.StoresStateQTY,
            dm.StoresStateProductCategoryName, dm.StoresStateProductPrice1, dm.StoresStateProductPrice2,
            dm.StoresStateProductCurrency};
}
std::vector<store::Field*> revenueColumns(store::TDM& dm) {
    return {dm.ReqPosDATE, dm.ReqPosProductName, dm.ReqPosStoreName, dm.ReqPosQTY,
            dm.ReqPosCOST, dm.ReqPosPROFIT,      dm.ReqPosCurrencyName};
}
std::vector<store::Field*> requestsColumns(store::TDM& dm) {
    return {dm.RequestsFCLOSED, dm.RequestsDATE, dm.RequestsCustomerName, dm.RequestsREALCOST,
            dm.RequestsCOST,    dm.RequestsPROFIT, dm.RequestsCurrencyName, dm.RequestsDISCOUNTPERCENT};
}

// The category switch: products narrowed to one category (about 65 of 32767), then the first
// screens of the products tab and of the stock tab, whose lookups read the narrowed products.
void BM_ProductsByCategory(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    int category = 0;
    for (auto _ : state) {
        s.dm.Products.SetFilter(ui::CategoryFilterText(category++ % kCategories + 1));
        readScreen(s.dm.Products, productsColumns(s.dm));
        readScreen(s.dm.StoresState, stockColumns(s.dm));
    }
    state.counters["rows"] = s.dm.Products.RecordCount();
}

// The store switch: about 1600 stock rows of one store, first screen with lookups.
void BM_StockByStore(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    int st = 0;
    for (auto _ : state) {
        s.dm.StoresState.SetFilter(ui::StoreFilterText(st++ % kStores + 1));
        readScreen(s.dm.StoresState, stockColumns(s.dm));
    }
    state.counters["rows"] = s.dm.StoresState.RecordCount();
}

ui::ReqPosFilterSettings revenueSettings(int i, bool all) {
    ui::ReqPosFilterSettings r;
    r.byStore = r.byCurrency = r.byRequest = all;
    r.storeId = i % kStores + 1;
    r.currencyId = i % kCurrencies + 1;
    r.requestId = i % kRequests + 1;
    r.dates = {all, "01.01.2000", true, i % 2 ? "01.01.2002" : "31.12.2002"};
    return r;
}

// Every part of the revenue filter on: a handful of lines, first screen with lookups.
void BM_RevenueEveryPart(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    int i = 0;
    for (auto _ : state) {
        s.dm.ReqPos.SetFilter(ui::ReqPosFilterText(revenueSettings(i++, true), s.dm.traits()));
        readScreen(s.dm.ReqPos, revenueColumns(s.dm));
    }
    state.counters["rows"] = s.dm.ReqPos.RecordCount();
}

// The to-date alone: most of the 32767 lines pass.
void BM_RevenueToDateAlone(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    int i = 0;
    for (auto _ : state) {
        s.dm.ReqPos.SetFilter(ui::ReqPosFilterText(revenueSettings(i++, false), s.dm.traits()));
        readScreen(s.dm.ReqPos, revenueColumns(s.dm));
    }
    state.counters["rows"] = s.dm.ReqPos.RecordCount();
}

// A customer's requests that are not closed, in a date range.
void BM_RequestsOfCustomer(benchmark::State& state) {
    OpenStore s(traitsOf(state));
    int i = 0;
    for (auto _ : state) {
        ui::RequestsFilterSettings r;
        r.byCustomer = true;
        r.customerId = i++ % kCustomers + 1;
        r.dates = {true, "01.01.2000", true, "31.12.2002"};
        r.closedFilter = true;
        s.dm.Requests.SetFilter(ui::RequestsFilterText(r, s.dm.traits()));
        readScreen(s.dm.Requests, requestsColumns(s.dm));
    }
    state.counters["rows"] = s.dm.Requests.RecordCount();
}

class ShownWindow {
public:
    explicit ShownWindow(const store::BuildTraits& traits) : store(traits) {
        app();
        QDir::setCurrent(QDir::tempPath());  // the window's settings file
        form = std::make_unique<ui::TForm1>(traits);
        form->BindDataModule(&store.dm);
        form->show();
        paint();
    }
    ~ShownWindow() { form->BindDataModule(nullptr); }
    void show(QWidget* page) {
        form->PageControl1->setCurrentPage(page);
        paint();
    }
    void paint() {
        QApplication::processEvents();  // the filters follow the rows moved
        form->repaint();
    }
    OpenStore store;
    std::unique_ptr<ui::TForm1> form;
};

// "Категория:" on the stock tab ticked and unticked: the products tab mirrored, products
// narrowed and restored, the stock refreshed when it goes off; the stock tab painted each time.
void BM_WindowCategorySwitchOnAndOff(benchmark::State& state) {
    ShownWindow w(traitsOf(state));
    w.show(w.form->TabSheet4);
    for (auto _ : state) {
        w.form->StoresStateCategoryCheck->click();
        w.paint();
        w.form->StoresStateCategoryCheck->click();
        w.paint();
    }
}

// The same tab painted twice with no filter change, to set the figures above against.
void BM_WindowRepaintStockTab(benchmark::State& state) {
    ShownWindow w(traitsOf(state));
    w.show(w.form->TabSheet4);
    for (auto _ : state) {
        w.form->DBGrid4->viewport()->update();
        w.paint();
        w.form->DBGrid4->viewport()->update();
        w.paint();
    }
}

// With the switch on, the category picker of the products tab moved one row: products follow
// the new category and the tab is painted.
void BM_WindowFollowNextCategory(benchmark::State& state) {
    ShownWindow w(traitsOf(state));
    w.show(w.form->TabSheet1);
    w.form->ProductsCategoryCheck->click();
    for (auto _ : state) {
        if (w.store.dm.Categories.RecNo() >= kCategories) w.store.dm.Categories.First();
        else w.store.dm.Categories.Next();
        w.paint();
    }
    state.counters["rows"] = w.store.dm.Products.RecordCount();
}

// "От:" on with a store chosen: a new date typed into the revenue tab's box re-filters revenue
// and, through the mirrored box, the requests; the revenue tab painted.
void BM_WindowTypeFromDate(benchmark::State& state) {
    ShownWindow w(traitsOf(state));
    w.show(w.form->TabSheet6);
    w.form->ReqPosStoreCheck->click();
    w.form->FromCheck->click();
    int i = 0;
    for (auto _ : state) {
        w.form->FromEdit->SetText(i++ % 2 ? QStringLiteral("01.06.2000") : QStringLiteral("01.06.2001"));
        w.paint();
    }
    state.counters["rows"] = w.store.dm.ReqPos.RecordCount();
}

// Sunduk:0 is DeskSundukKD (day counts in the filters), Sunduk:1 DeskSunduk (dates as typed).
void builds(benchmark::internal::Benchmark* b) {
    b->ArgName("Sunduk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ProductsByCategory)->Apply(builds);
BENCHMARK(BM_StockByStore)->Apply(builds);
BENCHMARK(BM_RevenueEveryPart)->Apply(builds);
BENCHMARK(BM_RevenueToDateAlone)->Apply(builds);
BENCHMARK(BM_RequestsOfCustomer)->Apply(builds);
BENCHMARK(BM_WindowCategorySwitchOnAndOff)->Apply(builds);
BENCHMARK(BM_WindowRepaintStockTab)->Apply(builds);
BENCHMARK(BM_WindowFollowNextCategory)->Apply(builds);
BENCHMARK(BM_WindowTypeFromDate)->Apply(builds);
