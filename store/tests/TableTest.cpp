/*
 * Drives Table through the data module against a real store in a temporary folder, and checks what
 * a user of the tables would see. The fixture's helpers add rows by the ordinary path of a new
 * row, field writes and Post; the tests then move, filter, edit or delete and look at the state,
 * the field values and the exact refusals. Much of it turns on the pending row: moves, refreshes
 * and deletions in other tables store it, and a refusal must keep it. Other tests cover lookups
 * between tables, rollback of failed deletions and the notices sent to bound links.
 */
#include "store/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <regex>

#include "testing/TempDir.h"
#include "store/DataModule.h"
#include "store/Errors.h"

using namespace store;

namespace {

class TableTest : public ::testing::Test {
protected:
    TableTest() : dm(BuildTraits::KD(), makeStore(BuildTraits::KD(), dir / "Sundukon14.mdb")) { dm.DMCreate(); }

    // The ID is written after Insert, so it replaces whatever the new-row handler put there.
    // Categories may hold a cursor or an edit when this is called; afterwards the table is back to
    // browsing.
    void addCategory(int id, const std::string& name) {
        dm.Categories.Insert();
        dm.CategoriesID->SetAsInteger(id);
        dm.CategoriesNAME->SetAsString(name);
        dm.Categories.Post();
    }
    void addProduct(int id, const std::string& name, int category) {
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(id);
        dm.ProductsNAME->SetAsString(name);
        dm.ProductsCATEGORY1_ID->SetAsInteger(category);
        dm.Products.Post();
    }
    // Walks with the table's own cursor: it sees only rows the filter passes, stores a pending row
    // on the way, and leaves the table at its end.
    std::vector<int> productIds() {
        std::vector<int> ids;
        for (dm.Products.First(); !dm.Products.Eof(); dm.Products.Next()) ids.push_back(dm.ProductsID->AsInteger());
        return ids;
    }

    // Must stay ahead of dm: members are built in this order and destroyed in reverse, so the
    // store file's folder outlives the open store.
    TempDir dir;
    TDM dm;
};

}  // namespace

TEST_F(TableTest, CursorWalksInAscendingIdWithBeginAndEndTests) {
    EXPECT_TRUE(dm.Products.Bof() && dm.Products.Eof());
    dm.Products.Last();
    EXPECT_TRUE(dm.Products.Bof() && dm.Products.Eof()) << "an empty table is at both ends after Last";

    addProduct(30, "c", 0);
    addProduct(10, "a", 0);
    addProduct(20, "b", 0);
    // Stored as 30, 10, 20 but walked by ID: the order of insertion plays no part in a keyed
    // table.
    EXPECT_EQ(productIds(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(dm.Products.RecordCount(), 3);

    dm.Products.Last();
    EXPECT_TRUE(dm.Products.Eof());
    EXPECT_FALSE(dm.Products.Bof());
    EXPECT_EQ(dm.ProductsID->AsInteger(), 30);
    int n = 0;  // the walk that counts rows backwards
    // Bof turns true only when Prior finds no earlier row. From 30 the steps go to 20, to 10, and
    // then stay on 10 with Bof set, so n ends at 3, the number of rows, and 10 is still current.
    while (!dm.Products.Bof()) {
        dm.Products.Prior();
        ++n;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(dm.ProductsID->AsInteger(), 10);
}

TEST_F(TableTest, InsertionOrderForTablesWithoutKey) {
    // The numbers are deliberately unsorted: with no key, rows come back as they were stored, even
    // though Insert is used and not Append.
    for (int product : {5, 3, 9}) {
        dm.StoresState.Insert();
        dm.StoresStatePRODUCT_ID->SetAsInteger(product);
        dm.StoresState.Post();
    }
    std::vector<int> order;
    for (dm.StoresState.First(); !dm.StoresState.Eof(); dm.StoresState.Next())
        order.push_back(dm.StoresStatePRODUCT_ID->AsInteger());
    EXPECT_EQ(order, (std::vector<int>{5, 3, 9}));
}

TEST_F(TableTest, PendingRowIsStoredByTheNextMoveAndEmptyColumnsReadAsZero) {
    dm.Products.Append();  // the new-row handler issues ID 1
    dm.ProductsNAME->SetAsString("pending");
    // No Post is called: the name was written, so moving to the first row stores the new one
    // before going on.
    dm.Products.First();
    EXPECT_EQ(dm.Products.GetState(), Table::State::Browse);
    EXPECT_EQ(dm.Products.RecordCount(), 1);
    EXPECT_EQ(dm.ProductsNAME->AsString(), "pending");
    EXPECT_EQ(dm.ProductsPRICE1->AsFloat(), 0.0);
    EXPECT_EQ(dm.ProductsCURRENCY2_ID->AsInteger(), 0);
    EXPECT_EQ(dm.ProductsNOTES->AsString(), "");
    // Requests has no rows at all, so these reads have no current row behind them and still give
    // zero and false.
    EXPECT_EQ(dm.RequestsDATE->AsDateTime(), 0.0);
    EXPECT_FALSE(dm.RequestsFCLOSED->AsBoolean());

    dm.ProductsNAME->SetAsString("edited");  // a browsing table goes into edit
    // Neither a filter assignment, even of an empty filter, nor a reload may drop what was just
    // typed.
    dm.Products.SetFilter("");
    EXPECT_EQ(dm.ProductsNAME->AsString(), "edited");
    dm.Products.Refresh();
    EXPECT_EQ(dm.ProductsNAME->AsString(), "edited");
}

TEST_F(TableTest, CancelDropsTheNewRowAndInsertRunsTheHandlerFirst) {
    int handled = 0;
    // Takes the place of the module's own handler for this table, so only this counter runs when
    // the row is begun.
    dm.Categories.OnNewRecord = [&](Table&) { ++handled; };
    dm.Categories.Insert();
    EXPECT_EQ(handled, 1);
    dm.Categories.Cancel();
    EXPECT_EQ(dm.Categories.RecordCount(), 0);
    EXPECT_TRUE(dm.Categories.Bof() && dm.Categories.Eof());
}

TEST_F(TableTest, TextIsCutToTheColumnWidthInCharacters) {
    std::string cyrillic;
    for (int i = 0; i < 60; ++i) cyrillic += "Ж";
    addProduct(1, cyrillic, 0);
    // Rereads the row, so the check sees the stored text and not just what the field held.
    dm.Products.Refresh();
    EXPECT_EQ(dm.ProductsNAME->AsString(), cyrillic.substr(0, 50 * 2));  // two bytes per character

    std::string notes(5000, 'n');
    dm.ProductsNOTES->SetAsString(notes);
    dm.Products.Post();
    EXPECT_EQ(dm.ProductsNOTES->AsString().size(), 5000u) << "memo columns have no width";

    // The width counts characters, not bytes: "жжж" is six bytes, and two characters of it are
    // four bytes.
    EXPECT_EQ(cutToCharacters("abc", 5), "abc");
    EXPECT_EQ(cutToCharacters("жжж", 2), "жж");
}

TEST_F(TableTest, TextKeepsOnlyWhatWindows1251HoldsFromTheMomentItIsWritten) {
    // Characters outside the code page become one '?' each, however many bytes they took: the
    // four-byte emoji in "a😀b" gives "a?b".
    struct Case {
        const char* typed;
        const char* held;
    };
    const Case cases[] = {
        {"Чай «Ёлка» № 5 — 12,5 € ™", "Чай «Ёлка» № 5 — 12,5 € ™"},  // all in the code page
        {"café ☕", "caf? ?"},
        {"Ελλάδα", "??????"},
        {"a😀b", "a?b"},
        {"bad Ã byte", "bad ? byte"},
    };
    addProduct(1, "", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dm.ProductsNAME->SetAsString(c.typed);
        EXPECT_EQ(dm.ProductsNAME->AsString(), c.held) << "before the row is stored";
        // SetValue must convert just as SetAsString does; the added line break shows that control
        // characters pass unchanged.
        dm.ProductsNOTES->SetValue(std::string(c.typed) + "\r\n2");
        EXPECT_EQ(dm.ProductsNOTES->AsString(), std::string(c.held) + "\r\n2");
        dm.Products.Post();
        dm.Products.Refresh();
        EXPECT_EQ(dm.ProductsNAME->AsString(), c.held);
    }
    // One '?' per character, so the width counts the characters that were typed.
    std::string wide;
    // The sign takes three bytes, yet 60 of them give 50 question marks: a width counted in bytes
    // would have cut much earlier.
    for (int i = 0; i < 60; ++i) wide += "茶";
    dm.ProductsNAME->SetAsString(wide);
    EXPECT_EQ(dm.ProductsNAME->AsString(), std::string(50, '?'));
    dm.Products.Cancel();
}

TEST_F(TableTest, LookupsHonourTheOtherTablesFilter) {
    addCategory(1, "Чай");
    addCategory(2, "Кофе");
    addProduct(1, "Зелёный", 1);
    addProduct(2, "Арабика", 2);
    // Category 7 is never created, so this product's lookup has nothing to find.
    addProduct(3, "Без категории", 7);
    dm.StoresState.Insert();
    dm.StoresStatePRODUCT_ID->SetAsInteger(2);
    dm.StoresState.Post();

    dm.Products.Locate(2);
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Кофе");
    dm.Products.Locate(3);
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "") << "a missing category shows empty";

    dm.StoresState.First();
    EXPECT_EQ(dm.StoresStateProductName->AsString(), "Арабика");
    // The stock row names product 2, product 2 names category 2, and that category's name is
    // shown.
    EXPECT_EQ(dm.StoresStateProductCategoryName->AsString(), "Кофе") << "two lookups deep";

    dm.Products.Edit();  // the edit buffer shows the lookups as well
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "");
    dm.ProductsCATEGORY1_ID->SetAsInteger(1);
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Чай");
    dm.Products.Cancel();

    // Leaves only product 1 visible, so the stock row for product 2 finds no product. Its own
    // record must remain while its lookups turn empty, and the price reads as null and not as
    // zero.
    dm.Products.SetFilter("CATEGORY1_ID = 1");
    EXPECT_EQ(dm.Products.RecordCount(), 1);
    dm.StoresState.Refresh();
    EXPECT_EQ(dm.StoresState.RecordCount(), 1) << "the stock rows stay";
    EXPECT_EQ(dm.StoresStateProductName->AsString(), "");
    EXPECT_EQ(dm.StoresStateProductCategoryName->AsString(), "");
    EXPECT_TRUE(dm.StoresStateProductPrice1->IsNull());

    dm.Products.SetFilter("");
    dm.StoresState.Refresh();
    EXPECT_EQ(dm.StoresStateProductName->AsString(), "Арабика");
}

TEST_F(TableTest, ARowBeingTypedShowsTheLookupTableAsItNowStands) {
    addCategory(1, "Чай");
    dm.Products.Append();  // a product being typed in, its category not there yet
    dm.ProductsNAME->SetAsString("Пуэр");
    dm.ProductsCATEGORY1_ID->SetAsInteger(2);
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "");
    // Works on another table while the product is still being typed; the pending product must stay
    // open and its lookup must find the new category at once.
    addCategory(2, "Кофе");  // the user adds it on the categories tab
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Кофе");
    dm.Categories.Locate(2);
    dm.CategoriesNAME->SetAsString("Кофе в зёрнах");
    dm.Categories.Post();
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Кофе в зёрнах");
    dm.Products.Post();
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Кофе в зёрнах");

    dm.Products.Edit();
    // Opening the stored row for edit gives the same name; the rename that follows must reach this
    // buffer too, without any refresh of Products.
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Кофе в зёрнах");
    dm.CategoriesNAME->SetAsString("Кофе молотый");
    dm.Categories.Post();
    EXPECT_EQ(dm.ProductsCategory1Name->AsString(), "Кофе молотый") << "an edit buffer follows as well";
    dm.Products.Cancel();
}

TEST_F(TableTest, RefusedFilterKeepsTheOldOne) {
    addProduct(1, "a", 1);
    addProduct(2, "b", 2);
    dm.Products.SetFilter("CATEGORY1_ID = 2");
    // The refusal has to come before anything is replaced: both the filter text and the visible
    // rows must still be the old ones.
    EXPECT_THROW(dm.Products.SetFilter("CATEGORY1_ID = 1 OR 1=1"), StoreError);
    EXPECT_EQ(dm.Products.Filter(), "CATEGORY1_ID = 2");
    EXPECT_EQ(productIds(), (std::vector<int>{2}));
}

TEST_F(TableTest, FilterAssignmentMakesTheFirstRowCurrentAndRefreshKeepsIt) {
    // IDs 1, 3 and 5 get category 1; 2 and 4 get category 0.
    for (int id = 1; id <= 5; ++id) addProduct(id, "p", id % 2);
    dm.Products.Locate(4);
    dm.Products.Refresh();
    EXPECT_EQ(dm.ProductsID->AsInteger(), 4);
    // Row 4 was current but does not match, and the cursor goes to the first match, 1. Refresh, in
    // contrast, stays on the row it had.
    dm.Products.SetFilter("CATEGORY1_ID = 1");
    EXPECT_EQ(dm.ProductsID->AsInteger(), 1);
    EXPECT_EQ(productIds(), (std::vector<int>{1, 3, 5}));
    // No row can satisfy both conditions, so the table counts as empty and stands at both ends.
    dm.Products.SetFilter("CATEGORY1_ID = 0 AND CATEGORY1_ID = 1");
    EXPECT_TRUE(dm.Products.Bof() && dm.Products.Eof());
}

TEST_F(TableTest, DeleteAbortIsSilentAndFailureUndoesTheHandlersStatements) {
    addCategory(0, "none");
    addCategory(5, "five");
    addProduct(1, "p", 5);
    dm.Categories.First();
    // The module's handler aborts this deletion; that must not reach the caller as an exception,
    // so no EXPECT_THROW is needed.
    dm.Categories.Delete();  // ID 0 cannot be deleted
    EXPECT_EQ(dm.Categories.RecordCount(), 2);

    dm.Categories.Last();
    // Replaces the module's handler. Its statement changes a product and then the handler fails,
    // so the deletion must undo the statement along with itself and pass the error on.
    dm.Categories.BeforeDelete = [&](Table&) {
        dm.Products.ExecSQL("update ZN_Products set CATEGORY1_ID = 0 where CATEGORY1_ID = ?", {std::int64_t{5}});
        throw StoreError("disk on fire");
    };
    EXPECT_THROW(dm.Categories.Delete(), StoreError);
    EXPECT_EQ(dm.Categories.RecordCount(), 2);
    // The statement went past the Products table, so only a reload shows what the store really
    // holds.
    dm.Products.Refresh();
    EXPECT_EQ(dm.ProductsCATEGORY1_ID->AsInteger(), 5) << "the handler's statement was rolled back";
}

TEST_F(TableTest, DuplicateIdIsRefusedAndTheRowStaysPending) {
    addProduct(1, "a", 0);
    dm.Products.Append();
    dm.ProductsID->SetAsInteger(1);
    EXPECT_THROW(dm.Products.Post(), StoreError);
    // A refused Post leaves the row open, so the user can mend it; only Cancel gives it up.
    EXPECT_EQ(dm.Products.GetState(), Table::State::Insert);
    dm.Products.Cancel();
    EXPECT_EQ(dm.Products.RecordCount(), 1);
}

TEST_F(TableTest, GridViewShowsThePendingRowAndTheEditBuffer) {
    addProduct(1, "a", 0);
    addProduct(3, "c", 0);
    dm.PrimeIdCounters();
    dm.Products.Last();
    // Begun with the cursor on row 3, the new row shows at index 1, between the stored rows 1 and
    // 3, and counts among the view's rows before it is stored.
    dm.Products.Insert();
    dm.ProductsID->SetAsInteger(2);
    dm.ProductsNAME->SetAsString("new");
    ASSERT_EQ(dm.Products.ViewRowCount(), 3);
    EXPECT_EQ(dm.Products.ViewCurrentRow(), 1);
    int name = dm.ProductsNAME->Index();
    EXPECT_EQ(dm.Products.ViewValue(0, name), Value{std::string("a")});
    EXPECT_EQ(dm.Products.ViewValue(1, name), Value{std::string("new")});
    EXPECT_EQ(dm.Products.ViewValue(2, name), Value{std::string("c")});
    EXPECT_TRUE(dm.Products.Modified());
    // Index 2 is counted with the pending row included. Moving there stores that row first, so the
    // count becomes 3 and row 3 is current.
    dm.Products.ViewSetCurrentRow(2);  // the row shown below the new one
    EXPECT_EQ(dm.ProductsID->AsInteger(), 3);
    EXPECT_EQ(dm.Products.RecordCount(), 3);
    EXPECT_FALSE(dm.Products.Modified());
    dm.Products.Append();
    EXPECT_FALSE(dm.Products.Modified()) << "the new-row handler's writes do not count";
    dm.Products.Cancel();
    EXPECT_EQ(dm.Products.ViewRowCount(), 3);
}

TEST_F(TableTest, BatchModeHoldsNotificationsBack) {
    struct Counter : DataLink {
        int changes = 0;
        void DataSetChanged() override { ++changes; }
        void DataSetScrolled() override { ++changes; }
    } link;
    dm.SProducts.AddLink(&link);
    dm.Products.F_SetBatchMode(true);
    // Posting and moving would normally notify the link; nothing may arrive until the batch ends,
    // and then a single notice stands for all of it.
    addProduct(1, "a", 0);
    dm.Products.First();
    EXPECT_EQ(link.changes, 0);
    dm.Products.F_SetBatchMode(false);
    EXPECT_EQ(link.changes, 1);
    // The link is a local that dies before the fixture's dm, so the source must let go of its
    // pointer first.
    dm.SProducts.RemoveLink(&link);
}

TEST_F(TableTest, ALinkThatGoesWhileOthersAreToldIsNotToldAnyMore) {
    // A control told of a change may close another one bound to the same source (a grid closing
    // its editor); the one that went must not be called.
    struct Told : DataLink {
        int changes = 0;
        void DataSetChanged() override { ++changes; }
    };
    auto second = std::make_unique<Told>();
    struct Closer : DataLink {
        DataSource* source = nullptr;
        // Points at the test's own pointer, so resetting it here is visible there: a null second
        // proves that this callback ran.
        std::unique_ptr<Told>* other = nullptr;
        void DataSetChanged() override {
            if (*other) {
                // Taken off the source before it is destroyed; the other way round the source
                // would keep a pointer to a dead object. The check above makes later notices
                // harmless once it has gone.
                source->RemoveLink(other->get());
                other->reset();
            }
        }
    } first;
    first.source = &dm.SProducts;
    first.other = &second;
    dm.SProducts.AddLink(&first);
    dm.SProducts.AddLink(second.get());
    addProduct(1, "a", 0);
    EXPECT_EQ(second, nullptr);
    Told third;
    dm.SProducts.AddLink(&third);
    dm.Products.Refresh();
    // At least one notice, since a refresh may send more than one.
    EXPECT_GE(third.changes, 1) << "the links that stay are still told";
    dm.SProducts.RemoveLink(&first);
    dm.SProducts.RemoveLink(&third);
}

TEST_F(TableTest, AMoveGivesUpANewRowNobodyWroteTo) {
    addProduct(1, "a", 0);
    dm.Products.Append();  // the new-row handler's ID does not count as a write
    dm.Products.First();
    EXPECT_EQ(dm.Products.RecordCount(), 1);
    dm.Products.Insert();
    // Only the second row gets a name, so Refresh stores just that one: one product before, two
    // after.
    dm.Products.Insert();  // a second new row gives the first up
    dm.ProductsNAME->SetAsString("b");
    dm.Products.Refresh();
    EXPECT_EQ(dm.Products.RecordCount(), 2);
}

TEST_F(TableTest, AFailedDeletionKeepsAnEditPendingInAnotherTable) {
    addCategory(5, "five");
    addProduct(1, "old", 5);
    dm.Products.First();
    dm.ProductsNAME->SetAsString("typed");  // pending, not yet stored
    dm.Categories.BeforeDelete = [&](Table& t) {
        // Runs the module's real deletion rule first, then fails as if the store had broken down
        // after the rule's work was done.
        dm.CategoriesBeforeDelete(t);  // its refresh of Products runs inside the deletion
        throw StoreError("disk full");
    };
    dm.Categories.First();
    EXPECT_THROW(dm.Categories.Delete(), StoreError);
    EXPECT_EQ(dm.Categories.RecordCount(), 1);
    // The typed name must survive although the deletion was rolled back. If it had been stored as
    // part of that deletion, the rollback would have taken it along.
    dm.Products.Refresh();
    EXPECT_EQ(dm.ProductsNAME->AsString(), "typed");
    EXPECT_EQ(dm.ProductsCATEGORY1_ID->AsInteger(), 5) << "the rule's statement was undone";
}

TEST_F(TableTest, ADeletionStoresOtherTablesRowsButNotOverTheOneTheStoreRefuses) {
    addCategory(1, "one");
    addProduct(1, "a", 0);
    addProduct(2, "b", 0);
    for (int product : {1, 2}) {
        dm.StoresState.Append();
        dm.StoresStatePRODUCT_ID->SetAsInteger(product);
        dm.StoresState.Post();
    }
    dm.Categories.First();
    dm.CategoriesNAME->SetAsString("renamed");  // stored by the deletion
    dm.Products.Last();
    // Turns product 2 into a second product 1. The explicit Post below fails and leaves the edit
    // open, and its message is kept for comparison with the deletion's.
    dm.ProductsID->SetAsInteger(1);  // a duplicate: refused
    dm.ProductsNAME->SetAsString("typed");
    std::string refusal;
    try {
        dm.Products.Post();
    } catch (const StoreError& e) {
        refusal = e.what();
    }
    ASSERT_FALSE(refusal.empty());

    dm.StoresState.First();
    try {
        // Deleting a stock row first has to store pending rows of other tables. Products refuses
        // again, so the deletion stops with that same message and nothing is deleted.
        dm.StoresState.Delete();
        ADD_FAILURE() << "the deletion went ahead";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
    }
    EXPECT_EQ(dm.StoresState.RecordCount(), 2);
    EXPECT_EQ(dm.Products.GetState(), Table::State::Edit);
    EXPECT_EQ(dm.ProductsID->AsInteger(), 1);
    EXPECT_EQ(dm.ProductsNAME->AsString(), "typed");
    // The category's edit was good, so it stays stored even though the deletion itself did not
    // happen.
    EXPECT_EQ(dm.Categories.GetState(), Table::State::Browse);
    EXPECT_EQ(dm.CategoriesNAME->AsString(), "renamed");

    // Once the user mends the row, the same deletion stores it and goes ahead.
    dm.ProductsID->SetAsInteger(3);
    // The edited product is now 3, so this deletion can store it: products 1 and 2 have become 1
    // and 3.
    dm.StoresState.Delete();
    EXPECT_EQ(dm.StoresState.RecordCount(), 1);
    EXPECT_EQ(productIds(), (std::vector<int>{1, 3}));
}

TEST_F(TableTest, AKeyedRowWithoutIdIsRefusedOnPost) {
    // The store would pick the ID after the highest, beyond what 32 bits hold.
    addProduct(2147483647, "last", 0);
    for (Table* t : {&dm.Products, &dm.Categories, &dm.Currencies, &dm.StoresList, &dm.Requests, &dm.Customers}) {
        // Counted for each table, because Products already has a row and the others have none.
        const int rows = t->RecordCount();
        t->Append();
        // Removes any ID the new-row handler has issued, which would otherwise let the row be
        // stored.
        t->FieldByName("ID").Clear();
        try {
            t->Post();
            ADD_FAILURE() << t->Name() << ": stored without ID";
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()), "Поле 'ID' должно иметь значение") << t->Name();
        }
        EXPECT_EQ(t->GetState(), Table::State::Insert) << t->Name();
        t->Cancel();
        EXPECT_EQ(t->RecordCount(), rows) << t->Name();
    }
    // An ID emptied in a stored row is refused the same way; an unkeyed table needs none.
    dm.Products.First();
    dm.ProductsID->Clear();
    EXPECT_THROW(dm.Products.Post(), StoreError);
    dm.Products.Cancel();
    dm.StoresState.Append();
    dm.StoresStateQTY->SetAsInteger(4);
    dm.StoresState.Post();
    EXPECT_EQ(dm.StoresState.RecordCount(), 1);
    EXPECT_EQ(productIds(), (std::vector<int>{2147483647}));
}

// Reals reach the handheld as 4-byte singles: what typed text a single cannot hold is refused, as a
// load refuses it, instead of becoming an infinity on the handheld.
TEST_F(TableTest, RealColumnsTakeWhatASingleHolds) {
    // Starts with the quote that closes the field name, so each expected message is put together
    // from a beginning and this common end.
    const std::string range = "': допустимы числа от -3.4028235e38 до 3.4028235e38";
    struct Case {
        const char* typed;
        std::string error;  // empty: taken
    };
    const Case cases[] = {
        {"3.4028235e38", ""},  // the largest single, as the grid shows it
        {"-3.4028235e38", ""},
        {"3.4028235677973362e38", ""},  // the largest double that rounds to it
        {"1e-50", ""},                  // rounds to 0, as 0.1 rounds to the nearest single
        {"3.4028236e38", "Значение 3.4028236e38 недопустимо для поля 'PRICE1" + range},
        {"-1e39", "Значение -1e39 недопустимо для поля 'PRICE1" + range},
        {"1e300", "Значение 1e300 недопустимо для поля 'PRICE1" + range},
        {"inf", "Значение 'inf' недопустимо для поля 'PRICE1': ожидается число"},
        {"nan", "Значение 'nan' недопустимо для поля 'PRICE1': ожидается число"},
    };
    addProduct(1, "a", 0);
    // The check happens when the text is written, before Post. An accepted value is kept as the
    // full double: 1e-50 reads back as 1e-50, although a single would make it 0. A refused case
    // with an empty expected error fails on the message comparison.
    for (const Case& c : cases) {
        dm.Products.Edit();
        try {
            dm.ProductsPRICE1->SetAsString(c.typed);
            EXPECT_TRUE(c.error.empty()) << c.typed << ": taken";
            dm.Products.Post();
            EXPECT_EQ(dm.ProductsPRICE1->AsFloat(), std::strtod(c.typed, nullptr)) << c.typed;
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.typed;
            dm.Products.Cancel();
        }
    }
}

TEST_F(TableTest, IntegerColumnsHoldOnlyThirtyTwoBitValues) {
    const std::string range = "': допустимы целые числа от -2147483648 до 2147483647";
    struct Case {
        const char* name;
        // Each case goes through a different way of writing, since every one of them has to hold
        // the limit.
        std::function<void()> write;
        std::string error;
    };
    Field& category = *dm.ProductsCATEGORY1_ID;
    // The values sit just past the limits or would pass if bits were dropped: 2147483647.5 rounds
    // up to 2147483648, and the low 32 bits of -4294967296 are all zero.
    const Case cases[] = {
        {"text one above", [&] { category.SetAsString("2147483648"); },
         "Значение 2147483648 недопустимо для поля 'CATEGORY1_ID" + range},
        {"text one below", [&] { category.SetAsString(" -2147483649 "); },
         "Значение -2147483649 недопустимо для поля 'CATEGORY1_ID" + range},
        {"text beyond 64 bits", [&] { category.SetAsString("99999999999999999999"); },
         "Значение 99999999999999999999 недопустимо для поля 'CATEGORY1_ID" + range},
        {"float", [&] { dm.ProductsID->SetAsFloat(3e9); }, "Значение 3e+09 недопустимо для поля 'ID" + range},
        {"float rounding up", [&] { category.SetAsFloat(2147483647.5); },
         "Значение 2147483647.5 недопустимо для поля 'CATEGORY1_ID" + range},
        {"not a number", [&] { category.SetAsFloat(std::nan("")); },
         "Значение nan недопустимо для поля 'CATEGORY1_ID" + range},
        {"value", [&] { dm.StoresStateQTY->SetValue(std::int64_t{1} << 31); },
         "Значение 2147483648 недопустимо для поля 'QTY" + range},
        {"text value", [&] { dm.StoresStateQTY->SetValue(std::string("-4294967296")); },
         "Значение -4294967296 недопустимо для поля 'QTY" + range},
        {"past the fields", [&] {
             // Puts the value in the row without the field's check, so here it is Post that must
             // refuse.
             dm.Products.setCurrentValue(category.Index(), std::int64_t{5000000000});
             dm.Products.Post();
         },
         "Значение 5000000000 недопустимо для поля 'CATEGORY1_ID" + range},
    };
    addProduct(1, "a", 0);
    dm.StoresState.Append();
    dm.StoresState.Post();
    for (const Case& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << c.name << ": written";
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
        // A case may have opened an edit in either table, so both are cancelled before the next
        // one.
        dm.Products.Cancel();
        dm.StoresState.Cancel();
    }
    // Reloads to show that none of the refused writes reached the store: the ID and the category
    // are those of the first addProduct.
    dm.Products.Refresh();
    EXPECT_EQ(dm.ProductsID->AsInteger(), 1);
    EXPECT_EQ(category.AsInteger(), 0);

    // The ends of the range are values like any other.
    for (std::int32_t v : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        category.SetAsString(std::to_string(v));
        dm.Products.Post();
        dm.Products.Refresh();
        EXPECT_EQ(category.AsInteger(), v);
        EXPECT_EQ(category.AsString(), std::to_string(v));
    }
}

// Whatever a user types wrong into a column of any table, the refusal reads in Russian: once the
// value and the column's name are taken out, no Latin word is left.
TEST_F(TableTest, TypedValuesAreRefusedInRussian) {
    // Text and memo columns have no entry, because these strings are valid content for them; such
    // fields are skipped below. The dates include days that do not exist: 2001 was no leap year,
    // so 29 February is refused.
    const std::map<FieldType, std::vector<std::string>> wrong = {
        {FieldType::Integer, {"abc", "1.5", "12x", "99999999999999999999"}},
        {FieldType::Float, {"abc", "1,5", "1.2.3", "inf", "nan", "1e39"}},
        {FieldType::DateTime, {"abc", "31.02.2001", "01.01.2001 25:00", "29.02.2001 10:00:00", "01.13.2001",
                               "01.01.2001 10", "01.01.10000"}},
        {FieldType::Boolean, {"abc", "yes", "2"}},
    };
    // Two letters or more, so a lone Latin letter left in the message does not count as a word.
    const std::regex latinWord("[A-Za-z]{2,}");
    int tried = 0;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        // Relies on the table IDs being numbered from 0 without gaps.
        Table& t = dm.table(static_cast<TableId>(i));
        for (const auto& field : t.Fields()) {
            const auto cases = wrong.find(field->DataType());
            if (cases == wrong.end()) continue;
            for (const std::string& typed : cases->second) {
                SCOPED_TRACE(std::string(t.Def().name) + "." + field->FieldName() + " = " + typed);
                t.Append();
                try {
                    field->SetAsString(typed);
                    ADD_FAILURE() << "taken";
                } catch (const StoreError& e) {
                    std::string rest = e.what();
                    // Removes every occurrence of the typed text and then of the column's name,
                    // which may rightly be Latin. The inner loop ends because each pass shortens
                    // the text, so the typed samples must not be empty.
                    for (const std::string& known : {typed, field->FieldName()})
                        for (std::size_t at; (at = rest.find(known)) != std::string::npos;) rest.erase(at, known.size());
                    EXPECT_FALSE(std::regex_search(rest, latinWord)) << e.what();
                    EXPECT_NE(std::string(e.what()).find("недопустимо для поля '" + field->FieldName() + "'"),
                              std::string::npos)
                        << e.what();
                }
                t.Cancel();
                ++tried;
            }
        }
    }
    // Guards against a run that passes because the loops found hardly any columns to try.
    EXPECT_GT(tried, 40);
}
