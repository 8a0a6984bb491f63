// desksunduk-convert prices run as a user would, on both stores.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "testing/TestSupport.h"
#include "store/Store.h"

namespace {

using namespace testing_support;
using store::BuildTraits;
using I = std::int64_t;

struct ToolRun {
    // Stays -1 when the tool could not be started or was ended by a signal, so it never equals an
    // exit code a test expects.
    int status = -1;
    std::string out;
};

// The arguments go through the shell, so callers must quote paths and names themselves. Stderr is
// merged into out, which lets the tests look at error texts and results alike.
ToolRun convertTool(const std::string& args) {
    ToolRun r;
    FILE* p = popen(("'" DESKSUNDUK_CONVERT_EXE "' " + args + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int w = pclose(p);
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
}

class PricesCommand : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        auto dm = openStore(traits(), dir.path());
        // Product prices are in currency 0, and one USD counts as 80 of it; the currency test
        // divides by this rate.
        addRow(dm->Currencies, {I{0}, "руб", 1.0});
        addRow(dm->Currencies, {I{1}, "USD", 80.0});
        addRow(dm->Products, {I{1}, "Чай", "", I{1}, 100.0, I{0}, 80.0, I{0}});
        addRow(dm->Products, {I{2}, "Кофе", "", I{2}, 200.0, I{0}, 150.0, I{0}});
        addRow(dm->Products, {I{3}, "Сахар", "", I{1}, 18.5, I{0}, 9.0, I{0}});
        // The data module is shut down here because the tool opens the same store from a process
        // of its own.
        dm->DMDestroy();
    }
    const BuildTraits& traits() const { return *GetParam(); }
    std::string storeArg() const {
        // A KD store is named by its file, the other build's by its folder.
        return (traits().isKD() ? "--store '" : "--data-dir '") + storeLocation(traits(), dir.path()).string() + "'";
    }
    ToolRun prices(const std::string& args) { return convertTool("prices " + storeArg() + " " + args); }
    std::string dumped() { return convertTool("dump " + storeArg() + " Products").out; }
    TempDir dir;
};

// gtest accepts only letters, digits and underscores in these names, and they must differ between
// the builds.
INSTANTIATE_TEST_SUITE_P(Builds, PricesCommand, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST_P(PricesCommand, ChangesTheCategoryRoundedAndPrintsTheCount) {
    // Category 1 holds products 1 and 3, so the total printed is 2, not the 3 rows in the table.
    const ToolRun r = prices("--percent 7.5 --category-id 1 --round 99");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "2 of 2 products changed\n");
    // 107,5 → 107,99; 19,8875 → 19,99, stored as the single nearest to it
    EXPECT_EQ(dumped(),
              "ID,NAME,NOTES,CATEGORY1_ID,PRICE1,CURRENCY1_ID,PRICE2,CURRENCY2_ID\n"
              "1,Чай,,1,107.98999786376953,0,80,0\n"
              "2,Кофе,,2,200,0,150,0\n"
              "3,Сахар,,1,19.989999771118164,0,9,0\n");
    const ToolRun copies = convertTool("backups " + storeArg());
    ASSERT_NE(copies.out.find(" prices\t"), std::string::npos) << copies.out;
    // The copy's name is the text before the first tab. It contains a space, hence the quotes
    // around it in the restore call.
    const std::string name = copies.out.substr(0, copies.out.find('\t'));
    EXPECT_EQ(convertTool("restore " + storeArg() + " '" + name + "'").status, 0);
    EXPECT_NE(dumped().find("1,Чай,,1,100,0,80,0\n"), std::string::npos);
}

TEST_P(PricesCommand, CurrencyBothPricesAndADryRun) {
    // Free pages in the store, which closing a store opened for writing gives back.
    const fs::path location = storeLocation(traits(), dir.path());
    // KD keeps its tables in one file with prefixed names; the other build has a file for Products
    // alone.
    const fs::path file = traits().isKD() ? location : location / "Products.db";
    const std::string table = traits().isKD() ? "ZN_Products" : "Products";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Adds 201 rows of 2000 characters and deletes them again. IDs start at 100 so that products 1
    // to 3 survive.
    EXPECT_EQ(sqlite3_exec(other, ("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                   "INSERT INTO " + table + " (ID, NOTES) SELECT i, printf('%.2000c', 'x') FROM n; "
                                   "DELETE FROM " + table + " WHERE ID >= 100;").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
    auto bytesOf = [&] {
        std::ostringstream s;
        s << std::ifstream(file, std::ios::binary).rdbuf();
        return s.str();
    };
    // Read before the first dump, so the comparison below covers the dumps as well as the dry run.
    const std::string fileBefore = bytesOf();
    const std::string before = dumped();
    // Price 1 is not selected by --price 2 but is still converted to the new currency: 100 / 80 =
    // 1.25, and 18.5 / 80 = 0.23125, shown as 0.23.
    ToolRun r = prices("--set 0 --price 2 --currency-id 1 --dry-run");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "id,product,price1,new_price1,price2,new_price2,currency,new_currency\n"
              "1,Чай,100,1.25,80,0,руб,USD\n"
              "2,Кофе,200,2.5,150,0,руб,USD\n"
              "3,Сахар,18.5,0.23,9,0,руб,USD\n"
              "3 of 3 products would change\n");
    EXPECT_EQ(dumped(), before);
    // Compares raw bytes because a write can leave every row as it was. EXPECT_TRUE keeps a
    // failure from printing the whole binary file.
    EXPECT_TRUE(bytesOf() == fileBefore) << "the dry run wrote to the store";
    // Starts from the fixture's prices, as the dry run stored nothing: 200 and 150 become 400 and
    // 300.
    r = prices("--multiply 2 --price both");
    EXPECT_EQ(r.out, "3 of 3 products changed\n");
    EXPECT_NE(dumped().find("2,Кофе,,2,400,0,300,0\n"), std::string::npos);
}

TEST_P(PricesCommand, UsageErrorsChangeNothing) {
    const std::string before = dumped();
    // Some cases depend on the fixture: currency 9 does not exist, and --add -1000 would turn a
    // price of 100 into -900.
    for (const char* args : {"", "--percent 5 --add 1", "--percent x", "--percent 5 --round 5",
                             "--percent 5 --price 3", "--markup 20 --price both", "--percent -101",
                             "--percent 5 --currency-id 9", "--add -1000", "--percent 5 extra"}) {
        SCOPED_TRACE(args);
        const ToolRun r = prices(args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out.find("changed"), std::string::npos);
    }
    EXPECT_EQ(dumped(), before);
    // An empty list shows that a refused command does not leave a backup copy behind either.
    EXPECT_EQ(convertTool("backups " + storeArg()).out, "");
}

TEST(PricesCommandHelp, SaysEveryOption) {
    const ToolRun r = convertTool("prices --help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--percent P", "--add X", "--set X", "--multiply K", "--markup M", "--category-id N",
                             "--price 1|2|both", "--round R", "--currency-id ID", "--dry-run", "restore NAME"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    EXPECT_NE(convertTool("--help").out.find("desksunduk-convert prices --percent 7.5"), std::string::npos);
}

}  // namespace
