#include "store/DataModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/TempDir.h"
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

// Last finds the last row of the filtered set whether the row IDs were read before rows were stored
// out of order (new rows then stay shown until a refresh), are still unread, or the store was opened
// anew; every move from there gives the rows a walk from the first row gives.
TEST_P(DataModuleTest, LastRowUnderTheFilterAndTheMovesFromIt) {
    enum class Ids { ReadBeforeStoring, Unread, Reopened };
    struct Case {
        const char* filter;
        Ids ids;
        std::vector<int> shown;
    };
    const std::vector<int> all = {10, 15, 20, 30, 40, 50, 60};
    const Case cases[] = {
        {"", Ids::Unread, all},
        {"CATEGORY1_ID = 1", Ids::Unread, {10, 15, 30, 50}},
        {"CATEGORY1_ID = 0", Ids::Reopened, {20, 40, 60}},
        {"CATEGORY1_ID = 9", Ids::Reopened, {}},
        {"", Ids::ReadBeforeStoring, all},
        {"CATEGORY1_ID = 9", Ids::ReadBeforeStoring, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + std::to_string(static_cast<int>(c.ids)));
        TempDir folder;
        const auto path = folder / (GetParam()->isKD() ? "s.mdb" : "Data");
        auto store = std::make_unique<TDM>(*GetParam(), makeStore(*GetParam(), path));
        store->DMCreate();
        Table& products = store->Products;
        if (c.ids == Ids::ReadBeforeStoring) {
            products.SetFilter(c.filter);
            products.RecordCount();
        }
        auto add = [&](int id) {
            products.Append();
            store->ProductsID->SetAsInteger(id);
            store->ProductsCATEGORY1_ID->SetAsInteger(id % 20 == 0 ? 0 : 1);
            products.Post();
        };
        for (int id : {50, 10, 40, 20, 70}) add(id);
        ASSERT_TRUE(products.Locate(70));
        products.Delete();
        for (int id : {30, 60, 15}) add(id);
        if (c.ids == Ids::Reopened) {
            store->DMDestroy();
            store = std::make_unique<TDM>(*GetParam(), makeStore(*GetParam(), path));
            store->DMCreate();
        }
        Table& shown = store->Products;
        Field& id = *store->ProductsID;
        auto last = [&] {
            if (c.ids != Ids::ReadBeforeStoring) shown.SetFilter(c.filter);  // the row IDs unread again
            shown.Last();
        };
        const int n = static_cast<int>(c.shown.size());

        last();
        EXPECT_TRUE(shown.Eof());
        EXPECT_EQ(shown.Bof(), n == 0);
        if (n == 0) {
            EXPECT_EQ(shown.RecordCount(), 0);
        } else {
            EXPECT_EQ(id.AsInteger(), c.shown.back());
            EXPECT_EQ(shown.RecNo(), n - 1);
            EXPECT_EQ(shown.RecordCount(), n);

            last();
            std::vector<int> backwards;
            for (; !shown.Bof(); shown.Prior()) backwards.push_back(id.AsInteger());
            EXPECT_EQ(backwards, std::vector<int>(c.shown.rbegin(), c.shown.rend()));

            last();
            shown.First();
            EXPECT_TRUE(shown.Bof());
            EXPECT_EQ(id.AsInteger(), c.shown.front());

            last();
            shown.SetRecNo(n / 2);
            EXPECT_EQ(id.AsInteger(), c.shown[static_cast<std::size_t>(n / 2)]);
            EXPECT_EQ(shown.RecNo(), n / 2);

            last();
            shown.Next();
            EXPECT_TRUE(shown.Eof());
            EXPECT_EQ(id.AsInteger(), c.shown.back());
            EXPECT_TRUE(shown.Locate(c.shown.front()));
            EXPECT_EQ(shown.RecNo(), 0);
        }

        // A pending new row is stored by Last and, like every new row, shown until a refresh.
        last();
        shown.Append();
        id.SetAsInteger(99);
        store->ProductsCATEGORY1_ID->SetAsInteger(1);
        shown.Last();
        EXPECT_EQ(shown.RecordCount(), n + 1);
        EXPECT_EQ(id.AsInteger(), 99);
        EXPECT_EQ(shown.RecNo(), n);
        store->PrimeIdCounters();
        EXPECT_EQ(store->FLastProductID, 99);
        store->DMDestroy();
    }
}

// The row count and the walks that go without the row IDs (forward with the open scan, back by
// position in batch mode) meet the rows, positions and ends that the same moves meet over the row
// IDs read beforehand, whatever writes, moves and filter assignments come between.
TEST_P(DataModuleTest, WalksWithoutTheRowIdsAgreeWithTheWalksOverTheRowIds) {
    // Moves: F First, N Next, P Prior, L Last, S SetRecNo(2), K the export's backward count
    // (Last, then Prior until the beginning), B / b batch mode on / off; I the current ID, R RecNo,
    // C RecordCount; A append a row that passes the filter (IDs 15, 25, ...), E edit the current
    // row, D delete it, Q delete the row of ID 10 by a statement, U assign the filter of the table
    // that a lookup column reads (the rows are read with a new statement), X assign the same filter
    // again.
    struct Case {
        const char* filter;
        const char* moves;
    };
    const Case cases[] = {
        {"", "CFINININRNIC"},
        {"CATEGORY1_ID = 1", "FNNNNNNNNNNNIRCPIR"},
        {"", "FNNPIRNNIRLIRPPIRFI"},
        {"CATEGORY1_ID = 1", "BCFININIbRI"},
        {"", "BLPPPRIPIRFIb"},
        {"CATEGORY1_ID = 1", "BKIRNIRNIRb"},
        {"", "BKCFINNNNNNNNNNNNNIRb"},
        {"CATEGORY1_ID = 1", "BLPPAIRNINIRbC"},
        {"", "FNNDIRNIC"},
        {"CATEGORY1_ID = 1", "FNENIRPI"},
        {"", "FNNXIRNI"},
        {"CATEGORY1_ID = 1", "BLPPPDIRPIRb"},
        {"", "BLPPSIRPIb"},
        {"", "BLPPEIRNIb"},
        {"CATEGORY1_ID = 1", "BCFNNAINIRCb"},
        {"CATEGORY1_ID = 2", "BLPPPPIRb"},
        {"CATEGORY1_ID = 9", "BKCLPIRFNIb"},
        {"CATEGORY1_ID = 2", "BLPPIRPIRb"},
        {"", "BCACb"},
        {"", "FNNQNIX"},
        {"", "BLPPQPIRb"},
        {"", "FNNUNINI"},
        {"", "BFNNUNINIb"},
    };
    Table& products = dm.Products;
    Field& id = *dm.ProductsID;
    auto run = [&](const Case& c, bool readIdsFirst) {
        // A fresh set of rows for every run: IDs 10 to 120, every third one in category 2.
        products.EmptyTable();
        for (int i : {70, 10, 120, 40, 30, 90, 20, 60, 110, 50, 100, 80}) {
            products.Append();
            id.SetAsInteger(i);
            dm.ProductsCATEGORY1_ID->SetAsInteger(i % 30 == 0 ? 2 : 1);
            products.Post();
        }
        products.SetFilter(c.filter);  // the row IDs unread again
        if (readIdsFirst) products.ViewRowCount();
        std::string log;
        int appended = 15;
        for (const char* m = c.moves; *m; ++m) {
            log += *m;
            switch (*m) {
            case 'F': products.First(); break;
            case 'N': products.Next(); break;
            case 'P': products.Prior(); break;
            case 'L': products.Last(); break;
            case 'S': products.SetRecNo(2); break;
            case 'K': {
                products.Last();
                int n = 0;
                for (; !products.Bof(); ++n) products.Prior();
                log += std::to_string(n);
                break;
            }
            case 'B': products.F_SetBatchMode(true); break;
            case 'b': products.F_SetBatchMode(false); break;
            case 'I': log += std::to_string(id.AsInteger()); break;
            case 'R': log += std::to_string(products.RecNo()); break;
            case 'C': log += std::to_string(products.RecordCount()); break;
            case 'A':
                products.Append();
                id.SetAsInteger(appended);
                appended += 10;
                dm.ProductsCATEGORY1_ID->SetAsInteger(1);
                products.Post();
                break;
            case 'E':
                products.Edit();
                dm.ProductsNAME->SetAsString("edited");
                products.Post();
                break;
            case 'D': products.Delete(); break;
            case 'Q': products.ExecSQL("DELETE FROM " + quotedName(products.TableName()) + " WHERE [ID] = 10"); break;
            case 'U': dm.Categories.SetFilter(""); break;
            case 'X': products.SetFilter(c.filter); break;
            default: ADD_FAILURE() << "unknown move " << *m;
            }
            if (products.Bof() || products.Eof())
                log += std::string("/") + (products.Bof() ? "b" : "") + (products.Eof() ? "e" : "");
            log += " ";
        }
        // Where the moves leave the table, and the rows a walk from there meets.
        log += "| R" + std::to_string(products.RecNo()) + " C" + std::to_string(products.RecordCount()) + ":";
        for (products.First(); !products.Eof(); products.Next()) log += " " + std::to_string(id.AsInteger());
        return log;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.moves);
        EXPECT_EQ(run(c, false), run(c, true));
    }
    // What the first case meets, spelled out.
    EXPECT_EQ(run(cases[0], false),
              "C12/b F/b I10/b N I20 N I30 N R3 N I50 C12 | R4 C12: 10 20 30 40 50 60 70 80 90 100 110 120");
}
