#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/BuildTraits.h"
#include "store/DataSource.h"
#include "store/Store.h"
#include "store/Table.h"

namespace store {

// The data module: the store, the eight tables with their fields and lookups, their data sources,
// the identity counters and the rules that keep references intact.
class TDM {
public:
    TDM(const BuildTraits& traits, std::unique_ptr<Store> store);
    ~TDM();  // runs DMDestroy when still open; never throws
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    void DMCreate();   // opens the store and the tables, primes the counters
    // Opens them as DMCreate does for a caller that only reads (a dump): the counters stay unset and
    // every table at its first row, so that no table's row IDs are read all through to find its last.
    void OpenForReading();
    void DMDestroy();  // stores pending rows, closes the store (and compacts the embedded one)
    // Gives back the store's free space while holding it throughout (nobody can take it between a
    // commit and the compaction); the tables are closed for it, then opened and counted again.
    // Returns why the file could not be compacted, or the empty text; the rows are there either way.
    std::string Compact();
    // Posts every table's pending row that was written to and cancels the untouched ones; the first
    // refusal is thrown after all tables were seen. The refused row is cancelled, or kept pending
    // with its values when cancelRefused is false.
    void PostPendingRows(bool cancelRefused = true);
    // Every open table without a pending row reads the store again, after rows changed under it.
    void RefreshOpenTables();
    bool IsOpen() const;
    void PrimeIdCounters();

    // Database component.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    void EmptyTable(const std::string& storeTableName);  // by statement, tables see it after reopening
    Store& store() { return *store_; }
    const BuildTraits& traits() const { return *traits_; }

    Table& table(TableId id);
    DataSource& source(TableId id);

    // Tables in the order of the export file list.
    Table Products, Categories, Currencies, StoresState, StoresList, ReqPos, Requests, Customers;

    Field *ProductsID, *ProductsNAME, *ProductsNOTES, *ProductsCATEGORY1_ID, *ProductsPRICE1,
        *ProductsCURRENCY1_ID, *ProductsPRICE2, *ProductsCURRENCY2_ID;
    Field *CategoriesID, *CategoriesNAME;
    Field *CurrenciesID, *CurrenciesNAME, *CurrenciesRATE;
    Field *StoresStateSTORE_ID, *StoresStatePRODUCT_ID, *StoresStateQTY;
    Field *StoresListID, *StoresListNAME, *StoresListNOTES;
    Field *ReqPosREQUEST_ID, *ReqPosSTORE_ID, *ReqPosPRODUCT_ID, *ReqPosCOST, *ReqPosPROFIT, *ReqPosDATE,
        *ReqPosQTY, *ReqPosCURRENCY_ID;
    Field *RequestsID, *RequestsCUSTOMER_ID, *RequestsDATE, *RequestsFCLOSED, *RequestsREALCOST,
        *RequestsCOST, *RequestsDISCOUNTPERCENT, *RequestsPROFIT, *RequestsCURRENCY_ID, *RequestsNOTES;
    Field *CustomersID, *CustomersNAME, *CustomersNOTES;

    // Lookup columns.
    Field *ProductsCategory1Name, *ProductsCurrency1Name;
    Field *StoresStateProductName, *StoresStateStoreName, *StoresStateProductCategoryName,
        *StoresStateProductPrice1, *StoresStateProductPrice2, *StoresStateProductCurrency,
        *StoresStateProductCategoryID;  // the last in DeskSunduk only, else nullptr
    Field *ReqPosProductName, *ReqPosStoreName, *ReqPosCurrencyName;
    Field *RequestsCustomerName, *RequestsCurrencyName;

    DataSource SProducts, SCategories, SCurrencies, SStoresState, SStoresList, SReqPos, SRequests,
        SCustomers;

    std::vector<std::string> FSqlText;  // the statement a deletion rule runs
    bool FBatchMode = false;
    std::int32_t FLastProductID = 0, FLastCategoryID = 0, FLastCurrencyID = 0, FLastStoreID = 0,
                 FLastRequestID = 0, FLastCustomerID = 0;

    // The window's filter switches that new rows read; unset means off.
    std::function<bool()> ProductsCategoryCheckOn;
    std::function<bool()> StoresStateStoreCheckOn;

    // New-row handlers.
    void ProductsNewRecord(Table& t);
    void CategoriesNewRecord(Table& t);
    void CurrenciesNewRecord(Table& t);
    void StoresListNewRecord(Table& t);
    void RequestsNewRecord(Table& t);
    void CustomersNewRecord(Table& t);
    void StoresStateNewRecord(Table& t);
    // Deletion handlers.
    void ProductsBeforeDelete(Table& t);
    void CategoriesBeforeDelete(Table& t);
    void CurrenciesBeforeDelete(Table& t);
    void StoresListBeforeDelete(Table& t);
    void CustomersBeforeDelete(Table& t);
    void RequestsBeforeDelete(Table& t);

private:
    void bindFields();
    void addLookups();
    void openTables();
    void closeTables();
    void runRule(const std::string& statement, std::int32_t id, Table& on);

    const BuildTraits* traits_;
    std::unique_ptr<Store> store_;
};

}  // namespace store
