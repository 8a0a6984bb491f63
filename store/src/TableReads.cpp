// How a Table reads its rows: the prepared readers with their lookup joins, the fetches by rowid
// and by position, the row IDs of the filtered set, the lookups of an edit buffer, and the rows the
// grid views keep. The cursor and the edit states that use them are in Table.cpp.
#include "store/Table.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace store {

namespace {

constexpr std::size_t kCacheLimit = 4096;  // rows kept for grids; more than any screen shows

}  // namespace

// ---- readers ----

// Joins the lookup tables once per distinct table and key, however many lookup columns read them.
struct LookupJoins {
    std::string sql;
    std::vector<Value> params;
    std::vector<std::tuple<const Table*, std::string, std::string>> made;  // table, key, alias
};

std::string Table::joinedLookup(LookupJoins& joins, const std::string& keyExpr,
                                const std::string& resultField) const {
    if (state_ == State::Inactive) return "NULL";
    std::string alias;
    for (const auto& [table, key, a] : joins.made)
        if (table == this && key == keyExpr) alias = a;
    if (alias.empty()) {
        alias = "j" + std::to_string(joins.made.size());
        joins.sql += " LEFT JOIN " + quotedName(sqlName_) + " AS " + alias + " ON " + alias + ".[ID] = " + keyExpr +
                     " AND " + filter_.sql(alias, joins.params);
        joins.made.emplace_back(this, keyExpr, alias);
    }
    const Field* result = FindField(resultField);
    if (result && result->IsLookup()) {
        const LookupDef& inner = result->Lookup();
        return inner.LookupDataSet->joinedLookup(joins, alias + "." + quotedName(inner.KeyField), inner.ResultField);
    }
    return alias + "." + quotedName(resultField);
}

void Table::prepareReaders() {
    std::uint64_t version = readerVersion_ * 2 + (lookupsWanted_ ? 1 : 0);
    for (Table* t : lookupTables_) version += t->readerVersion_ * 1000003ull;
    if (preparedVersion_ == version && seek_.valid()) return;

    // Lookup columns are read only once somebody has asked for one: walks that never show
    // them (an export) do not pay for the joins.
    LookupJoins joins;
    std::string list = "t.rowid";
    for (const auto& f : fields_) {
        if (!f->IsLookup()) {
            list += ", t." + quotedName(f->FieldName());
        } else if (!lookupsWanted_) {
            list += ", NULL";
        } else {
            const LookupDef& d = f->Lookup();
            list += ", " + d.LookupDataSet->joinedLookup(joins, "t." + quotedName(d.KeyField), d.ResultField);
        }
    }
    std::string from = " FROM " + quotedName(sqlName_) + " AS t" + joins.sql + " WHERE ";

    std::vector<Value> filterParams;
    std::string cond = filter_.sql("t", filterParams);
    seek_ = Statement(*db_, "SELECT " + list + from + "t.rowid >= ? AND " + cond + " ORDER BY t.rowid");
    seekParams_ = joins.params;
    seekRowidIndex_ = static_cast<int>(joins.params.size()) + 1;
    seekFilterParams_ = filterParams;
    byRowid_ = Statement(*db_, "SELECT " + list + from + "t.rowid = ?");
    byRowid_.bindAll(joins.params);
    byRowidIndex_ = static_cast<int>(joins.params.size()) + 1;
    seekOpen_ = false;
    seekStands_ = false;
    lookupStatements_.clear();
    preparedVersion_ = version;
}

void Table::wantLookups() const {
    if (lookupsWanted_) return;
    auto* self = const_cast<Table*>(this);
    self->lookupsWanted_ = true;
    self->forgetViews();
    self->currentStale_ = hasCurrent_;
}

void Table::readRow(Statement& st, Row& out) {
    out.rowid = st.columnInt(0);
    out.values.resize(fields_.size());
    // Lookup columns not wanted are NULL in the statement: they are left empty without reading them.
    const std::size_t read = lookupsWanted_ ? fields_.size() : def_->columns.size();
    for (std::size_t i = 0; i < read; ++i) st.readColumn(static_cast<int>(i) + 1, out.values[i]);
    for (std::size_t i = read; i < fields_.size(); ++i) out.values[i] = std::monostate{};
}

bool Table::fetchRowid(std::int64_t rowid, Row& out) {
    prepareReaders();
    byRowid_.bind(byRowidIndex_, rowid);
    bool found = byRowid_.step();
    if (found) readRow(byRowid_, out);
    byRowid_.rewind();
    return found;
}

bool Table::fetchFirst(Row& out) {
    prepareReaders();
    seek_.reset();
    seek_.bindAll(seekParams_);
    seek_.bind(seekRowidIndex_, std::numeric_limits<std::int64_t>::min());
    seek_.bindAll(seekFilterParams_, seekRowidIndex_ + 1);
    bool found = seek_.step();
    if (found) readRow(seek_, out);
    seekOpen_ = false;  // fetchAt knows where the scan goes on only with the row IDs
    // A walk from here reads on with this scan (walkOn), gathering the row IDs it meets.
    seekStands_ = found;
    seekRowid_ = out.rowid;
    seekGeneration_ = db_->writeGeneration();
    walked_.assign(found ? 1 : 0, out.rowid);
    return found;
}

bool Table::seekStandsOn(std::int64_t rowid) const {
    return seekStands_ && seekRowid_ == rowid && seekGeneration_ == db_->writeGeneration();
}

bool Table::fetchAt(int position, Row& out) {
    ensureRowids();
    if (position < 0 || position >= rows_.size()) return false;
    std::int64_t rowid = rows_.at(position);
    prepareReaders();
    auto expectNext = [&] {
        seekHasNext_ = position + 1 < rows_.size();
        if (seekHasNext_) seekNext_ = rows_.at(position + 1);
    };
    // Walking forward continues the open scan instead of seeking again.
    if (seekOpen_ && seekHasNext_ && seekGeneration_ == db_->writeGeneration() && seekNext_ == rowid) {
        if (seek_.step() && seek_.columnInt(0) == rowid) {
            readRow(seek_, out);
            seekRowid_ = rowid;
            expectNext();
            return true;
        }
    }
    seek_.reset();
    seek_.bindAll(seekParams_);
    seek_.bind(seekRowidIndex_, rowid);
    seek_.bindAll(seekFilterParams_, seekRowidIndex_ + 1);
    if (seek_.step() && seek_.columnInt(0) == rowid) {
        readRow(seek_, out);
        seekOpen_ = seekStands_ = true;
        seekRowid_ = rowid;
        seekGeneration_ = db_->writeGeneration();
        expectNext();
        return true;
    }
    // The row no longer passes the filter; it stays shown until the next refresh.
    seekOpen_ = seekStands_ = false;
    return fetchRowid(rowid, out);
}

void Table::ensureRowids() {
    if (rows_.valid() || state_ == State::Inactive) return;
    std::vector<Value> params;
    Statement st(*db_, "SELECT rowid FROM " + quotedName(sqlName_) + " AS t WHERE " + filter_.sql("t", params) +
                           " ORDER BY rowid");
    st.bindAll(params);
    std::vector<std::int64_t> rowids;
    while (st.step()) rowids.push_back(st.columnInt(0));
    rows_.assign(std::move(rowids));
    std::vector<std::int64_t>().swap(walked_);
    // A position learnt without the row IDs is checked against them, and a row known by its
    // position alone takes its rowid from them.
    if (hasCurrent_ && currentPos_ >= 0) {
        if (rowidPending_) {
            if (rows_.empty()) {
                emptyCurrent();
            } else {
                currentPos_ = std::min(currentPos_, rows_.size() - 1);
                current_.rowid = rows_.at(currentPos_);
            }
        } else if (currentPos_ >= rows_.size() || rows_.at(currentPos_) != current_.rowid) {
            currentPos_ = -1;
        }
    }
    rowidPending_ = false;
}

void Table::settleRowid() {
    if (rowidPending_) ensureRowids();
}

int Table::countStored() {
    std::vector<Value> params;
    // Without a filter there is no condition at all, so that the store counts the cells of its
    // pages instead of stepping through every row.
    std::string sql = "SELECT count(*) FROM " + quotedName(sqlName_) + " AS t";
    if (!filter_.empty()) sql += " WHERE " + filter_.sql("t", params);
    Statement st(*db_, sql);
    st.bindAll(params);
    return st.step() ? static_cast<int>(st.columnInt(0)) : 0;
}

bool Table::fetchLastRowid(std::int64_t& rowid) {
    std::vector<Value> params;
    Statement st(*db_, "SELECT rowid FROM " + quotedName(sqlName_) + " AS t WHERE " + filter_.sql("t", params) +
                           " ORDER BY rowid DESC LIMIT 1");
    st.bindAll(params);
    if (!st.step()) return false;
    rowid = st.columnInt(0);
    return true;
}

void Table::invalidateRows() {
    rows_.invalidate();
    forgetViews();
    seekOpen_ = seekStands_ = false;
    currentPos_ = -1;
    rowidPending_ = false;  // the callers settle a row they keep, or give it up
    counted_ = -1;
    std::vector<std::int64_t>().swap(walked_);
}

int Table::positionOfRowid(std::int64_t rowid) {
    ensureRowids();
    return rows_.rank(rowid);
}

void Table::refreshStaleCurrent() const {
    if (!hasCurrent_ || state_ == State::Inactive) return;
    auto* self = const_cast<Table*>(this);
    if (currentUnread_) {
        self->readCurrent();
        return;
    }
    if (!currentStale_) return;
    self->currentStale_ = false;
    Row fresh;
    if (self->fetchRowid(current_.rowid, fresh)) self->current_ = std::move(fresh);
}

// ---- lookups of the edit buffer ----

void Table::updateBufferLookups() {
    if (!bufferLookupsStale_) return;
    bufferLookupsStale_ = false;
    for (const auto& f : fields_) {
        if (!f->IsLookup()) continue;
        const LookupDef& d = f->Lookup();
        Field* key = FindField(d.KeyField);
        if (!key) continue;
        Statement& st = lookupStatement(*f);
        st.rewind();
        st.bind(1, buffer_.values[key->Index()]);
        buffer_.values[f->Index()] = st.step() ? st.column(0) : Value{};
        st.rewind();
    }
}

Statement& Table::lookupStatement(const Field& lookup) {
    prepareReaders();  // lookup statements follow the readers' version
    auto& slot = lookupStatements_[lookup.Index()];
    if (!slot.valid()) {
        const LookupDef& d = lookup.Lookup();
        LookupJoins joins;
        std::string shown = d.LookupDataSet->joinedLookup(joins, "k.key", d.ResultField);
        // The key is the only parameter before the joins' own.
        slot = Statement(*db_, "SELECT " + shown + " FROM (SELECT ? AS key) AS k" + joins.sql);
        slot.bindAll(joins.params, 2);
    }
    return slot;
}

// ---- grid views ----

int Table::ViewRowCount() {
    if (state_ == State::Inactive) return 0;
    ensureRowids();  // the views read their rows by position
    return RecordCount() + (state_ == State::Insert ? 1 : 0);
}

int Table::ViewCurrentRow() {
    if (state_ == State::Inactive) return -1;
    if (state_ == State::Insert) return insertPosition();
    return RecNo();
}

Value Table::ViewValue(int row, int fieldIndex) {
    if (state_ == State::Inactive || fieldIndex < 0 || fieldIndex >= static_cast<int>(fields_.size())) return {};
    if (fields_[fieldIndex]->IsLookup()) wantLookups();
    if (state_ == State::Insert) {
        const int insertPos = insertPosition();
        if (row == insertPos) return currentValue(fieldIndex);
        if (row > insertPos) --row;
    }
    ensureRowids();
    if (row < 0 || row >= rows_.size()) return {};
    if (state_ == State::Edit && row == RecNo()) return currentValue(fieldIndex);
    std::int64_t rowid = rows_.at(row);
    // The row read last answers the other columns of its row without a search.
    if (viewPos_ == row && viewRow_.rowid == rowid) return viewRow_.values[fieldIndex];
    if (auto it = cache_.find(rowid); it != cache_.end()) return it->second[fieldIndex];
    // A walk row after row (a dump, a grid painted top to bottom) reads on with the open scan into
    // the one row's storage; a row reached by a jump is kept for the repaints to come.
    const bool walking = viewPos_ >= 0 && row == viewPos_ + 1;
    if (!fetchAt(row, viewRow_)) {
        viewPos_ = -1;
        return {};
    }
    viewPos_ = row;
    if (!walking) {
        if (cache_.size() >= kCacheLimit) cache_.clear();
        cache_.emplace(rowid, viewRow_.values);
    }
    return viewRow_.values[fieldIndex];
}

void Table::forgetViews() {
    cache_.clear();
    viewPos_ = -1;
}

void Table::forgetView(std::int64_t rowid) {
    cache_.erase(rowid);
    viewPos_ = -1;
}

}  // namespace store
