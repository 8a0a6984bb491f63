/*
 * Fills the tables of a data module with generated rows, in one transaction and with batch mode on
 * while it runs. Ids run from 1 to the row count and references are computed by formula, so a
 * given count yields the same data on every call. The first loop writes the tables that carry ids,
 * the second the stock and request positions that refer back to them. Afterwards the id counters
 * are primed and the tables put on their first rows, the state the window tests start from.
 */
#include "Fixture.h"

#include <string>

#include "store/DataModule.h"
#include "store/DateTime.h"

namespace ui::test {

namespace {

const char* const kCategories[] = {"Напитки", "Бакалея", "Хозтовары", "Канцелярия", "Электроника"};
const char* const kCurrencies[] = {"руб", "USD", "EUR"};
const char* const kStores[] = {"Главный склад", "Магазин на Ленина", "Киоск у вокзала"};
const char* const kCustomers[] = {"ООО «Ромашка»", "ИП Сидоров", "Иванов Иван", "ЗАО «Вектор»"};
const char* const kProducts[] = {"Чай чёрный", "Кофе молотый", "Сахар-песок", "Мыло хозяйственное",
                                 "Тетрадь 48 л.", "Батарейка АА", "Ручка шариковая", "Соль поваренная"};

// Cycles through the list and numbers the names only when there are more rows than names, since
// they would repeat otherwise. With 4 rows the five categories stay bare, while the three
// currencies become "руб 1", "USD 2", "EUR 3", "руб 4".
template <std::size_t N> std::string pick(const char* const (&names)[N], int i, int rows) {
    std::string name = names[i % N];
    if (rows > static_cast<int>(N)) name += " " + std::to_string(i + 1);
    return name;
}

// One id among 1..count, spread over the rows.
int ref(int i, int count, int step) { return count > 0 ? (i * step) % count + 1 : 0; }

}  // namespace

void fillFixture(store::TDM& dm, int rows) {
    // Ids are given here; the new-row handlers stay out of it as they do during an import.
    const bool batch = dm.FBatchMode;
    dm.FBatchMode = true;
    dm.StartTransaction();
    const double firstDay = store::EncodeDate(2001, 1, 1);

    for (int i = 0; i < rows; ++i) {
        dm.Categories.Append();
        dm.CategoriesID->SetAsInteger(i + 1);
        dm.CategoriesNAME->SetAsString(pick(kCategories, i, rows));
        dm.Categories.Post();

        dm.Currencies.Append();
        dm.CurrenciesID->SetAsInteger(i + 1);
        dm.CurrenciesNAME->SetAsString(pick(kCurrencies, i, rows));
        // The ruble names fall on the same rows as i % 3 == 0, so their rate is 1; the rows for i
        // = 1 and 2 get 29.5 and 30.5.
        dm.CurrenciesRATE->SetAsFloat(i % 3 == 0 ? 1.0 : 28.5 + i % 7);
        dm.Currencies.Post();

        dm.StoresList.Append();
        dm.StoresListID->SetAsInteger(i + 1);
        dm.StoresListNAME->SetAsString(pick(kStores, i, rows));
        dm.StoresListNOTES->SetAsString("ул. Садовая, " + std::to_string(i + 1) + "; кладовщик Петров");
        dm.StoresList.Post();

        dm.Customers.Append();
        dm.CustomersID->SetAsInteger(i + 1);
        dm.CustomersNAME->SetAsString(pick(kCustomers, i, rows));
        dm.CustomersNOTES->SetAsString("тел. 8-800-" + std::to_string(100 + i % 900));
        dm.Customers.Post();

        dm.Products.Append();
        dm.ProductsID->SetAsInteger(i + 1);
        dm.ProductsNAME->SetAsString(pick(kProducts, i, rows));
        dm.ProductsNOTES->SetAsString("Поставщик: " + pick(kCustomers, i + 1, rows));
        // The step scatters the references: 4 rows get the categories 1, 4, 3, 2. Product 2 thus
        // names category 4 before that row is written, so the references are whole only once the
        // loop has ended.
        dm.ProductsCATEGORY1_ID->SetAsInteger(ref(i, rows, 3));
        dm.ProductsPRICE1->SetAsFloat(10.5 + i % 100);
        dm.ProductsCURRENCY1_ID->SetAsInteger(ref(i, rows, 1));
        dm.ProductsPRICE2->SetAsFloat(8.25 + i % 90);
        dm.ProductsCURRENCY2_ID->SetAsInteger(ref(i, rows, 1));
        dm.Products.Post();

        dm.Requests.Append();
        dm.RequestsID->SetAsInteger(i + 1);
        dm.RequestsCUSTOMER_ID->SetAsInteger(ref(i, rows, 1));
        dm.RequestsDATE->SetAsDateTime(firstDay + i % 365);
        dm.RequestsFCLOSED->SetAsBoolean(i % 2 == 0);
        dm.RequestsREALCOST->SetAsFloat(150.0 + i % 50);
        dm.RequestsCOST->SetAsFloat(135.0 + i % 50);
        dm.RequestsDISCOUNTPERCENT->SetAsFloat(10.0);
        dm.RequestsPROFIT->SetAsFloat(25.5);
        dm.RequestsCURRENCY_ID->SetAsInteger(ref(i, rows, 1));
        dm.RequestsNOTES->SetAsString("Доставка до " + std::to_string(10 + i % 8) + ":00");
        dm.Requests.Post();
    }
    for (int i = 0; i < rows; ++i) {
        dm.StoresState.Append();
        dm.StoresStateSTORE_ID->SetAsInteger(ref(i, rows, 1));
        dm.StoresStatePRODUCT_ID->SetAsInteger(ref(i, rows, 5));
        dm.StoresStateQTY->SetAsFloat(5 + i % 40);
        dm.StoresState.Post();

        dm.ReqPos.Append();
        dm.ReqPosREQUEST_ID->SetAsInteger(ref(i, rows, 1));
        dm.ReqPosSTORE_ID->SetAsInteger(ref(i, rows, 1));
        dm.ReqPosPRODUCT_ID->SetAsInteger(ref(i, rows, 7));
        dm.ReqPosCOST->SetAsFloat(42.5 + i % 10);
        dm.ReqPosPROFIT->SetAsFloat(7.25);
        dm.ReqPosDATE->SetAsDateTime(firstDay + i % 365);
        dm.ReqPosQTY->SetAsFloat(1 + i % 5);
        dm.ReqPosCURRENCY_ID->SetAsInteger(ref(i, rows, 1));
        dm.ReqPos.Post();
    }

    dm.Commit();
    dm.FBatchMode = batch;
    // The ids above were set by hand, so the counters have to catch up before a new row typed by a
    // user asks for one.
    dm.PrimeIdCounters();
    for (std::size_t t = 0; t < store::kTableCount; ++t) dm.table(static_cast<store::TableId>(t)).First();
}

}  // namespace ui::test
