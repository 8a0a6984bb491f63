// The search through the store: one statement per table reads only the columns that can hold the
// text, a lookup column as its key, matched against the keys whose names match.
#include <algorithm>
#include <limits>

#include "find/Find.h"
#include "store/DataModule.h"
#include "store/Database.h"
#include "store/Table.h"
#include "store/ShownText.h"

namespace find {

namespace {

using store::FieldType;

bool onlyOf(std::string_view needle, std::string_view allowed) {
    return needle.find_first_not_of(allowed) == std::string_view::npos;
}

std::optional<std::int64_t> keyOf(const store::Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto d = std::get_if<double>(&v); d && *d == static_cast<double>(static_cast<std::int64_t>(*d)))
        return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& shownColumns(store::TableId table) {
    static const std::vector<std::string> columns[store::kTableCount] = {
        {"NAME", "Category1Name", "PRICE1", "PRICE2", "Currency1Name"},
        {"NAME"},
        {"NAME", "RATE"},
        {"ProductName", "StoreName", "QTY", "ProductCategoryName", "ProductPrice1", "ProductPrice2",
         "ProductCurrency"},
        {"NAME"},
        {"DATE", "ProductName", "StoreName", "QTY", "COST", "PROFIT", "CurrencyName"},
        {"FCLOSED", "DATE", "CustomerName", "REALCOST", "COST", "PROFIT", "CurrencyName", "DISCOUNTPERCENT"},
        {"NAME"},
    };
    return columns[static_cast<std::size_t>(table)];
}

std::vector<const store::Field*> shownFields(store::TDM& dm, store::TableId table) {
    std::vector<const store::Field*> fields;
    for (const std::string& name : shownColumns(table))
        if (const store::Field* f = dm.table(table).FindField(name)) fields.push_back(f);
    return fields;
}

// Most bytes of a Russian text are the lead bytes of its letters: a search that skips by the
// needle's last bytes compares far less often than one that stops at every first byte.
Finder::Finder(std::string_view text) : needle_(fold(text)), searcher_(needle_.cbegin(), needle_.cend()) {}

bool Finder::holds(std::string_view text) {
    if (text.size() < needle_.size()) return false;
    foldInto(text, folded_);
    const std::string& f = folded_;
    return std::search(f.cbegin(), f.cend(), searcher_) != f.cend();
}

// Whether a value of the type can show the text; a number column is read for its text values
// alone otherwise (a value kept as text shows as it is).
bool Finder::couldShow(FieldType type) const {
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: return true;
    case FieldType::Integer: return onlyOf(needle_, "-0123456789");
    case FieldType::Float: return onlyOf(needle_, "-0123456789,e+naif");
    case FieldType::DateTime: return onlyOf(needle_, "0123456789.: ");
    case FieldType::Boolean:
        return std::string_view("да").find(needle_) != std::string_view::npos ||
               std::string_view("нет").find(needle_) != std::string_view::npos;
    }
    return true;
}

namespace {

std::string columnOf(const std::string& name) { return "t." + store::quotedName(name); }

// True when a row under where (with its params) keeps one of columns as text.
bool anyText(const store::Table& table, const std::string& from, const std::vector<store::Value>& params,
             const std::vector<std::string>& columns) {
    if (columns.empty()) return false;
    std::string sql = "SELECT 1" + from + " AND (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? " OR typeof(" : "typeof(") + columnOf(columns[i]) + ") = 'text'";
    sql += ") LIMIT 1";
    store::Statement st(table.db(), sql);
    st.bindAll(params);
    return st.step();
}

}  // namespace

const Finder::LookupHits& Finder::lookupHits(const store::Table& table, const std::string& resultField) {
    auto key = std::make_pair(&table, resultField);
    if (auto it = lookups_.find(key); it != lookups_.end()) return it->second;
    LookupHits hits;
    const store::Field* result = table.FindField(resultField);
    if (table.Active() && result && table.Def().keyed) {
        std::vector<store::Value> params;
        const std::string where = table.parsedFilter().sql("t", params);
        const std::string from = " FROM " + store::quotedName(table.TableName()) + " AS t WHERE " + where;
        if (result->IsLookup()) {
            // A lookup of a lookup: the keys of this table whose own lookup matches.
            const store::LookupDef& inner = result->Lookup();
            const LookupHits& innerHits = lookupHits(*inner.LookupDataSet, inner.ResultField);
            if (!innerHits.texts.empty()) {
                store::Statement st(table.db(), "SELECT t.[ID], " + columnOf(inner.KeyField) + from);
                st.bindAll(params);
                while (st.step()) {
                    const auto innerKey = keyOf(st.column(1));
                    if (!innerKey) continue;
                    if (auto hit = innerHits.texts.find(*innerKey); hit != innerHits.texts.end())
                        hits.texts.emplace(st.columnInt(0), hit->second);
                }
            }
        } else {
            // A column whose values cannot show the text is read for its text values alone.
            const bool whole = couldShow(result->DataType());
            store::Statement st(table.db(), "SELECT t.[ID], " + columnOf(resultField) + from +
                                                (whole ? "" : " AND typeof(" + columnOf(resultField) + ") = 'text'"));
            st.bindAll(params);
            store::Value value;
            while (st.step()) {
                st.readColumn(1, value);
                if (store::isNull(value)) continue;
                std::string text = store::shownText(value, result->DataType());
                if (holds(text)) hits.texts.emplace(st.columnInt(0), std::move(text));
            }
        }
    }
    return lookups_.emplace(std::move(key), std::move(hits)).first->second;
}

template <typename Visit>
void Finder::scan(const Target& target, std::optional<Cell> from, bool forward, bool filtered, bool wantPositions,
                  Visit&& visit) {
    store::Table& table = *target.table;
    if (needle_.empty() || !table.Active()) return;
    std::vector<store::Value> params;
    const std::string where = filtered ? table.parsedFilter().sql("t", params) : "1";
    const std::string source = " FROM " + store::quotedName(table.TableName()) + " AS t WHERE " + where;
    // A whole pass of a keyed table under its filter finds what a lookup of its columns would:
    // the matches it meets are kept for the lookups, and those kept already are not read again.
    const bool keepsHits = filtered && table.Def().keyed;

    // What each shown column reads: its own value, or the key of a lookup with matching names.
    struct Read {
        int column;
        const store::Field* field;
        const LookupHits* hits;  // by key, or by rowid for the table's own column
        bool byRowid;
        LookupHits met;          // this pass's matches of a column kept for the lookups
    };
    std::vector<Read> reads;
    std::string list = "t.rowid";
    std::vector<std::size_t> numbersAsText;  // reads of number columns, wanted only for their texts
    for (std::size_t c = 0; c < target.columns.size(); ++c) {
        const store::Field* f = target.columns[c];
        if (f->IsLookup()) {
            const store::LookupDef& d = f->Lookup();
            const LookupHits& hits = lookupHits(*d.LookupDataSet, d.ResultField);
            if (hits.texts.empty()) continue;
            list += ", " + columnOf(d.KeyField);
            reads.push_back({static_cast<int>(c), f, &hits, false, {}});
        } else if (auto kept = lookups_.find({&table, f->FieldName()}); keepsHits && kept != lookups_.end()) {
            if (kept->second.texts.empty()) continue;
            list += ", NULL";
            reads.push_back({static_cast<int>(c), f, &kept->second, true, {}});
        } else {
            if (!couldShow(f->DataType())) numbersAsText.push_back(reads.size());
            list += ", " + columnOf(f->FieldName());
            reads.push_back({static_cast<int>(c), f, nullptr, false, {}});
        }
    }
    // Number columns hold numbers, nearly always: when none holds a text, none is read.
    if (!numbersAsText.empty()) {
        std::vector<std::string> names;
        for (std::size_t i : numbersAsText) names.push_back(reads[i].field->FieldName());
        if (!anyText(table, source, params, names)) {
            // Nor would a lookup of them find anything.
            if (keepsHits)
                for (const std::string& name : names) lookups_.try_emplace(std::make_pair(&table, name));
            for (auto i = numbersAsText.rbegin(); i != numbersAsText.rend(); ++i)
                reads.erase(reads.begin() + static_cast<std::ptrdiff_t>(*i));
            list = "t.rowid";
            for (const Read& r : reads) {
                if (r.byRowid) list += ", NULL";
                else if (r.hits) list += ", " + columnOf(r.field->Lookup().KeyField);
                else list += ", " + columnOf(r.field->FieldName());
            }
        }
    }
    if (reads.empty()) return;
    if (!forward) std::reverse(reads.begin(), reads.end());

    // Every column known by its matches alone: those rows are all there is to visit.
    if (!wantPositions && std::all_of(reads.begin(), reads.end(), [](const Read& r) { return r.byRowid; })) {
        std::vector<std::pair<std::int64_t, int>> cells;
        for (const Read& r : reads)
            for (const auto& [rowid, text] : r.hits->texts) {
                if (from && (forward ? std::make_pair(rowid, r.column) <= std::make_pair(from->rowid, from->column)
                                     : std::make_pair(rowid, r.column) >= std::make_pair(from->rowid, from->column)))
                    continue;
                cells.emplace_back(rowid, static_cast<int>(&r - reads.data()));
            }
        std::sort(cells.begin(), cells.end(), [&](const auto& a, const auto& b) {
            const auto ka = std::make_pair(a.first, reads[static_cast<std::size_t>(a.second)].column);
            const auto kb = std::make_pair(b.first, reads[static_cast<std::size_t>(b.second)].column);
            return forward ? ka < kb : kb < ka;
        });
        for (const auto& [rowid, i] : cells) {
            const Read& r = reads[static_cast<std::size_t>(i)];
            if (!visit(Match{&table, rowid, r.column, r.hits->texts.at(rowid), -1})) return;
        }
        return;
    }

    // A pass from a row with none before it under the filter goes through the whole table too.
    bool wholePass = keepsHits && forward && !from;
    if (keepsHits && forward && from) {
        store::Statement before(table.db(), "SELECT 1" + source + " AND t.rowid < ? LIMIT 1");
        before.bindAll(params);
        before.bind(static_cast<int>(params.size()) + 1, from->rowid);
        wholePass = !before.step();
    }

    std::string sql = "SELECT " + list + source;
    if (from) sql += " AND t.rowid " + std::string(forward ? ">=" : "<=") + " ?";
    sql += " ORDER BY t.rowid" + std::string(forward ? "" : " DESC");
    store::Statement st(table.db(), sql);
    st.bindAll(params);
    if (from) st.bind(static_cast<int>(params.size()) + 1, from->rowid);

    store::Value value;
    std::string text;
    int position = 0;
    auto keep = [&] {
        // The pass went through: its matches serve the lookups of this search from now on.
        if (!wholePass) return;
        for (Read& r : reads)
            if (!r.hits) lookups_.emplace(std::make_pair(&table, r.field->FieldName()), std::move(r.met));
    };
    while (st.step()) {
        const std::int64_t rowid = st.columnInt(0);
        const bool startRow = from && rowid == from->rowid;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            Read& r = reads[i];
            // The cells up to the start are passed over (but still met by a whole pass).
            const bool passed = startRow && (forward ? r.column <= from->column : r.column >= from->column);
            if (passed && (!wholePass || r.hits)) continue;
            const int index = static_cast<int>(forward ? i : reads.size() - 1 - i) + 1;
            if (r.hits) {
                std::optional<std::int64_t> key = rowid;
                if (!r.byRowid) {
                    st.readColumn(index, value);
                    key = keyOf(value);
                }
                if (!key) continue;
                auto hit = r.hits->texts.find(*key);
                if (hit == r.hits->texts.end()) continue;
                if (!visit(Match{&table, rowid, r.column, hit->second, position})) return;
                continue;
            }
            st.readColumn(index, value);
            if (store::isNull(value)) continue;
            const std::string* shown = std::get_if<std::string>(&value);
            if (!shown) {
                text = store::shownText(value, r.field->DataType());
                shown = &text;
            }
            if (!holds(*shown)) continue;
            if (wholePass) r.met.texts.emplace(rowid, *shown);
            if (passed) continue;
            if (!visit(Match{&table, rowid, r.column, *shown, position})) return;
        }
        ++position;
    }
    keep();
}

std::optional<Match> Finder::next(const Target& target, std::optional<Cell> from, bool forward, bool filtered) {
    std::optional<Match> found;
    scan(target, from, forward, filtered, false, [&](Match m) {
        m.position = -1;
        found = std::move(m);
        return false;
    });
    return found;
}

std::vector<Match> Finder::all(const Target& target, std::size_t limit, bool filtered) {
    std::vector<Match> matches;
    if (limit == 0) return matches;
    scan(target, std::nullopt, true, filtered, true, [&](Match m) {
        matches.push_back(std::move(m));
        return matches.size() < limit;
    });
    return matches;
}

}  // namespace find
