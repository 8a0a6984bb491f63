#include "store/DataModule.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "store/Errors.h"

using namespace store;

namespace {

class DataModuleTest : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    DataModuleTest() : dm(*GetParam(), makeStore(*GetParam(), dir / (GetParam()->isKD() ? "s.mdb" : "Data"))) {
        dm.DMCreate();
    }
    int addRow(Table& t, std::function<void()> fill = {}) {
        t.Append();
        if (fill) fill();
        int id = t.FindField("ID") ? t.FieldByName("ID").AsInteger() : 0;
        t.Post();
        return id;
    }
    TempDir dir;
    TDM dm;
};

}  // namespace

TEST_P(DataModuleTest, IdentitiesStartAtOneAndContinueAfterPriming) {
    EXPECT_EQ(addRow(dm.Products), 1);
    dm.Products.Append();
    dm.Products.Cancel();  // a cancelled row uses its ID up
    EXPECT_EQ(addRow(dm.Products), 3);

    dm.Products.Append();
    dm.ProductsID->SetAsInteger(57);
    dm.Products.Post();
    dm.Products.SetFilter("CATEGORY1_ID = 99");  // priming looks past the filter
    dm.PrimeIdCounters();
    EXPECT_EQ(dm.FLastProductID, 57);
    dm.Products.SetFilter("");
    EXPECT_EQ(addRow(dm.Products), 58);
}

TEST_P(DataModuleTest, NoNewRowOnceTheIdentitiesAreUsedUp) {
    // A handheld file may carry the highest ID there is; the next one does not exist.
    dm.Categories.Append();
    dm.CategoriesID->SetAsInteger(2147483647);
    dm.Categories.Post();
    dm.PrimeIdCounters();
    try {
        dm.Categories.Append();
        ADD_FAILURE() << "a new row was begun";
    } catch (const StoreError& e) {
        // Said in the window's language, naming the tab and what the user can do.
        EXPECT_EQ(std::string(e.what()),
                  "«Категории товаров»: для новой записи не осталось номера, наибольший номер 2147483647 уже "
                  "занят. Удалите запись с этим номером и запустите программу снова.");
    }
    EXPECT_EQ(dm.Categories.GetState(), Table::State::Browse);
    EXPECT_EQ(dm.Categories.RecordCount(), 1);
    EXPECT_EQ(dm.FLastCategoryID, 2147483647);
}

TEST_P(DataModuleTest, NewRowsTakeTheChosenCategoryAndStore) {
    bool categoryOn = false, storeOn = false;
    dm.ProductsCategoryCheckOn = [&] { return categoryOn; };
    dm.StoresStateStoreCheckOn = [&] { return storeOn; };
    for (int i = 0; i < 5; ++i) addRow(dm.Categories);
    for (int i = 0; i < 3; ++i) addRow(dm.StoresList);
    dm.Categories.Locate(5);
    dm.StoresList.Locate(2);

    dm.Products.Append();
    EXPECT_EQ(dm.ProductsCATEGORY1_ID->IsNull(), !GetParam()->zeroDefaultsWhenSwitchOff);
    EXPECT_EQ(dm.ProductsCATEGORY1_ID->AsInteger(), 0);
    dm.Products.Cancel();
    categoryOn = storeOn = true;
    dm.Products.Append();
    EXPECT_EQ(dm.ProductsCATEGORY1_ID->AsInteger(), 5);
    dm.Products.Cancel();
    dm.StoresState.Append();
    EXPECT_EQ(dm.StoresStateSTORE_ID->AsInteger(), 2);
    dm.StoresState.Cancel();
}

TEST_P(DataModuleTest, DeletionRulesKeepReferencesIntact) {
    dm.Currencies.Append();
    dm.CurrenciesID->SetAsInteger(0);  // 0 is an ordinary currency
    dm.Currencies.Post();
    int product = addRow(dm.Products, [&] {
        dm.ProductsCATEGORY1_ID->SetAsInteger(1);
        dm.ProductsCURRENCY1_ID->SetAsInteger(0);
        dm.ProductsCURRENCY2_ID->SetAsInteger(0);
    });
    int category = addRow(dm.Categories);
    int store = addRow(dm.StoresList);
    int customer = addRow(dm.Customers);
    int request = addRow(dm.Requests, [&] { dm.RequestsCUSTOMER_ID->SetAsInteger(customer); });
    for (int i = 0; i < 2; ++i) {
        addRow(dm.ReqPos, [&] {
            dm.ReqPosREQUEST_ID->SetAsInteger(request);
            dm.ReqPosPRODUCT_ID->SetAsInteger(product);
            dm.ReqPosSTORE_ID->SetAsInteger(store);
            dm.ReqPosCURRENCY_ID->SetAsInteger(0);
        });
    }
    addRow(dm.StoresState, [&] {
        dm.StoresStatePRODUCT_ID->SetAsInteger(product);
        dm.StoresStateSTORE_ID->SetAsInteger(store);
    });
    ASSERT_EQ(category, 1);

    dm.Currencies.First();
    dm.Currencies.Delete();
    dm.Products.First();
    EXPECT_EQ(dm.ProductsCURRENCY1_ID->AsInteger(), -1);
    EXPECT_EQ(dm.ProductsCURRENCY2_ID->AsInteger(), 0) << "the second currency keeps the old ID";
    dm.ReqPos.First();
    EXPECT_EQ(dm.ReqPosCURRENCY_ID->AsInteger(), -1);

    dm.Categories.First();
    dm.Categories.Delete();
    dm.Products.First();
    EXPECT_EQ(dm.ProductsCATEGORY1_ID->AsInteger(), 0);

    dm.StoresList.First();
    dm.StoresList.Delete();
    dm.StoresState.First();
    EXPECT_EQ(dm.StoresStateSTORE_ID->AsInteger(), 0);
    dm.ReqPos.First();
    EXPECT_EQ(dm.ReqPosSTORE_ID->AsInteger(), 0);

    dm.Customers.First();
    dm.Customers.Delete();
    dm.Requests.First();
    EXPECT_EQ(dm.RequestsCUSTOMER_ID->AsInteger(), 0);

    dm.Requests.First();
    dm.Requests.Delete();
    EXPECT_EQ(dm.ReqPos.RecordCount(), 0) << "a request's revenue lines go with it";

    addRow(dm.ReqPos, [&] { dm.ReqPosPRODUCT_ID->SetAsInteger(product); });
    dm.Products.First();
    dm.Products.Delete();
    EXPECT_EQ(dm.StoresState.RecordCount(), 0);
    EXPECT_EQ(dm.ReqPos.RecordCount(), 0);
}

TEST_P(DataModuleTest, BatchModeSilencesTheHandlers) {
    if (!GetParam()->hasBatchMode) GTEST_SKIP() << "no batch mode in this build";
    dm.FBatchMode = true;
    dm.Products.Append();
    EXPECT_TRUE(dm.ProductsID->IsNull());
    dm.ProductsID->SetAsInteger(9);
    dm.Products.Post();
    EXPECT_EQ(dm.FLastProductID, 0);
    dm.FBatchMode = false;
}

INSTANTIATE_TEST_SUITE_P(Both, DataModuleTest,
                         ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST(BuildTraitsTest, PrintsAsTheProgramName) {
    EXPECT_EQ(::testing::PrintToString(&BuildTraits::KD()), "DeskSundukKD");
    EXPECT_EQ(::testing::PrintToString(&BuildTraits::Sunduk()), "DeskSunduk");
    EXPECT_EQ(::testing::PrintToString(std::make_pair(&BuildTraits::KD(), &BuildTraits::Sunduk())),
              "(DeskSundukKD, DeskSunduk)");
}

TEST_P(DataModuleTest, OpenedForReadingTheTablesStandAtTheirFirstRowAndNoCounterIsPrimed) {
    for (int i = 0; i < 3; ++i) addRow(dm.Products);
    addRow(dm.Customers);
    dm.DMDestroy();
    TDM reader(*GetParam(),
               makeStore(*GetParam(), dir / (GetParam()->isKD() ? "s.mdb" : "Data"), OpenMode::ReadOnly));
    reader.OpenForReading();
    for (const TableDef& def : Tables()) EXPECT_TRUE(reader.table(def.id).Active()) << def.name;
    EXPECT_EQ(reader.ProductsID->AsInteger(), 1);
    EXPECT_EQ(reader.Products.RecordCount(), 3);
    EXPECT_EQ(reader.CustomersID->AsInteger(), 1);
    EXPECT_TRUE(reader.Categories.Eof());
    EXPECT_EQ(reader.FLastProductID, 0);
    EXPECT_EQ(reader.FLastCustomerID, 0);
    reader.DMDestroy();
}
