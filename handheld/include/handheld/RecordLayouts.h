// The record layouts of the eight handheld databases and the callbacks that turn table rows into
// records (export) and records into new rows (import), working on the data module's fields.
//
// Kinds (big-endian): Integer 4 bytes, Real 4-byte IEEE single, String bytes + zero byte
// (Windows-1251), Byte 1, HandheldDateTime seven unsigned Shorts: second, minute, hour, day,
// month, year, weekDay (written 0, ignored when read). n = NAME bytes, m = NOTES bytes.
//
//   Database         Size       Fields in order
//   ZN_Products      26 + n + m ID, NAME, NOTES, CATEGORY1_ID, PRICE1 (Real), CURRENCY1_ID,
//                               PRICE2 (Real), CURRENCY2_ID
//   ZN_Categories    5 + n      ID, NAME
//   ZN_Currencies    9 + n      ID, NAME, RATE (Real)
//   ZN_StoresState   12         STORE_ID, PRODUCT_ID, QTY
//   ZN_StoresList    6 + n + m  ID, NAME, NOTES
//   ZN_ReqPos        42         REQUEST_ID, STORE_ID, PRODUCT_ID, COST (Real), PROFIT (Real),
//                               DATE (HandheldDateTime), QTY, CURRENCY_ID
//   ZN_Requests      44 + m     ID, CUSTOMER_ID, DATE (HandheldDateTime), FCLOSED (Byte),
//                               REALCOST, COST, DISCOUNTPERCENT, PROFIT (Reals), CURRENCY_ID, NOTES
//   ZN_Customers     6 + n + m  ID, NAME, NOTES
//
// Not re-entrant: the record a bytes callback returns is valid until the next bytes call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "handheld/Export.h"
#include "handheld/Import.h"
#include "store/DataModule.h"
#include "store/Schema.h"

namespace handheld {

constexpr int kRecordBufferSize = 32768;
// Notes longer than this (in Windows-1251 bytes, carriage returns removed) are cut on export.
constexpr int kMaxNotesBytes = 4095;
// No column holds more; the cap keeps every record inside the record buffer whatever the store holds.
constexpr int kMaxNameBytes = 255;

constexpr const char* kDatabaseType = "DATA";
constexpr const char* kDatabaseCreator = "Zndk";

// Import handlers: add one row to the table from one record. The KD build inserts and posts the
// row; DeskSunduk appends it and leaves it pending (the next append or finishImport posts it).
// A record shorter than its layout or a string without its zero byte raises RecordError; a bad
// date-time raises store::StoreError.
// On any failure the new row is cancelled before the error passes on.
void ProductsImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);
void CategoriesImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);
void CurrenciesImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);
void StoresStateImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);
void StoresListImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);
void ReqPosImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);
void RequestsImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);
void CustomersImportRecord(store::TDM& dm, const std::uint8_t* bytes, int length);

// Size callbacks: the exact size of the current row's record. Index 0 moves to the first row;
// those with strings then move to the next row, StoresState and ReqPos (fixed 12 and 42) don't move.
int ProductsRecordSize(store::TDM& dm, int index);
int CategoriesRecordSize(store::TDM& dm, int index);
int CurrenciesRecordSize(store::TDM& dm, int index);
int StoresStateRecordSize(store::TDM& dm, int index);
int StoresListRecordSize(store::TDM& dm, int index);
int ReqPosRecordSize(store::TDM& dm, int index);
int RequestsRecordSize(store::TDM& dm, int index);
int CustomersRecordSize(store::TDM& dm, int index);

// Bytes callbacks: build the current row's record in the record buffer, move to the next row and
// return the buffer. Index 0 moves to the first row first. A size or bytes callback raises
// ExportValueError for a row holding a value that does not fit its column.
const std::uint8_t* ProductsRecordBytes(store::TDM& dm, int index);
const std::uint8_t* CategoriesRecordBytes(store::TDM& dm, int index);
const std::uint8_t* CurrenciesRecordBytes(store::TDM& dm, int index);
const std::uint8_t* StoresStateRecordBytes(store::TDM& dm, int index);
const std::uint8_t* StoresListRecordBytes(store::TDM& dm, int index);
const std::uint8_t* ReqPosRecordBytes(store::TDM& dm, int index);
const std::uint8_t* RequestsRecordBytes(store::TDM& dm, int index);
const std::uint8_t* CustomersRecordBytes(store::TDM& dm, int index);

// A copy of the text without its carriage returns (byte 0x0D); line feeds stay.
std::string stripCarriageReturns(std::string_view text);

// One handheld database: its table, names and callbacks, in the order of the export file list.
struct HandheldDatabase {
    store::TableId table;
    const char* databaseName;  // "ZN_Products", written into the file header
    const char* fileName;      // "ZN_Products.pdb"
    void (*importRecord)(store::TDM&, const std::uint8_t*, int);
    int (*recordSize)(store::TDM&, int);
    const std::uint8_t* (*recordBytes)(store::TDM&, int);
};
const std::array<HandheldDatabase, store::kTableCount>& handheldDatabases();
const HandheldDatabase& handheldDatabase(store::TableId table);

// A row that the export cannot write as the store holds it (a value that does not fit its column,
// see store::misfitOf): "Products, ID 5, поле PRICE1: …". Raised by the size and bytes callbacks,
// so the file is not written.
class ExportValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record that could not be imported: "<database>, record <index>: <reason>". The original
// error is nested (std::rethrow_if_nested gets it back).
class ImportRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The record handler of one file: imports each record with the database's handler and turns any
// failure into ImportRecordError naming the record. `recordsRead`, if given, counts the records
// imported so far. In DeskSunduk the previous record's pending row is posted here, so a failure
// to store it names that record.
RecordHandler makeImportHandler(store::TDM& dm, const HandheldDatabase& db, int* recordsRead = nullptr);
// Posts the row the last record of a file left pending (DeskSunduk); nothing to do otherwise.
// A failure cancels that row and raises ImportRecordError naming the record: "<database>, record
// <recordsRead - 1>: <reason>", or "…, last record: …" when the count is not known.
void finishImport(store::TDM& dm, const HandheldDatabase& db, int recordsRead = -1);

// Imports the file at `path` into the table of `db`: the rows the handler and finishImport would
// make of its records, stored straight through one statement, and the table then stands on the
// row of the file's last record. A keyed table gets its records in ID order, which appends to the
// store instead of splitting its pages. The rows and the records an error names are those of the
// file order: records of equal ID keep it, and a file with a refused record is read again the
// handler's way in file order, so that the error is the one that order meets first, in its words.
// Returns readDatabaseFile's result.
int importDatabaseFile(store::TDM& dm, const HandheldDatabase& db, const std::string& path,
                       std::string* reason = nullptr);

// Writes the rows of the table of `db` that pass its filter, in table order, to the file at `path`
// as writeDatabaseFile writes a database (a pending row is stored first): the records the size and
// bytes callbacks build, read where the store holds them and built before the file is made. A row
// holding a value that does not fit its column raises ExportValueError and no file is touched.
// Returns writeDatabaseFile's result.
int exportDatabaseFile(store::TDM& dm, const HandheldDatabase& db, const std::string& path,
                       std::string* reason = nullptr);

// exportDatabaseFile for several files one after another, each built in the memory the one before
// used (which stays until the object goes).
class TableExport {
public:
    TableExport();
    ~TableExport();
    TableExport(const TableExport&) = delete;
    TableExport& operator=(const TableExport&) = delete;
    int write(store::TDM& dm, const HandheldDatabase& db, const std::string& path, std::string* reason = nullptr);

private:
    struct Records;
    std::unique_ptr<Records> records_;
};

RecordSizeFn makeSizeFn(store::TDM& dm, const HandheldDatabase& db);
RecordBytesFn makeBytesFn(store::TDM& dm, const HandheldDatabase& db);

}  // namespace handheld
