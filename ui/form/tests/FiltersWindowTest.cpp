// The filter panels of the real window over a small store of its own, in both builds.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "MainForm.h"
#include "TestApp.h"
#include "WindowTest.h"
#include "handheld/Import.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/DateTime.h"
#include "ui/DateEdit.h"
#include "ui/PageControl.h"
#include "ui/PictureButton.h"
#include "ui/db/DBGrid.h"
#include "ui/db/DBNavigator.h"

namespace ui {
namespace {

using store::Table;

using test::settle;

// Builds a small shop of hand-numbered rows, works the switches, date boxes and picker grids of
// the real form, and compares the resulting filter texts and surviving rows with values worked out
// from that data. Tests act on the form and read the outcome back from the tables of the data
// module, so both the wording of a filter and its effect are pinned. A date part is a day count in
// one build and the typed text in the other, so expected strings go through the fixture's date
// helper. Row order in the filler matters, because pickers start on the first row of their table.
double day(int d, int m, int y) { return store::EncodeDate(y, m, d); }

// Rows chosen so that each filter part leaves a different set:
//   Categories 1, 2, 3 (3 has no products); Currencies 1, 2; StoresList 1, 2, 3; Customers 4, 5.
//   Products 1, 2 in category 1, 3 in category 2, 4 in none.
//   StoresState (store, product): (1,1) (1,3) (2,2) (3,4) (3,1).
//   Requests (id, customer, date, closed): (10,4,15.03.2001,yes) (11,5,10.06.2001,no)
//     (12,5,20.09.2001,yes) (13,5,05.02.2002,no) (14,4,20.12.2000,no).
//   ReqPos (request, store, currency, date): (12,3,1) (12,3,2) (12,1,1) on 20.09.2001,
//     (10,3,1,15.03.2001) (11,2,1,10.06.2001) (13,3,1,05.02.2002) (14,1,2,20.12.2000).
void fill(store::TDM& dm) {
    dm.FBatchMode = true;  // the ids are given here
    // Writes one id and name row into a lookup table. The fields passed must belong to the table
    // passed, since Append and Post act on the table while the values go in through the fields.
    auto named = [](Table& t, store::Field* id, store::Field* name, int idValue, const char* text) {
        t.Append();
        id->SetAsInteger(idValue);
        name->SetAsString(text);
        t.Post();
    };
    named(dm.Categories, dm.CategoriesID, dm.CategoriesNAME, 1, "Напитки");
    named(dm.Categories, dm.CategoriesID, dm.CategoriesNAME, 2, "Бакалея");
    named(dm.Categories, dm.CategoriesID, dm.CategoriesNAME, 3, "Пустая");
    named(dm.Currencies, dm.CurrenciesID, dm.CurrenciesNAME, 1, "руб");
    named(dm.Currencies, dm.CurrenciesID, dm.CurrenciesNAME, 2, "USD");
    named(dm.StoresList, dm.StoresListID, dm.StoresListNAME, 1, "Главный склад");
    named(dm.StoresList, dm.StoresListID, dm.StoresListNAME, 2, "Магазин на Ленина");
    named(dm.StoresList, dm.StoresListID, dm.StoresListNAME, 3, "Киоск у вокзала");
    named(dm.Customers, dm.CustomersID, dm.CustomersNAME, 4, "ООО «Ромашка»");
    named(dm.Customers, dm.CustomersID, dm.CustomersNAME, 5, "ИП Сидоров");

    // Product 4 has category 0, which matches no row of Categories. It is the one row left when an
    // empty picker yields the filter CATEGORY1_ID = 0.
    const struct { int id; const char* name; int category; double price; } products[] = {
        {1, "Чай", 1, 10.5}, {2, "Кофе", 1, 20.0}, {3, "Сахар", 2, 5.25}, {4, "Мыло", 0, 3.0}};
    for (const auto& p : products) {
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(p.id);
        dm.ProductsNAME->SetAsString(p.name);
        dm.ProductsCATEGORY1_ID->SetAsInteger(p.category);
        dm.ProductsPRICE1->SetAsFloat(p.price);
        dm.ProductsCURRENCY1_ID->SetAsInteger(1);
        dm.Products.Post();
    }
    // The order of these pairs is relied on: with category 1 chosen, the name lookup is expected
    // to give tea, blank, coffee, blank, tea down the rows, and record 1, counted from zero, is
    // the pair of store 1 and product 3.
    const int stock[][2] = {{1, 1}, {1, 3}, {2, 2}, {3, 4}, {3, 1}};
    for (const auto& s : stock) {
        dm.StoresState.Append();
        dm.StoresStateSTORE_ID->SetAsInteger(s[0]);
        dm.StoresStatePRODUCT_ID->SetAsInteger(s[1]);
        dm.StoresStateQTY->SetAsFloat(5);
        dm.StoresState.Post();
    }
    const struct { int id, customer; double date; bool closed; } requests[] = {
        {10, 4, day(15, 3, 2001), true}, {11, 5, day(10, 6, 2001), false},
        {12, 5, day(20, 9, 2001), true}, {13, 5, day(5, 2, 2002), false},
        {14, 4, day(20, 12, 2000), false}};
    for (const auto& r : requests) {
        dm.Requests.Append();
        dm.RequestsID->SetAsInteger(r.id);
        dm.RequestsCUSTOMER_ID->SetAsInteger(r.customer);
        dm.RequestsDATE->SetAsDateTime(r.date);
        dm.RequestsFCLOSED->SetAsBoolean(r.closed);
        dm.RequestsCURRENCY_ID->SetAsInteger(1);
        dm.Requests.Post();
    }
    // The last number is the product, which tells apart lines that agree in the rest. For
    // instance, the full revenue filter must leave the line with product 1, not the ones with 2 or
    // 3 from the same request.
    const struct { int request, store, currency; double date; int product; } lines[] = {
        {12, 3, 1, day(20, 9, 2001), 1}, {12, 3, 2, day(20, 9, 2001), 2},
        {12, 1, 1, day(20, 9, 2001), 3}, {10, 3, 1, day(15, 3, 2001), 1},
        {11, 2, 1, day(10, 6, 2001), 4}, {13, 3, 1, day(5, 2, 2002), 1},
        {14, 1, 2, day(20, 12, 2000), 2}};
    for (const auto& l : lines) {
        dm.ReqPos.Append();
        dm.ReqPosREQUEST_ID->SetAsInteger(l.request);
        dm.ReqPosSTORE_ID->SetAsInteger(l.store);
        dm.ReqPosCURRENCY_ID->SetAsInteger(l.currency);
        dm.ReqPosDATE->SetAsDateTime(l.date);
        dm.ReqPosPRODUCT_ID->SetAsInteger(l.product);
        dm.ReqPosQTY->SetAsFloat(1);
        dm.ReqPos.Post();
    }
    dm.FBatchMode = false;
    // The ids above were written by hand, so the counters have to catch up before a test adds a
    // row. With categories 1 to 3 stored, the next one added is expected to get 4.
    dm.PrimeIdCounters();
    // Appending leaves a table on its last row. Going back to the first makes the starting choice
    // category 1, store 1, currency 1, customer 4 and request 10, which the expected filters
    // assume wherever a test does not move the picker itself.
    for (std::size_t t = 0; t < store::kTableCount; ++t) dm.table(static_cast<store::TableId>(t)).First();
}

// Counts records by letting the reader call back once per record. A read that reports an error
// gives -1, so a missing or broken file cannot pass for a database with no records, which gives 0.
int recordsIn(const QString& file) {
    int records = 0;
    if (handheld::readDatabaseFile(file.toStdString(), [&](const std::uint8_t*, int) { ++records; }) != 0)
        return -1;
    return records;
}

class FiltersWindow : public test::WindowTest {
protected:
    // The qualification is needed: inside the class the plain name finds this member first, and
    // the call would recurse instead of reaching the namespace function.
    void fill(store::TDM& d) override { ui::fill(d); }

    // Tells which build the current parameter stands for. Expected values that differ between the
    // builds, such as date literals and empty new ids, branch on it.
    bool kd() const { return traits().isKD(); }
    // The date part as each build writes it: day count or the box text.
    std::string date(const char* kdLiteral, const char* typed) const { return kd() ? kdLiteral : typed; }

    // Ids of the rows the table presents, in order.
    static std::vector<int> ids(Table& t, store::Field* id) {
        // Walks the table from its first row and returns there afterwards, so the position held
        // before the call is lost. Check the current row before calling this. Rows hidden by the
        // filter do not appear in the result.
        std::vector<int> out;
        for (t.First(); !t.Eof(); t.Next()) out.push_back(id->AsInteger());
        t.First();
        return out;
    }
};

// Runs every TEST_P of this fixture once per build. The parameters are pointers to the traits
// objects, and buildName supplies the readable suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Builds, FiltersWindow,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         test::buildName);

TEST_P(FiltersWindow, StartsWithEveryRowShown) {
    for (Table* t : {&dm->Products, &dm->StoresState, &dm->ReqPos, &dm->Requests}) {
        EXPECT_EQ(t->Filter(), "") << t->Name();
    }
    EXPECT_EQ(dm->Products.RecordCount(), 4);
    EXPECT_EQ(dm->ReqPos.RecordCount(), 7);
    // These two starting dates are the ones later tests expect in their filters when they tick a
    // date switch without typing: day 36892 for the first and 37257 for the second.
    EXPECT_EQ(form->FromEdit->Text(), "01.01.2001");
    EXPECT_EQ(form->RToEdit->Text(), "01.01.2002");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_P(FiltersWindow, RevenueWithEveryPartOn) {
    // The picker is moved before its switch is ticked, so the filter is built with store 3 from
    // the start. The currency picker stays on its first row, which gives CURRENCY_ID = 1.
    ASSERT_TRUE(dm->StoresList.Locate(3));
    form->ReqPosStoreCheck->click();
    form->ReqPosCurrencyCheck->click();
    form->FromCheck->click();
    form->ToCheck->click();
    ASSERT_TRUE(dm->Requests.Locate(12));  // the request chosen on the requests tab
    form->ReqPosByRequest->click();
    settle();

    // The parts come in a fixed order, whatever the order of clicks: store, currency, from, to,
    // request. Of the seven lines, store 3 keeps four, currency 1 keeps three of those, the upper
    // date drops the line of request 13, and request 12 leaves the single line with product 1.
    EXPECT_EQ(dm->ReqPos.Filter(), "STORE_ID = 3 AND CURRENCY_ID = 1 AND DATE >= " +
                                       date("36892", "01.01.2001") + " AND DATE <= " +
                                       date("37257", "01.01.2002") + " AND REQUEST_ID = 12");
    EXPECT_EQ(dm->ReqPos.RecordCount(), 1);
    EXPECT_EQ(dm->ReqPosPRODUCT_ID->AsInteger(), 1);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_P(FiltersWindow, ToDateAloneOnBothTabs) {
    form->ToCheck->click();
    const std::string expected = "DATE <= " + date("37257", "01.01.2002");
    EXPECT_EQ(dm->ReqPos.Filter(), expected);
    EXPECT_TRUE(form->RToCheck->isChecked());
    EXPECT_EQ(dm->Requests.Filter(), expected);
    // The line and the request dated 05.02.2002 fall out, so six of seven lines and four of five
    // requests remain. Request 14 from December 2000 stays, because no lower bound is set.
    EXPECT_EQ(dm->ReqPos.RecordCount(), 6);
    EXPECT_EQ(ids(dm->Requests, dm->RequestsID), (std::vector<int>{10, 11, 12, 14}));
}

TEST_P(FiltersWindow, ClosedStateOfOneCustomer) {
    ASSERT_TRUE(dm->Customers.Locate(5));
    form->ClosedCheck->click();  // alone it changes nothing
    EXPECT_EQ(dm->Requests.Filter(), "");
    // The second click takes the tick off again, so the customer filter below is seen without any
    // closed state in force.
    form->ClosedCheck->click();
    form->RequestsCustomerCheck->click();
    EXPECT_EQ(dm->Requests.Filter(), "CUSTOMER_ID = 5");
    EXPECT_EQ(ids(dm->Requests, dm->RequestsID), (std::vector<int>{11, 12, 13}));

    // ClosedFilter decides whether the closed state takes part at all, and ClosedCheck which state
    // is wanted. With the box unticked the part reads NOT FCLOSED and leaves 11 and 13; ticked, it
    // reads FCLOSED and leaves 12.
    form->ClosedFilter->click();
    EXPECT_EQ(dm->Requests.Filter(), "CUSTOMER_ID = 5 AND NOT FCLOSED");
    EXPECT_EQ(ids(dm->Requests, dm->RequestsID), (std::vector<int>{11, 13}));
    form->ClosedCheck->click();
    EXPECT_EQ(dm->Requests.Filter(), "CUSTOMER_ID = 5 AND FCLOSED");
    EXPECT_EQ(ids(dm->Requests, dm->RequestsID), (std::vector<int>{12}));
    EXPECT_EQ(dm->ReqPos.Filter(), "");  // nothing on the revenue tab changed
}

TEST_P(FiltersWindow, FromSwitchTicksTheOtherTabAndNarrowsBothTables) {
    form->FromCheck->click();
    const std::string expected = "DATE >= " + date("36892", "01.01.2001");
    EXPECT_TRUE(form->RFromCheck->isChecked());
    EXPECT_EQ(dm->ReqPos.Filter(), expected);
    EXPECT_EQ(dm->Requests.Filter(), expected);
    EXPECT_EQ(dm->ReqPos.RecordCount(), 6);
    EXPECT_EQ(ids(dm->Requests, dm->RequestsID), (std::vector<int>{10, 11, 12, 13}));

    // The link between the two tabs must work in both directions: unticking the copy has to untick
    // the original and clear both tables.
    form->RFromCheck->click();  // and back from the requests tab
    EXPECT_FALSE(form->FromCheck->isChecked());
    EXPECT_EQ(dm->ReqPos.Filter(), "");
    EXPECT_EQ(dm->Requests.Filter(), "");
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_P(FiltersWindow, TypingInFromEditFollowsInRFromEditAtEveryKeystroke) {
    form->FromCheck->click();
    form->PageControl1->setCurrentPage(form->TabSheet6);
    form->FromEdit->setFocus();
    form->FromEdit->setCursorPosition(0);
    std::vector<QString> followed;
    std::vector<std::string> requestsFilters;
    // Qt runs slots in the order they were connected. This one is added after the form is built,
    // so the filter it records already reflects the text of the same change.
    QObject::connect(form->RFromEdit, &QLineEdit::textChanged, form.get(), [&] {
        followed.push_back(form->RFromEdit->Text());
        requestsFilters.push_back(dm->Requests.Filter());  // the handler of this change has run
    });

    QTest::keyClicks(form->FromEdit, "1603");  // over "01.01.2001"
    settle();

    EXPECT_EQ(form->FromEdit->Text(), "16.03.2001");
    // Four keys give three changes, because the typed 0 replaces a 0 and leaves the text as it
    // was. The others turn 01.01 into 11.01, then 16.01, then 16.03, and each of these passes
    // through the filter as a valid date.
    EXPECT_EQ(followed, (std::vector<QString>{"11.01.2001", "16.01.2001", "16.03.2001"}));
    EXPECT_EQ(requestsFilters, (std::vector<std::string>{"DATE >= " + date("36902", "11.01.2001"),
                                                        "DATE >= " + date("36907", "16.01.2001"),
                                                        "DATE >= " + date("36966", "16.03.2001")}));
    const std::string expected = "DATE >= " + date("36966", "16.03.2001");
    EXPECT_EQ(dm->ReqPos.Filter(), expected);
    EXPECT_EQ(dm->Requests.Filter(), expected);
    // From 16.03.2001 on, the lines of requests 10 (one day earlier) and 14 are gone, so five of
    // seven remain.
    EXPECT_EQ(dm->ReqPos.RecordCount(), 5);
    EXPECT_EQ(ids(dm->Requests, dm->RequestsID), (std::vector<int>{11, 12, 13}));
    // Four digits and the dot between them fill positions 0 to 4, and the place after the next dot
    // is 6. If the mirrored text were written back into this box, the cursor could jump and the
    // next digit would land elsewhere.
    EXPECT_EQ(form->FromEdit->cursorPosition(), 6);  // the mirror did not move the typing place
}

TEST_P(FiltersWindow, StoreSwitchTicksTheOtherTabAndNarrowsBothTables) {
    form->StoresStateStoreCheck->click();
    EXPECT_TRUE(form->ReqPosStoreCheck->isChecked());
    EXPECT_EQ(dm->StoresState.Filter(), "STORE_ID = 1");
    EXPECT_EQ(dm->ReqPos.Filter(), "STORE_ID = 1");
    EXPECT_EQ(dm->StoresState.RecordCount(), 2);
    EXPECT_EQ(dm->ReqPos.RecordCount(), 2);

    form->ReqPosStoreCheck->click();
    EXPECT_FALSE(form->StoresStateStoreCheck->isChecked());
    EXPECT_EQ(dm->StoresState.Filter(), "");
    EXPECT_EQ(dm->ReqPos.Filter(), "");
}

TEST_P(FiltersWindow, CategorySwitchNarrowsProductsAndStockLookupsButNotStockRows) {
    form->StoresStateCategoryCheck->click();
    EXPECT_TRUE(form->ProductsCategoryCheck->isChecked());
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 1");
    EXPECT_EQ(ids(dm->Products, dm->ProductsID), (std::vector<int>{1, 2}));
    // Stock has no category part of its own: its filter stays empty and its five rows stay. The
    // switch reaches this tab through the product lookups, which cannot see products that the
    // filter hides.
    EXPECT_EQ(dm->StoresState.Filter(), "");
    EXPECT_EQ(dm->StoresState.RecordCount(), 5);

    // The stock rows of products outside the category show no name, price or category.
    std::vector<std::string> names;
    for (dm->StoresState.First(); !dm->StoresState.Eof(); dm->StoresState.Next())
        names.push_back(dm->StoresStateProductName->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"Чай", "", "Кофе", "", "Чай"}));
    // SetRecNo counts from zero, so this is the second stock row, for product 3 in category 2. It
    // loses its lookups while category 1 is chosen and regains the name once the switch is off.
    dm->StoresState.SetRecNo(1);
    EXPECT_TRUE(dm->StoresStateProductPrice1->IsNull());
    EXPECT_EQ(dm->StoresStateProductCategoryName->AsString(), "");

    form->ProductsCategoryCheck->click();  // off from the products tab
    EXPECT_FALSE(form->StoresStateCategoryCheck->isChecked());
    EXPECT_EQ(dm->Products.Filter(), "");
    EXPECT_EQ(dm->Products.RecordCount(), 4);
    dm->StoresState.SetRecNo(1);
    EXPECT_EQ(dm->StoresStateProductName->AsString(), "Сахар");
}

// The refresh shows as a pending stock edit being stored.
TEST_P(FiltersWindow, CategorySwitchGoingOffFromEitherTabRefreshesStock) {
    for (QCheckBox* box : {form->ProductsCategoryCheck, form->StoresStateCategoryCheck}) {
        SCOPED_TRACE(box->objectName().toStdString());
        dm->StoresState.First();
        // Assigning a field puts the table into Edit, which makes the pending change a probe for
        // the refresh. In the second pass the quantity is already 42, so there the state checks
        // carry the proof, not the value.
        dm->StoresStateQTY->SetAsFloat(42);
        box->click();  // on: no refresh
        EXPECT_EQ(dm->StoresState.GetState(), Table::State::Edit);
        box->click();  // off
        EXPECT_EQ(dm->StoresState.GetState(), Table::State::Browse);
        EXPECT_EQ(dm->StoresStateQTY->AsFloat(), 42);
    }
}

TEST_P(FiltersWindow, EmptyPickerTableGivesIdZero) {
    // With no row to read an id from, the form is expected to use 0 rather than drop the part. The
    // filter then keeps product 4, the one stored with category 0.
    dm->Categories.EmptyTable();
    form->ProductsCategoryCheck->click();
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 0");
    EXPECT_EQ(ids(dm->Products, dm->ProductsID), (std::vector<int>{4}));
}

TEST_P(FiltersWindow, NewRowsTakeTheChosenCategoryAndStoreWhileTheSwitchIsOn) {
    ASSERT_TRUE(dm->Categories.Locate(2));
    ASSERT_TRUE(dm->StoresList.Locate(3));
    form->ProductsCategoryCheck->click();
    form->StoresStateStoreCheck->click();

    form->DBNavigator1->button(nbInsert)->click();
    EXPECT_EQ(dm->Products.GetState(), Table::State::Insert);
    EXPECT_EQ(dm->ProductsCATEGORY1_ID->AsInteger(), 2);
    // The unfinished row is cancelled before going on, so that no half-filled product or stock row
    // is stored by a later click and the next insert starts from Browse.
    form->DBNavigator1->button(nbCancel)->click();
    form->DBNavigator4->button(nbInsert)->click();
    EXPECT_EQ(dm->StoresStateSTORE_ID->AsInteger(), 3);
    form->DBNavigator4->button(nbCancel)->click();

    form->ProductsCategoryCheck->click();
    form->StoresStateStoreCheck->click();
    form->DBNavigator1->button(nbInsert)->click();
    // AsInteger gives 0 in both builds, so it cannot tell a stored zero from an empty field. The
    // IsNull check below does: KD holds a real 0, the other build holds null.
    EXPECT_EQ(dm->ProductsCATEGORY1_ID->AsInteger(), 0);
    EXPECT_EQ(dm->ProductsCATEGORY1_ID->IsNull(), !kd());  // DeskSunduk leaves it empty
    form->DBNavigator1->button(nbCancel)->click();
    form->DBNavigator4->button(nbInsert)->click();
    EXPECT_EQ(dm->StoresStateSTORE_ID->AsInteger(), 0);
    EXPECT_EQ(dm->StoresStateSTORE_ID->IsNull(), !kd());
    form->DBNavigator4->button(nbCancel)->click();
}

TEST_P(FiltersWindow, InvalidDateIsShownOncePerActionAndTheFilterKept) {
    // Puts a known filter in force first, so that the checks below can tell a filter kept from one
    // that was cleared or rebuilt without its date.
    form->ReqPosStoreCheck->click();
    ASSERT_EQ(dm->ReqPos.Filter(), "STORE_ID = 1");

    // Its switch off: not read, no harm.
    form->FromEdit->SetText(QStringLiteral("31.04.2001"));
    EXPECT_EQ(form->RFromEdit->Text(), "31.04.2001");
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(dm->ReqPos.Filter(), "STORE_ID = 1");

    form->FromCheck->click();
    // One click touches both tabs, and both would read the same bad date, yet a single message is
    // allowed. The size is asserted before element 0 is read, since indexing an empty list would
    // be undefined.
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0].toStdString(), "Дата «31.04.2001» недопустима: нужна существующая дата ДД.ММ.ГГГГ");
    EXPECT_TRUE(form->RFromCheck->isChecked());  // the copy made before the error stays
    EXPECT_EQ(dm->ReqPos.Filter(), "STORE_ID = 1");
    EXPECT_EQ(dm->Requests.Filter(), "");

    form->ToCheck->click();  // another action on the panel: told again
    EXPECT_EQ(dialogs.errors.size(), 2u);

    // Following another store reads the date too, but the user has been told.
    ASSERT_TRUE(dm->StoresList.Locate(2));
    settle();
    EXPECT_EQ(dialogs.errors.size(), 2u);
    // The stock filter has no date part, so it follows to store 2 at once. The revenue filter
    // needs the bad date and therefore keeps its last good text, still naming store 1.
    EXPECT_EQ(dm->StoresState.Filter(), "STORE_ID = 2");
    EXPECT_EQ(dm->ReqPos.Filter(), "STORE_ID = 1");

    // Correcting the copy on the other tab is enough. The revenue filter then catches up with what
    // it missed while the date was bad: store 2 and the upper date ticked in between.
    form->RFromEdit->SetText(QStringLiteral("01.04.2001"));
    settle();
    EXPECT_EQ(dialogs.errors.size(), 2u);
    EXPECT_EQ(form->FromEdit->Text(), "01.04.2001");
    const std::string dates =
        "DATE >= " + date("36982", "01.04.2001") + " AND DATE <= " + date("37257", "01.01.2002");
    EXPECT_EQ(dm->ReqPos.Filter(), "STORE_ID = 2 AND " + dates);
    EXPECT_EQ(dm->Requests.Filter(), dates);
}

TEST_P(FiltersWindow, MovingTheCategoriesGridOfTab2NarrowsProductsAgain) {
    form->ProductsCategoryCheck->click();
    ASSERT_EQ(dm->Products.RecordCount(), 2);

    form->PageControl1->setCurrentPage(form->TabSheet2);
    settle();
    // The cell's rectangle is known once the page is in front and laid out, hence the settle
    // before it. Row 1 counts from zero, so the click lands on category 2, whose one product is 3.
    QTest::mouseClick(form->DBGrid2->viewport(), Qt::LeftButton, {},
                      form->DBGrid2->visualRect(form->DBGrid2->model()->index(1, 0)).center());
    settle();
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 2");
    EXPECT_EQ(ids(dm->Products, dm->ProductsID), (std::vector<int>{3}));

    // Moves the table itself, with no click on a grid, to category 3, which has no products. The
    // picker on the products tab must show the same row as well as the filter following.
    dm->Categories.SetRecNo(2);
    settle();
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 3");
    EXPECT_EQ(dm->Products.RecordCount(), 0);
    EXPECT_EQ(form->ProductsCategoryGrid->currentIndex().row(), 2);
}

// A category being added has no settled id: products follow it once it is stored.
TEST_P(FiltersWindow, ARowBeingAddedInThePickersTableIsFollowedOnceStored) {
    form->ProductsCategoryCheck->click();
    form->PageControl1->setCurrentPage(form->TabSheet2);
    settle();
    form->DBNavigator2->button(nbInsert)->click();
    // Typing a name still leaves the row unposted, so the filter has to stay on category 1.
    // Following at this point would narrow products by an id that a cancel could take away.
    dm->CategoriesNAME->SetAsString("Новая");
    settle();
    ASSERT_EQ(dm->Categories.GetState(), Table::State::Insert);
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 1");

    form->DBNavigator2->button(nbPost)->click();
    settle();
    EXPECT_EQ(dm->CategoriesID->AsInteger(), 4);
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 4");
    EXPECT_EQ(dm->Products.RecordCount(), 0);
}

TEST_P(FiltersWindow, RevenueFollowsTheRequestChosenOnTheRequestsTab) {
    form->ReqPosByRequest->click();
    EXPECT_EQ(dm->ReqPos.Filter(), "REQUEST_ID = 10");
    form->PageControl1->setCurrentPage(form->TabSheet8);
    settle();
    // The third row from the top is request 12, which the filler gave three lines.
    QTest::mouseClick(form->DBGrid10->viewport(), Qt::LeftButton, {},
                      form->DBGrid10->visualRect(form->DBGrid10->model()->index(2, 1)).center());
    settle();
    EXPECT_EQ(dm->RequestsID->AsInteger(), 12);
    EXPECT_EQ(dm->ReqPos.Filter(), "REQUEST_ID = 12");
    EXPECT_EQ(dm->ReqPos.RecordCount(), 3);
}

TEST_P(FiltersWindow, RepaintingThePickersKeepsAPendingEditAndTheRow) {
    form->ProductsCategoryCheck->click();
    dm->Products.Next();
    dm->ProductsNAME->SetAsString("Кофе в зёрнах");
    ASSERT_EQ(dm->Products.GetState(), Table::State::Edit);

    // Painting must have no effect on data. repaint draws at once, while update queues a paint
    // that runs during the wait below; both ways must leave the edit pending and the row in place.
    for (DBGrid* picker : {form->ProductsCategoryGrid, form->StoresStateCategoryGrid, form->StoresStateStoreGrid,
                           form->ReqPosStoreGrid, form->ReqPosCurrencyGrid, form->RequestsCustomerGrid}) {
        picker->repaint();
        picker->viewport()->repaint();
        picker->update();
    }
    form->repaint();
    QTest::mouseMove(form->DBNavigator1->button(nbFirst));  // a tooltip on its way
    QTest::qWait(50);
    settle();

    EXPECT_EQ(dm->Products.GetState(), Table::State::Edit);
    EXPECT_EQ(dm->ProductsNAME->AsString(), "Кофе в зёрнах");
    EXPECT_EQ(dm->Products.RecNo(), 1);
    // Cancelling brings the old name back, which shows that the edit had been pending all along
    // and was not stored by any of the painting.
    dm->Products.Cancel();
    EXPECT_EQ(dm->ProductsNAME->AsString(), "Кофе");
}

// Posting, refreshing or renaming the chosen category keeps its id: the narrowed grid stays put.
TEST_P(FiltersWindow, ChangesThatKeepTheChosenIdKeepTheNarrowedRow) {
    form->ProductsCategoryCheck->click();
    // Steps off the first row on purpose: a filter applied again that sent the grid to its top
    // would show as record 0 instead of 1.
    dm->Products.Next();
    ASSERT_EQ(dm->Products.RecNo(), 1);

    dm->Categories.Refresh();
    settle();
    dm->CategoriesNAME->SetAsString("Напитки и соки");
    settle();
    dm->Categories.Post();
    settle();
    dm->Currencies.Next();  // unrelated
    settle();
    form->PageControl1->setCurrentPage(form->TabSheet4);
    settle();
    form->PageControl1->setCurrentPage(form->TabSheet1);
    settle();

    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 1");
    EXPECT_EQ(dm->Products.RecNo(), 1);
}

TEST_P(FiltersWindow, ATabComingToTheFrontBringsItsFilterUpToDate) {
    form->ProductsCategoryCheck->click();
    form->RequestsCustomerCheck->click();
    // Wipes the filters directly in the tables while the switches stay ticked, which leaves form
    // and tables out of step until a page change repairs them.
    dm->Products.SetFilter("");  // as if a move had gone unseen
    dm->Requests.SetFilter("");

    form->PageControl1->setCurrentPage(form->TabSheet4);
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = 1");
    // A page brings up to date what it shows and no more. TabSheet4 needs the products filter for
    // its lookups, while the requests filter waits for its own tab.
    EXPECT_EQ(dm->Requests.Filter(), "");
    form->PageControl1->setCurrentPage(form->TabSheet8);
    EXPECT_EQ(dm->Requests.Filter(), "CUSTOMER_ID = 4");
}

TEST_P(FiltersWindow, ExportWritesTheRowsThatPass) {
    form->ProductsCategoryCheck->click();
    form->FromCheck->click();
    const QString out = dir.filePath(QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(out));
    form->ExportPath->setText(out);
    form->ExportButton->click();
    settle();

    EXPECT_TRUE(dialogs.errors.empty());
    // Filtered tables export what passes: two products in category 1, and six lines and four
    // requests once those of December 2000 are dropped. Categories and stock carry no filter here
    // and go out whole.
    EXPECT_EQ(recordsIn(out + "/ZN_Products.pdb"), 2);
    EXPECT_EQ(recordsIn(out + "/ZN_Categories.pdb"), 3);
    EXPECT_EQ(recordsIn(out + "/ZN_StoresState.pdb"), 5);
    EXPECT_EQ(recordsIn(out + "/ZN_ReqPos.pdb"), 6);
    EXPECT_EQ(recordsIn(out + "/ZN_Requests.pdb"), 4);
    // The export's walk may leave the picker on another category: the filter follows it.
    EXPECT_EQ(dm->Products.Filter(), "CATEGORY1_ID = " + std::to_string(dm->CategoriesID->AsInteger()));
}

TEST_P(FiltersWindow, ClearingEmptiesEveryRowWithFiltersInForce) {
    form->ProductsCategoryCheck->click();
    form->StoresStateStoreCheck->click();
    form->FromCheck->click();
    form->ClearAllTables->click();
    settle();

    EXPECT_TRUE(dialogs.errors.empty());
    for (std::size_t t = 0; t < store::kTableCount; ++t) {
        Table& table = dm->table(static_cast<store::TableId>(t));
        // The filter is removed before counting. Otherwise rows that survived the clearing but do
        // not pass would stay hidden, and the count of 0 would prove nothing.
        table.SetFilter("");
        EXPECT_EQ(table.RecordCount(), 0) << table.Name();
    }
    EXPECT_TRUE(form->ProductsCategoryCheck->isChecked());
}

}  // namespace
}  // namespace ui
