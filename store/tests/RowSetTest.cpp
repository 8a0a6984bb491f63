/*
 * Runs RowSet beside a std::set of the same rowids and checks that both agree after assigning,
 * inserting and erasing. The set has to be filled by assign() before it counts as valid; after
 * that each insert or erase is repeated on the model. expectSame() then compares size, membership,
 * rank and position, while the last test also asks for back() before and after that comparison.
 */
#include "store/RowSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>

using namespace store;

namespace {

// The model iterates in ascending order, so a running counter gives the rank each rowid must have.
void expectSame(const RowSet& rows, const std::set<std::int64_t>& model) {
    ASSERT_EQ(rows.size(), static_cast<int>(model.size()));
    EXPECT_EQ(rows.empty(), model.empty());
    int position = 0;
    for (std::int64_t rowid : model) {
        EXPECT_TRUE(rows.contains(rowid)) << rowid;
        EXPECT_EQ(rows.rank(rowid), position) << rowid;
        // Also asks for the next number up, which must be absent unless the model holds it; this
        // catches a search that stops at a neighbour.
        EXPECT_FALSE(rows.contains(rowid + 1) && !model.count(rowid + 1)) << rowid + 1;
        ++position;
    }
    // The way back, from position to rowid, is checked in a loop of its own after all the ranks.
    position = 0;
    for (std::int64_t rowid : model) EXPECT_EQ(rows.at(position++), rowid);
}

}  // namespace

TEST(RowSet, StartsInvalidAndEmptyAndIsFilledByAssign) {
    RowSet rows;
    EXPECT_FALSE(rows.valid());
    EXPECT_TRUE(rows.empty());
    rows.assign({2, 5, 9});
    EXPECT_TRUE(rows.valid());
    expectSame(rows, {2, 5, 9});
    // The rank of an absent rowid is the count of rowids below it: in {2, 5, 9} that is 0 for 1, 2
    // for 6, and 3 for 100.
    EXPECT_EQ(rows.rank(1), 0);
    EXPECT_EQ(rows.rank(6), 2);
    EXPECT_EQ(rows.rank(100), 3);
    rows.invalidate();
    EXPECT_FALSE(rows.valid());
    EXPECT_TRUE(rows.empty());
}

// Rows stored in order, in reverse and shuffled, with deletions between: the set keeps the
// order, ranks and positions of a sorted set whether or not its side list was merged yet.
TEST(RowSet, KeepsTheOrderOfASortedSetWhateverOrderRowsComeIn) {
    std::vector<std::int64_t> shuffled(5000);
    // Rowids run 1, 4, 7 up to 14998, leaving gaps between neighbours.
    for (std::size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = static_cast<std::int64_t>(i) * 3 + 1;
    // A fixed seed gives the same shuffle on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::int64_t> reversed(shuffled.rbegin(), shuffled.rend());
    std::vector<std::int64_t> inOrder = shuffled;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const auto* input : {&inOrder, &reversed, &shuffled}) {
        RowSet rows;
        // An empty assign makes the new set valid before rows are inserted one by one.
        rows.assign({});
        std::set<std::int64_t> model;
        for (std::size_t i = 0; i < input->size(); ++i) {
            const int position = rows.insert((*input)[i]);
            model.insert((*input)[i]);
            // Finding the position in the model walks it from the start, so just every 13th insert
            // is compared.
            if (i % 13 == 0) {
                EXPECT_EQ(position, static_cast<int>(std::distance(model.begin(), model.find((*input)[i]))));
            }
            if (i % 7 == 3) {  // a deletion of a row seen earlier
                // Index i / 2 was inserted already: i = 3 erases the row at index 1, i = 10 the
                // one at index 5. No index comes up twice.
                std::int64_t gone = (*input)[i / 2];
                rows.erase(gone);
                model.erase(gone);
            }
            // Full comparisons are kept rare because they merge the side list; between them it can
            // grow and meet erases unmerged.
            if (i % 997 == 0) expectSame(rows, model);
        }
        expectSame(rows, model);
        rows.erase(-5);  // not there: nothing happens
        expectSame(rows, model);
    }
}

// The highest rowid is known without a merge, also once an erase left it in the side list.
TEST(RowSet, BackIsTheHighestRowidWhereverItIsHeld) {
    struct Case {
        std::vector<std::int64_t> assigned, inserted, erased;
        std::int64_t back;
    };
    // The fourth case, for example, assigns 3 and 8, inserts 5 and 1, then erases 8: the highest
    // is now 5, an inserted rowid, not the 3 left from the assigned ones.
    const Case cases[] = {
        {{3, 8}, {}, {}, 8},
        {{3, 8}, {11}, {}, 11},
        {{3, 8}, {5, 1}, {}, 8},
        {{3, 8}, {5, 1}, {8}, 5},
        {{8}, {5, 1}, {8}, 5},
        {{3, 8}, {5, 6}, {8, 6}, 5},
        {{}, {4, 9, 2}, {9}, 4},
    };
    for (const Case& c : cases) {
        RowSet rows;
        rows.assign(c.assigned);
        std::set<std::int64_t> model(c.assigned.begin(), c.assigned.end());
        for (std::int64_t r : c.inserted) rows.insert(r), model.insert(r);
        for (std::int64_t r : c.erased) rows.erase(r), model.erase(r);
        EXPECT_EQ(rows.back(), c.back);
        // The model confirms the number written by hand in the case.
        EXPECT_EQ(rows.back(), *model.rbegin());
        expectSame(rows, model);  // merges
        EXPECT_EQ(rows.back(), c.back);
    }
}
