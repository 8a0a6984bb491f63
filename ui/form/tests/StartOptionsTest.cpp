// The window programs' command line and where they keep their data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "StartOptions.h"
#include "testing/TempDir.h"
#include "store/BuildTraits.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using store::BuildTraits;

// Runs command lines through parseStartOptions and checks the options, texts and folders that come
// out, for both builds. parse() puts the program name in front, as a real argv has it, and ends
// the array with a null pointer that the count leaves out. The pointers lead into its own copies
// of the arguments, which live until the call returns. The folder tests steer the result through
// environment variables, each held by a ScopedEnv for one scope, and through the working folder.
StartOptions parse(const BuildTraits& traits, std::vector<std::string> args) {
    args.insert(args.begin(), traits.programName);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseStartOptions(traits, static_cast<int>(args.size()), argv.data());
}

// Sets an environment variable for the life of the object (unset when value is null).
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // literals. setenv copies the value, so a temporary string will do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

private:
    const char* name_;
    std::string old_;
};

TEST(StartOptions, CommandLines) {
    struct Case {
        const BuildTraits* traits;
        std::vector<std::string> args;
        bool help, version, userData;
        std::string store, error;
    };
    const BuildTraits* kd = &BuildTraits::KD();
    const BuildTraits* sunduk = &BuildTraits::Sunduk();
    // An error does not wipe what was read before it: after "--store a --store b" the store stays
    // "a" beside the error. Nothing after the equals sign counts as a missing value.
    const std::vector<Case> cases{
        {kd, {}, false, false, false, "", ""},
        {kd, {"--help"}, true, false, false, "", ""},
        {sunduk, {"--version"}, false, true, false, "", ""},
        {kd, {"--user-data"}, false, false, true, "", ""},
        {kd, {"--store", "a b.mdb", "--user-data"}, false, false, true, "a b.mdb", ""},
        {kd, {"--store=x.mdb"}, false, false, false, "x.mdb", ""},
        {sunduk, {"--data-dir", "D"}, false, false, false, "D", ""},
        {kd, {"--store"}, false, false, false, "", "--store needs a value"},
        {kd, {"--store="}, false, false, false, "", "--store needs a value"},
        {kd, {"--store", "a", "--store", "b"}, false, false, false, "a", "--store given twice"},
        {kd, {"--data-dir", "D"}, false, false, false, "", "DeskSundukKD keeps its tables in one store file: use --store FILE"},
        {sunduk, {"--store", "x"}, false, false, false, "", "DeskSunduk keeps its tables in a data folder: use --data-dir DIR"},
        // The toolkit's own options are left to it.
        {sunduk, {"-platform", "offscreen", "--reverse"}, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(std::string(c.traits->programName) + " " + shown);
        StartOptions o = parse(*c.traits, c.args);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.userData, c.userData);
        EXPECT_EQ(o.store ? o.store->string() : "", c.store);
        EXPECT_EQ(o.error, c.error);
    }
}

TEST(StartOptions, VersionAndHelpNameTheProgram) {
    EXPECT_EQ(startVersion(BuildTraits::KD()), std::string("DeskSundukKD ") + DESKSUNDUK_TEST_VERSION);
    EXPECT_EQ(startVersion(BuildTraits::Sunduk()), std::string("DeskSunduk ") + DESKSUNDUK_TEST_VERSION);
    // rfind with start 0 can match only at the beginning, so this asks whether the help starts
    // with the usage line.
    EXPECT_EQ(startHelp(BuildTraits::KD()).rfind("Usage: DeskSundukKD [--store FILE] [--user-data]\n", 0), 0u);
    EXPECT_NE(startHelp(BuildTraits::Sunduk()).find("--data-dir DIR"), std::string::npos);
}

TEST(StartOptions, UserDataFolderFollowsXdgDataHome) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(userDataFolder(), fs::path("/srv/data/DeskSunduk"));
    }
    ScopedEnv home("HOME", "/home/kto");
    // An unset, empty or relative value is passed over and the folder is built from HOME instead.
    // The cast gives the list one element type, which a bare nullptr and a literal would not
    // share.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv xdg("XDG_DATA_HOME", unusable);
        EXPECT_EQ(userDataFolder(), fs::path("/home/kto/.local/share/DeskSunduk"));
    }
}

TEST(StartOptions, WhereTheStoreLives) {
    TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
    const fs::path previous = fs::current_path();
    // The KD default and the relative "given/here" are both expected under the working folder, so
    // the test has to stand in its own.
    fs::current_path(dir.path());
    const fs::path program = dir / "bin";
    fs::create_directories(program);
    const fs::path user = dir / "xdg" / "DeskSunduk";
    struct Case {
        const BuildTraits* traits;
        StartOptions options;
        fs::path programFolder, expected;
    };
    StartOptions none, userData, store;
    userData.userData = true;
    store.store = "given/here";
    // A given store wins in both builds. Without one, KD takes a file in the working folder, while
    // Sunduk takes Data beside the program unless that folder is unusable or the user's folder is
    // asked for.
    const std::vector<Case> cases{
        {&BuildTraits::KD(), none, program, dir / "Sundukon14.mdb"},
        {&BuildTraits::KD(), store, program, dir / "given/here"},
        {&BuildTraits::Sunduk(), store, program, dir / "given/here"},
        {&BuildTraits::Sunduk(), none, program, program / "Data"},              // a portable copy
        {&BuildTraits::Sunduk(), none, dir / "no-such-folder", user / "Data"},  // a folder it cannot write
        {&BuildTraits::Sunduk(), userData, program, user / "Data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        // EXPECT lets the loop go on after a mismatch, so the working folder is still put back
        // below.
        EXPECT_EQ(storeLocationFor(*c.traits, c.options, c.programFolder), c.expected);
    }
    fs::current_path(previous);
}

}  // namespace
}  // namespace ui
