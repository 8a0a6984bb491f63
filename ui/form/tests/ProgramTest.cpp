/*
 * These tests run the program at three depths and then look at what it left on disk. ProgramTest
 * hands runProgram a callback that inspects or drives the form, and closes the window from a
 * queued timer. SignalledProgramTest raises a quit signal inside the test process instead, while a
 * question box is open. The last test spawns the built programs and signals them from outside. The
 * in-process tests share a temporary working folder and a fake that collects error texts.
 * Reopening the store afterwards shows both that rows were saved and that the store was let go.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "MainForm.h"
#include "Program.h"
#include "QuitSignals.h"
#include "Settings.h"
#include "TestApp.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "ui/db/DBGrid.h"
#include "ui/PageControl.h"
#include "ui/StatusBar.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// Whole runs of the program in a working folder of their own; the window closes itself once shown.
class ProgramTest : public ::testing::Test {
protected:
    // The program is told just where its store is, so the settings file lands in the current
    // folder. Moving there keeps it inside the temporary folder, where bytes() looks for it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    // Runs before the members are destroyed, so the temporary folder is no longer the current one
    // when dir removes it.
    void TearDown() override { QDir::setCurrent(previous); }

    // What the form showed at the start of the callback, copied so that it can be checked after
    // the run. A run that shows no window leaves it untouched, and a second run in the same test
    // overwrites it.
    struct Seen {
        bool shown = false;
        QString caption, importFolder, exportFolder;
        bool storeOpen = false;
        bool productsActive = false;
    };

    // Runs the program to its end and returns its status. The snapshot is taken before whileShown
    // is called, so changes made by whileShown do not appear in seen.
    int run(const store::BuildTraits& traits, const fs::path& location,
            std::function<void(TForm1&)> whileShown = {}) {
        // Static and writable, because argv is an array of char* that has to stay valid for as
        // long as a Qt application object may refer to it. The count of 1 leaves out the closing
        // null.
        static char name[] = "DeskSunduk";
        static char* argv[] = {name, nullptr};
        return runProgram(traits, location, 1, argv, [&](TForm1& form) {
            seen.shown = true;
            seen.caption = form.windowTitle();
            seen.importFolder = form.ImportPath->text();
            seen.exportFolder = form.ExportPath->text();
            // DM() is tested before it is used, so a form without a data module is recorded as not
            // open.
            seen.storeOpen = form.DM() && form.DM()->IsOpen();
            seen.productsActive = form.DM() && form.DM()->Products.Active();
            if (whileShown) whileShown(form);
            // Queued and not called here, so the window closes from the event loop after this
            // callback has returned. With the form as context the timer is dropped if the form
            // goes first.
            QTimer::singleShot(0, &form, &QWidget::close);
        });
    }

    fs::path path(const char* name) const { return fs::path(dir.filePath(name).toStdString()); }
    // A missing file and an empty one both give an empty array, so tests that care about presence
    // ask for it separately.
    QByteArray bytes(const char* name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared first and so destroyed last, after everything that may still use files in it.
    QTemporaryDir dir;
    QString previous;
    // Collects errors over the whole test and not per run, so a count checked after a second run
    // includes the first.
    test::ScopedFakeDialogs fake;
    Seen seen;
};

TEST_F(ProgramTest, FirstRunCreatesTheStoreAndRemembersTheFolders) {
    // The lambda edits the boxes after the snapshot, which is why importFolder is still empty
    // below although the settings file holds the new text.
    EXPECT_EQ(run(store::BuildTraits::KD(), path("Sundukon14.mdb"),
                  [](TForm1& form) {
                      form.ImportPath->setText("C:\\Palm\\Backup");
                      form.ExportPath->setText("C:\\Palm\\Install");
                  }),
              0);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QString::fromUtf8("Конвертер для \"Сундукон\""));
    EXPECT_TRUE(seen.storeOpen);
    EXPECT_TRUE(seen.productsActive);
    EXPECT_TRUE(seen.importFolder.isEmpty());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_TRUE(fs::exists(path("Sundukon14.mdb")));
    // The boxes reach the file when the window closes, one line each with CR LF.
    EXPECT_EQ(bytes(kSettingsFileName), QByteArray("C:\\Palm\\Backup\r\nC:\\Palm\\Install\r\n"));

    // The next start finds both again.
    EXPECT_EQ(run(store::BuildTraits::KD(), path("Sundukon14.mdb")), 0);
    // These values come from the second run, which has read the file the first one wrote.
    EXPECT_EQ(seen.importFolder, "C:\\Palm\\Backup");
    EXPECT_EQ(seen.exportFolder, "C:\\Palm\\Install");
    EXPECT_TRUE(fake.errors.empty());
}

// With the KD traits a store that cannot be opened is reported once and the window still comes up,
// with Products inactive. The Sunduk traits end the run instead, as the next test shows.
TEST_F(ProgramTest, KDShowsTheStoreErrorAndOpensTheWindowWithoutTables) {
    {
        // The inner scope closes the file, so its bytes are on disk before the program tries to
        // open it.
        QFile foreign(dir.filePath("Sundukon14.mdb"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("Standard Jet DB, not ours");
    }
    EXPECT_EQ(run(store::BuildTraits::KD(), path("Sundukon14.mdb")), 0);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_FALSE(fake.errors[0].isEmpty());
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.productsActive);
    // A file that is not a store must be left byte for byte as it was, neither replaced nor
    // converted.
    EXPECT_EQ(bytes("Sundukon14.mdb"), QByteArray("Standard Jet DB, not ours"));
    EXPECT_TRUE(QFile::exists(dir.filePath(kSettingsFileName)));  // the window closed normally
}

TEST_F(ProgramTest, DeskSundukShowsTheStoreErrorAndEnds) {
    // The folder has to exist before a foreign table file can be put where the program expects its
    // own.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Data"));
    {
        QFile foreign(dir.filePath("Data/Products.db"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("Paradox table, not ours");
    }
    // The status is 0 although no window came up; the error shows just in the message.
    EXPECT_EQ(run(store::BuildTraits::Sunduk(), path("Data")), 0);
    ASSERT_EQ(fake.errors.size(), 1u);
    // The callback was not called, so shown kept its initial false.
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(bytes("Data/Products.db"), QByteArray("Paradox table, not ours"));
    EXPECT_FALSE(QFile::exists(dir.filePath(kSettingsFileName)));  // ended before any close
}

// The test does not create the Data folder; the program has to make it along with its tables.
TEST_F(ProgramTest, DeskSundukRunsOnANewDataFolder) {
    EXPECT_EQ(run(store::BuildTraits::Sunduk(), path("Data")), 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QString::fromUtf8("Конвертер для Сундукона"));
    EXPECT_TRUE(seen.productsActive);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(ProgramTest, ClosingTheWindowStoresWhatWasTypedLast) {
    // An ASSERT inside the lambda leaves just the lambda, not the test. This flag tells the test
    // whether the typing was reached.
    bool typed = false;
    run(store::BuildTraits::KD(), path("Sundukon14.mdb"), [&](TForm1& form) {
        // The page must be showing before its grid can take the focus, and the events must be
        // handled before the grid has an editor on its current cell.
        form.PageControl1->setCurrentPage(form.TabSheet2);
        QApplication::processEvents();
        form.DM()->Categories.Append();
        form.DBGrid2->setFocus();
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(form.DBGrid2->indexWidget(form.DBGrid2->currentIndex()));
        ASSERT_NE(editor, nullptr) << "the new row's cell shows its editor";
        // The text stays in the open editor and nothing here posts the row, so it is stored just
        // if the close does it.
        QTest::keyClicks(editor, "Tea");
        typed = true;
    });
    ASSERT_TRUE(typed);
    EXPECT_TRUE(fake.errors.empty());
    // A data module of its own reads the file back, so the row is checked on disk and not in the
    // program's memory.
    store::TDM after(store::BuildTraits::KD(),
                     store::makeStore(store::BuildTraits::KD(), path("Sundukon14.mdb")));
    after.DMCreate();
    ASSERT_EQ(after.Categories.RecordCount(), 1) << "the row being typed was stored at the close";
    EXPECT_EQ(after.CategoriesNAME->AsString(), "Tea");
}

TEST_F(ProgramTest, StoreIsClosedBeforeTheWindowGoes) {
    // A second opener is refused while the program runs and let in once it has ended.
    bool refusedWhileRunning = false;
    run(store::BuildTraits::KD(), path("Sundukon14.mdb"), [&](TForm1&) {
        store::TDM second(store::BuildTraits::KD(),
                          store::makeStore(store::BuildTraits::KD(), path("Sundukon14.mdb")));
        // Opening the store a second time has to throw here, since the running program holds it.
        // Without the catch the exception would escape through the program's callback.
        try {
            second.DMCreate();
        } catch (const std::exception&) {
            refusedWhileRunning = true;
        }
    });
    EXPECT_TRUE(refusedWhileRunning);
    store::TDM after(store::BuildTraits::KD(),
                     store::makeStore(store::BuildTraits::KD(), path("Sundukon14.mdb")));
    // The same open succeeds after the run, which shows that the program gave up its hold on the
    // store before returning.
    EXPECT_NO_THROW(after.DMCreate());
}

TEST_F(ProgramTest, StatusBarSaysWhereTheDataLivesUntilTheUserBeginsOrFiveSeconds) {
    const fs::path location = path("Data");
    QString atStart, afterTwoSeconds, afterKey;
    run(store::BuildTraits::Sunduk(), location, [&](TForm1& form) {
        atStart = form.StatusBar->SimpleText();
        // qWait keeps the event loop running, so a timer that cleared the text too early would
        // fire within these two seconds.
        QTest::qWait(2000);
        afterTwoSeconds = form.StatusBar->SimpleText();
        // A key press in the grid counts as the user beginning. The text must change at once, and
        // to another text, not to an empty bar.
        QTest::keyClick(form.DBGrid1, Qt::Key_Right);
        afterKey = form.StatusBar->SimpleText();
    });
    const QString told = QString::fromUtf8("Данные: ") + QString::fromStdString(location.string());
    EXPECT_EQ(atStart, told);
    EXPECT_EQ(afterTwoSeconds, told);
    EXPECT_FALSE(afterKey.isEmpty());
    EXPECT_NE(afterKey, told);
}

// ---- the ends that are no close of the window: a signal, as a logout or shutdown sends ----

// The quit signals as a freshly started program has them, whatever the test was started with
// (nohup ignores SIGHUP).
class DefaultQuitSignals {
public:
    // Puts each signal at its default action and keeps the old one at the same index of previous_,
    // from where the destructor restores it for later tests.
    DefaultQuitSignals() {
        for (std::size_t i = 0; i < std::size(QuitSignals::kSignals); ++i) {
            struct sigaction fresh = {};
            fresh.sa_handler = SIG_DFL;
            sigaction(QuitSignals::kSignals[i], &fresh, &previous_[i]);
        }
    }
    ~DefaultQuitSignals() {
        for (std::size_t i = 0; i < std::size(QuitSignals::kSignals); ++i)
            sigaction(QuitSignals::kSignals[i], &previous_[i], nullptr);
    }

private:
    // Runs parallel to QuitSignals::kSignals, index for index.
    struct sigaction previous_[std::size(QuitSignals::kSignals)];
};

// The member defaults is built before SetUp and destroyed after TearDown, so the default actions
// are in place before a run starts, and the former ones return after the last.
class SignalledProgramTest : public ProgramTest {
protected:
    // Runs the program until the signal ends it: once its loop runs, a new category is typed
    // ("Tea"), the import folder set, and the signal raised while a real question box is up.
    // Returns the program's status; boxAnswer is what the box gave.
    int runUntil(const store::BuildTraits& traits, const fs::path& location, int signal) {
        static char name[] = "DeskSunduk";
        static char* argv[] = {name, nullptr};
        // Reset because one test calls this in a loop. A box that was not reached then leaves -1,
        // which differs from QDialog::Rejected, which is 0.
        boxAnswer = -1;
        return runProgram(traits, location, 1, argv, [&](TForm1& form) {
            QTimer::singleShot(0, &form, [&form, this, signal] {
                form.PageControl1->setCurrentPage(form.TabSheet2);
                QApplication::processEvents();
                form.DM()->Categories.Append();
                form.DBGrid2->setFocus();
                QApplication::processEvents();
                auto* editor = qobject_cast<QLineEdit*>(form.DBGrid2->indexWidget(form.DBGrid2->currentIndex()));
                // A failure here returns before the signal is queued; the 60-second timer below
                // then ends the run.
                ASSERT_NE(editor, nullptr);
                QTest::keyClicks(editor, "Tea");
                form.ImportPath->setText("C:\\Palm\\Backup");
                // Queued before the box opens, because exec() blocks. The timer fires in the box's
                // own event loop, so the signal arrives while the box is up.
                QTimer::singleShot(0, [signal] { raise(signal); });
                QMessageBox box(QMessageBox::Question, "DeskSunduk", "?", QMessageBox::Yes | QMessageBox::No, &form);
                boxAnswer = box.exec();
            });
            // Only so that a program deaf to the signal fails instead of hanging the suite.
            QTimer::singleShot(60000, &form, [] {
                ADD_FAILURE() << "the signal did not end the program";
                // ADD_FAILURE does not stop anything by itself, so the loop is also ended, with a
                // status that fails the caller's check for 0.
                QCoreApplication::exit(1);
            });
        });
    }
    // Reads the category names back in table order through a fresh data module. An open that
    // throws fails the test.
    std::vector<QString> categoryNames(const store::BuildTraits& traits, const fs::path& location) {
        store::TDM after(traits, store::makeStore(traits, location, store::OpenMode::MustExist));
        after.DMCreate();  // refused while the program still held its store
        std::vector<QString> names;
        for (after.Categories.First(); !after.Categories.Eof(); after.Categories.Next())
            names.push_back(QString::fromStdString(after.CategoriesNAME->AsString()));
        return names;
    }

    DefaultQuitSignals defaults;
    int boxAnswer = -1;
};

TEST_F(SignalledProgramTest, AQuitSignalEndsTheProgramAsClosingItsWindowDoes) {
    for (const store::BuildTraits* traits : {&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()}) {
        for (int signal : QuitSignals::kSignals) {
            SCOPED_TRACE(std::string(traits->programName) + ", " + strsignal(signal));
            // All rounds share one folder, so each gets a store of its own: for signal 15 that is
            // s15 for KD and Data15 for Sunduk.
            const std::string name = (traits->isKD() ? "s" : "Data") + std::to_string(signal);
            const fs::path location = path(name.c_str());
            // Without this the file of the round before could satisfy the check below, and its
            // folders would be read at the start.
            QFile::remove(dir.filePath(kSettingsFileName));
            EXPECT_EQ(runUntil(*traits, location, signal), 0);
            EXPECT_EQ(boxAnswer, QDialog::Rejected) << "the open box was cancelled, as its No or Esc would";
            EXPECT_TRUE(fake.errors.empty());
            // The export box was left empty, so its line is there but blank.
            EXPECT_EQ(bytes(kSettingsFileName), QByteArray("C:\\Palm\\Backup\r\n\r\n"));
            EXPECT_EQ(categoryNames(*traits, location), std::vector<QString>{"Tea"}) << "the row typed was stored";
        }
    }
}

TEST_F(SignalledProgramTest, ARowRefusedAtASignalledCloseGoesToTheLogAndTheCloseGoesOn) {
    for (const store::BuildTraits* traits : {&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()}) {
        SCOPED_TRACE(traits->programName);
        const fs::path location = path(traits->isKD() ? "s.mdb" : "Data");
        // Opening makes the tables, which must exist before a trigger can be put on one.
        store::makeStore(*traits, location)->Open();
        // The store refuses every new category, as it would a row that breaks its rules.
        sqlite3* other = nullptr;
        // KD keeps its tables in one SQLite file, Sunduk keeps each in a file of its own in the
        // folder. The table names differ too, as the trigger shows.
        ASSERT_EQ(sqlite3_open((traits->isKD() ? location : location / "Categories.db").c_str(), &other), SQLITE_OK);
        // RAISE(ABORT) undoes the insert and makes the given text the error message, which is what
        // the log is searched for below.
        const std::string trigger = std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") +
                                    (traits->isKD() ? "ZN_Categories" : "Categories") +
                                    " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
        ASSERT_EQ(sqlite3_exec(other, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        // The trigger is stored in the database file and outlives this connection, which has to be
        // gone before the program opens the store.
        sqlite3_close(other);
        std::ostringstream log;
        // std::cerr writes into log until the old buffer is put back. That happens right after the
        // run, since log dies at the end of this round and cerr must not keep a pointer into it.
        std::streambuf* cerr = std::cerr.rdbuf(log.rdbuf());
        const int status = runUntil(*traits, location, SIGTERM);
        std::cerr.rdbuf(cerr);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(fake.errors.empty()) << "no box that nobody may answer";
        EXPECT_NE(log.str().find(std::string(traits->programName) + ": "), std::string::npos) << log.str();
        EXPECT_NE(log.str().find("refused by the test"), std::string::npos) << log.str();
        // The refused row does not stop the rest of the close: the settings are still written.
        EXPECT_EQ(bytes(kSettingsFileName), QByteArray("C:\\Palm\\Backup\r\n\r\n"));
        EXPECT_TRUE(categoryNames(*traits, location).empty());
    }
}

// The two programs themselves, started as a user's session starts them and sent each signal.
TEST(ProgramProcess, EachQuitSignalEndsTheProgramWithZeroHavingSavedAndLetGo) {
    struct Program {
        const store::BuildTraits& traits;
        const char* exe;
    };
    const Program programs[] = {{store::BuildTraits::KD(), DESKSUNDUK_KD_EXE},
                                {store::BuildTraits::Sunduk(), DESKSUNDUK_EXE}};
    for (const Program& program : programs) {
        for (int signal : QuitSignals::kSignals) {
            SCOPED_TRACE(std::string(program.traits.programName) + ", " + strsignal(signal));
            // A new folder for each signal, so no settings or store of an earlier round can pass
            // for this one's.
            QTemporaryDir dir;
            const fs::path work = dir.path().toStdString();
            const fs::path location = work / (program.traits.isKD() ? "Sundukon14.mdb" : "Data");
            // The file whose locks show that the program has its store open. For Sunduk,
            // Products.db stands for the whole folder.
            const fs::path held = program.traits.isKD() ? location : location / "Products.db";

            // The child gets this process's environment with the platform plugin replaced. An
            // inherited entry is dropped first, since with two of the same name it would be
            // unclear which one counts. The 16 compared characters include the equals sign.
            std::vector<std::string> env;
            for (char** e = environ; *e; ++e)
                if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
            env.emplace_back("QT_QPA_PLATFORM=offscreen");
            // The pointers lead into the strings of env, so they are taken after its last entry is
            // added; growing env later would leave them dangling.
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::string exe = program.exe, option = program.traits.isKD() ? "--store" : "--data-dir",
                        where = location.string();
            char* argv[] = {exe.data(), option.data(), where.data(), nullptr};
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            // Run in the child before the program starts, so its settings file is written to work
            // while the test keeps its own current folder.
            posix_spawn_file_actions_addchdir_np(&files, work.c_str());
            posix_spawn_file_actions_addopen(&files, 1, (work / "out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
            posix_spawn_file_actions_addopen(&files, 2, (work / "err.txt").c_str(), O_WRONLY | O_CREAT, 0644);
            posix_spawnattr_t attr;
            posix_spawnattr_init(&attr);
            // Ignored and blocked signals are inherited through a spawn. The child therefore gets
            // the quit signals at their default action and an empty mask, whatever the test was
            // started with.
            sigset_t quitSignals, none;
            sigemptyset(&quitSignals);
            sigemptyset(&none);
            for (int s : QuitSignals::kSignals) sigaddset(&quitSignals, s);
            posix_spawnattr_setsigdefault(&attr, &quitSignals);
            posix_spawnattr_setsigmask(&attr, &none);
            // The default set and the mask take effect just when their flags are given.
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
            pid_t pid = -1;
            // posix_spawn returns the error number itself and 0 on success.
            ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &files, &attr, argv, envp.data()), 0);
            posix_spawn_file_actions_destroy(&files);
            posix_spawnattr_destroy(&attr);

            // Ready once it holds its store (SQLite's locks, looked at without taking them): its
            // handlers are in place from before it opens the store.
            auto holdsStore = [&] {
                const int fd = open(held.c_str(), O_RDONLY);
                // The store file is not there yet, which counts as not held.
                if (fd < 0) return false;
                struct flock lock = {};
                // Asking about a write lock finds shared and exclusive locks alike; asking about a
                // read lock would miss shared ones. F_GETLK needs no write access to the file.
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                lock.l_start = 0x40000000;  // SQLite's lock bytes
                lock.l_len = 512;
                // The call overwrites lock with a conflicting lock, or sets its type to F_UNLCK
                // when there is none. Locks of the calling process are not reported. This held is
                // the answer and hides the path of the same name from here on.
                const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
                // Closing any descriptor of a file drops all POSIX locks this process has on it,
                // so holdsStore must not be called while the test itself has the store open. The
                // data module below is created after the last call.
                close(fd);
                return held;
            };
            int status = 0;
            bool ended = false;
            // Waits up to 600 times 50 ms, which is 30 seconds. The child is polled as well, so an
            // early exit is noticed at once.
            for (int wait = 0; wait < 600 && !holdsStore(); ++wait) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Checked before the kill, because a child that has been waited for no longer owns its
            // process id.
            ASSERT_FALSE(ended) << "ended before it was signalled";
            ASSERT_EQ(kill(pid, signal), 0);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status)) << "killed by the signal";
            // The exit code has a meaning just for a normal exit; -1 stands for an end by signal.
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
            EXPECT_TRUE(fs::exists(work / kSettingsFileName)) << "settings saved";
            EXPECT_FALSE(holdsStore());
            // A rollback journal left behind would mean a transaction that was not finished.
            EXPECT_FALSE(fs::exists(held.string() + "-journal"));
            store::TDM after(program.traits, store::makeStore(program.traits, location, store::OpenMode::MustExist));
            EXPECT_NO_THROW(after.DMCreate());
        }
    }
}

}  // namespace
}  // namespace ui
