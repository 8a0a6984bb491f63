#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/Database.h"
#include "store/Field.h"
#include "store/FilterExpr.h"
#include "store/RowSet.h"
#include "store/Schema.h"
#include "store/Value.h"

namespace store {

class DataSource;
struct BuildTraits;
struct LookupJoins;

// A table of the store with one current row, in the manner of a dataset component.
// Rows come in table order (ascending rowid: the ID where keyed, insertion order otherwise)
// over those that pass the filter. A pending new or edited row is stored by the next move,
// new row, refresh or filter assignment.
class Table {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Event = std::function<void(Table&)>;

    Table(const TableDef& def, const BuildTraits& traits);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Adds a lookup column after the stored ones; call before Open.
    Field& AddLookupField(std::string name, FieldType type, LookupDef def);

    const TableDef& Def() const { return *def_; }
    const std::string& Name() const { return name_; }  // component name: "Products"
    const std::string& TableName() const { return sqlName_; }  // name in SQL: "ZN_Products" or "Products"

    void Open(Database& db, std::string sqlName);
    void Close();
    bool Active() const { return state_ != State::Inactive; }
    State GetState() const { return state_; }

    // Cursor.
    void First();
    void Next();
    void Last();
    void Prior();
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty();
    int RecordCount();             // rows that pass the filter (stored ones)
    int RecNo();                   // 0-based position of the current row, -1 when none
    void SetRecNo(int position);   // moves to the stored row at position (clamped), after posting
    // Moves to the row shown at viewRow (a pending new row counted), storing a pending row first.
    void ViewSetCurrentRow(int viewRow);
    bool Locate(std::int64_t id);  // moves to the row whose rowid (ID) is id
    std::optional<std::int64_t> CurrentRowid();  // what Locate takes back to the current row

    // Editing.
    // A new row is refused (StoreError naming the limit) when the table holds kMaxTableRows
    // already, outside batch mode.
    void Insert();   // new row before the current one
    void Append();   // new row at the end
    void Edit();
    void Post();
    void Cancel();
    void Delete();   // BeforeDelete may throw Abort to cancel silently
    void CheckBrowseMode();  // stores a pending row
    // True once a field was written since Edit/Insert/Append returned (the new-row handler's writes
    // do not count); false after Post or Cancel.
    bool Modified() const { return modified_; }

    void Refresh();            // stores a pending row, re-reads, keeps the current row
    // After rows were written past the table (a bulk load): gives up a pending row, reads the rows
    // again when asked for and stands on the row `rowid`, as a refresh after posting it would.
    void StandOnStored(std::int64_t rowid);
    void EmptyTable();         // deletes all rows at once, no BeforeDelete
    void ExecSQL(std::string_view sql, const std::vector<Value>& params = {});

    // Filter: parsed, never pasted into SQL. A refused text keeps the previous filter.
    void SetFilter(std::string_view text);
    const std::string& Filter() const { return filterText_; }
    const FilterExpr& parsedFilter() const { return filter_; }

    void F_SetBatchMode(bool on);
    bool BatchMode() const { return batch_; }

    // Highest ID over all rows, whatever the filter; 0 for an empty table. Keyed tables only.
    std::int32_t MaxId();

    // Fields.
    const std::vector<std::unique_ptr<Field>>& Fields() const { return fields_; }
    Field* FindField(std::string_view name) const;
    Field& FieldByName(std::string_view name) const;  // throws StoreError when unknown
    int StoredFieldCount() const { return static_cast<int>(def_->columns.size()); }

    // Views for grids: the rows as shown, a pending new row included, read without moving.
    int ViewRowCount();
    int ViewCurrentRow();                       // -1 when none
    Value ViewValue(int row, int fieldIndex);   // current row shows its edit buffer

    // Events.
    Event OnNewRecord;
    Event BeforeDelete;

    // Bound data sources (set up by the data source itself).
    void attach(DataSource* ds);
    void detach(DataSource* ds);

    // Lookup plumbing: tables whose lookups read this one, told when its rows or filter change.
    void addDependent(Table* t);
    void lookupSourceChanged();  // a table that our lookups read has changed
    // The SQL of a lookup through joins on this table, for a key given as SQL text.
    std::string joinedLookup(LookupJoins& joins, const std::string& keyExpr,
                             const std::string& resultField) const;

    // Field access on the current row (used by Field).
    const Value& currentValue(int index) const;
    void setCurrentValue(int index, Value v);
    Database& db() const { return *db_; }
    const BuildTraits& traits() const { return *traits_; }

private:
    struct Row {
        std::int64_t rowid = 0;
        std::vector<Value> values;  // stored fields then lookups
    };

    void checkActive() const;
    void wantLookups() const;
    void prepareWriters();
    void updateFromControls();  // bound controls put unfinished values into the fields
    void storePending();        // writes the pending row (Insert or Edit state)
    void refreshStaleCurrent() const;
    void ensureRowids();
    bool walkOn();         // Next without the row IDs, when the open scan allows it
    bool stepBackOn();     // Prior by position alone, when batch mode and the count allow it
    void settleRowid();    // reads the rowid of a row known by its position alone
    bool seekStandsOn(std::int64_t rowid) const;
    int countStored();     // rows under the filter, counted by the store
    bool fetchLastRowid(std::int64_t& rowid);  // the filtered set's highest rowid, if any
    void pointAt(std::int64_t rowid, int position);
    void invalidateRows();
    void prepareReaders();
    bool fetchFirst(Row& out);
    bool fetchAt(int position, Row& out);
    void readCurrent();  // reads the row a move went to
    bool fetchRowid(std::int64_t rowid, Row& out);
    void readRow(Statement& st, Row& out);
    void moveTo(int position);
    void toFirstRow();
    void updateBufferLookups();
    Statement& lookupStatement(const Field& lookup);
    void beginNew(int position);
    void checkRoomForRow();  // refuses a new row beyond kMaxTableRows
    int insertPosition();
    int positionOfRowid(std::int64_t rowid);
    bool presents(std::int64_t rowid);  // the row is there and passes the filter
    void rowsChanged();        // tell links and dependents
    void notifyScrolled();
    void notifyState();
    void notifyRecord(const Field* f);
    void notifyDataSet();
    void emptyCurrent();
    void forgetViews();                   // rows read for the views are to be read again
    void forgetView(std::int64_t rowid);

    const TableDef* def_;
    const BuildTraits* traits_;
    std::string name_;
    std::string sqlName_;
    Database* db_ = nullptr;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<DataSource*> sources_;
    std::vector<Table*> dependents_;
    std::vector<Table*> lookupTables_;

    State state_ = State::Inactive;
    bool bof_ = true;
    bool eof_ = true;
    bool batch_ = false;

    std::string filterText_;
    FilterExpr filter_;

    // Rows that pass the filter, in table order; built on demand.
    RowSet rows_;
    // While rows_ is unread: the row count taken (-1: none since the rows were last given up) and
    // the write generation it holds for, and the rowids a walk from the first row has met so far.
    int counted_ = -1;
    std::uint64_t countedGeneration_ = 0;
    std::vector<std::int64_t> walked_;
    // Stored rows of the whole table, filter or not, and the write generation they hold for (-1:
    // not counted); kept up by the table's own inserts, so that rows added one by one count once.
    std::int64_t storedRows_ = -1;
    std::uint64_t storedRowsGeneration_ = 0;

    // Current row: its rowid and its position when known (-1: none or unknown). A walk back in
    // batch mode knows the row by its position alone until its rowid is wanted (rowidPending_).
    bool hasCurrent_ = false;
    Row current_;
    int currentPos_ = -1;
    bool rowidPending_ = false;

    // Edit buffer and where a new row shows in the grid.
    Row buffer_;
    int insertPos_ = -1;  // or one of these, until a view asks:
    static constexpr int kAtCurrentRow = -2, kAtEnd = -3;

    // Readers.
    Statement seek_;  // rows from a rowid on, in table order, filter applied
    Statement byRowid_;
    Statement insert_, update_;
    std::vector<Value> seekParams_, seekFilterParams_;
    int seekRowidIndex_ = 0, byRowidIndex_ = 0;
    std::int64_t seekNext_ = 0;  // rowid the seek statement returns next, valid while seekHasNext_
    bool seekHasNext_ = false;
    bool seekOpen_ = false;
    bool seekStands_ = false;   // the seek statement stands on seekRowid_, read by its last step
    std::int64_t seekRowid_ = 0;
    bool currentUnread_ = false;       // the current row was moved to and not read yet
    bool currentStale_ = false;        // lookups of the current row to be read again
    bool lookupsWanted_ = false;       // lookup columns are read along with the rows
    bool modified_ = false;
    bool bufferLookupsStale_ = false;  // the edit buffer's lookups are to be worked out again
    std::unordered_map<int, Statement> lookupStatements_;  // by lookup field index
    std::uint64_t seekGeneration_ = 0;
    std::uint64_t readerVersion_ = 0;
    std::uint64_t preparedVersion_ = ~0ull;

    // Rows read for the grid, by rowid, and the row the views read last (-1: none).
    std::unordered_map<std::int64_t, std::vector<Value>> cache_;
    Row viewRow_;
    int viewPos_ = -1;
};

}  // namespace store
