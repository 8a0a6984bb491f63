// A Table's cursor and edit states, its filter and its notifications; how it reads its rows
// from the store (readers, row IDs, lookups, the grid views' rows) is in TableReads.cpp.
#include "store/Table.h"

#include <algorithm>

#include "store/BuildTraits.h"
#include "store/DataSource.h"
#include "store/Errors.h"
#include "store/ValueCheck.h"

namespace store {

namespace {

const Value kNull{};

// A keyed row without its ID would get one the store picks, beyond the 32-bit IDs when the last
// one is the highest there is; and no column may hold what the export could not write as it is
// (an edited row keeps the values a hand-edited store gave it). Rows a command builds in batch
// mode (the import, from decoded records) fit by construction and are spared the walk.
void checkStorable(const TableDef& def, const std::vector<Value>& values, bool batch) {
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (def.keyed && std::string_view(c.name) == "ID" && isNull(values[i]))
            throw StoreError(std::string("Поле '") + c.name + "' должно иметь значение");
        if (c.type == FieldType::Integer) checkIntegerRange(c.name, values[i]);
        if (!batch) checkFitsColumn(c.name, c.type, values[i]);
    }
}

}  // namespace

Table::Table(const TableDef& def, const BuildTraits& traits)
    : def_(&def), traits_(&traits), name_(def.name) {
    int index = 0;
    for (const ColumnDef& c : def.columns) {
        int size = c.type == FieldType::Text ? traits.textWidth : 0;
        fields_.push_back(std::make_unique<Field>(*this, index++, c.name, c.type, size, false));
    }
}

Table::~Table() { Close(); }

Field& Table::AddLookupField(std::string name, FieldType type, LookupDef def) {
    int index = static_cast<int>(fields_.size());
    fields_.push_back(std::make_unique<Field>(*this, index, std::move(name), type,
                                              type == FieldType::Text ? 255 : 0, true));
    Table* other = def.LookupDataSet;
    fields_.back()->SetLookup(std::move(def));
    if (std::find(lookupTables_.begin(), lookupTables_.end(), other) == lookupTables_.end()) {
        lookupTables_.push_back(other);
        other->addDependent(this);
    }
    // A lookup of a lookup reads a third table: this table depends on that one as well.
    const Field* result = other->FindField(fields_.back()->Lookup().ResultField);
    if (result && result->IsLookup()) {
        Table* third = result->Lookup().LookupDataSet;
        if (std::find(lookupTables_.begin(), lookupTables_.end(), third) == lookupTables_.end()) {
            lookupTables_.push_back(third);
            third->addDependent(this);
        }
    }
    return *fields_.back();
}

void Table::addDependent(Table* t) {
    if (std::find(dependents_.begin(), dependents_.end(), t) == dependents_.end()) dependents_.push_back(t);
}

Field* Table::FindField(std::string_view name) const {
    for (const auto& f : fields_)
        if (f->FieldName() == name) return f.get();
    return nullptr;
}

Field& Table::FieldByName(std::string_view name) const {
    if (Field* f = FindField(name)) return *f;
    throw StoreError(name_ + ": Field '" + std::string(name) + "' not found");
}

// ---- open / close ----

void Table::Open(Database& db, std::string sqlName) {
    Close();
    db_ = &db;
    sqlName_ = std::move(sqlName);
    state_ = State::Browse;
    ++readerVersion_;
    invalidateRows();
    try {
        First();
    } catch (...) {
        Close();  // a table that cannot be read is not open
        throw;
    }
    for (DataSource* ds : sources_) ds->notify([](DataLink& l) { l.ActiveChanged(); });
    for (Table* t : dependents_) t->lookupSourceChanged();
}

void Table::Close() {
    if (state_ == State::Inactive) return;
    seek_.finalize();
    byRowid_.finalize();
    insert_.finalize();
    update_.finalize();
    lookupStatements_.clear();  // every statement goes, or the connection would outlive its close
    preparedVersion_ = ~0ull;
    seekOpen_ = false;
    state_ = State::Inactive;
    invalidateRows();
    hasCurrent_ = false;
    currentPos_ = -1;
    bof_ = eof_ = true;
    insertPos_ = -1;
    db_ = nullptr;
    ++readerVersion_;
    for (DataSource* ds : sources_) ds->notify([](DataLink& l) { l.ActiveChanged(); });
    for (Table* t : dependents_) t->lookupSourceChanged();
}

void Table::checkActive() const {
    if (state_ == State::Inactive) throw StoreError(name_ + ": Cannot perform this operation on a closed dataset");
}

// ---- cursor ----

// The row is read when a value of it is first asked for: walks that only count or position
// (the row count of an export, a grid scrolled by many rows) read none.
void Table::moveTo(int position) {
    ensureRowids();
    if (position < 0 || position >= rows_.size()) {
        hasCurrent_ = false;
        currentPos_ = -1;
        return;
    }
    pointAt(rows_.at(position), position);
}

void Table::pointAt(std::int64_t rowid, int position) {
    current_.rowid = rowid;
    rowidPending_ = false;
    hasCurrent_ = true;
    currentUnread_ = true;
    currentStale_ = false;
    currentPos_ = position;  // -1: not known yet
}

void Table::readCurrent() {
    settleRowid();
    currentUnread_ = false;
    currentStale_ = false;
    prepareReaders();
    // Reads straight into the current row, reusing its storage on a walk; a walk without the row
    // IDs has its scan standing on the row already.
    bool found = true;
    if (seekStandsOn(current_.rowid))
        readRow(seek_, current_);
    else
        found = currentPos_ >= 0 && rows_.valid() && currentPos_ < rows_.size() &&
                        rows_.at(currentPos_) == current_.rowid
                    ? fetchAt(currentPos_, current_)
                    : fetchRowid(current_.rowid, current_);
    if (!found) current_.values.assign(fields_.size(), Value{});  // gone behind our back: reads empty
}

void Table::toFirstRow() {
    if (!rows_.valid()) {
        // The first row alone is found without reading the row IDs of the whole table.
        if (!fetchFirst(current_)) {
            emptyCurrent();
            return;
        }
        hasCurrent_ = true;
        currentUnread_ = currentStale_ = rowidPending_ = false;
        currentPos_ = 0;
    } else if (rows_.empty()) {
        emptyCurrent();
        return;
    } else {
        moveTo(0);
    }
    bof_ = true;
    eof_ = false;
}

void Table::First() {
    checkActive();
    CheckBrowseMode();
    toFirstRow();
    notifyScrolled();
}

void Table::Last() {
    checkActive();
    CheckBrowseMode();
    // Unread row IDs stay unread: one query finds the highest rowid under the filter, and the
    // position is worked out only when somebody asks for it.
    std::int64_t rowid = 0;
    int position = -1;
    bool any;
    if (rows_.valid()) {
        any = !rows_.empty();
        if (any) {
            rowid = rows_.back();
            position = rows_.size() - 1;
        }
    } else {
        any = fetchLastRowid(rowid);
        // In batch mode the count tells where the last row stands, so that a walk back goes by
        // position (stepBackOn).
        if (any && batch_) position = RecordCount() - 1;
    }
    if (any) {
        pointAt(rowid, position);
        bof_ = false;
        eof_ = true;
    } else {
        emptyCurrent();
    }
    notifyScrolled();
}

void Table::Next() {
    checkActive();
    CheckBrowseMode();
    if (walkOn()) return;
    ensureRowids();
    int pos = RecNo();
    if (pos >= 0 && pos + 1 < rows_.size()) {
        moveTo(pos + 1);
        bof_ = eof_ = false;
        notifyScrolled();
    } else {
        eof_ = true;
        if (rows_.empty()) bof_ = true;
    }
}

void Table::Prior() {
    checkActive();
    if (state_ != State::Browse) CheckBrowseMode();  // in browse state a row known by position stays so
    if (stepBackOn()) return;
    ensureRowids();
    int pos = RecNo();
    if (pos > 0) {
        moveTo(pos - 1);
        bof_ = eof_ = false;
        notifyScrolled();
    } else {
        bof_ = true;
        if (rows_.empty()) eof_ = true;
    }
}

// Without the row IDs, a walk from the first row reads on with the open scan, its position known from
// the walk, so that a count and the two walks of an export never read the row IDs by themselves.
// The rowids met are kept, and a walk that reaches the end leaves them as the table's.
bool Table::walkOn() {
    if (rows_.valid() || !hasCurrent_ || rowidPending_ || currentPos_ < 0 ||
        walked_.size() != static_cast<std::size_t>(currentPos_) + 1)
        return false;
    prepareReaders();
    if (!seekStandsOn(current_.rowid)) return false;
    seekStands_ = false;  // until the step below has stood on a row
    if (!seek_.step()) {
        rows_.assign(std::move(walked_));
        walked_.clear();
        eof_ = true;
        return true;
    }
    const std::int64_t rowid = seek_.columnInt(0);
    seekStands_ = true;
    seekRowid_ = rowid;
    walked_.push_back(rowid);
    pointAt(rowid, currentPos_ + 1);
    bof_ = eof_ = false;
    notifyScrolled();
    return true;
}

// In batch mode a walk back with the row IDs unread goes by position alone, the count taken telling
// where the rows are: the row count of the DeskSunduk export walks every table from its last row to
// its first and so reads none of them. A row reached so gets its rowid when something wants it
// (settleRowid); the first row is found at once, as First finds it.
bool Table::stepBackOn() {
    if (!batch_ || rows_.valid() || !hasCurrent_ || currentPos_ < 0 || counted_ < 0 ||
        countedGeneration_ != db_->writeGeneration())
        return false;
    if (currentPos_ == 0) {
        bof_ = true;
        return true;
    }
    if (--currentPos_ > 0) {
        rowidPending_ = currentUnread_ = true;
        currentStale_ = false;
    } else if (fetchFirst(current_)) {
        rowidPending_ = currentUnread_ = currentStale_ = false;
    } else {
        emptyCurrent();  // gone behind our back
        notifyScrolled();
        return true;
    }
    bof_ = eof_ = false;
    notifyScrolled();
    return true;
}

void Table::emptyCurrent() {
    hasCurrent_ = false;
    rowidPending_ = false;
    currentPos_ = -1;
    bof_ = eof_ = true;
}

bool Table::IsEmpty() { return RecordCount() == 0 && state_ != State::Insert; }

int Table::RecordCount() {
    if (state_ == State::Inactive) return 0;
    // In batch mode nothing shows the rows by position, so a command counts them without reading
    // their row IDs. Only once, though: after a write the row IDs are read after all, as they then
    // keep up with the rows stored where a count would be taken again for each (an import appends).
    if (batch_ && !rows_.valid()) {
        if (counted_ < 0) {
            counted_ = countStored();
            countedGeneration_ = db_->writeGeneration();
        }
        if (countedGeneration_ == db_->writeGeneration()) return counted_;
    }
    ensureRowids();
    return rows_.size();
}

int Table::RecNo() {
    if (!hasCurrent_ || state_ == State::Inactive) return -1;
    if (currentPos_ < 0) {
        int pos = positionOfRowid(current_.rowid);
        if (rows_.contains(current_.rowid)) currentPos_ = pos;
        else return std::min(pos, rows_.size() - 1);
    }
    return currentPos_;
}

void Table::SetRecNo(int position) {
    checkActive();
    CheckBrowseMode();
    ensureRowids();
    if (rows_.empty()) return;
    position = std::clamp(position, 0, rows_.size() - 1);
    if (position == RecNo()) return;
    moveTo(position);
    bof_ = eof_ = false;
    notifyScrolled();
}

void Table::ViewSetCurrentRow(int viewRow) {
    checkActive();
    if (state_ != State::Insert) {
        SetRecNo(viewRow);
        return;
    }
    const int insertPos = insertPosition();
    if (viewRow == insertPos) return;
    ensureRowids();
    int stored = viewRow > insertPos ? viewRow - 1 : viewRow;
    if (stored < 0 || stored >= rows_.size()) {
        CheckBrowseMode();
        return;
    }
    std::int64_t rowid = rows_.at(stored);
    CheckBrowseMode();
    if (!Locate(rowid)) SetRecNo(stored);
}

bool Table::Locate(std::int64_t id) {
    checkActive();
    CheckBrowseMode();
    int pos = positionOfRowid(id);
    if (!rows_.contains(id)) return false;
    if (pos != RecNo()) {
        moveTo(pos);
        bof_ = eof_ = false;
        notifyScrolled();
    }
    return true;
}

std::optional<std::int64_t> Table::CurrentRowid() {
    if (!hasCurrent_ || state_ == State::Inactive) return std::nullopt;
    settleRowid();
    if (!hasCurrent_) return std::nullopt;
    return current_.rowid;
}

// ---- editing ----

const Value& Table::currentValue(int index) const {
    if (state_ == State::Insert || state_ == State::Edit) {
        if (fields_[index]->IsLookup()) {
            wantLookups();
            const_cast<Table*>(this)->updateBufferLookups();
        }
        return buffer_.values[index];
    }
    if (!hasCurrent_) return kNull;
    if (fields_[index]->IsLookup()) wantLookups();
    refreshStaleCurrent();
    return current_.values[index];
}

void Table::setCurrentValue(int index, Value v) {
    checkActive();
    if (state_ == State::Browse) Edit();
    buffer_.values[index] = std::move(v);
    modified_ = true;
    bufferLookupsStale_ = true;  // worked out when one is read
    notifyRecord(fields_[index].get());
}

void Table::beginNew(int position) {
    buffer_.rowid = 0;
    buffer_.values.assign(fields_.size(), Value{});
    bufferLookupsStale_ = true;
    state_ = State::Insert;
    insertPos_ = position;
    bof_ = eof_ = false;
    try {
        if (OnNewRecord) OnNewRecord(*this);
    } catch (...) {
        state_ = State::Browse;
        insertPos_ = -1;
        throw;
    }
    modified_ = false;
    notifyState();
    notifyDataSet();
}

// Where the new row shows is worked out when a view asks: rows added one after another (an
// import) never read the row IDs for it.
void Table::Insert() {
    checkActive();
    CheckBrowseMode();
    checkRoomForRow();
    beginNew(kAtCurrentRow);
}

void Table::Append() {
    checkActive();
    CheckBrowseMode();
    checkRoomForRow();
    beginNew(kAtEnd);
}

// A row beyond what a handheld file holds could never be exported, so it is refused before it is
// begun. A command in batch mode (an import) fills emptied tables from files that hold no more.
void Table::checkRoomForRow() {
    if (batch_) return;
    if (storedRows_ < 0 || storedRowsGeneration_ != db_->writeGeneration()) {
        Statement st(*db_, "SELECT count(*) FROM " + quotedName(sqlName_));
        storedRows_ = st.step() ? st.columnInt(0) : 0;
        storedRowsGeneration_ = db_->writeGeneration();
    }
    if (storedRows_ >= kMaxTableRows) throw StoreError(tooManyRowsMessage(name_, storedRows_ + 1));
}

int Table::insertPosition() {
    if (insertPos_ == kAtCurrentRow) insertPos_ = std::max(RecNo(), 0);
    else if (insertPos_ == kAtEnd) insertPos_ = RecordCount();
    return insertPos_;
}

void Table::Edit() {
    checkActive();
    if (state_ != State::Browse) return;
    if (!hasCurrent_) {
        Insert();
        return;
    }
    refreshStaleCurrent();
    buffer_ = current_;
    bufferLookupsStale_ = !lookupsWanted_;
    state_ = State::Edit;
    modified_ = false;
    notifyState();
}

void Table::CheckBrowseMode() {
    settleRowid();  // what comes next may want the current row's rowid
    if (state_ != State::Edit && state_ != State::Insert) return;
    // Controls put what they hold into the fields first; a row nobody wrote to is given up,
    // as the classic dataset does, so a stray "new row" never becomes an empty stored row.
    updateFromControls();
    if (state_ == State::Browse) return;
    if (modified_) storePending();
    else Cancel();
}

void Table::updateFromControls() {
    for (DataSource* ds : sources_) ds->notify([](DataLink& l) { l.UpdateData(); });
}

void Table::prepareWriters() {
    if (insert_.valid()) return;
    std::string cols, marks, sets;
    for (const ColumnDef& c : def_->columns) {
        if (!cols.empty()) cols += ", ", marks += ", ", sets += ", ";
        cols += quotedName(c.name);
        marks += "?";
        sets += quotedName(c.name) + " = ?";
    }
    insert_ = Statement(*db_, "INSERT INTO " + quotedName(sqlName_) + " (" + cols + ") VALUES (" + marks + ")");
    update_ = Statement(*db_, "UPDATE " + quotedName(sqlName_) + " SET " + sets + " WHERE rowid = ?");
}

void Table::Post() {
    checkActive();
    if (state_ == State::Browse) return;
    updateFromControls();
    if (state_ == State::Browse) return;  // a control cancelled the edit
    storePending();
}

void Table::storePending() {
    checkStorable(*def_, buffer_.values, batch_);
    prepareWriters();
    const int stored = StoredFieldCount();
    std::int64_t rowid;
    int insertedAt = -1;  // the stored row's position, when known
    if (state_ == State::Insert) {
        // Every parameter is bound again for each row, so the buffer's texts need no copy and the
        // bindings no clearing.
        insert_.rewind();
        for (int i = 0; i < stored; ++i) insert_.bindInPlace(i + 1, buffer_.values[i]);
        const bool counted = storedRows_ >= 0 && storedRowsGeneration_ == db_->writeGeneration();
        insert_.run();
        insert_.rewind();
        if (counted) ++storedRows_, storedRowsGeneration_ = db_->writeGeneration();
        rowid = db_->lastInsertRowid();
        // A new row shows until the next refresh even where the filter hides it: then its place
        // is kept among the row IDs, which are read for it. Unfiltered, they are read when needed.
        if (!rows_.valid() && !filter_.empty()) ensureRowids();
        insertedAt = !rows_.valid() ? -1 : rows_.contains(rowid) ? rows_.rank(rowid) : rows_.insert(rowid);
    } else {
        update_.rewind();
        for (int i = 0; i < stored; ++i) update_.bindInPlace(i + 1, buffer_.values[i]);
        update_.bind(stored + 1, current_.rowid);
        update_.run();
        update_.rewind();
        rowid = current_.rowid;
        forgetView(rowid);
        if (def_->keyed && std::holds_alternative<std::int64_t>(buffer_.values[0]) &&
            std::get<std::int64_t>(buffer_.values[0]) != rowid) {
            rowid = std::get<std::int64_t>(buffer_.values[0]);  // the ID is the rowid: the row moved
            if (rows_.valid()) {
                rows_.erase(current_.rowid);
                rows_.insert(rowid);
            }
        }
    }
    std::swap(current_, buffer_);  // the next new row reuses the storage
    current_.rowid = rowid;
    hasCurrent_ = true;
    currentUnread_ = false;
    currentStale_ = true;  // lookups are read back when asked for
    currentPos_ = insertedAt;
    state_ = State::Browse;
    insertPos_ = -1;
    modified_ = false;
    notifyState();
    rowsChanged();
}

void Table::Cancel() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    bool wasInsert = state_ == State::Insert;
    state_ = State::Browse;
    modified_ = false;
    insertPos_ = -1;
    buffer_ = Row{};
    if (wasInsert && !hasCurrent_) bof_ = eof_ = true;
    notifyState();
    if (wasInsert) notifyDataSet();
    else notifyRecord(nullptr);
}

void Table::Delete() {
    checkActive();
    if (state_ == State::Insert) {
        Cancel();
        return;
    }
    if (state_ == State::Edit) Cancel();
    if (!hasCurrent_) throw StoreError(name_ + ": Cannot perform this operation on an empty dataset");
    settleRowid();
    int pos = RecNo();
    std::int64_t rowid = current_.rowid;

    // Rows pending elsewhere are stored first: the rules refresh other tables, and a rollback of a
    // failed deletion must not take their edits with it.
    if (db_->beforeCompoundChange) db_->beforeCompoundChange();
    // The handler's statements and the deletion itself take effect together or not at all.
    db_->exec("SAVEPOINT row_delete");
    try {
        if (BeforeDelete) BeforeDelete(*this);
        Statement st(*db_, "DELETE FROM " + quotedName(sqlName_) + " WHERE rowid = ?");
        st.bind(1, rowid);
        st.run();
        db_->exec("RELEASE row_delete");
    } catch (const Abort&) {
        db_->exec("ROLLBACK TO row_delete");
        db_->exec("RELEASE row_delete");
        return;
    } catch (...) {
        try {
            db_->exec("ROLLBACK TO row_delete");
            db_->exec("RELEASE row_delete");
        } catch (...) {
        }
        if (db_->onRollback) db_->onRollback();
        throw;
    }
    ensureRowids();
    rows_.erase(rowid);
    forgetView(rowid);
    if (rows_.empty()) {
        emptyCurrent();
    } else {
        moveTo(std::clamp(pos, 0, rows_.size() - 1));
        bof_ = eof_ = false;
    }
    rowsChanged();
}

// The row IDs are read again only when somebody asks for a position: a table refreshed after an
// import stays on its row without reading them.
void Table::Refresh() {
    checkActive();
    CheckBrowseMode();
    const bool had = hasCurrent_;
    const std::int64_t rowid = current_.rowid;
    // Where the row stood counts only if it has gone; unknown, it is found among the rows there now.
    const int oldPos = had && (currentPos_ >= 0 || rows_.valid()) ? RecNo() : -1;
    invalidateRows();
    if (had && presents(rowid)) {
        pointAt(rowid, -1);
    } else if (had) {
        ensureRowids();
        if (rows_.empty()) emptyCurrent();
        else moveTo(std::clamp(oldPos >= 0 ? oldPos : positionOfRowid(rowid), 0, rows_.size() - 1));
    } else {
        toFirstRow();
    }
    rowsChanged();
}

void Table::StandOnStored(std::int64_t rowid) {
    checkActive();
    Cancel();
    invalidateRows();
    pointAt(rowid, -1);
    bof_ = eof_ = false;
    rowsChanged();
}

bool Table::presents(std::int64_t rowid) {
    std::vector<Value> params;
    Statement st(*db_, "SELECT 1 FROM " + quotedName(sqlName_) + " AS t WHERE t.rowid = ? AND " + filter_.sql("t", params));
    st.bind(1, rowid);
    st.bindAll(params, 2);
    return st.step();
}

void Table::EmptyTable() {
    checkActive();
    Cancel();
    Statement st(*db_, "DELETE FROM " + quotedName(sqlName_));
    st.run();
    invalidateRows();
    emptyCurrent();
    rowsChanged();
}

void Table::ExecSQL(std::string_view sql, const std::vector<Value>& params) {
    checkActive();
    settleRowid();  // found by its position among the rows as they were
    db_->exec(sql, params);
}

std::int32_t Table::MaxId() {
    checkActive();
    Statement st(*db_, "SELECT coalesce(max([ID]), 0) FROM " + quotedName(sqlName_));
    return st.step() ? static_cast<std::int32_t>(st.columnInt(0)) : 0;
}

// ---- filter ----

void Table::SetFilter(std::string_view text) {
    checkActive();
    FilterExpr parsed = FilterExpr::parse(text, *def_, traits_->dayCountDateFilters);
    CheckBrowseMode();
    filterText_ = std::string(text);
    filter_ = std::move(parsed);
    ++readerVersion_;
    invalidateRows();
    toFirstRow();
    rowsChanged();
}

// ---- batch mode and notifications ----

void Table::F_SetBatchMode(bool on) {
    if (batch_ == on) return;
    if (!on) settleRowid();  // its position is given up below
    batch_ = on;
    if (!on) {
        forgetViews();
        currentStale_ = hasCurrent_;
        bufferLookupsStale_ = true;
        currentPos_ = -1;
        notifyDataSet();
    }
}

void Table::attach(DataSource* ds) { sources_.push_back(ds); }
void Table::detach(DataSource* ds) { sources_.erase(std::remove(sources_.begin(), sources_.end(), ds), sources_.end()); }

void Table::rowsChanged() {
    notifyDataSet();
    if (batch_) return;
    for (Table* t : dependents_) t->lookupSourceChanged();
}

void Table::lookupSourceChanged() {
    if (state_ == State::Inactive) return;
    forgetViews();
    currentStale_ = hasCurrent_;
    bufferLookupsStale_ = true;  // a row being typed shows the other table as it now stands
    seekOpen_ = seekStands_ = false;
    notifyDataSet();
}

void Table::notifyScrolled() {
    if (batch_) return;
    for (DataSource* ds : sources_) ds->notify([](DataLink& l) { l.DataSetScrolled(); });
}

void Table::notifyState() {
    if (batch_) return;
    for (DataSource* ds : sources_) ds->notify([](DataLink& l) { l.StateChanged(); });
}

void Table::notifyRecord(const Field* f) {
    if (batch_) return;
    for (DataSource* ds : sources_) ds->notify([f](DataLink& l) { l.RecordChanged(f); });
}

void Table::notifyDataSet() {
    if (batch_) return;
    for (DataSource* ds : sources_) ds->notify([](DataLink& l) { l.DataSetChanged(); });
}

}  // namespace store
