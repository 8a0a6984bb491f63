// Fails every write, sync and rename of a command in turn, as SQLite's own I/O-error tests do: for
// N = 1, 2, ... the N-th such operation of desksunduk-convert fails (once, or from then on), or the
// process is killed there, until the command runs without meeting it. After each failure the
// command must have said so or have succeeded, and the store, the copies in Backups and the files
// written must each hold what they held before or what a run without a fault leaves; nothing
// half-way. After a kill, the next run of the command must recover and leave nothing behind.
//
// The faults come from a preloaded shim under the C library calls (testing/src/FaultShim.c), so
// they reach the store's own I/O and the plain file writes of export, dump and the copies alike.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "store/Schema.h"
#include "testing/TestSupport.h"

extern char** environ;

namespace {

using namespace testing_support;
using store::BuildTraits;
using I = std::int64_t;

// ---- what is on disk ----

// Every byte of a file in one read; empty when it cannot be read.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in ? bytes : std::string();
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// One database file as the next program to open it sees it: its schema, marks and rows, every value
// with its type. Opening for writing lets SQLite roll a hot journal back first, as any open would.
std::string databaseState(const fs::path& file, const std::vector<std::string>& tables, bool recover) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return "!missing " + file.filename().string() + "\n";
    sqlite3* db = nullptr;
    std::string state;
    const int flags = recover ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        state = "!cannot open " + file.filename().string() + ": " + sqlite3_errmsg(db) + "\n";
        sqlite3_close(db);
        return state;
    }
    auto query = [&](const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            state += "!" + sql + ": " + sqlite3_errmsg(db) + "\n";
            return;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                state += c ? "|" : "";
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: state += "null"; break;
                case SQLITE_INTEGER: state += "i" + std::to_string(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: {
                    char text[40];
                    std::snprintf(text, sizeof text, "r%.17g", sqlite3_column_double(st, c));
                    state += text;
                    break;
                }
                case SQLITE_TEXT:
                    state += "t'" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                static_cast<std::size_t>(sqlite3_column_bytes(st, c))) + "'";
                    break;
                default: state += "b" + std::to_string(sqlite3_column_bytes(st, c));
                }
            }
            state += "\n";
        }
        if (rc != SQLITE_DONE) state += "!" + sql + ": " + sqlite3_errmsg(db) + "\n";
        sqlite3_finalize(st);
    };
    query("PRAGMA integrity_check");
    if (state != "t'ok'\n") state = "!integrity: " + state;
    query("PRAGMA application_id");
    query("PRAGMA user_version");
    query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    for (const std::string& table : tables) query("SELECT rowid, * FROM " + table + " ORDER BY rowid");
    sqlite3_close(db);
    return state;
}

// A store, or a copy of one in Backups: the store file of DeskSundukKD, the eight table files of a
// DeskSunduk data folder.
std::string storeState(const BuildTraits& traits, const fs::path& folder, bool recover) {
    if (traits.isKD()) {
        std::vector<std::string> tables;
        for (const store::TableDef& def : store::Tables()) tables.push_back(def.storeName);
        return databaseState(folder / store::EmbeddedStore::kDefaultFile, tables, recover);
    }
    std::string state;
    for (const store::TableDef& def : store::Tables())
        state += "# " + std::string(def.fileName) + "\n" + databaseState(folder / def.fileName, {def.name}, recover);
    return state;
}

// Most runs leave files byte for byte like an earlier run's, so their state is looked up by the bytes
// of the store's files and its journals: reading it again would give the same.
class StateCache {
public:
    std::string stateOf(const BuildTraits& traits, const fs::path& folder, bool recover) {
        std::string key = recover ? "w" : "r";
        std::error_code ec;
        std::set<fs::path> files;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (!traits.isKD() || it->path().filename().string().rfind(store::EmbeddedStore::kDefaultFile, 0) == 0)
                files.insert(it->path());
        for (const fs::path& file : files) {
            const std::string bytes = bytesOf(file);
            key += file.filename().string() + ":" + std::to_string(bytes.size()) + ":" + bytes;
        }
        auto found = states_.find(key);
        if (found != states_.end()) return found->second;
        return states_[key] = storeState(traits, folder, recover);
    }

private:
    std::map<std::string, std::string> states_;
};

// A few thousand runs each make and remove a small store and its files: on a memory file system
// where there is one.
fs::path makeScratch() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const bool inMemory = fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0;
    const fs::path base = inMemory ? shm : fs::temp_directory_path();
    std::string pattern = (base / "desksunduk-faults-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// The two header dates of a .pdb file (offsets 36 and 40, four bytes each) are the time of the
// export; everything else must come out the same.
std::string fileContent(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return "!missing";
    std::string bytes = bytesOf(file);
    if (file.extension() == ".pdb" && bytes.size() >= 44) bytes.replace(36, 8, 8, '\0');
    return bytes;
}

// Every file under folder but the copies, by relative path.
std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().string().substr(folder.string().size() + 1);
        if (name == "Backups") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory()) names.insert(name);
    }
    return names;
}

// SQLite's own files beside a database: a journal that recovery has emptied, or will.
bool isJournal(const std::string& name) {
    return endsWith(name, "-journal") || name.find("-mj") != std::string::npos;
}

struct Snapshot {
    std::string store;
    std::map<std::string, std::string> copies;  // Backups: entry name -> the store it holds
    std::map<std::string, std::string> files;   // the command's outputs: relative path -> content
    std::set<std::string> names;                // every file but the copies
};

// ---- the command under a fault ----

enum class Op { Write, Sync, Rename };
const char* nameOf(Op op) { return op == Op::Write ? "write" : op == Op::Sync ? "sync" : "rename"; }

enum class Mode {
    Once,        // the N-th operation fails, the later ones succeed
    FromThenOn,  // every operation from the N-th on fails, so that even the rollback meets a dead disk
    Kill,        // the process is killed just before the N-th (kill -9 at that point)
};

const char* nameOf(Mode mode) { return mode == Mode::Once ? "once" : mode == Mode::FromThenOn ? "fromThenOn" : "kill"; }

// How the test names print in a test list.
void PrintTo(Op op, std::ostream* os) { *os << nameOf(op); }
void PrintTo(Mode mode, std::ostream* os) { *os << nameOf(mode); }

struct Fault {
    Op op;
    int n;
    Mode mode;
    std::string text() const {
        return std::string(nameOf(op)) + ":" + std::to_string(n) +
               (mode == Mode::FromThenOn ? "+" : mode == Mode::Kill ? "!" : "");
    }
};

struct ConverterRun {
    int status = -1;  // the exit status; 128 + the signal when killed
    std::string out, err;
    std::string fired;  // what the shim failed, empty when the fault was never met
    std::map<std::string, int> counts;
};

// Runs desksunduk-convert in cwd with the shim preloaded (and a fault, when given).
ConverterRun runConverter(const fs::path& cwd, const std::vector<std::string>& args, const Fault* fault,
                          const fs::path& scratch) {
    const fs::path outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
    const fs::path reportFile = scratch / "report.txt";
    fs::remove(reportFile);
    std::vector<std::string> env;
    std::string asan = "verify_asan_link_order=0";  // the shim comes before a sanitizer's runtime
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("ASAN_OPTIONS=", 0) == 0) asan = var.substr(13) + ":" + asan;
        else if (var.rfind("LD_PRELOAD=", 0) != 0 && var.rfind("DESKSUNDUK_FAULT", 0) != 0) env.push_back(var);
    }
    env.push_back("ASAN_OPTIONS=" + asan);
    env.push_back(std::string("LD_PRELOAD=") + DESKSUNDUK_FAULT_SHIM);
    env.push_back("DESKSUNDUK_FAULT_REPORT=" + reportFile.string());
    if (fault) env.push_back("DESKSUNDUK_FAULT=" + fault->text());
    std::vector<char*> envp, argv{const_cast<char*>(DESKSUNDUK_CONVERT_EXE)};
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (std::string& a : argCopy) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Spawned rather than forked: the test holds the states it has seen, and a fork copies their pages.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ConverterRun run;
    int w = 0;
    if (spawned != 0 || waitpid(pid, &w, 0) != pid) return run;
    run.status = WIFEXITED(w) ? WEXITSTATUS(w) : WIFSIGNALED(w) ? 128 + WTERMSIG(w) : -1;
    run.out = bytesOf(outFile);
    run.err = bytesOf(errFile);
    std::istringstream report(bytesOf(reportFile));
    for (std::string line; std::getline(report, line);) {
        if (line.rfind("fired ", 0) == 0) run.fired = line.substr(6);
        if (line.rfind("counts ", 0) != 0) continue;
        std::istringstream words(line.substr(7));
        for (std::string word; words >> word;)
            run.counts[word.substr(0, word.find('='))] = std::stoi(word.substr(word.find('=') + 1));
    }
    return run;
}

// ---- the fixture: a store with a history, and the files the commands read and write ----

// The handheld's side after a day of sales: a row more in every table.
void fillSales(store::TDM& dm) {
    fillSample(dm);
    addRow(dm.Categories, {I{7}, "Выпечка"});
    addRow(dm.Currencies, {I{2}, "EUR", 33.25});
    addRow(dm.StoresList, {I{3}, "Киоск", ""});
    addRow(dm.Products, {I{4}, "Пряник", "тульский", I{7}, 45.5, I{0}, 1.5, I{2}});
    addRow(dm.StoresState, {I{3}, I{4}, I{20}});
    addRow(dm.Requests, {I{3}, I{2}, dateTime(2024, 4, 1, 9, 0, 0), I{2}, 45.5, 40.0, 0.0, 5.5, I{0}, "опт"});
    addRow(dm.ReqPos, {I{3}, I{3}, I{4}, 45.5, 5.5, dateTime(2024, 4, 1, 9, 0, 0), I{2}, I{0}});
    addRow(dm.Customers, {I{3}, "Петров П.П.", ""});
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args;  // after the command word and the store option
    std::vector<std::string> outputs;  // the files it writes, relative to the working folder
};

const std::vector<std::string> kPdbFiles{"out/ZN_Products.pdb",   "out/ZN_Categories.pdb", "out/ZN_Currencies.pdb",
                                         "out/ZN_StoresState.pdb", "out/ZN_StoresList.pdb", "out/ZN_ReqPos.pdb",
                                         "out/ZN_Requests.pdb",   "out/ZN_Customers.pdb"};

class FaultInjection : public ::testing::TestWithParam<std::tuple<const BuildTraits*, std::string, Op, Mode>> {
protected:
    const BuildTraits& traits() const { return *std::get<0>(GetParam()); }
    Op op() const { return std::get<2>(GetParam()); }
    Mode mode() const { return std::get<3>(GetParam()); }

    std::vector<std::string> storeOption() const {
        if (traits().isKD()) return {"--store", store::EmbeddedStore::kDefaultFile};
        return {"--data-dir", "Data"};
    }

    std::vector<std::string> argsOf(const std::string& command, const std::vector<std::string>& rest) const {
        std::vector<std::string> args{command};
        for (const std::string& a : storeOption()) args.push_back(a);
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }

    // Runs a command of the set-up, which must succeed.
    void setUpWith(const fs::path& cwd, const std::vector<std::string>& args, std::string* out = nullptr) {
        const ConverterRun r = runConverter(cwd, args, nullptr, root);
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
        if (out) *out = r.out;
    }

    // template/: a store holding the sample, a customer with long notes and one more category, with
    // the copy taken before that category came; in/ the handheld files of a day of sales; out/ an
    // export of the sample; the CSV file to load and an earlier dump.
    void SetUp() override {
        ASSERT_FALSE(root.empty());
        const fs::path sales = root / "sales";
        fs::create_directories(sales);
        fs::create_directories(tmpl / "out");
        fillSales(*openStore(traits(), sales));
        {
            auto dm = openStore(traits(), tmpl);
            fillSample(*dm);
            // Notes that span pages of their own: an import or a clearing frees them, so the store
            // file of DeskSundukKD is compacted afterwards, and that is failed too.
            addRow(dm->Customers, {I{9}, "Оптовик", std::string(20000, 'x')});
        }
        std::vector<std::string> exportSales{"export", traits().isKD() ? "--store" : "--data-dir",
                                             storeLocation(traits(), sales).string(), (tmpl / "in").string()};
        fs::create_directories(tmpl / "in");
        ASSERT_NO_FATAL_FAILURE(setUpWith(root, exportSales));
        ASSERT_NO_FATAL_FAILURE(setUpWith(tmpl, argsOf("export", {"out"})));
        std::ofstream(tmpl / "categories.csv") << "ID,NAME\n8,Посуда\n";
        ASSERT_NO_FATAL_FAILURE(setUpWith(tmpl, argsOf("load", {"Categories", "categories.csv"})));
        fs::remove(tmpl / "categories.csv");
        std::ofstream(tmpl / "products.csv") << "ID,NAME,PRICE1\n1,Чай чёрный,13.5\n,Мёд,250\n20,Халва,99.5\n";
        std::ofstream(tmpl / "dump.csv") << "an earlier dump\n";
        std::string listed;
        ASSERT_NO_FATAL_FAILURE(setUpWith(tmpl, argsOf("backups", {}), &listed));
        firstCopy = listed.substr(0, listed.find('\t'));  // "NAME<tab>Products=3 ..."
        ASSERT_FALSE(firstCopy.empty() || firstCopy.find('\n') != std::string::npos) << listed;
    }

    CommandCase command() const {
        const std::string name = std::get<1>(GetParam());
        if (name == "import") return {"import", {"in"}, {}};
        if (name == "export") return {"export", {"out"}, kPdbFiles};
        if (name == "load") return {"load", {"Products", "products.csv"}, {}};
        if (name == "loadReplace") return {"load", {"--replace", "Products", "products.csv"}, {}};
        if (name == "restore") return {"restore", {firstCopy}, {}};
        if (name == "clear") return {"clear", {}, {}};
        if (name == "prices") return {"prices", {"--percent", "7.5", "--price", "both"}, {}};
        return {"dump", {"--output", "dump.csv", "Products"}, {"dump.csv"}};
    }

    void TearDown() override {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    Snapshot snapshot(const fs::path& folder, const std::vector<std::string>& outputs) {
        Snapshot s;
        s.store = states.stateOf(traits(), traits().isKD() ? folder : folder / "Data", true);
        copiesUnder(folder / "Backups", "", s.copies);
        for (const std::string& file : outputs) s.files[file] = fileContent(folder / file);
        for (const std::string& name : filesUnder(folder))
            if (!isJournal(name)) s.names.insert(name);
        return s;
    }

    // Every copy under folder, by its path there: a folder that holds the store's first file (the
    // copies may be grouped in folders of their own). An unfinished one (".part") is listed as such.
    void copiesUnder(const fs::path& folder, const std::string& prefix, std::map<std::string, std::string>& copies) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (!it->is_directory(kind)) continue;
            const std::string name = prefix + it->path().filename().string();
            if (endsWith(name, ".part")) copies[name] = "!unfinished";
            else if (fs::exists(it->path() / firstFile(), kind))
                copies[name] = states.stateOf(traits(), it->path(), false);
            else copiesUnder(it->path(), name + "/", copies);
        }
    }

    std::string firstFile() const {
        return traits().isKD() ? store::EmbeddedStore::kDefaultFile : store::Tables()[0].fileName;
    }

    // A fresh copy of the template for one run.
    fs::path freshWork() const {
        const fs::path work = root / "work";
        fs::remove_all(work);
        fs::copy(tmpl, work, fs::copy_options::recursive);
        return work;
    }

    const fs::path root = makeScratch();
    const fs::path tmpl = root / "template";
    std::string firstCopy;
    StateCache states;
};

// A file that could not be read whole, or failed its integrity check.
bool damaged(const std::string& state) {
    return state.empty() || state[0] == '!' || state.find("\n!") != std::string::npos;
}

// What a killed command may leave for its next run to take away: an unfinished copy in Backups, the
// temporary file of an export or a dump.
bool isUnfinished(const std::string& name) {
    return endsWith(name, ".part") || (name.size() > 10 && name.compare(name.size() - 10, 4, ".tmp") == 0);
}

// A state as a failure message shows it: the long notes of the fixture would bury the rest.
std::string shown(const std::string& state) { return state.size() > 1500 ? state.substr(0, 1500) + "..." : state; }

// The lines of a state found in neither the old state nor the new: what a failure left wrong.
std::string strayLines(const std::string& state, const std::string& before, const std::string& after) {
    std::set<std::string> known;
    for (const std::string* s : {&before, &after}) {
        std::istringstream in(*s);
        for (std::string line; std::getline(in, line);) known.insert(line);
    }
    std::string stray;
    std::istringstream in(state);
    for (std::string line; std::getline(in, line);)
        if (!known.count(line)) stray += line + "\n";
    return shown(stray.empty() ? "(every line is known; some are missing)" : stray);
}

// A fault the command may meet without a word: SQLite gives up syncing a folder quietly, and a
// journal synced again once the transaction is in the store holds nothing to lose.
bool harmlessToIgnore(const std::string& fired) {
    if (fired.rfind("sync ", 0) != 0) return false;
    const std::string path = fired.substr(fired.find(' ', 5) + 1);
    std::error_code ec;
    return fs::is_directory(path, ec) || endsWith(path, "-journal");
}

struct Expected {
    const Snapshot& before;  // the template
    const Snapshot& after;   // what a run without a fault left
    std::size_t newCopies;   // the copies that run made
    std::string err;         // and what it said
};

// What one faulted run left; empty when the store, the copies and each output hold either what
// they held before or what a run without a fault leaves, and the command said what happened.
std::string judge(const Fault& fault, const ConverterRun& run, const Expected& want, const Snapshot& got) {
    const Snapshot& before = want.before;
    const Snapshot& after = want.after;
    const bool killed = fault.mode == Mode::Kill && !run.fired.empty();
    std::ostringstream problems;
    if (killed ? run.status != 128 + SIGKILL : run.status < 0 || run.status > 2)
        problems << "exit status " << run.status << "; ";
    if (!killed && run.status != 0 && run.err.empty()) problems << "failed without a word; ";
    if (!killed && run.status == 0 && !run.fired.empty() && !harmlessToIgnore(run.fired) && run.err == want.err)
        problems << "met the fault and said nothing; ";

    const bool storeIsOld = got.store == before.store, storeIsNew = got.store == after.store;
    if (damaged(got.store) || (!storeIsOld && !storeIsNew))
        problems << "the store holds neither its old rows nor its new ones:\n"
                 << strayLines(got.store, before.store, after.store) << "; ";
    if (run.status == 0 && !storeIsNew) problems << "succeeded but the store does not hold the new rows; ";

    std::size_t newCopies = 0;
    for (const auto& [name, state] : before.copies) {
        auto it = got.copies.find(name);
        if (it == got.copies.end() || it->second != state) problems << "the copy " << name << " changed; ";
    }
    for (const auto& [name, state] : got.copies) {
        if (before.copies.count(name) || (killed && isUnfinished(name))) continue;
        ++newCopies;
        if (state != before.store)
            problems << "the new copy " << name << " does not hold the store as it was:\n"
                     << strayLines(state, before.store, before.store) << "; ";
    }
    if (newCopies > want.newCopies) problems << newCopies << " new copies; ";
    // A store changed by the command can be put back only from the copy taken before.
    if (storeIsNew && !storeIsOld && newCopies < want.newCopies)
        problems << "the store changed and its copy is missing; ";
    if (run.status == 0 && newCopies != want.newCopies) problems << "succeeded without its copy; ";

    for (const auto& [file, content] : got.files) {
        const bool old = content == before.files.at(file), fresh = content == after.files.at(file);
        if (!old && !fresh) problems << file << " holds neither its old content nor the new; ";
        if (run.status == 0 && !fresh) problems << "succeeded but " << file << " is not the new one; ";
    }
    for (const std::string& name : got.names)
        if (!before.names.count(name) && !after.names.count(name) && !(killed && isUnfinished(name)))
            problems << "left " << name << "; ";
    return problems.str();
}

// After a kill the next run of the command must recover the store and take away what was left.
std::string judgeRerun(const ConverterRun& run, const Expected& want, const Snapshot& got) {
    std::ostringstream problems;
    if (run.status != 0) problems << "the next run failed (exit " << run.status << "): " << run.err << "; ";
    if (damaged(got.store)) problems << "the store is damaged after the next run:\n" << shown(got.store) << "; ";
    for (const auto& [name, state] : got.copies)
        if (isUnfinished(name)) problems << "the next run left " << name << "; ";
    for (const std::string& name : got.names)
        if (!want.before.names.count(name) && !want.after.names.count(name))
            problems << "the next run left " << name << "; ";
    return problems.str();
}

TEST_P(FaultInjection, EveryFailureLeavesTheOldStateOrTheNew) {
    const CommandCase c = command();
    const std::vector<std::string> args = argsOf(c.name, c.args);
    const Snapshot before = snapshot(tmpl, c.outputs);

    ConverterRun clean = runConverter(freshWork(), args, nullptr, root);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const Snapshot after = snapshot(root / "work", c.outputs);
    ASSERT_FALSE(damaged(before.store)) << shown(before.store);
    ASSERT_FALSE(damaged(after.store)) << shown(after.store);
    ASSERT_TRUE(after.store != before.store || after.files != before.files) << "the command changes nothing";
    const Expected want{before, after, after.copies.size() - before.copies.size(), clean.err};
    ASSERT_GT(clean.counts["write"], 0) << "the shim was not loaded";
    const int seen = clean.counts[nameOf(op())];

    // A run meets about as many operations as the clean one; a few more leave room for a retry, and
    // the bound keeps a command that never stops meeting faults from looping.
    const int bound = 2 * seen + 10;
    int runs = 0;
    for (int n = 1; n <= bound; ++n) {
        const Fault fault{op(), n, mode()};
        const fs::path work = freshWork();
        const ConverterRun run = runConverter(work, args, &fault, root);
        ++runs;
        const std::string where = fault.text() + " (" + run.fired + ") exit " + std::to_string(run.status);
        if (mode() == Mode::Kill && !run.fired.empty()) {
            // Looked at in a copy, so that the next run meets what the kill left as it was. A
            // journal of the copy names the super-journal in work/, which is left as it was too.
            const fs::path killed = root / "killed";
            fs::remove_all(killed);
            fs::copy(work, killed, fs::copy_options::recursive);
            EXPECT_EQ(judge(fault, run, want, snapshot(killed, c.outputs)), "") << where;
            const ConverterRun next = runConverter(work, args, nullptr, root);
            EXPECT_EQ(judgeRerun(next, want, snapshot(work, c.outputs)), "") << where;
        } else {
            EXPECT_EQ(judge(fault, run, want, snapshot(work, c.outputs)), "") << where << ": " << run.err;
        }
        if (run.fired.empty()) {
            EXPECT_EQ(run.status, 0) << fault.text() << ": " << run.err;
            break;
        }
        ASSERT_LT(n, bound) << fault.text() << " still meets the fault";
    }
    RecordProperty("runs", runs);
    std::cout << runs << " runs over " << seen << " " << nameOf(op()) << "s\n";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultInjection,
    ::testing::Combine(::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                       ::testing::ValuesIn(std::vector<std::string>{"import", "export", "load", "loadReplace",
                                                                    "restore", "clear", "dump", "prices"}),
                       ::testing::Values(Op::Write, Op::Sync, Op::Rename),
                       ::testing::Values(Mode::Once, Mode::FromThenOn, Mode::Kill)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param)->programName) + "_" + std::get<1>(info.param) + "_" +
               nameOf(std::get<2>(info.param)) + "_" + nameOf(std::get<3>(info.param));
    });

}  // namespace
