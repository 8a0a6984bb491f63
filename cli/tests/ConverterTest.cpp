// Runs the built desksunduk-convert as a user would, and checks its exit statuses and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <fstream>
#include <sstream>

#include "testing/StoppedChild.h"
#include "testing/TestSupport.h"
#include "cli/Converter.h"
#include "convert/Commands.h"
#include "store/Store.h"

namespace {

using namespace testing_support;
using store::BuildTraits;

// The status stays -1 when the command could not be started, which matches none of the exit
// statuses 0, 1 and 2 that the tests expect.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Makes one shell word of s. A single quote inside ends the quoted part, adds an escaped quote and
// opens a new part, so a'b becomes 'a'\''b'. An empty string gives '', which the shell passes on
// as an empty argument.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the converter with args (already quoted where needed) in the working folder cwd, through
// the command `as` when given (runuser ...). Its standard error goes through a file outside cwd,
// which may be read-only.
ToolRun convertTool(const std::string& args, const fs::path& cwd, const std::string& as = "",
                    const std::string& exe = DESKSUNDUK_CONVERT_EXE) {
    // The process id keeps test programs that run side by side from writing to the same file.
    // Within one program the runs follow one another, and the file is removed after each completed
    // run.
    const fs::path errFile = fs::temp_directory_path() / ("desksunduk-stderr-" + std::to_string(getpid()));
    // With && the tool does not start when the folder cannot be entered. The text in as is left
    // unquoted because it holds several shell words and its own trailing space. The shell opens
    // the error file before runuser or setpriv changes the user, so the tool can write there
    // whatever its own rights are.
    std::string cmd = "cd " + quote(cwd.string()) + " && " + as + quote(exe) + " " + args + " 2>" +
                      quote(errFile.string());
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads standard output to its end before waiting for the process; a tool that fills the pipe
    // while nobody reads it would block.
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int w = pclose(p);
    // The status is the shell's, which passes on that of the tool. A shell whose command dies of a
    // signal exits with 128 plus the signal number, so a segmentation fault (11) shows as 139; -1
    // is left for a shell that was itself killed.
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.err = readFile(errFile);
    fs::remove(errFile);
    return r;
}

// Ends each text with a newline, the last one too, so a list of progress texts can be compared
// with the whole error output.
std::string lines(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
}

// The order counts: the round trip compares the export's complete error output with this list, so
// a step that is added, renamed or moved in the export has to be changed here as well.
const std::vector<std::string> kExportTexts{
    "Экспортирую перечень товаров...", "Экспортирую категории товаров...", "Экспортирую валюты...",
    "Экспортирую товары на складе...", "Экспортирую склады...",           "Экспортирую выручку...",
    "Экспортирую заявки...",           "Экспортирую покупателей...",
    "Экспортирование базы данных в формат Palm завершено"};

// Help has to work in an empty folder, without a store and without making one.
TEST(Converter, HelpDescribesEverything) {
    TempDir dir;
    ToolRun r = convertTool("--help", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cli::kConverterHelp);
    // The comparison above holds whatever the help says, since it checks the output against the
    // program's own constant. These words pin the content, so a passage that gets lost from the
    // constant is noticed.
    for (const char* word : {"import", "export", "clear", "dump", "--store FILE", "--data-dir DIR",
                             "Sundukon14.mdb", "need an existing store", "read-only", "RFC 4180", "YYYY-MM-DD HH:MM:SS", "Exit status",
                             "load", "--format csv|excel-csv|xlsx", "--output FILE", "--replace",
                             "Example: desksunduk-convert dump --format xlsx --output products.xlsx Products",
                             "Example: desksunduk-convert load Products prices.csv",
                             // what load takes and refuses, and how an output file is written
                             "256 MiB", "more than\n           65535 rows", "3.4028235e38", "nan as dump writes it",
                             "passed over", "NUL", "mixing them is refused", "symbolic link followed",
                             "its journal too",
                             // the sync cycle
                             "[--dry-run [--rows]] FOLDER", "[--dry-run [--rows]] NAME", "The sync cycle",
                             "the copy that keeps them"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    EXPECT_TRUE(fs::is_empty(dir.path()));  // no store is opened for help
}

// A wrong command line has to end with status 2, a message under the program's name on standard
// error, nothing on standard output and no new file in the working folder.
TEST(Converter, UsageErrorsExitTwoAndTouchNothing) {
    const std::vector<std::string> cases{
        "",
        "frobnicate",
        "import",
        "import a b",
        "export --store s.mdb",
        "clear extra",
        "dump --store s.mdb",
        "dump --store s.mdb Nope",
        "clear --store s.mdb --data-dir d",
        "clear --store s.mdb --store t.mdb",
        "export --bogus x folder",
        "clear --store",
        "clear --store=",
        "import --store '' folder",
        "clear --data-dir=",
        "load --store s.mdb Products",
        "load --store s.mdb Nope f.csv",
        "dump --store s.mdb --format ods Products",
        "dump --store s.mdb --format xlsx Products",
        "dump --store s.mdb --format csv --format csv Products",
        "dump --store s.mdb --replace Products",
        "load --store s.mdb --format csv Products f.csv",
        "export --output x folder",
        "find --store s.mdb",
        "find --store s.mdb a b",
        "find --store s.mdb --table Nope a",
        "dump --store s.mdb --table Products Products",
    };
    for (const std::string& args : cases) {
        // A new folder for each case ties a stray file to the arguments that made it.
        TempDir dir;
        ToolRun r = convertTool(args, dir.path());
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("desksunduk-convert: "), std::string::npos) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_TRUE(fs::is_empty(dir.path())) << args;
    }
}

TEST(Converter, OnlyImportCreatesAStore) {
    // A mistyped store name must not give an empty store whose export wipes the handheld.
    struct Case {
        // The text that the error output has to contain, so that the user can tell which store or
        // folder was not found.
        const char* args;
        const char* names;
    };
    const Case cases[] = {
        {"export out", "Sundukon14.mdb"},
        {"export --store typo.mdb out", "typo.mdb"},
        {"dump Products", "Sundukon14.mdb"},
        {"clear --store typo.mdb", "typo.mdb"},
        {"export --data-dir Data out", "Data"},
        {"dump --data-dir Data Customers", "Data"},
        {"clear --data-dir Data", "Data"},
        // An import that is refused for its folder makes no store either.
        {"import missing", "missing"},
        {"import --data-dir Data missing", "missing"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The folder exists beforehand so that an export is refused for its store and not for its
        // target. It is also the one entry that the count below allows in the working folder.
        fs::create_directories(dir.path() / "out");
        ToolRun r = convertTool(c.args, dir.path());
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << c.args << ": " << r.err;
        // The same words are expected for a missing store file, a missing data folder and a
        // missing import folder, so one check serves the whole table of cases.
        EXPECT_NE(r.err.find("не найден"), std::string::npos) << c.args << ": " << r.err;
        // The distance between the two iterators is the number of entries: 1 means that out is
        // still alone and no store was made.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.args;
        EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << c.args;
    }

    // A data folder that lost one table file is no store either.
    TempDir dir;
    // Makes a complete data folder and closes it, so that the file removed next is the one thing
    // wrong with it.
    openStore(BuildTraits::Sunduk(), dir.path())->DMDestroy();
    fs::remove(storeLocation(BuildTraits::Sunduk(), dir.path()) / "ReqPos.db");
    fs::create_directories(dir.path() / "out");
    ToolRun r = convertTool("export --data-dir Data out", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ReqPos.db"), std::string::npos) << r.err;
    // An export must not make the lost table file anew: the table would then look empty, and its
    // rows would go missing on the handheld too.
    EXPECT_FALSE(fs::exists(dir.path() / "Data" / "ReqPos.db"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));

    // An import from a folder holding one of the files makes what is missing.
    fs::create_directories(dir.path() / "in");
    // A file without records is enough for the folder to count as an import source.
    writeRecords(dir.path() / "in" / "ZN_Products.pdb", "ZN_Products", {});
    // The other seven table files are not in the folder, so this import cannot end with 0. What
    // counts here is that the lost file of the store exists again, and the error output is shown
    // if it does not.
    r = convertTool("import --data-dir Data in", dir.path());
    EXPECT_TRUE(fs::exists(dir.path() / "Data" / "ReqPos.db")) << r.err;
    TempDir fresh;
    fs::copy(dir.path() / "in", fresh.path() / "in");
    // No store option is given, so the tool uses the default name Sundukon14.mdb in the working
    // folder, and an import may create it.
    r = convertTool("import in", fresh.path());
    EXPECT_TRUE(fs::exists(fresh.path() / "Sundukon14.mdb")) << r.err;
}

TEST(Converter, DumpReadsAReadOnlyStoreAndChangesNothing) {
    // Both kinds of store are tried because they lie differently on disk: one file for KD, a
    // folder with a file for each table for Sunduk.
    for (const BuildTraits* traits : {&BuildTraits::KD(), &BuildTraits::Sunduk()}) {
        TempDir dir;
        {
            auto dm = openStore(*traits, dir.path());
            addRow(dm->Customers, {std::int64_t{7}, "Иванов", ""});
            dm->DMDestroy();
        }
        // The files are dated 30 days back, so a rewrite with the very same bytes would still show
        // in the modification time.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
        std::map<fs::path, std::string> bytes;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
            if (!e.is_regular_file()) continue;
            // Read-only for everybody. Root is not held back by these bits, so the comparisons of
            // bytes and times below are what proves the point when the suite runs as root.
            fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            fs::last_write_time(e.path(), old);
            bytes[e.path()] = readFile(e.path());
        }
        const std::string option = traits->isKD() ? "--store Sundukon14.mdb" : "--data-dir Data";
        ToolRun r = convertTool("dump " + option + " Customers", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // The empty NOTES value leaves nothing after the last comma.
        EXPECT_EQ(r.out, "ID,NAME,NOTES\n7,Иванов,\n");
        for (const auto& [file, content] : bytes) {
            EXPECT_EQ(readFile(file), content) << file;
            EXPECT_EQ(fs::last_write_time(file), old) << file;
        }
        // The loop above checks the files known before the dump; the count finds a new one, such
        // as a journal. Adding the bool counts 1 for a regular file and 0 for a folder.
        std::size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
        EXPECT_EQ(files, bytes.size()) << "no journal or other file left";
    }
}

TEST(Converter, EachStoreKindRefusesTheOther) {
    TempDir dir;
    // The two stores can share a folder: one is the file Sundukon14.mdb, the other the folder
    // Data.
    openStore(BuildTraits::KD(), dir.path())->DMDestroy();
    openStore(BuildTraits::Sunduk(), dir.path())->DMDestroy();
    const std::string kdBytes = readFile(dir.path() / "Sundukon14.mdb");
    const std::string tableBytes = readFile(dir.path() / "Data" / "Products.db");
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "in");
    // An import folder without table files is refused by itself. With this file in it, the store
    // is what the import has to complain about.
    writeRecords(dir.path() / "in" / "ZN_Products.pdb", "ZN_Products", {});
    for (const char* command : {"export out", "import in"}) {
        // The option follows the operand here, while most other tests put it first; the tool takes
        // both orders.
        ToolRun r = convertTool(std::string(command) + " --store Data/Products.db", dir.path());
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_NE(r.err.find("файл таблицы из каталога данных программы DeskSunduk"), std::string::npos) << r.err;
        r = convertTool(std::string(command) + " --data-dir Sundukon14.mdb", dir.path());
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_NE(r.err.find("файл базы данных программы DeskSundukKD"), std::string::npos) << r.err;
    }
    // The refusal has to come before anything is written: opening a file as the wrong kind of
    // store could add tables to it.
    EXPECT_EQ(readFile(dir.path() / "Sundukon14.mdb"), kdBytes);
    EXPECT_EQ(readFile(dir.path() / "Data" / "Products.db"), tableBytes);
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

TEST(Converter, StoreNamesAreFilesWhateverTheyLookLike) {
    // Names that SQLite would take for a memory store or a URI still name files in the folder.
    TempDir dir;
    fs::create_directories(dir.path() / "export");
    // The full path begins with the folder, so SQLite makes an ordinary file with this odd name.
    // The tool then gets the bare name :memory:, which SQLite by itself would take for a database
    // in memory.
    store::TDM(BuildTraits::KD(), store::makeStore(BuildTraits::KD(), dir.path() / ":memory:")).DMCreate();
    ToolRun r = convertTool("export --store :memory: export", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.path() / "export" / "ZN_Products.pdb"));
    // The quotes keep the shell from treating the question mark as a pattern. Read as a URI, the
    // name would stand for something called data, which the last check rules out.
    r = convertTool("import --data-dir 'file:data?mode=memory' export", dir.path());
    EXPECT_TRUE(fs::exists(dir.path() / "file:data?mode=memory" / "Customers.DB")) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST(Converter, RefusedStoreExitsTwoAndIsLeftAsItWas) {
    TempDir dir;
    fs::path foreign = dir.path() / "letter.mdb";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the tool runs.
    std::ofstream(foreign) << "not a store of ours";
    ToolRun r = convertTool("dump --store letter.mdb Products", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("letter.mdb"), std::string::npos) << r.err;
    // The foreign file must survive: a program that set up its tables in whatever it was given
    // would destroy the user's document.
    EXPECT_EQ(readFile(foreign), "not a store of ours");
}

// Pins the exact text of a dump: dates, truth values, shortest numbers, empty values and CSV
// quoting, including the values at the edges.
TEST(Converter, DumpFormat) {
    TempDir dir;
    {
        auto dm = openStore(BuildTraits::KD(), dir.path());
        using I = std::int64_t;
        // Dates are counted in days, so 0.75 / 86400 is three quarters of a second. The dump has
        // to show 14:30:15; rounding would give 14:30:16.
        double when = dateTime(2024, 3, 5, 14, 30, 15) + 0.75 / 86400;  // 750 ms: cut to the second
        // The real numbers are chosen for their text: 0.1 must not gain digits, 1e21 needs an
        // exponent, and a third takes 16 digits to read back as the same value. The note needs
        // quoting for its comma, its quotes and its line break.
        addRow(dm->Requests, {I{1}, I{3}, when, I{1}, 0.1, 1e21, -2.5, 1.0 / 3, I{-1},
                              "строка, с \"кавычками\"\r\nи переводом"});
        // Sets the ID alone and leaves the other nine fields without a value. They are dumped as
        // nothing between the commas, unlike the zeros of the next row, which are printed.
        dm->Requests.Append();
        dm->RequestsID->SetAsInteger(2);  // everything else empty
        dm->Requests.Post();
        // Date 0.0 is a real date, 1899-12-30, and must not be taken for an empty one. The truth
        // value 255 is dumped as 1, like any 1 stored there.
        addRow(dm->Requests, {I{3}, I{0}, 0.0, I{255}, 5.0, 0.0, 0.0, 0.0, I{0}, "просто"});
        // A NaN is dumped as nan whichever sign it carries, while the negative zero keeps its sign
        // as -0. Date 1.0 is one day after day zero, 1899-12-31.
        addRow(dm->Requests, {I{4}, I{0}, 1.0, I{0}, std::nan(""), -0.0, -std::nan(""), 0.0, I{0}, ""});
        addRow(dm->Customers, {I{7}, "Иванов", "a\nb"});
        dm->DMDestroy();
    }
    ToolRun r = convertTool("dump --store Sundukon14.mdb Requests", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Rows end with a bare line feed, but the carriage return inside the quoted note stays as it
    // was stored. Quotes within the text are doubled.
    EXPECT_EQ(r.out,
              "ID,CUSTOMER_ID,DATE,FCLOSED,REALCOST,COST,DISCOUNTPERCENT,PROFIT,CURRENCY_ID,NOTES\n"
              "1,3,2024-03-05 14:30:15,1,0.1,1e+21,-2.5,0.3333333333333333,-1,"
              "\"строка, с \"\"кавычками\"\"\r\nи переводом\"\n"
              "2,,,,,,,,,\n"
              "3,0,1899-12-30 00:00:00,1,5,0,0,0,0,просто\n"
              "4,0,1899-12-31 00:00:00,0,nan,-0,nan,0,0,\n");
    // The joined form --store=FILE has to work like the two separate words used above.
    r = convertTool("dump --store=Sundukon14.mdb Customers", dir.path());
    EXPECT_EQ(r.out, "ID,NAME,NOTES\n7,Иванов,\"a\nb\"\n");
    // Without an option the default store of the working folder is read. A table without rows
    // still gives its header line.
    r = convertTool("dump Categories", dir.path());
    EXPECT_EQ(r.out, "ID,NAME\n");
}

// A store edited by other means: a value its column cannot hold is dumped as it is, not as the
// date, truth value or number the export would have made of it (reals in the dump's shortest form).
TEST(Converter, DumpShowsAValueThatDoesNotFitItsColumnAsItIs) {
    TempDir dir;
    {
        auto dm = openStore(BuildTraits::KD(), dir.path());
        using I = std::int64_t;
        addRow(dm->Requests, {I{1}, I{3}, 1.0, I{1}, 0.5, 0.0, 0.0, 0.0, I{0}, ""});
        // Plain SQL goes past the typed fields. SQLite keeps a value of another type in a column
        // when it cannot convert it, so text can end up in COST, and 5000000000 is more than 32
        // bits can hold.
        dm->store().db().exec("UPDATE [ZN_Requests] SET DATE = -700000, FCLOSED = 0.5, CUSTOMER_ID = 5000000000, "
                              "COST = 'дорого'");
        dm->DMDestroy();
    }
    ToolRun r = convertTool("dump Requests", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The date -700000 appears as the number -7e+05, its shortest form, and FCLOSED as 0.5 instead
    // of 0 or 1. REALCOST was a proper value and is dumped as usual.
    EXPECT_EQ(r.out,
              "ID,CUSTOMER_ID,DATE,FCLOSED,REALCOST,COST,DISCOUNTPERCENT,PROFIT,CURRENCY_ID,NOTES\n"
              "1,5000000000,-7e+05,0.5,0.5,дорого,0,0,0,\n");
    r = convertTool("dump --format excel-csv Requests", dir.path());
    // The spreadsheet form separates with semicolons and writes 0.5 with a decimal comma, in
    // quotes. The text in COST passes through unchanged.
    EXPECT_NE(r.out.find("1;5000000000;-7e+05;\"0,5\";\"0,5\";дорого;"), std::string::npos) << r.out;
}

TEST(Converter, LoadNeedsAnExistingStore) {
    TempDir dir;
    // The file itself is loadable, so the missing store is the sole reason left for the refusal.
    std::ofstream(dir.path() / "p.csv") << "ID,NAME\n1,x\n";
    ToolRun r = convertTool("load --store s.mdb Products p.csv", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("s.mdb"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "s.mdb"));
}

// ---- the commands, for both kinds of store ----

class ConverterCommands : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    // Leaves a filled store on disk and closes it, since the tool opens it from a process of its
    // own. The tests count on the sample's 19 rows: three each in Products, Categories and
    // StoresState, two in each of the other five tables.
    void SetUp() override {
        auto dm = openStore(traits(), dir.path());
        fillSample(*dm);
        dm->DMDestroy();
        files = dir.path() / "files";
        fs::create_directories(files);
    }
    const BuildTraits& traits() const { return *GetParam(); }
    // Gives the full path, because the tests compare messages that repeat it. Quoting allows for a
    // temporary folder with spaces in its name.
    std::string storeOption() const {
        return (traits().isKD() ? "--store " : "--data-dir ") + quote(storeLocation(traits(), dir.path()).string());
    }
    // Puts the store option between the command and its operand. The command may bring words of
    // its own, as in "load Products" with the file as operand. An empty operand is left out
    // altogether and not passed as ''.
    ToolRun tool(const std::string& command, const std::string& operand = "", const std::string& prefix = "") {
        return convertTool(command + " " + storeOption() + (operand.empty() ? "" : " " + quote(operand)),
                           dir.path(), prefix);
    }
    // Joins the dumps of the eight tables in a fixed order into one text. Comparing two of these
    // texts shows whether a command changed a row anywhere in the store.
    std::string dumpEverything() {
        std::string all;
        for (const char* t : {"Products", "Categories", "Currencies", "StoresState", "StoresList", "ReqPos",
                              "Requests", "Customers"}) {
            ToolRun r = tool("dump", t);
            EXPECT_EQ(r.status, 0) << t << r.err;
            all += r.out;
        }
        return all;
    }

    // An import of files killed (SIGKILL) while it holds its transaction, half the tables replaced.
    void killMidImport() {
        class StopAtStoresList : public store::CommandUi {
        public:
            StopAtStoresList(store::TDM& dm, const std::function<void()>& stop) : dm_(dm), stop_(stop) {}
            void SetStatus(const std::string& text) override {
                // The import announces each table before it replaces it, and the store list is the
                // fifth, so four of the eight tables are done at this point. The text has to equal
                // the import's own wording, or the child runs on to the end.
                if (text != "Импортирую склады...") return;
                dm_.store().db().writeCachedPages();  // the tables replaced so far are in the files
                stop_();
            }
            // Answers OK so that the import goes on with nobody there to press a button.
            int MessageBox(const std::string&, const std::string&, int) override { return store::IDOK; }
            void MessageBeep(int) override {}

        private:
            store::TDM& dm_;
            // Held by reference, so the function has to outlive this object. Here it does: it is a
            // parameter of the lambda in which the object is created.
            const std::function<void()>& stop_;
        };
        // The import runs in a child process because it has to die without closing the database.
        // Killing it in the test's own process would end the test as well.
        StoppedChild importer([&](const std::function<void()>& stopHere) {
            store::TDM dm(traits(), store::makeStore(traits(), storeLocation(traits(), dir.path()),
                                                     store::OpenMode::MustExist));
            dm.DMCreate();
            StopAtStoresList ui(dm, stopHere);
            convert::ImportCommand(dm, files.string(), ui);
        });
        // ASSERT returns from this helper alone and needs a void function, which is why the method
        // gives no result back.
        ASSERT_TRUE(importer.stopped());
        importer.kill();
    }
    // The words with which messages about this store begin; the crash and read-only tests build
    // their expected texts on them.
    std::string subject() const {
        return (traits().isKD() ? "Файл базы данных " : "Каталог данных ") +
               storeLocation(traits(), dir.path()).string();
    }
    // The store's files with their bytes, journals and WAL files included.
    std::map<fs::path, std::string> storeFiles() const {
        std::map<fs::path, std::string> bytes;
        const fs::path location = storeLocation(traits(), dir.path());
        // The KD store shares its folder with other files, so it is picked out by name: the prefix
        // Sundukon14.mdb also matches Sundukon14.mdb-journal and the -wal and -shm files. For a
        // data folder the prefix is empty and matches each file in it.
        const std::string prefix = traits().isKD() ? location.filename().string() : "";
        for (const auto& e : fs::directory_iterator(traits().isKD() ? dir.path() : location))
            if (e.is_regular_file() && e.path().filename().string().rfind(prefix, 0) == 0)
                bytes[e.path()] = readFile(e.path());
        return bytes;
    }

    TempDir dir;
    fs::path files;
};

// Runs the tests of this class once for each kind of store. The program's name becomes the last
// part of the test name, so it may hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, ConverterCommands, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST_P(ConverterCommands, ExportClearImportRoundTrip) {
    // The reference for the end of the trip. The next check makes sure that it holds sample rows,
    // since two empty dumps would be equal too.
    const std::string before = dumpEverything();
    EXPECT_NE(before.find("Чай зелёный"), std::string::npos);

    ToolRun r = tool("export", files.string());
    EXPECT_EQ(r.status, 0) << r.err;
    // Progress goes to standard error and standard output stays empty, as it is reserved for data.
    EXPECT_EQ(r.err, lines(kExportTexts));
    EXPECT_TRUE(r.out.empty());

    r = tool("clear");
    EXPECT_EQ(r.status, 0) << r.err;
    // The KD program announces the clearing before it reports the end; the other reports the end
    // alone. The import below differs in the same way.
    EXPECT_EQ(r.err, traits().isKD() ? "Очищаю таблицы\nВсе таблицы очищены\n" : "Все таблицы очищены\n");
    EXPECT_EQ(tool("dump", "Products").out, "ID,NAME,NOTES,CATEGORY1_ID,PRICE1,CURRENCY1_ID,PRICE2,CURRENCY2_ID\n");

    r = tool("import", files.string());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> texts;
    if (traits().isKD()) texts.push_back("Очищаю таблицы");
    for (const char* t : {"Импортирую перечень товаров...", "Импортирую категории товаров...", "Импортирую валюты...",
                          "Импортирую товары на складе...", "Импортирую склады...", "Импортирую выручку...",
                          "Импортирую заявки...", "Импортирую покупателей...",
                          "Импортирование базы данных из формата Palm завершено"})
        texts.push_back(t);
    // The clearing emptied every table since the export: the import says what it brought back.
    const std::string replaced = "desksunduk-convert: Импорт заменил записи, изменённые на компьютере после последнего "
                                 "обмена с устройством: 19 (Products: 3, Categories: 3, Currencies: 2, StoresState: 3, "
                                 "StoresList: 2, ReqPos: 2, Requests: 2, Customers: 2). Они сохранены в резервной копии \"";
    // Asserted rather than expected: substr throws when its start lies beyond the end, so the next
    // line needs an output at least this long.
    ASSERT_EQ(r.err.substr(0, lines(texts).size()), lines(texts));
    // Compares the fixed beginning only, because the name of the backup copy follows. The 19 is
    // the sum of the counts in brackets: 3+3+2+3+2+2+2+2.
    EXPECT_EQ(r.err.substr(lines(texts).size(), replaced.size()), replaced);
    EXPECT_EQ(dumpEverything(), before);
}

TEST_P(ConverterCommands, SomeFilesFailedExitsOne) {
    // The target folder is missing, so each step fails, yet the export goes on to its closing
    // line. Failed steps give status 1; 2 is kept for a command that was refused or undone.
    ToolRun r = tool("export", (files / "missing").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Не могу экспортировать перечень товаров\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Не могу экспортировать покупателей\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Экспортирование базы данных в формат Palm завершено\n"), std::string::npos);

    ASSERT_EQ(tool("export", files.string()).status, 0);
    // A table file that is missing fails its own step and no other: Customers ends up empty, while
    // Products is loaded as usual.
    fs::remove(files / "ZN_Customers.pdb");
    r = tool("import", files.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Не могу импортировать покупателей\n"), std::string::npos) << r.err;
    EXPECT_EQ(tool("dump", "Customers").out, "ID,NAME,NOTES\n");
    EXPECT_NE(tool("dump", "Products").out.find("Конфеты"), std::string::npos);
}

TEST_P(ConverterCommands, RolledBackImportExitsTwoAndChangesNothing) {
    ASSERT_EQ(tool("export", files.string()).status, 0);
    const std::string before = dumpEverything();
    // Cuts the file to less than the 78-byte header of a Palm database. Unlike a missing file, a
    // damaged one cancels the whole import. Requests comes seventh in the import's order, so the
    // comparison below also covers the six tables before it.
    fs::resize_file(files / "ZN_Requests.pdb", 70);
    ToolRun r = tool("import", files.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("desksunduk-convert: Импорт отменён"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ZN_Requests.pdb"), std::string::npos) << r.err;
    // The closing line must be absent, as it would tell the user that an undone import had
    // finished.
    EXPECT_EQ(r.err.find("Импортирование базы данных из формата Palm завершено"), std::string::npos);
    EXPECT_EQ(dumpEverything(), before);
}

TEST_P(ConverterCommands, ImportFromAFolderWithoutFilesExitsTwoAndChangesNothing) {
    const std::string before = dumpEverything();
    const std::string missing = (files / "missing").string();
    // A folder that does not exist and one without table files are told apart by their messages.
    // Both are refused before the first progress text, hence the comparison with the whole error
    // output.
    ToolRun r = tool("import", missing);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Каталог не найден: " + missing + "\n");
    r = tool("import", files.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "В каталоге нет файлов базы: " + files.string() + "\n");
    EXPECT_EQ(dumpEverything(), before);
}

TEST_P(ConverterCommands, EmptyFolderIsAUsageError) {
    // Built by hand because tool() leaves out an empty operand, and the empty argument is what is
    // tested.
    ToolRun r = convertTool("import " + storeOption() + " ''", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Не указан каталог для импорта\n");
}

TEST_P(ConverterCommands, BackupsListsTheCopiesAndRestorePutsOneBack) {
    const std::string before = dumpEverything();
    fs::create_directories(files / "nothing");
    writeRecords(files / "nothing" / "ZN_Products.pdb", "ZN_Products", {});
    // The folder holds one file of eight, so the status is 1. Tables without a file are emptied as
    // well, and Products gets a file with no records.
    ASSERT_EQ(tool("import", (files / "nothing").string()).status, 1);  // every table emptied
    std::ofstream(files / "category.csv") << "ID,NAME\n4,Мёд\n";
    // Adds one row to an empty store. The copy taken before this load therefore holds no rows, and
    // the copy before the clearing holds one category.
    ASSERT_EQ(tool("load Categories", (files / "category.csv").string()).status, 0);
    ASSERT_EQ(tool("clear").status, 0);
    ASSERT_EQ(tool("clear").status, 0);  // an empty store has nothing to copy

    ToolRun r = tool("backups");
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream listed(r.out);
    std::vector<std::string> names, counts;
    // A line of the list is the copy's name, a tab and the row counts. The name contains spaces
    // itself, so the split has to be at the tab.
    for (std::string line; std::getline(listed, line);) {
        names.push_back(line.substr(0, line.find('\t')));
        counts.push_back(line.substr(line.find('\t') + 1));
    }
    // Three copies for four commands, as the second clearing made none. Asserted because the lines
    // below index the vectors.
    ASSERT_EQ(names.size(), 3u) << r.out;
    EXPECT_NE(names[0].find(" import"), std::string::npos);
    // Oldest first. The counts are those from before the command that gives the copy its name: 19
    // rows for the import, none for the load, one category for the clearing.
    EXPECT_NE(names[1].find(" load"), std::string::npos);
    EXPECT_NE(names[2].find(" clear"), std::string::npos);
    EXPECT_EQ(counts[0],
              "Products=3 Categories=3 Currencies=2 StoresState=3 StoresList=2 ReqPos=2 Requests=2 Customers=2");
    EXPECT_EQ(counts[1],
              "Products=0 Categories=0 Currencies=0 StoresState=0 StoresList=0 ReqPos=0 Requests=0 Customers=0");
    EXPECT_EQ(counts[2],
              "Products=0 Categories=1 Currencies=0 StoresState=0 StoresList=0 ReqPos=0 Requests=0 Customers=0");

    r = tool("restore", names[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dumpEverything(), before);
    // Restoring replaces rows too, so it takes a copy of its own beforehand, and a mistaken
    // restore can be taken back.
    EXPECT_NE(tool("backups").out.find(" restore"), std::string::npos);

    // The name has the right form but belongs to no copy. This refusal and the one for a missing
    // name must leave the restored rows alone.
    r = tool("restore", "2001-01-01 00-00-00 import");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Нет резервной копии"), std::string::npos) << r.err;
    EXPECT_EQ(tool("restore").status, 2);
    EXPECT_EQ(dumpEverything(), before);
}

// Two stores in one folder share Backups, and each lists and restores only its own copies.
TEST_P(ConverterCommands, BackupsAndRestoreKeepToTheirStore) {
    const std::string optionOf = traits().isKD() ? "--store " : "--data-dir ";
    const std::string shopA = optionOf + quote((dir.path() / (traits().isKD() ? "shopA.mdb" : "shopA")).string());
    const std::string shopB = optionOf + quote((dir.path() / (traits().isKD() ? "shopB.mdb" : "shopB")).string());
    writeRecords(files / "ZN_Categories.pdb", "ZN_Categories", {categoryRecord(7, "\xD7\xE0\xE9")});
    // Neither store exists yet, so the import makes them. With one of eight table files there the
    // status is 1, and each store gets a copy of its empty state from before the import.
    for (const std::string& store : {shopA, shopB})
        ASSERT_EQ(convertTool("import " + store + " " + quote(files.string()), dir.path()).status, 1);
    // Gives the first store a second copy, so the two lists differ in length: two lines against
    // one.
    ASSERT_EQ(convertTool("clear " + shopA, dir.path()).status, 0);
    ToolRun listedA = convertTool("backups " + shopA, dir.path());
    EXPECT_EQ(listedA.status, 0) << listedA.err;
    ASSERT_EQ(std::count(listedA.out.begin(), listedA.out.end(), '\n'), 2) << listedA.out;
    // What follows the first newline is the second, newer line: the copy taken before the
    // clearing, which holds the imported category.
    const std::string clearOfA = listedA.out.substr(listedA.out.find('\n') + 1);
    EXPECT_NE(clearOfA.find(" clear"), std::string::npos) << listedA.out;
    EXPECT_NE(clearOfA.find("\tProducts=0 Categories=1 "), std::string::npos) << listedA.out;
    ToolRun listedB = convertTool("backups " + shopB, dir.path());
    ASSERT_EQ(std::count(listedB.out.begin(), listedB.out.end(), '\n'), 1) << listedB.out;
    EXPECT_NE(listedB.out.find(" import"), std::string::npos) << listedB.out;
    EXPECT_NE(listedB.out.find("\tProducts=0 Categories=0 "), std::string::npos) << listedB.out;
    const std::string copyOfA = clearOfA.substr(0, clearOfA.find('\t'));
    const std::string categoriesOfB = convertTool("dump " + shopB + " Categories", dir.path()).out;
    // Offers the second store a copy that was made from the first. The refusal names the store it
    // came from, so the user can see where it belongs.
    ToolRun r = convertTool("restore " + shopB + " " + quote(copyOfA), dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("сделана с базы «shopA"), std::string::npos) << r.err;
    EXPECT_EQ(convertTool("dump " + shopB + " Categories", dir.path()).out, categoriesOfB);
    // An unchanged list shows that the refused restore did not take a copy of the second store
    // either.
    EXPECT_EQ(convertTool("backups " + shopB, dir.path()).out, listedB.out);
    r = convertTool("restore " + shopA + " " + quote(copyOfA), dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The second store serves as the reference: both were filled from the same file, and the first
    // one was cleared in between.
    EXPECT_EQ(convertTool("dump " + shopA + " Categories", dir.path()).out, categoriesOfB);
}

// The full disk itself is tried in process (convert_commands_test); here a copy that cannot be
// made because Backups is taken by a file.
TEST_P(ConverterCommands, CopyThatCannotBeMadeStopsImportClearingAndLoad) {
    const std::string before = dumpEverything();
    // A plain file takes the name of the folder in which the copies are kept beside the store, so
    // that folder cannot be made.
    std::ofstream(storeLocation(traits(), dir.path()).parent_path() / "Backups") << "not a folder";
    writeRecords(files / "ZN_Products.pdb", "ZN_Products", {});
    // The price of row 2 would change. A load that changes nothing asks for no copy and would not
    // reach the failure tried here.
    std::ofstream(files / "prices.csv") << "ID;PRICE1\n2;5,5\n";
    for (const std::string command : {"import", "clear", "load Products"}) {
        const std::string operand = command == "import" ? files.string()
                                    : command == "clear" ? ""
                                                         : (files / "prices.csv").string();
        ToolRun r = tool(command, operand);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_NE(r.err.find("ничего не изменено"), std::string::npos) << r.err;
        // The copy comes before the clearing: a program that had already announced the clearing
        // would be past the point at which it can still stop with the rows intact.
        EXPECT_EQ(r.err.find("Очищаю таблицы"), std::string::npos) << r.err;
        EXPECT_EQ(dumpEverything(), before);
    }
}

TEST_P(ConverterCommands, DumpAndLoadSpreadsheets) {
    const std::string products = tool("dump", "Products").out;
    for (const char* format : {"csv", "excel-csv"}) {
        // One file for each format. The load is not told which format it gets, since it has no
        // such option, and has to find out from the file.
        const std::string file = (files / (std::string(format) + ".csv")).string();
        ToolRun r = tool(std::string("dump --format ") + format + " --output " + quote(file), "Products");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.empty());
        r = tool("load --replace Products", file);
        EXPECT_EQ(r.status, 0) << r.err;
        // With --replace the old rows are gone first, so the three rows count as added although
        // their IDs were in the table before.
        EXPECT_EQ(r.err,
                  "Products: столбцы таблицы: ID, NAME, NOTES, CATEGORY1_ID, PRICE1, CURRENCY1_ID, PRICE2, CURRENCY2_ID\n"
                  "Products: 0 updated, 3 added\n");
        EXPECT_EQ(tool("dump", "Products").out, products);
    }
    // The spreadsheet form starts with a UTF-8 byte order mark, separates with semicolons and ends
    // lines with CR LF. The last name is quoted for the quotes it contains.
    EXPECT_EQ(tool("dump --format excel-csv", "Categories").out,
              "\xEF\xBB\xBFID;NAME\r\n1;Чай\r\n2;Кофе\r\n5;\"Сладости, \"\"разные\"\"\"\r\n");
    const std::string book = (files / "p.xlsx").string();
    EXPECT_EQ(tool("dump --format xlsx --output " + quote(book), "Products").status, 0);
    EXPECT_EQ(readFile(book).substr(0, 2), "PK");  // a zip archive, as every workbook
    ToolRun loaded = tool("load --replace Products", book);
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    // Skips the first line, which names the columns, and checks the counts in the second.
    EXPECT_EQ(loaded.err.substr(loaded.err.find('\n') + 1), "Products: 0 updated, 3 added\n");
    EXPECT_EQ(tool("dump", "Products").out, products);
    std::ofstream(files / "scan.pdf") << "%PDF-1.4\n";
    loaded = tool("load Products", (files / "scan.pdf").string());
    EXPECT_EQ(loaded.status, 2);
    EXPECT_EQ(loaded.err, "desksunduk-convert: Файл " + (files / "scan.pdf").string() +
                              ": это документ PDF; загрузить можно текст CSV (.csv), книгу Excel (.xlsx) или книгу "
                              "LibreOffice (.ods); сохраните таблицу в одном из этих форматов\n");

    // Products lies in the store's one file or in its own file in the data folder. Writing a dump
    // over it would destroy the very rows being dumped.
    const fs::path storeFile =
        traits().isKD() ? storeLocation(traits(), dir.path()) : storeLocation(traits(), dir.path()) / "Products.db";
    const std::string storeBytes = readFile(storeFile);
    ToolRun refused = tool("dump --output " + quote(storeFile.string()), "Products");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("Файл " + storeFile.string() + ": это файл базы данных"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(storeFile), storeBytes);

    const std::string beforeLoad = dumpEverything();
    const std::string copiesBefore = tool("backups").out;
    // Row 2 exists and row 9 does not, which gives one updated and one added. The file has two
    // columns, so the others of row 2 have to keep their values, as the dump below shows.
    std::ofstream(files / "prices.csv") << "ID;PRICE1\n2;5,5\n9;1\n";
    ToolRun r = tool("load Products", (files / "prices.csv").string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Products: столбцы таблицы: ID, PRICE1\nProducts: 1 updated, 1 added\n");
    EXPECT_NE(tool("dump", "Products").out.find("\n2,Кофе,,2,5.5,1,3.75,-1\n"), std::string::npos);
    const std::string copies = tool("backups").out;
    ASSERT_GT(copies.size(), copiesBefore.size());
    // The list ends with a newline at size - 1. Searching back from size - 2 finds the newline
    // before the last line, and one further is where that line starts.
    const std::string lastCopy = copies.substr(copies.rfind('\n', copies.size() - 2) + 1);
    const std::string loadCopy = lastCopy.substr(0, lastCopy.find('\t'));
    // A copy's name starts with its time, 19 characters as in 2001-01-01 00-00-00, followed by the
    // command.
    EXPECT_EQ(loadCopy.substr(19, 5), " load") << copies;

    const std::string before = dumpEverything();
    std::ofstream(files / "bad.csv") << "ID;PRICE1\n2;1\n3;много\n";
    r = tool("load Products", (files / "bad.csv").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "desksunduk-convert: Файл " + (files / "bad.csv").string() +
                         ": строка 3, столбец 2 (PRICE1): значение «много» не является числом\n");
    EXPECT_EQ(dumpEverything(), before);
    EXPECT_EQ(tool("backups").out, copies);  // a refused file makes no copy

    // The copy the load took puts every table back as it was before.
    r = tool("restore", loadCopy);
    // Row 9 has to disappear and row 2 to get its old price back, since the copy dates from before
    // the load.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dumpEverything(), beforeLoad);
}

TEST_P(ConverterCommands, FindPrintsTheMatchingCellsAsTheWindowShowsThem) {
    const std::string before = dumpEverything();
    ToolRun r = tool("find", "ЧАЙ");
    EXPECT_EQ(r.status, 0) << r.err;
    // Letter case does not matter in the search. Category1Name, ProductName and
    // ProductCategoryName are lookup columns that the tables do not store, yet they are searched
    // as they appear in the window. Results follow the order of the tables.
    EXPECT_EQ(r.out, lines({"table,id,column,value", "Products,1,NAME,Чай зелёный", "Products,1,Category1Name,Чай",
                            "Categories,1,NAME,Чай", "StoresState,1,ProductName,Чай зелёный",
                            "StoresState,1,ProductCategoryName,Чай", "ReqPos,1,ProductName,Чай зелёный"}));
    // ё is е; numbers and dates as the grid writes them; texts quoted as CSV.
    EXPECT_EQ(tool("find", "зеленый").out,
              lines({"table,id,column,value", "Products,1,NAME,Чай зелёный", "StoresState,1,ProductName,Чай зелёный",
                     "ReqPos,1,ProductName,Чай зелёный"}));
    // The number is sought and found with a decimal comma, as the window writes it. The output
    // separates with commas, so the value has to be quoted.
    EXPECT_EQ(tool("find --table Products", "12,5").out, lines({"table,id,column,value", "Products,1,PRICE1,\"12,5\""}));
    // The day alone finds a value that also has a time, so part of the displayed text is enough
    // for a match.
    EXPECT_EQ(tool("find --table ReqPos", "31.12.2023").out,
              lines({"table,id,column,value", "ReqPos,2,DATE,31.12.2023 23:59:59"}));
    EXPECT_EQ(tool("find --table Categories", "сладости").out,
              lines({"table,id,column,value", "Categories,5,NAME,\"Сладости, \"\"разные\"\"\""}));
    // No match is not an error to report as rows: the header line still comes out, so the output
    // keeps its form.
    EXPECT_EQ(tool("find", "нигде").out, lines({"table,id,column,value"}));
    EXPECT_EQ(dumpEverything(), before);
}

TEST_P(ConverterCommands, LoadSaysWhichColumnsItTakesAndRefusesAFileOfNone) {
    // Category1Name is shown in the window but looked up from another table. The load skips it and
    // says so, lest the user think that the category was changed.
    std::ofstream(files / "grid.csv") << "ID;Category1Name;PRICE1\n2;Кофе;5,5\n";
    ToolRun r = tool("load Products", (files / "grid.csv").string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Products: столбцы таблицы: ID, PRICE1; пропущены: Category1Name (подстановка, в таблице не "
                     "хранится)\nProducts: 1 updated, 0 added\n");

    const std::string before = dumpEverything();
    const std::string copies = tool("backups").out;
    // With the lookup column alone there is nothing to store, so the file is refused and neither a
    // row nor the list of copies changes.
    std::ofstream(files / "names.csv") << "Category1Name\nЧай\nКофе\n";
    r = tool("load Products", (files / "names.csv").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("names.csv: в файле нет столбцов таблицы Products (пропущены: Category1Name"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dumpEverything(), before);
    EXPECT_EQ(tool("backups").out, copies);
}

// /dev/zero never ends and a pipe may never be written: neither is read, and nothing changes.
TEST_P(ConverterCommands, LoadReadsOnlyRegularFiles) {
    const std::string before = dumpEverything();
    // Nobody writes to this pipe, so opening it for reading would wait for ever. The kind of file
    // has to be checked before it is opened.
    ASSERT_EQ(::mkfifo((files / "pipe.csv").c_str(), 0600), 0);
    for (const std::string& file : {std::string("/dev/zero"), (files / "pipe.csv").string()}) {
        const auto start = std::chrono::steady_clock::now();
        ToolRun r = tool("load Products", file);
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_EQ(r.err, "desksunduk-convert: Файл " + file +
                             ": это не обычный файл (канал или устройство); загрузить можно только файл CSV, .xlsx или .ods\n");
        // The bound is wide so that a slow machine passes; a refusal that reads nothing takes a
        // small part of it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << file;
    }
    EXPECT_EQ(dumpEverything(), before);
}

// dump --output and report --output write as export writes the handheld's files.
TEST_P(ConverterCommands, OutputFilesAreWrittenAsExportWritesItsFiles) {
    // The option stands last in each text because write() appends the target path to it.
    const std::vector<std::string> writers{"dump --output", "report stock --output"};
    auto write = [&](const std::string& writer, const fs::path& target, const std::string& prefix = "") {
        // The first letter tells the two commands apart: dump needs a table name as operand, while
        // the report already has its name in the command.
        return tool(writer + " " + quote(target.string()), writer[0] == 'd' ? "Categories" : "", prefix);
    };
    const std::string categories = tool("dump", "Categories").out;

    // Through a link, to the file it points at; the link stays.
    fs::create_directories(files / "real");
    for (const std::string& writer : writers) {
        // Each round starts with an old file and a new link to it. Removing out.csv takes away the
        // link and not the file behind it. The link's relative target is resolved from the folder
        // of the link, not from the working folder.
        fs::remove(files / "real" / "out.csv");
        fs::remove(files / "out.csv");
        std::ofstream(files / "real" / "out.csv") << "old";
        fs::create_symlink("real/out.csv", files / "out.csv");
        ToolRun r = write(writer, files / "out.csv");
        EXPECT_EQ(r.status, 0) << writer << r.err;
        EXPECT_TRUE(fs::is_symlink(files / "out.csv")) << writer;
        const std::string written = readFile(files / "real" / "out.csv");
        // The first three characters are enough to tell that the new output reached the file
        // behind the link: a dump starts with the ID column, the stock report with sto.
        EXPECT_EQ(written.substr(0, 3), writer[0] == 'd' ? "ID," : "sto") << writer << written;
    }
    EXPECT_EQ(readFile(files / "real" / "out.csv").find("old"), std::string::npos);

    // What is no file, and what SQLite keeps beside the store, are refused and left as they were.
    ASSERT_EQ(::mkfifo((files / "pipe.csv").c_str(), 0600), 0);
    const fs::path storeFile = traits().isKD() ? storeLocation(traits(), dir.path())
                                               : storeLocation(traits(), dir.path()) / "Products.db";
    // No journal exists at this point, so it is refused by its name alone. SQLite takes a file of
    // this name for the record of an unfinished change, so a sheet must not be left there.
    const fs::path journal = storeFile.string() + "-journal";
    for (const std::string& writer : writers) {
        // Opening a pipe for writing waits until somebody reads from it, so the refusal has to
        // come before the file is opened.
        ToolRun r = write(writer, files / "pipe.csv");
        EXPECT_EQ(r.status, 2) << writer;
        EXPECT_NE(r.err.find("pipe.csv: это не обычный файл (канал или устройство), он оставлен как был"),
                  std::string::npos)
            << r.err;
        r = write(writer, journal);
        EXPECT_EQ(r.status, 2) << writer;
        EXPECT_NE(r.err.find("Файл " + journal.string() + ": это файл базы данных"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(journal)) << writer;
    }
    EXPECT_TRUE(fs::is_fifo(files / "pipe.csv"));

    // A file the user may not write is refused, whatever the folder allows; root may write any
    // file, so it runs as nobody then, with the store and the folder open to it.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Root alone needs setpriv. Where it is missing, the rest of the test is skipped; the checks
    // above have run by then.
    if (!asUser.empty() && std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is missing: the run as an ordinary user is not made";
    // With the folders open to everybody, the file's own mode is the one obstacle left. In such a
    // folder a new file could be renamed over a read-only one, which is what must not happen here.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(files, fs::perms::all);
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const std::string& writer : writers) {
        const fs::path target = files / "ro.csv";
        // The round before left the file read-only, and an ordinary user could not open it again
        // to write the old text.
        fs::remove(target);
        std::ofstream(target) << "old";
        fs::permissions(target, readOnly);
        ToolRun r = write(writer, target, asUser);
        EXPECT_EQ(r.status, 2) << writer << r.err;
        EXPECT_NE(r.err.find("ro.csv: в этот файл писать запрещено, он оставлен без изменений"), std::string::npos)
            << writer << r.err;
        EXPECT_EQ(readFile(target), "old") << writer;
        // The mode is compared as well, because replacing the file or lifting its write protection
        // for a moment could change it.
        EXPECT_EQ(fs::status(target).permissions(), readOnly) << writer;
    }
    EXPECT_EQ(tool("dump", "Categories").out, categories);
}

// After a kill -9 mid-import the reads and the export find the rows from before the import and
// say that the unfinished change was undone.
TEST_P(ConverterCommands, AfterACrashMidImportReadsAndExportFindTheRowsFromBefore) {
    ASSERT_EQ(tool("export", files.string()).status, 0);
    {
        auto dm = openStore(traits(), dir.path());
        using I = std::int64_t;
        // Added after the export, so the handheld's files do not have this product. Rows left over
        // from the killed import would therefore lack it, and the comparisons below would notice.
        addRow(dm->Products, {I{4}, "Сахар", "", I{1}, 2.5, I{0}, 1.5, I{0}});
        dm->DMDestroy();
    }
    const std::string before = dumpEverything();
    const std::string productsBefore = tool("dump", "Products").out;
    ASSERT_NE(productsBefore.find("Сахар"), std::string::npos);
    const std::string reportBefore = tool("report products").out;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const std::string said = "desksunduk-convert: " + subject() +
                             " остался посреди изменения: программа, которая его меняла, прервалась. Незаконченное "
                             "изменение отменено: в " + (traits().isKD() ? "файле" : "каталоге") +
                             " то, что было сохранено последним.\n";
    struct Case {
        std::string command, operand, output;
    };
    // The third field is the expected standard output. The export writes files and prints nothing
    // there.
    const Case cases[] = {
        {"dump", "Products", productsBefore},
        {"report products", "", reportBefore},
        {"export", out.string(), ""},
    };
    for (const Case& c : cases) {
        // The command of the round before has undone its crash, so each round needs a new one.
        killMidImport();
        ToolRun r = tool(c.command, c.operand);
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
        // The notice has to come first. The export adds its progress texts after it, so no more
        // than the beginning is compared.
        EXPECT_EQ(r.err.substr(0, said.size()), said) << c.command;
        EXPECT_EQ(r.out, c.output) << c.command;
        EXPECT_EQ(dumpEverything(), before) << c.command;
        // A journal still lying there would mean that the unfinished change had not been dealt
        // with for good.
        for (const auto& [file, bytes] : storeFiles())
            EXPECT_EQ(file.string().find("-journal"), std::string::npos) << file;
    }
    // Three products of the sample and the one added above.
    EXPECT_EQ(recordCount(out / "ZN_Products.pdb"), 4) << "the export wrote the rows from before";
}

// What a read cannot get past when the user may not write the store, said as it is; nothing changes.
TEST_P(ConverterCommands, ReadsOfAStoreTheUserMayNotWriteSayWhatStandsInTheWay) {
    const bool root = geteuid() == 0;
    const fs::path location = storeLocation(traits(), dir.path());
    // For KD the two paths are the same file, since it holds all the tables, and its table names
    // carry a prefix. For a data folder each table has its own file.
    const fs::path products = traits().isKD() ? location : location / "Products.db";
    const std::string productsTable = traits().isKD() ? "ZN_Products" : "Products";
    const fs::path customers = traits().isKD() ? location : location / "Customers.DB";
    // Uses SQLite directly and not the store's classes, which would bring their own settings and
    // checks. The lambda returns nothing because ASSERT requires that.
    auto sql = [](const fs::path& file, const std::string& statement) {  // as another tool would
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
        sqlite3_close(other);
    };
    struct Case {
        const char* name;
        // Brings the store into the state to be tried; says is the beginning of the message
        // expected then.
        std::function<void()> make;
        std::string says;
    };
    // Three states that reading alone cannot mend: an unfinished change has to be rolled back by
    // writing, a database in WAL mode needs a -shm file that a read-only folder does not let
    // SQLite create, and a lost column is not there to be read.
    const Case cases[] = {
        {"crash", [&] { killMidImport(); },
         subject() + " остался посреди изменения: программа, которая его меняла, прервалась. Прочитать его можно, "
                     "только когда это изменение будет отменено, а отменить его может лишь тот, кому разрешена запись "
                     "в " + (traits().isKD() ? "файл и его каталог. Откройте файл программой DeskSundukKD"
                                             : "каталог и файлы таблиц. Откройте каталог программой DeskSunduk")},
        {"wal", [&] { sql(customers, "PRAGMA journal_mode = WAL"); },
         subject() + ": другая программа перевела " +
             (traits().isKD() ? "его" : "файл таблицы " + customers.string()) +
             " в режим журнала WAL, а в этом режиме его можно прочитать, только если рядом с ним есть файл " +
             customers.string() + "-shm или его можно создать."},
        {"dropped column",
         [&] {
             // The triggers that note the desktop's edits name every column: a tool drops them first.
             sql(products, "DROP TRIGGER IF EXISTS " + productsTable + "_ExchangedUpd; DROP TRIGGER IF EXISTS " +
                               productsTable + "_ExchangedDel; ALTER TABLE " + productsTable + " DROP COLUMN PRICE2");
         },
         subject() + " повреждён: в таблице " + productsTable + " нет столбца PRICE2."},
    };
    ASSERT_EQ(tool("export", files.string()).status, 0);
    const fs::path pristine = dir.path() / "pristine";
    // Copies one file or a whole folder, depending on the store. Its name does not start with that
    // of the KD file, so storeFiles() does not count it as part of the store.
    fs::copy(location, pristine, fs::copy_options::recursive);
    // Whoever runs the suite: root reads as nobody, anyone else loses the right to write.
    const std::string as = root ? "runuser -u nobody -- " : "";
    // The account nobody has to enter the folder and read in it, but gets no right to write.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // Nobody may not reach the build tree (a clone in root's home): it runs a copy of the program.
    std::string exe = DESKSUNDUK_CONVERT_EXE;
    if (root) {
        exe = (dir.path() / "desksunduk-convert").string();
        fs::copy_file(DESKSUNDUK_CONVERT_EXE, exe);
        fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    // Changes the files and the folder around them, because SQLite needs to create its journal in
    // the folder as well as to write the database. For KD that folder is the test's own, for the
    // other kind it is the data folder.
    auto setWritable = [&](bool writable) {
        const fs::perms file = writable ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::owner_read;
        const fs::perms folder = file | fs::perms::owner_exec;
        const fs::perms others = fs::perms::group_read | fs::perms::others_read;
        for (const auto& e : fs::directory_iterator(traits().isKD() ? dir.path() : location))
            if (e.is_regular_file()) fs::permissions(e.path(), file | others);
        fs::permissions(traits().isKD() ? dir.path() : location,
                        folder | others | fs::perms::group_exec | fs::perms::others_exec);
    };
    for (const Case& c : cases) {
        c.make();
        // Taken after the state is made, so a journal left by the crash is part of it and has to
        // be there unchanged after the reads.
        const auto bytes = storeFiles();
        // Root's runs go through another account and need no change of modes.
        if (!root) setWritable(false);
        for (const char* command : {"dump Customers", "report customers"}) {
            ToolRun r = convertTool(std::string(command) + " " + storeOption(), dir.path(), as, exe);
            EXPECT_EQ(r.status, 2) << c.name << ", " << command << ": " << r.err;
            const std::string said = "desksunduk-convert: " + c.says;
            EXPECT_EQ(r.err.substr(0, said.size()), said) << c.name << ", " << command;
            // The refusal must come before the first line of output: a header without rows would
            // look like an empty table.
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_TRUE(storeFiles() == bytes) << c.name << ", " << command << ": nothing changed";
        }
        // Removing files takes the right to write in their folder, so it is given back first.
        if (!root) setWritable(true);
        // Journals and WAL files go too. SQLite would otherwise apply a leftover journal to the
        // fresh copy put in place on the next line.
        for (const auto& [file, unused] : storeFiles()) fs::remove(file);
        fs::copy(pristine, location, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

}  // namespace

// ---- the sync cycle: what an import or a restore would change, and the edits it replaces ----

namespace {

// Every file in and under folder with its bytes and modification time.
std::map<fs::path, std::pair<std::string, fs::file_time_type>> filesUnder(const fs::path& folder) {
    // Two such maps are equal when no file was added, lost, changed or rewritten with the same
    // bytes in between.
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> all;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) all[e.path()] = {readFile(e.path()), fs::last_write_time(e.path())};
    return all;
}

}  // namespace

TEST_P(ConverterCommands, DryRunsChangeNoByteAndSayWhatWouldChange) {
    ASSERT_EQ(tool("export", files.string()).status, 0);
    // Renames category 2 and adds category 9 after the export. Against the exported files that
    // makes one change to take back and one row to remove, while categories 1 and 5 stay as they
    // are.
    const std::string load = "ID,NAME\n2,Кофе в зёрнах\n9,Мёд\n";
    std::ofstream(dir.path() / "c.csv") << load;
    ASSERT_EQ(convertTool("load " + storeOption() + " Categories c.csv", dir.path()).status, 0);
    const fs::path store = storeLocation(traits(), dir.path());
    // Taken after the load, so the copy which the load made is already in it. It spans the whole
    // test folder: the store, its copies and the exported files.
    const auto before = filesUnder(dir.path());

    ToolRun r = convertTool("import --dry-run --rows " + storeOption() + " " + quote(files.string()), dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The preview tells what the import would do to the store, so the arrow runs from the present
    // name to the one in the file. The last line counts the rows edited on the desktop: the
    // renamed one and the added one.
    EXPECT_EQ(r.out,
              "Products: 0 changed, 0 added, 0 removed, 3 unchanged\n"
              "Categories: 1 changed, 0 added, 1 removed, 2 unchanged\n"
              "  changed: ID 2: NAME: Кофе в зёрнах → Кофе\n"
              "  removed: ID: 9, NAME: Мёд\n"
              "Currencies: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "StoresState: 0 changed, 0 added, 0 removed, 3 unchanged\n"
              "StoresList: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "ReqPos: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "Requests: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "Customers: 0 changed, 0 added, 0 removed, 2 unchanged\n"
              "Desktop edits since the last exchange: 2 (Categories: 2)\n");
    EXPECT_EQ(filesUnder(dir.path()), before);  // no byte, no copy, no journal

    // A file the import refuses is refused with the import's words and status.
    fs::resize_file(files / "ZN_Requests.pdb", 70);
    // The preview runs before the real import and both meet the same damaged file.
    r = convertTool("import --dry-run " + storeOption() + " " + quote(files.string()), dir.path());
    ToolRun imported = tool("import", files.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(imported.status, 2);
    // The real import prints progress texts before it fails, so its last message is cut out for
    // the comparison. The preview prints that message alone.
    EXPECT_EQ(r.err, imported.err.substr(imported.err.rfind("desksunduk-convert: ")));
    EXPECT_EQ(convertTool("import --dry-run " + storeOption() + " " + quote((files / "no").string()), dir.path()).err,
              "Каталог не найден: " + (files / "no").string() + "\n");
    // --rows belongs to the previews and is refused with an export.
    EXPECT_EQ(convertTool("export --rows " + storeOption() + " x", dir.path()).status, 2);
    // With the damaged file gone the import is no longer cancelled: a missing file fails one step,
    // which is status 1.
    fs::remove(files / "ZN_Requests.pdb");
    // A store that is not there yet is compared as empty and not made.
    TempDir other;
    // The option stands before the command here, which has to work as well.
    r = convertTool(std::string(traits().isKD() ? "--store new.mdb" : "--data-dir Data") + " import --dry-run " +
                        quote(files.string()),
                    other.path());
    EXPECT_EQ(r.status, 1) << r.err;  // the missing file's step, as the import has it
    EXPECT_NE(r.out.find("Products: 0 changed, 3 added, 0 removed, 0 unchanged\n"), std::string::npos) << r.out;
    // A store that does not exist has had no exchange, so there is nothing from which to count
    // desktop edits.
    EXPECT_NE(r.out.find("no exchange known"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(other.path()));
}

TEST_P(ConverterCommands, AnImportSaysWhichDesktopEditsItReplacedAndWhereTheyAreKept) {
    ASSERT_EQ(tool("export", files.string()).status, 0);
    std::ofstream(dir.path() / "c.csv") << "ID,NAME\n2,Кофе в зёрнах\n";
    ASSERT_EQ(convertTool("load " + storeOption() + " Categories c.csv", dir.path()).status, 0);
    // Replacing desktop edits is reported but is no failure, so the status stays 0.
    ToolRun r = tool("import", files.string());
    EXPECT_EQ(r.status, 0);
    const std::string said = "desksunduk-convert: Импорт заменил записи, изменённые на компьютере после последнего "
                             "обмена с устройством: 1 (Categories: 1). Они сохранены в резервной копии \"";
    const std::size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The expected text ends with the opening quote, so the copy's name runs from there to the
    // next quote.
    const std::string name = r.err.substr(at + said.size(), r.err.find('"', at + said.size()) - at - said.size());
    // The tab ends the name in the list, so the whole name has to match and not just its
    // beginning.
    EXPECT_NE(tool("backups").out.find(name + "\t"), std::string::npos);
    // The copy holds the edit, and its preview shows it back.
    r = convertTool("restore --dry-run --rows " + storeOption() + " " + quote(name), dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The arrow now points the other way: the store holds the imported name, and the copy would
    // bring the edited one back.
    EXPECT_NE(r.out.find("Categories: 1 changed, 0 added, 0 removed, 2 unchanged\n"
                         "  changed: ID 2: NAME: Кофе → Кофе в зёрнах\n"),
              std::string::npos)
        << r.out;
    // The import above counts as an exchange and the preview changed nothing, so no edit is left
    // to report.
    EXPECT_EQ(tool("import", files.string()).err.find("заменил"), std::string::npos);  // nothing edited since
    // An unknown name has to be refused by the preview in the same words as by the restore itself.
    r = convertTool("restore --dry-run " + storeOption() + " nosuch", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, tool("restore", "nosuch").err);
}
