// The copy a command takes is on disk before the command commits a change: its files, its note
// and the folders that name it are synced before the store's own file is, and a sync that fails
// stops the command before anything changes.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backups/Backups.h"
#include "backups/BackupSet.h"
#include "cli/SheetCommands.h"
#include "convert/Commands.h"
#include "testing/TestSupport.h"

// What was synced, in order, while a test records; a sync of a path under g_failUnder fails as a
// disk that gave up would. The program links in here, and SQLite's library is bound to these too,
// so every sync of the process comes through them and is passed on.
static std::vector<std::string>* g_synced = nullptr;
static std::string g_failUnder;

namespace {

bool watched(int fd, const char* call) {
    if (!g_synced && g_failUnder.empty()) return false;
    std::error_code ec;
    const std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    if (g_synced) g_synced->push_back(path);
    // A copy slow to reach the disk: the store's commit must wait for it all the same.
    if (g_synced && path.size() > 9 && path.compare(path.size() - 9, 9, "/copy.txt") == 0) ::usleep(50000);
    (void)call;
    return !g_failUnder.empty() && path.compare(0, g_failUnder.size(), g_failUnder) == 0;
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (watched(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    if (watched(fd, "fdatasync")) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

namespace {

using namespace testing_support;
using store::BuildTraits;

class CopySync : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        dm = openStore(traits(), dir.path());
        fillSample(*dm);
        before = dumpAll(*dm);
        fs::create_directories(files);
        writeRecords(files / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(7, "\xD7\xE0\xE9")});
        std::ofstream(files / "prices.csv") << "ID;PRICE1\n1;99,5\n";
    }
    void TearDown() override {
        g_synced = nullptr;
        g_failUnder.clear();
    }
    const BuildTraits& traits() const { return *GetParam(); }
    backups::BackupSet backups() const { return backups::BackupSet(traits(), storeLocation(traits(), dir.path())); }
    void run(const std::string& command) {
        if (command == "import") convert::ImportCommand(*dm, files.string(), ui);
        else if (command == "clear") convert::ClearCommand(*dm, ui, /*ask*/ false);
        else if (command == "load") cli::LoadCommand(*dm, store::TableId::Products, files / "prices.csv", false, out);
        else backups::RestoreCommand(*dm, restored, ui);
    }

    TempDir dir;
    fs::path files = dir / "files";
    std::unique_ptr<store::TDM> dm;
    std::string before, restored;
    FakeUi ui;
    std::ostringstream out;
};

INSTANTIATE_TEST_SUITE_P(Builds, CopySync, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST_P(CopySync, TheCopyIsOnDiskBeforeTheStoreChanges) {
    const fs::path folder = backups().folder();
    const std::string storePath = storeLocation(traits(), dir.path()).string();
    for (const std::string command : {"import", "clear", "load", "restore"}) {
        SCOPED_TRACE(command);
        if (command == "restore") {
            restored = backups().list().front().name;
        }
        std::vector<std::string> synced;
        g_synced = &synced;
        run(command);
        g_synced = nullptr;
        const std::string name = backups().list().back().name;
        ASSERT_NE(name.find(" " + command), std::string::npos) << name;

        // The first sync of a store file (not its journal) is the change being committed: the copy
        // went before it. Its journal may be synced before, for rows written out early, which a
        // power cut then takes back; the copy goes to the disk meanwhile, on a thread of its own.
        std::size_t storeSync = synced.size();
        const auto isJournal = [](const std::string& path) {
            return path.size() > 8 && path.compare(path.size() - 8, 8, "-journal") == 0;
        };
        for (std::size_t i = 0; i < synced.size() && storeSync == synced.size(); ++i)
            if (synced[i].compare(0, storePath.size(), storePath) == 0 && synced[i] != storePath + "/" &&
                !isJournal(synced[i]) && fs::is_regular_file(synced[i]))
                storeSync = i;
        ASSERT_LT(storeSync, synced.size()) << "the store was never synced: the syncs are not seen";
        std::vector<std::string> copySyncs;
        for (std::size_t i = 0; i < storeSync; ++i)
            if (synced[i].compare(0, storePath.size(), storePath) != 0) copySyncs.push_back(synced[i]);
        const fs::path part = folder / ("." + name + ".part");
        std::vector<std::string> wanted;
        if (command == "import") wanted.push_back(dir.path().string());  // which then gained Backups
        for (const std::string& file : store::copiedFiles(traits())) wanted.push_back((part / file).string());
        wanted.push_back((part / "copy.txt").string());
        wanted.push_back(part.string());
        wanted.push_back(folder.string());  // the rename of the part to its name
        EXPECT_EQ(copySyncs, wanted);
    }
}

TEST_P(CopySync, ACopyThatCannotReachTheDiskStopsTheCommand) {
    const fs::path folder = backups().folder();
    for (const std::string command : {"import", "clear", "load"}) {
        SCOPED_TRACE(command);
        g_failUnder = folder.string();
        try {
            run(command);
            ADD_FAILURE() << "the command ran without its copy on disk";
        } catch (const backups::BackupError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("ничего не изменено"), std::string::npos) << what;
            EXPECT_NE(what.find("Input/output error"), std::string::npos) << what;
        }
        g_failUnder.clear();
        EXPECT_EQ(dumpAll(*dm), before);
        EXPECT_TRUE(backups().list().empty());
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
    }
}

}  // namespace
