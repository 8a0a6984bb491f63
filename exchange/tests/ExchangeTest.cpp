// The last exchange remembered through imports, exports, clearing and restore, and what an
// import or a restore would change, on both kinds of store.
#include <gtest/gtest.h>

#include "backups/Backups.h"
#include "convert/Commands.h"
#include "convert/Preview.h"
#include "exchange/Exchange.h"
#include "store/ExchangeLog.h"
#include "testing/TestSupport.h"

namespace {

using namespace testing_support;
using store::BuildTraits;
using store::TableId;
using I = std::int64_t;

// Each test runs once per kind of store, on a fresh store with the sample rows in a temporary
// folder. Exports and imports share the folder files, so an import brings back what was last
// exported.
class Exchange : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        dm = openStore(traits(), dir.path());
        fillSample(*dm);
        files = dir.path() / "files";
        fs::create_directories(files);
    }
    const BuildTraits& traits() const { return *GetParam(); }
    store::Database& db() { return dm->store().db(); }
    // A bulk change of the kind a spreadsheet load or another tool makes.
    void sql(TableId table, const std::string& statement) {
        // The table's name depends on the kind of store, so statements write @ for it.
        const std::string name = store::loggedTable(traits(), store::tableDef(table)).table;
        std::string s = statement;
        // Each @ is replaced, inside quoted text too, so a statement can't use the character for
        // anything else.
        for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, name);
        db().exec(s);
        // The statement goes past the open tables, which would otherwise still show the rows from
        // before it.
        dm->RefreshOpenTables();
    }
    exchange::Changes edits() { return exchange::desktopEdits(db(), traits()); }
    std::int64_t editsOf(TableId t) { return edits()[static_cast<std::size_t>(t)].differing(); }
    // A failed ASSERT ends just this helper: the test is marked failed but runs on.
    void exportFiles() { ASSERT_EQ(convert::ExportCommand(*dm, files.string(), ui).failedFiles, 0); }
    convert::Preview preview(bool rows = false) { return convert::PreviewImport(dm.get(), traits(), files.string(), ui, rows); }

    // Members are destroyed in reverse order, so dm goes before the folder its store lies in.
    TempDir dir;
    fs::path files;
    FakeUi ui;
    std::unique_ptr<store::TDM> dm;
};

// The program name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, Exchange, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// Returns a reference into c: a result built on the spot lasts to the end of the expression, and
// longer use needs a named variable.
const exchange::TableChanges& of(const exchange::Changes& c, TableId t) { return c[static_cast<std::size_t>(t)]; }

TEST_P(Exchange, AStoreWithoutARecordKnowsNoExchangeAndCountsNoEdit) {
    EXPECT_FALSE(exchange::exchangeKnown(db(), traits()));
    // A real edit is made so that the zero below comes from the missing record and not from
    // untouched tables.
    sql(TableId::Products, "UPDATE @ SET PRICE1 = 1");
    EXPECT_EQ(exchange::totalDiffering(edits()), 0);
}

TEST_P(Exchange, ExportAndImportRememberTheTablesAsTheyStand) {
    exportFiles();
    ASSERT_TRUE(exchange::exchangeKnown(db(), traits()));
    EXPECT_EQ(exchange::totalDiffering(edits()), 0);

    // One edit goes in as plain SQL and the next through the table object; both ways have to be
    // noted.
    sql(TableId::Products, "UPDATE @ SET PRICE1 = 99 WHERE ID = 2");
    addRow(dm->Categories, {I{7}, "Мёд"});
    EXPECT_EQ(editsOf(TableId::Products), 1);
    EXPECT_EQ(editsOf(TableId::Categories), 1);
    exportFiles();  // the files now hold the edits
    EXPECT_EQ(exchange::totalDiffering(edits()), 0);

    sql(TableId::Customers, "DELETE FROM @ WHERE ID = 2");
    EXPECT_EQ(editsOf(TableId::Customers), 1);
    const convert::Outcome outcome = convert::ImportCommand(*dm, files.string(), ui);
    // The outcome reports the edits the import wrote over, which can no longer be counted
    // afterwards because the import starts a new record.
    EXPECT_EQ(of(outcome.replacedEdits, TableId::Customers).removed, 1);
    EXPECT_FALSE(outcome.backup.empty());
    EXPECT_TRUE(exchange::exchangeKnown(db(), traits()));
    EXPECT_EQ(exchange::totalDiffering(edits()), 0);
}

// A filter holds rows back from the export: they did not go to the device, so their edits stay
// edits and the next import asks before it replaces them; the other tables are exchanged.
TEST_P(Exchange, AFilteredExportLeavesTheRowsItHeldBackAsEdits) {
    exportFiles();
    sql(TableId::Products, "UPDATE @ SET PRICE1 = 99 WHERE ID = 2");
    addRow(dm->Categories, {I{7}, "Мёд"});
    // The filter keeps product 2, the edited one, out of the export, while Categories has no
    // filter and is exchanged whole.
    dm->Products.SetFilter("ID = 1");
    exportFiles();
    EXPECT_EQ(editsOf(TableId::Products), 1);
    EXPECT_EQ(editsOf(TableId::Categories), 0);
    dm->Products.SetFilter("");
    exportFiles();
    EXPECT_EQ(exchange::totalDiffering(edits()), 0);
}

// Rows are told apart by key, by store and product (a pair held twice counts twice), or as whole
// rows; an edit undone is none.
TEST_P(Exchange, DesktopEditsAreTheRowsThatDifferFromTheExchange) {
    // The statements run in order after a fresh export, and the three counts are what desktopEdits
    // must then report for the table.
    struct Case {
        TableId table;
        std::vector<const char*> statements;
        std::int64_t changed, added, removed;
    };
    // Cases build on each other. In the second StoresState case with an INSERT, pair (1, 1)
    // already holds quantities 11 and 10; the update makes both 11 and the insert adds a 10.
    // Against the exchange, one 11 and the 10 cancel, which leaves one 11 as added and nothing
    // changed. The last case removes three ReqPos rows because the case before it had copied one.
    const Case cases[] = {
        {TableId::Products, {"UPDATE @ SET NAME = 'x' WHERE ID = 1"}, 1, 0, 0},
        {TableId::Products, {"UPDATE @ SET NAME = 'y' WHERE ID = 1", "UPDATE @ SET NAME = 'x' WHERE ID = 1"}, 0, 0, 0},
        {TableId::Products, {"UPDATE @ SET ID = 9 WHERE ID = 3"}, 0, 1, 1},
        {TableId::Products, {"UPDATE @ SET PRICE1 = 12 WHERE ID = 1", "DELETE FROM @ WHERE ID = 2"}, 1, 0, 1},
        {TableId::StoresState, {"UPDATE @ SET QTY = 11 WHERE STORE_ID = 1 AND PRODUCT_ID = 1"}, 1, 0, 0},
        {TableId::StoresState, {"INSERT INTO @ (STORE_ID, PRODUCT_ID, QTY) VALUES (1, 1, 10)"}, 0, 1, 0},
        {TableId::StoresState,
         {"UPDATE @ SET QTY = 11 WHERE STORE_ID = 1 AND PRODUCT_ID = 1", "INSERT INTO @ (STORE_ID, PRODUCT_ID, QTY) VALUES (1, 1, 10)"},
         0, 1, 0},
        {TableId::ReqPos, {"UPDATE @ SET QTY = 4 WHERE REQUEST_ID = 1"}, 0, 1, 1},
        {TableId::ReqPos, {"INSERT INTO @ SELECT * FROM @ WHERE REQUEST_ID = 2"}, 0, 1, 0},
        {TableId::ReqPos, {"DELETE FROM @"}, 0, 0, 3},
    };
    for (const Case& c : cases) {
        exportFiles();  // each case from an exchange of its own, the tables as the case before left them
        for (const char* statement : c.statements) sql(c.table, statement);
        // Kept in a variable because t refers into it for the rest of the loop body.
        const exchange::Changes e = edits();
        const exchange::TableChanges& t = of(e, c.table);
        EXPECT_EQ(t.changed, c.changed) << c.statements.back();
        EXPECT_EQ(t.added, c.added) << c.statements.back();
        EXPECT_EQ(t.removed, c.removed) << c.statements.back();
        // The total equals this table's own count, so the edit must not show up in any other
        // table.
        EXPECT_EQ(exchange::totalDiffering(e), t.differing()) << c.statements.back();
    }
    // There was no export after the last case, so its three deleted ReqPos rows still count: with
    // this new product the total is 4.
    addRow(dm->Products, {I{4}, "Мёд", "", I{1}, 1.0, I{0}, 0.0, I{-1}});  // typed in a grid
    EXPECT_EQ(exchange::editsByTable(edits(), true), "Перечень товаров: 1, Выручка: 3");
    EXPECT_EQ(exchange::replaceEditsQuestion(edits()),
              "После последнего обмена с устройством на компьютере изменено записей: 4 (Перечень товаров: 1, "
              "Выручка: 3). Импорт заменит их данными с устройства; они останутся в резервной копии. Продолжить?");
}

TEST_P(Exchange, ClearingCountsEveryRowItTookAsAnEdit) {
    exportFiles();
    convert::ClearCommand(*dm, ui, false);
    // The sample has three products and two customers; clearing must leave the record of the
    // exchange in place for them to count as removed.
    EXPECT_EQ(of(edits(), TableId::Products).removed, 3);
    EXPECT_EQ(of(edits(), TableId::Customers).removed, 2);
}

TEST_P(Exchange, ARestoreBringsBackTheCopysOwnRecord) {
    exportFiles();
    sql(TableId::Currencies, "UPDATE @ SET RATE = 31 WHERE ID = 1");
    ASSERT_EQ(editsOf(TableId::Currencies), 1);
    // The import copies the store before replacing anything, so the backup holds both the edited
    // rate and the record that makes it an edit.
    const std::string copy = convert::ImportCommand(*dm, files.string(), ui).backup;
    ASSERT_EQ(exchange::totalDiffering(edits()), 0);

    backups::RestoreCommand(*dm, copy, ui);
    EXPECT_TRUE(exchange::exchangeKnown(db(), traits()));
    EXPECT_EQ(editsOf(TableId::Currencies), 1);  // the copy's edit against the copy's exchange
    EXPECT_EQ(exchange::totalDiffering(edits()), 1);

    // A copy from before any exchange brings back none.
    auto fresh = std::make_unique<TempDir>();
    // The files folder stays, so the new store can import what the first one exported.
    dm->DMDestroy();
    dm = openStore(traits(), fresh->path());
    fillSample(*dm);
    ASSERT_EQ(convert::ImportCommand(*dm, files.string(), ui).failedFiles, 0);  // copies the exchange-less store
    const auto list = backups::listBackups(*dm);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(exchange::exchangeKnown(db(), traits()));
    backups::RestoreCommand(*dm, list[0].name, ui);
    // The import had given this store a record; restoring the copy made just before it has to take
    // that away again.
    EXPECT_FALSE(exchange::exchangeKnown(db(), traits()));
    // The local folder is deleted at the end of the test, before the fixture's dm goes, so the
    // store is shut down here first.
    dm->DMDestroy();
}

TEST_P(Exchange, APreviewCountsAndShowsWhatTheImportWouldChange) {
    exportFiles();
    // The files keep the sample while the store is edited, so the preview shows each edit in
    // reverse: the product added here counts as removed, and the category deleted here as added.
    sql(TableId::Products, "UPDATE @ SET PRICE1 = 13.5, NAME = 'Чай, чёрный' WHERE ID = 1");
    addRow(dm->Products, {I{4}, "Мёд", "", I{1}, 1.0, I{0}, 0.0, I{-1}});
    sql(TableId::Categories, "DELETE FROM @ WHERE ID = 5");
    sql(TableId::StoresState, "UPDATE @ SET QTY = 7 WHERE STORE_ID = 2");
    sql(TableId::ReqPos, "INSERT INTO @ SELECT * FROM @ WHERE REQUEST_ID = 1");
    const std::string stored = dumpAll(*dm);

    const convert::Preview p = preview(true);
    // Equal dumps before and after show that a preview writes nothing to the tables.
    EXPECT_EQ(dumpAll(*dm), stored);
    EXPECT_EQ(exchange::describeChanges(p.changes, false),
              "Products: 1 changed, 0 added, 1 removed, 2 unchanged\n"
              "Categories: 0 changed, 1 added, 0 removed, 2 unchanged\n"
              "Currencies: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "StoresState: 1 changed, 0 added, 0 removed, 2 unchanged\n"
              "StoresList: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "ReqPos: 0 changed, 0 added, 1 removed, 2 unchanged\n"
              "Requests: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "Customers: 0 changed, 0 added, 0 removed, 2 unchanged\n");
    const std::string rows = exchange::describeChanges(p.changes, true);
    // The left value is what the store holds and the right one what the files would bring; the
    // name with a comma is in quotes, its replacement isn't.
    EXPECT_NE(rows.find("  changed: ID 1: NAME: \"Чай, чёрный\" → Чай зелёный, PRICE1: 13.5 → 12.5\n"), std::string::npos)
        << rows;
    EXPECT_NE(rows.find("  removed: ID: 4, NAME: Мёд,"), std::string::npos) << rows;
    EXPECT_NE(rows.find("  added: ID: 5, NAME: \"Сладости, \"\"разные\"\"\""), std::string::npos) << rows;
    EXPECT_NE(rows.find("  changed: STORE_ID 2, PRODUCT_ID 3: QTY: 7 → 100\n"), std::string::npos) << rows;

    // The import then does what the preview said.
    convert::ImportCommand(*dm, files.string(), ui);
    // A second preview finds no difference once the import has been carried out.
    EXPECT_EQ(exchange::totalDiffering(preview().changes), 0);
}

TEST_P(Exchange, APreviewTakesDuplicateIdsAndRefusalsAsTheImportDoes) {
    // Two records share ID 1, so import and preview have to treat the duplicate alike, whether
    // they accept or refuse it.
    writeRecords(files / "ZN_Categories.pdb", "ZN_Categories",
                 {categoryRecord(1, "\xd7\xe0\xe9"), categoryRecord(1, "x"), categoryRecord(8, "y")});
    const std::string stored = dumpAll(*dm);
    std::string previewError, importError;
    convert::Preview p;
    try {
        p = preview();
    } catch (const std::exception& e) {
        previewError = e.what();
    }
    EXPECT_EQ(dumpAll(*dm), stored);
    try {
        convert::ImportCommand(*dm, files.string(), ui);
    } catch (const std::exception& e) {
        importError = e.what();
    }
    // Both strings stay empty when nothing is thrown, so this covers acceptance as well as the
    // same refusal.
    EXPECT_EQ(previewError, importError);
    // Removed rows are left out of the sum because they are gone after the import. If it was
    // refused, the store must be as it was.
    if (importError.empty()) {
        // Whatever the import kept of the two, the preview counted the same rows.
        EXPECT_EQ(dm->Categories.RecordCount(), of(p.changes, TableId::Categories).added +
                                                     of(p.changes, TableId::Categories).changed +
                                                     of(p.changes, TableId::Categories).unchanged);
    } else {
        EXPECT_EQ(dumpAll(*dm), stored);
    }

    // Cut down to 70 bytes the file can't be read as before, and this time a refusal is required.
    fs::resize_file(files / "ZN_Categories.pdb", 70);
    previewError.clear();
    importError.clear();
    try {
        preview();
    } catch (const std::exception& e) {
        previewError = e.what();
    }
    try {
        convert::ImportCommand(*dm, files.string(), ui);
    } catch (const std::exception& e) {
        importError = e.what();
    }
    // Without this check, two empty strings would pass as equal errors.
    EXPECT_FALSE(previewError.empty());
    EXPECT_EQ(previewError, importError);
}

TEST_P(Exchange, ARestorePreviewComparesTheCopyWithTheStore) {
    exportFiles();
    // The store matched the files when this copy was made, so the edit below is the one difference
    // between copy and store.
    const std::string copy = convert::ImportCommand(*dm, files.string(), ui).backup;
    ASSERT_FALSE(copy.empty());
    sql(TableId::Customers, "UPDATE @ SET NOTES = 'новый' WHERE ID = 1");
    const std::string stored = dumpAll(*dm);
    const convert::Preview p = convert::PreviewRestore(*dm, copy, true);
    EXPECT_EQ(of(p.changes, TableId::Customers).changed, 1);
    EXPECT_EQ(exchange::totalDiffering(p.changes), 1);
    EXPECT_EQ(dumpAll(*dm), stored);
    // The name has the form of a backup's but belongs to none, which must end in a StoreError and
    // not in an empty preview.
    EXPECT_THROW(convert::PreviewRestore(*dm, "2000-01-01 00-00-00 import", false), store::StoreError);
}

}  // namespace
