// What each import (and each restore) did to the stock: per store and product whose quantity it
// changed, the quantity before and after. Kept beside the eight tables in the store's first file,
// never exported; a store without it simply has no history yet.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {
class Store;
}

namespace history {

// Older imports are dropped as new ones come, so the history stays bounded.
constexpr std::int64_t kKeptImports = 1000;

// The moment an import is recorded at, as a store date-time (local time). Tests fix it; nullptr
// goes back to the clock.
using Clock = double (*)();
void setClock(Clock clock);
double now();

// Taken before a command replaces the stock rows; record() sets what they hold then against
// what they held when this was made. Both run inside the command's own transaction, so the
// history changes with the tables or not at all.
class StockRecorder {
public:
    explicit StockRecorder(store::Store& store);
    // kind: "import" or "restore"; source: the folder or the copy. Adds one entry, even when no
    // quantity changed, since it bounds the sales counted for the next one.
    void record(const std::string& kind, const std::string& source);

private:
    struct Quantity {
        std::int64_t storeId, productId, qty;
    };
    std::vector<Quantity> read() const;

    store::Store& store_;
    std::vector<Quantity> before_;
};

struct Move {
    std::int64_t importId;
    double made;  // store date-time
    std::string kind, source;
    std::int64_t storeId, productId;
    std::int64_t before, after;
    // Sold in the revenue lines of that store and product dated after the previous entry and up
    // to this one; none for the first entry, which has no previous one.
    std::optional<std::int64_t> sold;
};

struct MoveFilter {
    std::optional<std::int64_t> productId, storeId;
    std::optional<std::int32_t> fromDay, toDay;  // day counts of the entry's date, inclusive
};

// The moves in the order they were made, each entry by store and product.
std::vector<Move> readMoves(store::Store& store, const MoveFilter& filter = {});

// Entries kept (imports and restores).
std::int64_t countEntries(store::Store& store);

}  // namespace history
