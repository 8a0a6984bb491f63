/*
 * Keeps a set of rowids in ascending order and converts between a rowid and its position. Most
 * rowids sit in one sorted vector; those inserted out of order wait in a small sorted side list,
 * so an insert need not shift the large vector each time. Lookups consult both lists, and merge
 * folds the side list in when needed.
 */
#include "store/RowSet.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace store {

void RowSet::invalidate() {
    valid_ = false;
    sorted_.clear();
    added_.clear();
}

// The rowids must already be ascending: they are not sorted here, and the binary searches depend
// on it.
void RowSet::assign(std::vector<std::int64_t> sortedRowids) {
    sorted_ = std::move(sortedRowids);
    added_.clear();
    valid_ = true;
}

// Indexing needs a single list, so pending rowids are merged first. The set stays the same, which
// is why this can be const.
std::int64_t RowSet::at(int position) const {
    if (!added_.empty()) merge();
    return sorted_[static_cast<std::size_t>(position)];
}

std::int64_t RowSet::back() const {
    // After an erase the side list may hold the highest rowid.
    if (added_.empty()) return sorted_.back();
    if (sorted_.empty()) return added_.back();
    return std::max(sorted_.back(), added_.back());
}

int RowSet::rank(std::int64_t rowid) const {
    auto below = [rowid](const std::vector<std::int64_t>& v) {
        return std::lower_bound(v.begin(), v.end(), rowid) - v.begin();
    };
    return static_cast<int>(below(sorted_) + below(added_));
}

bool RowSet::contains(std::int64_t rowid) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), rowid) ||
           std::binary_search(added_.begin(), added_.end(), rowid);
}

int RowSet::insert(std::int64_t rowid) {
    if (sorted_.empty() || rowid > sorted_.back()) {
        // In order, the usual case: the side list holds only rowids below the highest one.
        sorted_.push_back(rowid);
        return size() - 1;
    }
    const auto at = std::lower_bound(added_.begin(), added_.end(), rowid);
    const auto below = std::lower_bound(sorted_.begin(), sorted_.end(), rowid) - sorted_.begin();
    const int position = static_cast<int>((at - added_.begin()) + below);
    added_.insert(at, rowid);
    // The limit grows with the square root: 10000 sorted rowids allow 100 + 64 = 164 waiting ones.
    const auto limit = static_cast<std::size_t>(std::sqrt(static_cast<double>(sorted_.size()))) + 64;
    if (added_.size() > limit) merge();
    return position;
}

void RowSet::erase(std::int64_t rowid) {
    for (auto* v : {&sorted_, &added_}) {
        auto it = std::lower_bound(v->begin(), v->end(), rowid);
        if (it != v->end() && *it == rowid) {
            v->erase(it);
            return;
        }
    }
}

void RowSet::merge() const {
    const auto middle = static_cast<std::ptrdiff_t>(sorted_.size());
    sorted_.insert(sorted_.end(), added_.begin(), added_.end());
    std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end());
    added_.clear();
}

}  // namespace store
