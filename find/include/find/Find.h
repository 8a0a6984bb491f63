#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/Schema.h"
#include "store/Value.h"

namespace store {
class Field;
class Table;
class TDM;
}  // namespace store

namespace find {

// The text folded as a Russian reader compares: upper case to lower (Latin and Cyrillic), ё to е.
// UTF-8 in and out; bytes that are not UTF-8 pass through unchanged.
std::string fold(std::string_view utf8);
void foldInto(std::string_view utf8, std::string& out);  // out is overwritten, its room reused

// The columns the window's grid of the table shows, left to right (field names, lookups included).
const std::vector<std::string>& shownColumns(store::TableId table);
// Those columns' fields of dm's table; a name the build has no field for is left out.
std::vector<const store::Field*> shownFields(store::TDM& dm, store::TableId table);

// Where a search looks: a table and the columns shown of it.
struct Target {
    store::Table* table = nullptr;
    std::vector<const store::Field*> columns;
};

// A cell whose shown text holds the text sought.
struct Match {
    store::Table* table = nullptr;
    std::int64_t rowid = 0;
    int column = 0;          // index into Target::columns
    std::string text;        // the cell's shown text
    int position = -1;       // 0-based row among those scanned in table order (Finder::all only)
};

// A cell position to search from; a search never returns the cell it starts on.
struct Cell {
    std::int64_t rowid = 0;
    int column = -1;
};

// One search for one text. Rows are read through the store in table order, under the table's
// filter unless told otherwise, with every shown column compared as shown: lookup columns through
// the rows of the lookup table that match (under that table's filter, as the grid shows them), a
// number or date column only when the text can be part of how one is written. Nothing moves a
// table; what the lookups matched is kept for the life of the finder, so make one per search.
class Finder {
public:
    explicit Finder(std::string_view text);
    Finder(const Finder&) = delete;  // the searcher holds on to the needle
    Finder& operator=(const Finder&) = delete;

    bool empty() const { return needle_.empty(); }

    // The first matching cell after `from` in table order (row by row, left to right), or with
    // no `from` the first one of the table. forward false: the last one before it.
    std::optional<Match> next(const Target& target, std::optional<Cell> from, bool forward = true,
                              bool filtered = true);
    // Every matching cell in table order, at most limit of them.
    std::vector<Match> all(const Target& target, std::size_t limit, bool filtered = true);

private:
    struct LookupHits {
        std::unordered_map<std::int64_t, std::string> texts;  // matching key -> shown text
    };
    const LookupHits& lookupHits(const store::Table& table, const std::string& resultField);
    bool couldShow(store::FieldType type) const;
    bool holds(std::string_view text);

    template <typename Visit>
    void scan(const Target& target, std::optional<Cell> from, bool forward, bool filtered, bool wantPositions,
              Visit&& visit);

    std::string needle_;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher_;
    std::string folded_;  // reused for each cell
    std::map<std::pair<const store::Table*, std::string>, LookupHits> lookups_;
};

}  // namespace find
