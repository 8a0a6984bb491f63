/*
 * Tests text folding on its own, then the finder over a small store, run once for each of two
 * build traits. A fixture fills the store with a few linked rows, and the tests compare matches
 * with expected row, column and shown text, or with what a second finder returns. The expected row
 * numbers rest on the order in which the fixture adds its rows, so a row inserted ahead of the
 * others breaks them. Searches take two paths: a whole list at once, or steps from cell to cell,
 * where each match is passed back as the next starting point.
 */
#include "find/Find.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <tuple>
#include <vector>

#include "store/DataModule.h"
#include "testing/TempDir.h"

using namespace store;

TEST(FoldTest, FoldsAsARussianReaderCompares) {
    // Ё is U+0401: it gains 0x50 to become U+0451, which is then replaced by U+0435, so ЁЛКА gives
    // елка. × is U+00D7, which lies between À and Þ but is excluded from the shift, so it stays as
    // it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ЁЛКА", "елка"},     {"Мёд", "мед"},        {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдежзийклмнопрстуфхцчшщъыьэюя"},
        {"Sugar 5KG", "sugar 5kg"}, {"ÀÉÖ×", "àéö×"}, {"\xD0", "\xD0"},  // a cut character passes
        {"19,99", "19,99"},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(find::fold(text), folded) << text;
}

namespace {

class FinderTest : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    // The store's path is built from dir, a file name for KD and a folder name otherwise. The
    // tables are filled only after DMCreate.
    FinderTest() : dm(*GetParam(), makeStore(*GetParam(), dir / (GetParam()->isKD() ? "s.mdb" : "Data"))) {
        dm.DMCreate();
        add(dm.Categories, [&] { dm.CategoriesNAME->SetAsString("Бакалея"); });      // 1
        add(dm.Categories, [&] { dm.CategoriesNAME->SetAsString("Ёлочные игрушки"); });  // 2
        add(dm.Currencies, [&] { dm.CurrenciesNAME->SetAsString("руб."); });
        // The second argument is the ID of a category added above, so the categories have to keep
        // their order.
        product("Сахар", 1, 19.99);   // 1
        product("Мёд липовый", 1, 350);  // 2
        product("Шар", 2, 12);        // 3
        product("Гирлянда", 2, 99.5);  // 4
        add(dm.StoresList, [&] { dm.StoresListNAME->SetAsString("Главный"); });
        // Stock row numbers differ from product IDs: rows 1, 2 and 3 hold products 1, 3 and 4 with
        // quantities 10, 30 and 40. Product 2 has no stock.
        for (int p : {1, 3, 4}) {
            dm.StoresState.Append();
            dm.StoresStateSTORE_ID->SetAsInteger(1);
            dm.StoresStatePRODUCT_ID->SetAsInteger(p);
            dm.StoresStateQTY->SetAsInteger(p * 10);
            dm.StoresState.Post();
        }
    }
    // The fill callback runs between Append and Post, so the fields it sets belong to the new row.
    template <typename Fill> void add(Table& t, Fill fill) {
        t.Append();
        fill();
        t.Post();
    }
    void product(const char* name, int category, double price) {
        add(dm.Products, [&] {
            dm.ProductsNAME->SetAsString(name);
            dm.ProductsCATEGORY1_ID->SetAsInteger(category);
            // The price is rounded to single precision first: 19.99 becomes about 19.98999977, and
            // the search still expects it shown as 19,99.
            dm.ProductsPRICE1->SetAsFloat(static_cast<double>(static_cast<float>(price)));
            dm.ProductsCURRENCY1_ID->SetAsInteger(1);
        });
    }
    // The target points at a table inside dm, so it must not outlive the fixture.
    find::Target target(TableId id) { return {&dm.table(id), find::shownFields(dm, id)}; }
    // Each match as "rowid:column name=text".
    std::vector<std::string> all(TableId id, const char* text, bool filtered = true) {
        // Kept for the whole loop, since a match gives its column as an index into these columns.
        const find::Target t = target(id);
        std::vector<std::string> out;
        for (const find::Match& m : find::Finder(text).all(t, 100, filtered))
            out.push_back(std::to_string(m.rowid) + ":" + t.columns[static_cast<std::size_t>(m.column)]->FieldName() +
                          "=" + m.text);
        return out;
    }

    // Must stay declared before dm: members are built in this order and destroyed in reverse, so
    // the folder exists before the store opens and outlasts it.
    TempDir dir;
    TDM dm;
};

using Hits = std::vector<std::string>;

}  // namespace

TEST_P(FinderTest, EveryShownColumnMatchesLookupNamesIncluded) {
    EXPECT_EQ(all(TableId::Products, "бакал"), (Hits{"1:Category1Name=Бакалея", "2:Category1Name=Бакалея"}));
    EXPECT_EQ(all(TableId::Products, "РУБ"), (Hits{"1:Currency1Name=руб.", "2:Currency1Name=руб.",
                                                   "3:Currency1Name=руб.", "4:Currency1Name=руб."}));
    EXPECT_EQ(all(TableId::Products, "19,99"), (Hits{"1:PRICE1=19,99"}));
    // A lookup of a lookup: the stock's category is the product's.
    EXPECT_EQ(all(TableId::StoresState, "игрушки"),
              (Hits{"2:ProductCategoryName=Ёлочные игрушки", "3:ProductCategoryName=Ёлочные игрушки"}));
    // Quantity 30 belongs to product 3, which is in the second stock row.
    EXPECT_EQ(all(TableId::StoresState, "30"), (Hits{"2:QTY=30"}));
    // A column the grid does not show is not searched: the notes.
    add(dm.Customers, [&] {
        dm.CustomersNAME->SetAsString("Иванов");
        dm.CustomersNOTES->SetAsString("Сахар");
    });
    EXPECT_EQ(all(TableId::Customers, "сахар"), Hits{});
}

TEST_P(FinderTest, YoAndYeAreOneLetterEitherWay) {
    EXPECT_EQ(all(TableId::Products, "МЕД"), (Hits{"2:NAME=Мёд липовый"}));
    EXPECT_EQ(all(TableId::Products, "мёд"), (Hits{"2:NAME=Мёд липовый"}));
    EXPECT_EQ(all(TableId::Categories, "елоч"), (Hits{"2:NAME=Ёлочные игрушки"}));
}

TEST_P(FinderTest, NextGoesCellByCellAndStopsAtTheEnd) {
    const find::Target t = target(TableId::Products);
    find::Finder finder("а");  // Сахар, Бакалея, Шар, Гирлянда
    std::vector<std::pair<std::int64_t, int>> forward, backward;
    std::optional<find::Cell> at;
    // An empty start means the search begins at the first cell. Each match then becomes the start,
    // so next has to move past that cell or the loop would never end.
    while (auto m = finder.next(t, at)) {
        forward.emplace_back(m->rowid, m->column);
        at = find::Cell{m->rowid, m->column};
    }
    at.reset();
    // A place beyond the last cell, so the backward walk includes the final match.
    at = find::Cell{std::numeric_limits<std::int64_t>::max(), 99};
    while (auto m = finder.next(t, at, /*forward*/ false)) {
        backward.emplace_back(m->rowid, m->column);
        at = find::Cell{m->rowid, m->column};
    }
    // Pairs of row and column, ordered by row and then by column. Row 1 matches twice, in Сахар
    // and in Бакалея; row 2 matches only through its category.
    const std::vector<std::pair<std::int64_t, int>> expected = {{1, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}};
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, (std::vector<std::pair<std::int64_t, int>>(expected.rbegin(), expected.rend())));
}

TEST_P(FinderTest, ARowHiddenByTheFilterIsNotFound) {
    dm.Products.SetFilter("CATEGORY1_ID = 2");
    EXPECT_EQ(all(TableId::Products, "сахар"), Hits{});
    EXPECT_EQ(all(TableId::Products, "сахар", /*filtered*/ false), (Hits{"1:NAME=Сахар"}));
    // Positions count the rows the filter lets through.
    const auto matches = find::Finder("гирл").all(target(TableId::Products), 10);
    ASSERT_EQ(matches.size(), 1u);
    // The filter leaves products 3 and 4, and positions count from zero, so Гирлянда is at 1
    // although its row ID is 4.
    EXPECT_EQ(matches[0].position, 1);
    // The lookups read the products under their filter, as the grid shows them.
    EXPECT_EQ(all(TableId::StoresState, "сахар"), Hits{});
}

TEST_P(FinderTest, TextsThatNoNumberShowsSkipNumberColumnsAndNothingMatchesEmpty) {
    EXPECT_EQ(all(TableId::Products, "xyz"), Hits{});
    EXPECT_EQ(all(TableId::Products, ""), Hits{});
    EXPECT_EQ(all(TableId::Requests, "да"), Hits{});
}

// One finder goes through the tables in turn, its passes serving the lookups of the next ones;
// it finds what a finder of its own finds in each.
TEST_P(FinderTest, OneFinderThroughEveryTableFindsWhatFreshOnesFind) {
    // Collects every match in the order next gives them, so comparing two walks also compares
    // their order.
    auto walk = [&](find::Finder& finder, TableId id, bool forward) {
        const find::Target t = target(id);
        std::vector<std::string> cells;
        std::optional<find::Cell> at;
        if (!forward) at = find::Cell{std::numeric_limits<std::int64_t>::max(), 99};
        while (auto m = finder.next(t, at, forward)) {
            cells.push_back(std::to_string(m->rowid) + ":" + std::to_string(m->column) + "=" + m->text);
            at = find::Cell{m->rowid, m->column};
        }
        return cells;
    };
    for (const char* text : {"а", "бакал", "игрушки", "12", "руб"}) {
        for (bool forward : {true, false}) {
            // Created outside the table loop, so whatever it keeps from earlier tables is still
            // there for later ones; a new one is made for each text and direction.
            find::Finder shared(text);
            for (std::size_t i = 0; i < kTableCount; ++i) {
                const auto id = static_cast<TableId>(i);
                // A whole pass first, as the list or a search from the first row makes one.
                (void)shared.all(target(id), 1000);
                find::Finder fresh(text);
                EXPECT_EQ(walk(shared, id, forward), walk(fresh, id, forward)) << text << " in " << i;
            }
        }
    }
}

TEST_P(FinderTest, ANumberColumnHoldingATextShowsItAsItIs) {
    // Plain SQL puts a text into a price column without going through its field. Refresh follows
    // before the search.
    dm.Products.ExecSQL("UPDATE " + quotedName(dm.Products.TableName()) + " SET [PRICE2] = 'по запросу' WHERE [ID] = 3");
    dm.Products.Refresh();
    EXPECT_EQ(all(TableId::Products, "ЗАПРОС"), (Hits{"3:PRICE2=по запросу"}));
    // Stock row 2 refers to product 3, so the same text is expected through the lookup.
    EXPECT_EQ(all(TableId::StoresState, "запрос"), (Hits{"2:ProductPrice2=по запросу"}));
}

// The program name becomes the suffix of each test's name, so it must be unique and hold only
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Both, FinderTest, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });
