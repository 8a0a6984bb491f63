// The copies taken before an import, a clearing or a load from a file, and putting them back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/FileSizeLimit.h"
#include "testing/TestSupport.h"
#include "backups/Backups.h"
#include "convert/Commands.h"
#include "cli/SheetCommands.h"
#include "backups/BackupSet.h"

namespace {

using namespace testing_support;
using store::BuildTraits;

class Backups : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        dm = openStore(traits(), dir.path());
        fillSample(*dm);
        before = dumpAll(*dm);
        // A folder holding only the categories: an import that changes every table.
        fs::create_directories(files);
        writeRecords(files / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(7, "\xD7\xE0\xE9")});
        // A price list that changes one product and adds another, and one that is refused.
        std::ofstream(files / "prices.csv") << "ID;PRICE1\n1;99,5\n;1\n";
        std::ofstream(files / "bad.csv") << "ID;PRICE1\n1;много\n";
    }
    // Runs command ("import", "clear", "load") as the converter does.
    void run(const std::string& command, const std::string& loaded = "prices.csv") {
        if (command == "import") convert::ImportCommand(*dm, files.string(), ui);
        else if (command == "clear") convert::ClearCommand(*dm, ui, /*ask*/ false);
        else cli::LoadCommand(*dm, store::TableId::Products, files / loaded, /*replace*/ false, loadOutput);
    }
    const BuildTraits& traits() const { return *GetParam(); }
    backups::BackupSet backups() const { return backups::BackupSet(traits(), storeLocation(traits(), dir.path())); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const backups::BackupEntry& e : backups().list()) out.push_back(e.name);
        return out;
    }

    TempDir dir;
    fs::path files = dir / "files";
    std::unique_ptr<store::TDM> dm;
    std::string before;
    FakeUi ui;
    std::ostringstream loadOutput;
};

INSTANTIATE_TEST_SUITE_P(Builds, Backups, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST_P(Backups, ImportClearingOrLoadThenRestoreGivesBackEveryTable) {
    for (const std::string command : {"import", "clear", "load"}) {
        SCOPED_TRACE(command);
        run(command);
        ASSERT_NE(dumpAll(*dm), before);

        std::vector<backups::BackupEntry> list = backups::listBackups(*dm);
        ASSERT_FALSE(list.empty());
        const backups::BackupEntry& made = list.back();
        EXPECT_EQ(made.name.substr(19, command.size() + 1), " " + command) << made.name;
        EXPECT_EQ(made.path.parent_path(), storeLocation(traits(), dir.path()).parent_path() / "Backups");
        EXPECT_EQ(backups::describeRows(made),
                  "Products=3 Categories=3 Currencies=2 StoresState=3 StoresList=2 ReqPos=2 Requests=2 Customers=2");

        backups::RestoreCommand(*dm, made.name, ui);
        EXPECT_EQ(dumpAll(*dm), before);
        EXPECT_EQ(ui.statuses.back(), "Таблицы восстановлены из резервной копии «" + made.name + "»");
        // The state it replaced was kept first, and the store reopens with the restored rows.
        EXPECT_NE(backups::listBackups(*dm).back().name.find(" restore"), std::string::npos);
        dm->DMDestroy();
        dm = openStore(traits(), dir.path());
        EXPECT_EQ(dumpAll(*dm), before);
    }
    // The restored counters go on from the restored rows.
    dm->Products.Append();
    EXPECT_EQ(dm->ProductsID->AsInteger(), 4);
    dm->Products.Cancel();
}

TEST_P(Backups, RefusedCommandsMakeNoCopy) {
    convert::ImportCommand(*dm, "", ui);
    ui.answer = store::IDNO;
    EXPECT_FALSE(convert::ClearCommand(*dm, ui));
    EXPECT_THROW(run("load", "bad.csv"), sheets::SheetError);
    EXPECT_THROW(run("load", "none.csv"), sheets::SheetError);
    EXPECT_TRUE(names().empty());
    EXPECT_THROW(backups::RestoreCommand(*dm, "2026-01-01 00-00-00 import", ui), backups::BackupError);
    EXPECT_TRUE(names().empty());
}

TEST_P(Backups, FailingCopyStopsTheCommandAndSaysWhy) {
    for (const std::string command : {"import", "clear", "load"}) {
        SCOPED_TRACE(command);
        try {
            FileSizeLimit fullDisk(1024);
            run(command);
            ADD_FAILURE() << "the command ran without its copy";
        } catch (const backups::BackupError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("ничего не изменено"), std::string::npos) << what;
            if (command == "load") {
                EXPECT_NE(what.find("перед загрузкой из файла"), std::string::npos) << what;
            }
            EXPECT_TRUE(what.find("disk is full") != std::string::npos ||
                        what.find("File too large") != std::string::npos)
                << what;
        }
        EXPECT_EQ(dumpAll(*dm), before);
        EXPECT_TRUE(names().empty());
        // Not even an unfinished copy is left.
        EXPECT_EQ(std::distance(fs::directory_iterator(backups().folder()), fs::directory_iterator()), 0);
    }
    dm->DMDestroy();
    dm = openStore(traits(), dir.path());
    EXPECT_EQ(dumpAll(*dm), before);
}

TEST_P(Backups, DamagedCopyIsRestoredNotAtAll) {
    convert::ClearCommand(*dm, ui, /*ask*/ false);
    addRow(dm->Categories, {std::int64_t{9}, "после очистки"});
    const std::string current = dumpAll(*dm);
    const backups::BackupEntry entry = backups::listBackups(*dm).back();
    // The last table's file of the copy no longer holds its table.
    const fs::path last = traits().isKD() ? entry.path / "Sundukon14.mdb" : entry.path / "Customers.DB";
    {
        std::fstream f(last, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        std::string junk(8192, '\x5A');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    EXPECT_THROW(backups::RestoreCommand(*dm, entry.name, ui), std::exception);
    EXPECT_EQ(dumpAll(*dm), current);
}

TEST_P(Backups, NewestTwentyAreKept) {
    std::vector<std::string> made;
    for (int i = 0; i < 22; ++i) made.push_back(backups().create(dm->store().db(), "import"));
    // Within one second the copies are numbered on; a second may turn between any two of them.
    for (std::size_t i = 1, n = 1; i < made.size(); ++i) {
        n = made[i].compare(0, 19, made[i - 1], 0, 19) == 0 ? n + 1 : 1;
        if (n > 1) {
            EXPECT_EQ(made[i], made[i - n + 1] + " (" + std::to_string(n) + ")");
        }
    }
    std::vector<std::string> kept(made.begin() + 2, made.end());
    EXPECT_EQ(names(), kept);
    // A copy being restored is never the one dropped to make room.
    backups::RestoreCommand(*dm, kept.front(), ui);
    std::vector<std::string> now = names();
    EXPECT_EQ(now.size(), backups::BackupSet::kKept);
    EXPECT_EQ(now.front(), kept.front());
    EXPECT_EQ(dumpAll(*dm), before);
}

// Started from the menu, both programs keep their copies in one Backups folder.
TEST(SharedBackups, EachProgramSeesAndPrunesOnlyItsOwnCopies) {
    TempDir dir;
    auto kd = openStore(BuildTraits::KD(), dir.path());
    auto sunduk = openStore(BuildTraits::Sunduk(), dir.path());
    const backups::BackupSet kdCopies(BuildTraits::KD(), storeLocation(BuildTraits::KD(), dir.path()));
    const backups::BackupSet sundukCopies(BuildTraits::Sunduk(), storeLocation(BuildTraits::Sunduk(), dir.path()));
    ASSERT_EQ(kdCopies.folder(), sundukCopies.folder());
    const std::string sundukName = sundukCopies.create(sunduk->store().db(), "clear");
    for (std::size_t i = 0; i <= backups::BackupSet::kKept; ++i) kdCopies.create(kd->store().db(), "import");
    EXPECT_EQ(kdCopies.list().size(), backups::BackupSet::kKept);
    ASSERT_EQ(sundukCopies.list().size(), 1u);
    EXPECT_EQ(sundukCopies.list()[0].name, sundukName);
}

}  // namespace
