// The search through the store: one statement per table reads only the columns that can hold the
// text, a lookup column as its key, matched against the keys whose names match.
#include <algorithm>
#include <limits>

#include "find/Find.h"
#include "store/DataModule.h"
#include "store/Database.h"
#include "store/Table.h"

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

Finder::Finder(std::string_view text) : needle_(fold(text)) {}

bool Finder::holds(std::string_view text) {
    foldInto(text, folded_);
    return folded_.find(needle_) != std::string::npos;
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

// The column as the search reads it: whole when the type can show the text, else its text values.
std::string readColumn(const std::string& name, bool whole) {
    const std::string column = "t." + store::quotedName(name);
    return whole ? column : "CASE WHEN typeof(" + column + ") = 'text' THEN " + column + " END";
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
                store::Statement st(table.db(), "SELECT t.[ID], t." + store::quotedName(inner.KeyField) + from);
                st.bindAll(params);
                while (st.step()) {
                    const auto innerKey = keyOf(st.column(1));
                    if (!innerKey) continue;
                    if (auto hit = innerHits.texts.find(*innerKey); hit != innerHits.texts.end())
                        hits.texts.emplace(st.columnInt(0), hit->second);
                }
            }
        } else {
            store::Statement st(table.db(), "SELECT t.[ID], " +
                                                readColumn(resultField, couldShow(result->DataType())) + from);
            st.bindAll(params);
            store::Value value;
            while (st.step()) {
                st.readColumn(1, value);
                if (store::isNull(value)) continue;
                std::string text = shownText(value, result->DataType());
                if (holds(text)) hits.texts.emplace(st.columnInt(0), std::move(text));
            }
        }
    }
    return lookups_.emplace(std::move(key), std::move(hits)).first->second;
}

template <typename Visit>
void Finder::scan(const Target& target, std::optional<Cell> from, bool forward, bool filtered, Visit&& visit) {
    store::Table& table = *target.table;
    if (needle_.empty() || !table.Active()) return;

    // What each shown column reads: its own value, or the key of a lookup with matching names.
    struct Read {
        int column;
        const store::Field* field;
        const LookupHits* hits;
    };
    std::vector<Read> reads;
    std::string list = "t.rowid";
    for (std::size_t c = 0; c < target.columns.size(); ++c) {
        const store::Field* f = target.columns[c];
        if (f->IsLookup()) {
            const store::LookupDef& d = f->Lookup();
            const LookupHits& hits = lookupHits(*d.LookupDataSet, d.ResultField);
            if (hits.texts.empty()) continue;
            list += ", t." + store::quotedName(d.KeyField);
            reads.push_back({static_cast<int>(c), f, &hits});
        } else {
            list += ", " + readColumn(f->FieldName(), couldShow(f->DataType()));
            reads.push_back({static_cast<int>(c), f, nullptr});
        }
    }
    if (reads.empty()) return;
    if (!forward) std::reverse(reads.begin(), reads.end());

    std::vector<store::Value> params;
    std::string where = filtered ? table.parsedFilter().sql("t", params) : "1";
    if (from) where = "t.rowid " + std::string(forward ? ">=" : "<=") + " ? AND " + where;
    store::Statement st(table.db(), "SELECT " + list + " FROM " + store::quotedName(table.TableName()) +
                                        " AS t WHERE " + where + " ORDER BY t.rowid" + (forward ? "" : " DESC"));
    int first = 1;
    if (from) st.bind(first++, from->rowid);
    st.bindAll(params, first);

    store::Value value;
    std::string text;
    int position = 0;
    while (st.step()) {
        const std::int64_t rowid = st.columnInt(0);
        const bool startRow = from && rowid == from->rowid;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const Read& r = reads[i];
            if (startRow && (forward ? r.column <= from->column : r.column >= from->column)) continue;
            st.readColumn(static_cast<int>(forward ? i : reads.size() - 1 - i) + 1, value);
            if (store::isNull(value)) continue;
            if (r.hits) {
                const auto key = keyOf(value);
                if (!key) continue;
                auto hit = r.hits->texts.find(*key);
                if (hit == r.hits->texts.end()) continue;
                if (!visit(Match{&table, rowid, r.column, hit->second, position})) return;
            } else if (auto s = std::get_if<std::string>(&value)) {
                if (holds(*s) && !visit(Match{&table, rowid, r.column, *s, position})) return;
            } else {
                text = shownText(value, r.field->DataType());
                if (holds(text) && !visit(Match{&table, rowid, r.column, text, position})) return;
            }
        }
        ++position;
    }
}

std::optional<Match> Finder::next(const Target& target, std::optional<Cell> from, bool forward, bool filtered) {
    std::optional<Match> found;
    scan(target, from, forward, filtered, [&](Match m) {
        m.position = -1;
        found = std::move(m);
        return false;
    });
    return found;
}

std::vector<Match> Finder::all(const Target& target, std::size_t limit, bool filtered) {
    std::vector<Match> matches;
    if (limit == 0) return matches;
    scan(target, std::nullopt, true, filtered, [&](Match m) {
        matches.push_back(std::move(m));
        return matches.size() < limit;
    });
    return matches;
}

}  // namespace find
