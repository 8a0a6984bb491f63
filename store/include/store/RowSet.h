#pragma once
#include <cstdint>
#include <vector>

namespace store {

// The rowids of the rows a table presents, in ascending order, read on first use.
// A row added below the highest one goes to a short side list that is merged in only when a
// position is asked for, so that storing rows in any order (a handheld file lists its records in
// its own order) costs about what storing them in order does; finding a rowid's rank never merges.
class RowSet {
public:
    bool valid() const { return valid_; }
    void invalidate();
    void assign(std::vector<std::int64_t> sortedRowids);  // ascending, no duplicates

    int size() const { return static_cast<int>(sorted_.size() + added_.size()); }
    bool empty() const { return sorted_.empty() && added_.empty(); }
    std::int64_t at(int position) const;   // 0 <= position < size()
    std::int64_t back() const;             // the highest rowid, with no merge; not empty()
    int rank(std::int64_t rowid) const;    // how many rowids are lower
    bool contains(std::int64_t rowid) const;

    int insert(std::int64_t rowid);  // a rowid not yet in the set; gives its position
    void erase(std::int64_t rowid);

private:
    void merge() const;

    // Both ascending; together the set. added_ stays short: it is merged once it outgrows
    // about the square root of the set.
    mutable std::vector<std::int64_t> sorted_;
    mutable std::vector<std::int64_t> added_;
    bool valid_ = false;
};

}  // namespace store
