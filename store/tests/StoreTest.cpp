#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "testing/TempDir.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Errors.h"

using namespace store;
namespace fs = std::filesystem;

namespace {

struct Kind {
    const BuildTraits* traits;
    const char* location;  // file or folder inside the test's folder
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.traits->programName << " in " << kind.location; }

class StoreKinds : public ::testing::TestWithParam<Kind> {
protected:
    fs::path location() const { return dir / GetParam().location; }
    std::unique_ptr<Store> make() const { return makeStore(*GetParam().traits, location()); }
    TempDir dir;
};

}  // namespace

TEST_P(StoreKinds, NewStoreIsCreatedWithTheSchemaAndKeepsRows) {
    {
        TDM dm(*GetParam().traits, make());
        dm.DMCreate();
        for (const TableDef& def : Tables()) EXPECT_EQ(dm.table(def.id).RecordCount(), 0) << def.name;
        dm.Customers.Append();
        dm.CustomersNAME->SetAsString("Иванов");
        dm.Customers.Post();
        dm.Categories.Append();
        dm.CategoriesNAME->SetAsString("Чай");
        dm.Categories.Post();
        dm.Products.Append();
        dm.ProductsCATEGORY1_ID->SetAsInteger(dm.CategoriesID->AsInteger());
        dm.Products.Post();
        dm.DMDestroy();
    }
    TDM dm(*GetParam().traits, make());
    dm.DMCreate();
    // Products opens before Categories; its lookups still find the category.
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Чай");
    dm.Customers.First();
    EXPECT_EQ(dm.CustomersNAME->AsString(), "Иванов");
    EXPECT_EQ(dm.FLastCustomerID, 1);
}

TEST_P(StoreKinds, ReopensAfterEveryKindOfStatementWasUsed) {
    TDM dm(*GetParam().traits, make());
    dm.DMCreate();
    dm.Categories.Append();
    dm.Categories.Post();
    dm.Products.Append();
    dm.ProductsCATEGORY1_ID->SetAsInteger(1);
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "");  // the edit buffer's lookup statement
    dm.Products.Post();
    dm.DMDestroy();  // must let go of the files: the next open takes them exclusively
    EXPECT_NO_THROW(dm.DMCreate());
    EXPECT_EQ(dm.Products.RecordCount(), 1);
}

TEST_P(StoreKinds, ClosingStoresWhatWasTypedLast) {
    {
        TDM dm(*GetParam().traits, make());
        dm.DMCreate();
        dm.Customers.Append();
        dm.CustomersNAME->SetAsString("Петров");
        dm.Categories.Append();  // begun, never filled in
        dm.DMDestroy();
    }
    TDM dm(*GetParam().traits, make());
    dm.DMCreate();
    EXPECT_EQ(dm.Customers.RecordCount(), 1);
    EXPECT_EQ(dm.CustomersNAME->AsString(), "Петров");
    EXPECT_EQ(dm.Categories.RecordCount(), 0);

    dm.Customers.Append();
    dm.CustomersID->SetAsInteger(1);  // taken: the store refuses it
    EXPECT_THROW(dm.DMDestroy(), StoreError);
    EXPECT_FALSE(dm.IsOpen());
}

// SQLite reads an unknown double-quoted name as a string literal, so a missing column would become
// its own name: our names are bare or in brackets, and every connection refuses the double quotes.
TEST_P(StoreKinds, AnUnknownColumnIsAnErrorHoweverItIsQuoted) {
    TDM dm(*GetParam().traits, make());
    dm.DMCreate();
    const std::string table = quotedName(dm.Products.TableName());
    EXPECT_NO_THROW(Statement(dm.store().db(), "SELECT [PRICE2], PRICE2 FROM " + table));
    for (const std::string column : {"\"PRICE3\"", "[PRICE3]", "PRICE3"}) {
        SCOPED_TRACE(column);
        EXPECT_THROW(Statement(dm.store().db(), "SELECT " + column + " FROM " + table), StoreError);
    }
    EXPECT_EQ(quotedName("PRICE2"), "[PRICE2]");
}

TEST_P(StoreKinds, SecondOpenerIsRefused) {
    auto first = make();
    first->Open();
    auto second = make();
    EXPECT_THROW(second->Open(), StoreError);
    first->Close(false);
    EXPECT_NO_THROW(second->Open());
    second->Close(false);
}

// A program killed mid-change leaves a hot journal; the next one to open the store for writing
// rolls it back and finds the rows as they were, whatever the kind of store.
TEST_P(StoreKinds, OpensForWritingAfterACrashMidChange) {
    {
        TDM dm(*GetParam().traits, make());
        dm.DMCreate();
        dm.Customers.Append();
        dm.CustomersNAME->SetAsString("Иванов");
        dm.Customers.Post();
        dm.DMDestroy();
    }
    const pid_t child = fork();
    if (child == 0) {
        auto store = makeStore(*GetParam().traits, location(), OpenMode::MustExist);
        store->Open();
        store->db().StartTransaction();
        store->db().exec("DELETE FROM " + store->tableName(tableDef(TableId::Customers)));
        store->db().writeCachedPages();  // the change reaches the file, the journal beside it
        _exit(0);                        // and no commit, no rollback: as if killed here
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    for (OpenMode mode : {OpenMode::MustExist, OpenMode::CreateIfMissing}) {
        TDM dm(*GetParam().traits, makeStore(*GetParam().traits, location(), mode));
        ASSERT_NO_THROW(dm.DMCreate());
        EXPECT_EQ(dm.Customers.RecordCount(), 1);
        EXPECT_EQ(dm.CustomersNAME->AsString(), "Иванов");
        dm.DMDestroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Both, StoreKinds,
                         ::testing::Values(Kind{&BuildTraits::KD(), "Sundukon14.mdb"},
                                           Kind{&BuildTraits::Sunduk(), "Data"}),
                         [](const auto& info) { return std::string(info.param.traits->programName); });

TEST(Store, ForeignFilesAreRefusedAndLeftByteForByte) {
    TempDir dir;
    const std::string access97 = std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(2000, '\x5a');
    const std::string otherSqlite = [] {
        std::string s = "SQLite format 3";
        s.push_back('\0');
        s += std::string(200, '\0');
        return s;
    }();
    for (const std::string& content : {access97, otherSqlite, std::string("short")}) {
        fs::path file = dir / "Sundukon14.mdb";
        { std::ofstream(file, std::ios::binary) << content; }
        TDM dm(BuildTraits::KD(), std::make_unique<EmbeddedStore>(file));
        EXPECT_THROW(dm.DMCreate(), StoreError);
        dm.DMDestroy();
        EXPECT_EQ(readFile(file), content);
        EXPECT_FALSE(fs::exists(dir / "Sundukon14.mdb-journal"));
    }

    fs::create_directories(dir / "Data");
    { std::ofstream(dir / "Data" / "Requests.DB", std::ios::binary) << access97; }
    DataFolderStore folder(dir / "Data");
    EXPECT_THROW(folder.Open(), StoreError);
    EXPECT_EQ(readFile(dir / "Data" / "Requests.DB"), access97);
}

TEST(Store, DataFolderHoldsOneFilePerTableAndOneTransactionSpansThem) {
    TempDir dir;
    TDM dm(BuildTraits::Sunduk(), makeStore(BuildTraits::Sunduk(), dir / "Data"));
    dm.DMCreate();
    for (const TableDef& def : Tables()) EXPECT_TRUE(fs::exists(dir / "Data" / def.fileName)) << def.fileName;

    dm.StartTransaction();
    dm.Products.Append();
    dm.Products.Post();
    dm.Customers.Append();
    dm.Customers.Post();
    dm.Rollback();
    EXPECT_EQ(dm.Products.RecordCount(), 0);
    EXPECT_EQ(dm.Customers.RecordCount(), 0);
    // The statements of the deletion rules name the bare tables.
    EXPECT_NO_THROW(dm.Products.ExecSQL("delete from StoresState where PRODUCT_ID = ?", {std::int64_t{1}}));
}
