/*
 * Ties the tables to one store: caches pointers to their fields, adds lookup fields that read
 * through other tables, and hooks the tables' events. The hooks give new rows their IDs and,
 * before a row is deleted, delete or redirect the rows that refer to it. DMCreate opens the store,
 * then the tables, then sets the ID counters; DMDestroy posts pending rows, closes the tables and
 * then the store. The handlers share the counters and FBatchMode, and while FBatchMode is set they
 * do nothing. A rollback makes the browsing tables read the store again.
 */
#include "store/DataModule.h"

#include <exception>
#include <limits>
#include <map>
#include <string>

#include "store/Errors.h"

namespace store {

TDM::TDM(const BuildTraits& traits, std::unique_ptr<Store> store)
    : Products(tableDef(TableId::Products), traits),
      Categories(tableDef(TableId::Categories), traits),
      Currencies(tableDef(TableId::Currencies), traits),
      StoresState(tableDef(TableId::StoresState), traits),
      StoresList(tableDef(TableId::StoresList), traits),
      ReqPos(tableDef(TableId::ReqPos), traits),
      Requests(tableDef(TableId::Requests), traits),
      Customers(tableDef(TableId::Customers), traits),
      SProducts(Products),
      SCategories(Categories),
      SCurrencies(Currencies),
      SStoresState(StoresState),
      SStoresList(StoresList),
      SReqPos(ReqPos),
      SRequests(Requests),
      SCustomers(Customers),
      traits_(&traits),
      store_(std::move(store)) {
    // The handlers set below use these cached field pointers, so binding comes before any table
    // event can fire.
    bindFields();
    addLookups();

    // Each handler captures this, so the module has to stay at its address for as long as its
    // tables can raise events.
    Products.OnNewRecord = [this](Table& t) { ProductsNewRecord(t); };
    Categories.OnNewRecord = [this](Table& t) { CategoriesNewRecord(t); };
    Currencies.OnNewRecord = [this](Table& t) { CurrenciesNewRecord(t); };
    StoresList.OnNewRecord = [this](Table& t) { StoresListNewRecord(t); };
    Requests.OnNewRecord = [this](Table& t) { RequestsNewRecord(t); };
    Customers.OnNewRecord = [this](Table& t) { CustomersNewRecord(t); };
    // StoresState gets no ID from its handler, only a default store; ReqPos is given no handler
    // here.
    StoresState.OnNewRecord = [this](Table& t) { StoresStateNewRecord(t); };

    // The handlers read the ID from the table's current row, so they rely on the row being deleted
    // still being the current one.
    Products.BeforeDelete = [this](Table& t) { ProductsBeforeDelete(t); };
    Categories.BeforeDelete = [this](Table& t) { CategoriesBeforeDelete(t); };
    Currencies.BeforeDelete = [this](Table& t) { CurrenciesBeforeDelete(t); };
    StoresList.BeforeDelete = [this](Table& t) { StoresListBeforeDelete(t); };
    Customers.BeforeDelete = [this](Table& t) { CustomersBeforeDelete(t); };
    Requests.BeforeDelete = [this](Table& t) { RequestsBeforeDelete(t); };

    // A row the store refuses stays pending with what the user typed; its error stops the change.
    store_->db().beforeCompoundChange = [this] { PostPendingRows(/*cancelRefused*/ false); };
    // After a failed change is rolled back the tables read the store again.
    store_->db().onRollback = [this] { RefreshOpenTables(); };
}

// Refreshes only tables in the Browse state: closed ones are skipped, and so is one whose row is
// being edited or inserted, which keeps what was typed out of the refresh.
void TDM::RefreshOpenTables() {
    for (std::size_t i = 0; i < kTableCount; ++i) {
        Table& t = table(static_cast<TableId>(i));
        if (t.GetState() == Table::State::Browse) t.Refresh();
    }
}

TDM::~TDM() {
    try {
        DMDestroy();
    } catch (...) {
        // Destruction must not throw; the caller that wants the error runs DMDestroy itself.
    }
}

// Looks each field up by name once, so later access needs no search. The pointers stay in use
// after addLookups() adds further fields, so a table must not move its existing field objects when
// it gains one.
void TDM::bindFields() {
    auto f = [](Table& t, const char* name) { return &t.FieldByName(name); };
    ProductsID = f(Products, "ID");
    ProductsNAME = f(Products, "NAME");
    ProductsNOTES = f(Products, "NOTES");
    ProductsCATEGORY1_ID = f(Products, "CATEGORY1_ID");
    ProductsPRICE1 = f(Products, "PRICE1");
    ProductsCURRENCY1_ID = f(Products, "CURRENCY1_ID");
    ProductsPRICE2 = f(Products, "PRICE2");
    ProductsCURRENCY2_ID = f(Products, "CURRENCY2_ID");
    CategoriesID = f(Categories, "ID");
    CategoriesNAME = f(Categories, "NAME");
    CurrenciesID = f(Currencies, "ID");
    CurrenciesNAME = f(Currencies, "NAME");
    CurrenciesRATE = f(Currencies, "RATE");
    StoresStateSTORE_ID = f(StoresState, "STORE_ID");
    StoresStatePRODUCT_ID = f(StoresState, "PRODUCT_ID");
    StoresStateQTY = f(StoresState, "QTY");
    StoresListID = f(StoresList, "ID");
    StoresListNAME = f(StoresList, "NAME");
    StoresListNOTES = f(StoresList, "NOTES");
    ReqPosREQUEST_ID = f(ReqPos, "REQUEST_ID");
    ReqPosSTORE_ID = f(ReqPos, "STORE_ID");
    ReqPosPRODUCT_ID = f(ReqPos, "PRODUCT_ID");
    ReqPosCOST = f(ReqPos, "COST");
    ReqPosPROFIT = f(ReqPos, "PROFIT");
    ReqPosDATE = f(ReqPos, "DATE");
    ReqPosQTY = f(ReqPos, "QTY");
    ReqPosCURRENCY_ID = f(ReqPos, "CURRENCY_ID");
    RequestsID = f(Requests, "ID");
    RequestsCUSTOMER_ID = f(Requests, "CUSTOMER_ID");
    RequestsDATE = f(Requests, "DATE");
    RequestsFCLOSED = f(Requests, "FCLOSED");
    RequestsREALCOST = f(Requests, "REALCOST");
    RequestsCOST = f(Requests, "COST");
    RequestsDISCOUNTPERCENT = f(Requests, "DISCOUNTPERCENT");
    RequestsPROFIT = f(Requests, "PROFIT");
    RequestsCURRENCY_ID = f(Requests, "CURRENCY_ID");
    RequestsNOTES = f(Requests, "NOTES");
    CustomersID = f(Customers, "ID");
    CustomersNAME = f(Customers, "NAME");
    CustomersNOTES = f(Customers, "NOTES");
}

// Each lookup names the key field in its own table, the table to search and the field to return.
// Some go through another lookup: for a StoresState row with PRODUCT_ID 7, ProductCategoryName
// asks product 7 for Category1Name, which in turn finds the category's NAME by that product's
// CATEGORY1_ID. The lookups of Products are therefore added before those of StoresState.
void TDM::addLookups() {
    using T = FieldType;
    auto add = [](Table& t, const char* name, T type, Table& other, const char* key, const char* result) {
        return &t.AddLookupField(name, type, LookupDef{&other, key, result});
    };
    ProductsCategory1Name = add(Products, "Category1Name", T::Text, Categories, "CATEGORY1_ID", "NAME");
    ProductsCurrency1Name = add(Products, "Currency1Name", T::Text, Currencies, "CURRENCY1_ID", "NAME");

    StoresStateProductName = add(StoresState, "ProductName", T::Text, Products, "PRODUCT_ID", "NAME");
    StoresStateStoreName = add(StoresState, "StoreName", T::Text, StoresList, "STORE_ID", "NAME");
    StoresStateProductCategoryName =
        add(StoresState, "ProductCategoryName", T::Text, Products, "PRODUCT_ID", "Category1Name");
    StoresStateProductPrice1 = add(StoresState, "ProductPrice1", T::Float, Products, "PRODUCT_ID", "PRICE1");
    StoresStateProductPrice2 = add(StoresState, "ProductPrice2", T::Float, Products, "PRODUCT_ID", "PRICE2");
    StoresStateProductCurrency =
        add(StoresState, "ProductCurrency", T::Text, Products, "PRODUCT_ID", "Currency1Name");
    // Null in the KD build, which has no such field; code shared by both builds has to test the
    // pointer before using it.
    StoresStateProductCategoryID =
        traits_->isKD() ? nullptr
                        : add(StoresState, "ProductCategoryID", T::Integer, Products, "PRODUCT_ID", "CATEGORY1_ID");

    // Both builds get the same two lookups; only the order in which they are added differs. The
    // same holds for the two of Requests below.
    if (traits_->isKD()) {
        ReqPosProductName = add(ReqPos, "ProductName", T::Text, Products, "PRODUCT_ID", "NAME");
        ReqPosStoreName = add(ReqPos, "StoreName", T::Text, StoresList, "STORE_ID", "NAME");
    } else {
        ReqPosStoreName = add(ReqPos, "StoreName", T::Text, StoresList, "STORE_ID", "NAME");
        ReqPosProductName = add(ReqPos, "ProductName", T::Text, Products, "PRODUCT_ID", "NAME");
    }
    ReqPosCurrencyName = add(ReqPos, "CurrencyName", T::Text, Currencies, "CURRENCY_ID", "NAME");

    if (traits_->isKD()) {
        RequestsCustomerName = add(Requests, "CustomerName", T::Text, Customers, "CUSTOMER_ID", "NAME");
        RequestsCurrencyName = add(Requests, "CurrencyName", T::Text, Currencies, "CURRENCY_ID", "NAME");
    } else {
        RequestsCurrencyName = add(Requests, "CurrencyName", T::Text, Currencies, "CURRENCY_ID", "NAME");
        RequestsCustomerName = add(Requests, "CustomerName", T::Text, Customers, "CUSTOMER_ID", "NAME");
    }
}

// Loops elsewhere cast 0 to kTableCount - 1 to TableId and call this, so the enumerators have to
// run from 0 without gaps, and a new one needs its case here and in source().
Table& TDM::table(TableId id) {
    switch (id) {
    case TableId::Products: return Products;
    case TableId::Categories: return Categories;
    case TableId::Currencies: return Currencies;
    case TableId::StoresState: return StoresState;
    case TableId::StoresList: return StoresList;
    case TableId::ReqPos: return ReqPos;
    case TableId::Requests: return Requests;
    case TableId::Customers: return Customers;
    }
    // Reached only with a value that is none of the enumerators.
    return Products;
}

DataSource& TDM::source(TableId id) {
    switch (id) {
    case TableId::Products: return SProducts;
    case TableId::Categories: return SCategories;
    case TableId::Currencies: return SCurrencies;
    case TableId::StoresState: return SStoresState;
    case TableId::StoresList: return SStoresList;
    case TableId::ReqPos: return SReqPos;
    case TableId::Requests: return SRequests;
    case TableId::Customers: return SCustomers;
    }
    return SProducts;
}

// ---- life cycle ----

void TDM::DMCreate() {
    FSqlText.clear();
    store_->Open();
    openTables();
    // Needs the tables open, since it reads the highest ID from each; a closed table would leave
    // its counter at 0.
    PrimeIdCounters();
}

// Like DMCreate, but the ID counters are not set from the stored rows, so no row that needs a new
// ID may be added after opening this way.
void TDM::OpenForReading() {
    FSqlText.clear();
    store_->Open();
    openTables();
}

void TDM::openTables() {
    // The order in which the tables are opened.
    for (TableId id : {TableId::Products, TableId::Categories, TableId::Currencies, TableId::StoresState,
                       TableId::StoresList, TableId::Requests, TableId::Customers, TableId::ReqPos}) {
        Table& t = table(id);
        t.Open(store_->db(), store_->tableName(t.Def()));
    }
}

void TDM::closeTables() {
    for (std::size_t i = 0; i < kTableCount; ++i) table(static_cast<TableId>(i)).Close();
}

// Tries every table even after one refuses its row, so a single bad row does not keep the others
// from being stored. The first error is thrown again at the end and later ones are dropped. With
// cancelRefused a refused row is given up; without it the row stays pending and can be corrected.
void TDM::PostPendingRows(bool cancelRefused) {
    std::exception_ptr first;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        Table& t = table(static_cast<TableId>(i));
        if (t.GetState() != Table::State::Edit && t.GetState() != Table::State::Insert) continue;
        try {
            t.CheckBrowseMode();  // a row nobody wrote to is given up
        } catch (...) {
            if (!first) first = std::current_exception();
            if (cancelRefused) t.Cancel();
        }
    }
    if (first) std::rethrow_exception(first);
}

void TDM::DMDestroy() {
    FSqlText.clear();
    // Makes a repeated call do nothing, such as the destructor's after the owner has already run
    // DMDestroy itself.
    if (!store_->isOpen()) return;
    // What the user typed last is stored, not dropped with the tables; a row the store refuses
    // is reported once the store is closed.
    std::exception_ptr refused;
    try {
        PostPendingRows();
    } catch (...) {
        refused = std::current_exception();
    }
    // The tables were opened on the store's database, so they let go of it before the store
    // closes.
    closeTables();
    store_->Close(/*compact*/ traits_->isKD());
    if (refused) std::rethrow_exception(refused);
}

// Returns the error text, or an empty string on success. A failure is held back rather than thrown
// so that the tables are opened again and the counters set in either case, which leaves the module
// usable.
std::string TDM::Compact() {
    FSqlText.clear();
    closeTables();  // no statement may be in progress while the file is rebuilt
    std::string failure;
    try {
        store_->Compact();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    openTables();
    PrimeIdCounters();
    return failure;
}

bool TDM::IsOpen() const { return store_->isOpen(); }

void TDM::StartTransaction() { store_->db().StartTransaction(); }
void TDM::Commit() { store_->db().Commit(); }
bool TDM::InTransaction() const { return store_->db().InTransaction(); }

void TDM::Rollback() {
    Database& db = store_->db();
    // Without a transaction nothing is cancelled either, so rows being typed survive a stray call.
    if (!db.InTransaction()) return;
    // Rows being typed are dropped before the data under them is undone; the refresh that follows
    // would also skip a table still in Edit or Insert.
    for (std::size_t i = 0; i < kTableCount; ++i) table(static_cast<TableId>(i)).Cancel();
    db.Rollback();
    // This is the hook set in the constructor, which refreshes the tables; it has to come after
    // the rollback so that they read the restored data.
    if (db.onRollback) db.onRollback();
}

// A table name cannot be bound as a parameter, so it is matched against the known names before it
// is joined into the statement, and any other name throws. The rows are deleted straight in the
// database: no BeforeDelete handler runs, so rows in other tables that refer to them stay, and
// this method refreshes nothing.
void TDM::EmptyTable(const std::string& storeTableName) {
    // Only our own table names reach the statement.
    for (const TableDef& def : Tables()) {
        if (store_->tableName(def) == storeTableName) {
            store_->db().exec("DELETE FROM " + quotedName(storeTableName));
            return;
        }
    }
    throw StoreError("EmptyTable: unknown table " + storeTableName);
}

// ---- identities ----

void TDM::PrimeIdCounters() {
    // Zeroed first, so a table skipped below as not open leaves 0 rather than a counter from an
    // earlier opening.
    FLastProductID = FLastCategoryID = FLastCurrencyID = FLastStoreID = FLastRequestID = FLastCustomerID = 0;
    struct Counter { Table* table; std::int32_t* counter; };
    for (Counter c : {Counter{&Products, &FLastProductID}, Counter{&Categories, &FLastCategoryID},
                      Counter{&Currencies, &FLastCurrencyID}, Counter{&StoresList, &FLastStoreID},
                      Counter{&Requests, &FLastRequestID}, Counter{&Customers, &FLastCustomerID}}) {
        if (!c.table->Active()) continue;
        // A side effect callers see: each of these tables is left standing on its last row.
        c.table->Last();
        // The highest ID of all rows, not just of those the filter lets through, so no ID is issued twice.
        *c.counter = c.table->MaxId();
    }
}

namespace {

// The tables with identities, as the window's tabs call them.
const char* tableCaption(const std::string& table) {
    static const std::map<std::string, const char*> captions = {
        {"Products", "Перечень товаров"}, {"Categories", "Категории товаров"}, {"Currencies", "Валюты"},
        {"StoresList", "Склады"},         {"Requests", "Заявки"},            {"Customers", "Покупатели"}};
    const auto it = captions.find(table);
    // For a name not in the map the result points into the caller's string and is valid only as
    // long as that string is.
    return it == captions.end() ? table.c_str() : it->second;
}

void issueId(std::int32_t& counter, Field* id) {
    // Tested before the increment, because going past 2147483647 would overflow a signed integer.
    // A refusal leaves the counter as it was. Deleting the row with the highest ID does not lower
    // the counter; only PrimeIdCounters() does, which is why the message asks for a restart.
    if (counter == std::numeric_limits<std::int32_t>::max())
        throw StoreError(std::string("«") + tableCaption(id->DataSet().Name()) +
                         "»: для новой записи не осталось номера, наибольший номер " + std::to_string(counter) +
                         " уже занят. Удалите запись с этим номером и запустите программу снова.");
    // The counter holds the last ID issued: after 41 the new row gets 42. It moves when the row is
    // begun, so a row given up leaves a gap, and its number is not issued again until the counters
    // are next primed.
    ++counter;
    id->SetAsInteger(counter);
}

}  // namespace

void TDM::ProductsNewRecord(Table&) {
    if (FBatchMode) return;
    issueId(FLastProductID, ProductsID);
    // The callback is optional and may be unset. When it answers true, the product takes the
    // category that Categories currently stands on; otherwise KD writes 0 and Sunduk leaves the
    // field untouched.
    if (ProductsCategoryCheckOn && ProductsCategoryCheckOn())
        ProductsCATEGORY1_ID->SetAsInteger(CategoriesID->AsInteger());
    else if (traits_->zeroDefaultsWhenSwitchOff)
        ProductsCATEGORY1_ID->SetAsInteger(0);
}

// In batch mode no ID is issued and the counter does not move, so whoever adds the row has to
// supply the ID. The four handlers below work the same way.
void TDM::CategoriesNewRecord(Table&) {
    if (!FBatchMode) issueId(FLastCategoryID, CategoriesID);
}
void TDM::CurrenciesNewRecord(Table&) {
    if (!FBatchMode) issueId(FLastCurrencyID, CurrenciesID);
}
void TDM::StoresListNewRecord(Table&) {
    if (!FBatchMode) issueId(FLastStoreID, StoresListID);
}
void TDM::RequestsNewRecord(Table&) {
    if (!FBatchMode) issueId(FLastRequestID, RequestsID);
}
void TDM::CustomersNewRecord(Table&) {
    if (!FBatchMode) issueId(FLastCustomerID, CustomersID);
}

void TDM::StoresStateNewRecord(Table&) {
    if (FBatchMode) return;
    // The same choice as for a product's category, here with the row StoresList stands on.
    if (StoresStateStoreCheckOn && StoresStateStoreCheckOn())
        StoresStateSTORE_ID->SetAsInteger(StoresListID->AsInteger());
    else if (traits_->zeroDefaultsWhenSwitchOff)
        StoresStateSTORE_ID->SetAsInteger(0);
}

// ---- deletion rules ----

void TDM::runRule(const std::string& statement, std::int32_t id, Table& on) {
    // Keeps one line, the statement as passed in, without the placeholder or the ID.
    FSqlText.assign(1, statement);
    // The statement has to end right where the ID belongs: "... where PRODUCT_ID = " with id 7
    // runs as "... where PRODUCT_ID = ?" with 7 bound to it.
    on.ExecSQL(statement + "?", {Value{static_cast<std::int64_t>(id)}});
}

namespace {
std::string tn(Store& s, TableId id) { return s.tableName(tableDef(id)); }
}  // namespace

// Rows of StoresState and ReqPos that name the product are deleted with it, not redirected. In
// batch mode this and the other deletion rules are skipped, so the code that set the mode answers
// for such references.
void TDM::ProductsBeforeDelete(Table&) {
    if (FBatchMode) return;
    std::int32_t id = ProductsID->AsInteger();
    runRule("delete from " + tn(*store_, TableId::StoresState) + " where PRODUCT_ID = ", id, StoresState);
    // The builds differ only in timing: KD refreshes StoresState before the ReqPos rows are
    // deleted, Sunduk after.
    if (traits_->isKD()) StoresState.Refresh();
    runRule("delete from " + tn(*store_, TableId::ReqPos) + " where PRODUCT_ID = ", id, ReqPos);
    if (!traits_->isKD()) StoresState.Refresh();
    ReqPos.Refresh();
}

void TDM::CategoriesBeforeDelete(Table&) {
    if (FBatchMode) return;
    std::int32_t id = CategoriesID->AsInteger();
    // Row 0 takes over the products of every deleted category, so it must itself remain. Abort is
    // thrown before any statement runs, so nothing has changed by then.
    if (id == 0) throw Abort();
    // Deleting category 5 turns each CATEGORY1_ID of 5 into 0; the products themselves stay.
    runRule("update " + tn(*store_, TableId::Products) + " set CATEGORY1_ID = 0 where CATEGORY1_ID = ", id, Products);
    Products.Refresh();
    // StoresState shows the category name by way of Products, so its rows can change although none
    // of them was written.
    if (traits_->isKD()) StoresState.Refresh();
}

void TDM::CurrenciesBeforeDelete(Table&) {
    if (FBatchMode) return;
    std::int32_t id = CurrenciesID->AsInteger();
    // References to a deleted currency become -1, not 0 as for categories, stores and customers,
    // and this rule protects no ID from deletion.
    runRule("update " + tn(*store_, TableId::Products) + " set CURRENCY1_ID = -1 where CURRENCY1_ID = ", id, Products);
    Products.Refresh();
    runRule("update " + tn(*store_, TableId::ReqPos) + " set CURRENCY_ID = -1 where CURRENCY_ID = ", id, ReqPos);
    ReqPos.Refresh();
    runRule("update " + tn(*store_, TableId::Requests) + " set CURRENCY_ID = -1 where CURRENCY_ID = ", id, Requests);
    Requests.Refresh();
    // StoresState shows the product's currency name through Products, hence a refresh after
    // Products has been updated.
    if (traits_->isKD()) StoresState.Refresh();
}

void TDM::StoresListBeforeDelete(Table&) {
    if (FBatchMode) return;
    std::int32_t id = StoresListID->AsInteger();
    // Store 0 receives the rows of deleted stores, so it cannot be deleted itself.
    if (id == 0) throw Abort();
    runRule("update " + tn(*store_, TableId::StoresState) + " set STORE_ID = 0 where STORE_ID = ", id, StoresState);
    StoresState.Refresh();
    runRule("update " + tn(*store_, TableId::ReqPos) + " set STORE_ID = 0 where STORE_ID = ", id, ReqPos);
    ReqPos.Refresh();
}

void TDM::CustomersBeforeDelete(Table&) {
    if (FBatchMode) return;
    std::int32_t id = CustomersID->AsInteger();
    // Customer 0 is kept for the same reason: requests of a deleted customer are moved to it, not
    // deleted.
    if (id == 0) throw Abort();
    runRule("update " + tn(*store_, TableId::Requests) + " set CUSTOMER_ID = 0 where CUSTOMER_ID = ", id, Requests);
    Requests.Refresh();
}

void TDM::RequestsBeforeDelete(Table&) {
    if (FBatchMode) return;
    std::int32_t id = RequestsID->AsInteger();
    // The ReqPos rows belong to their request and go with it; there is no request 0 to move them
    // to, so no ID is refused here.
    runRule("delete from " + tn(*store_, TableId::ReqPos) + " where REQUEST_ID = ", id, ReqPos);
    ReqPos.Refresh();
}

}  // namespace store
