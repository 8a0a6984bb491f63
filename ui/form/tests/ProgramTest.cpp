#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>

#include "MainForm.h"
#include "Program.h"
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
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    struct Seen {
        bool shown = false;
        QString caption, importFolder, exportFolder;
        bool storeOpen = false;
        bool productsActive = false;
    };

    int run(const store::BuildTraits& traits, const fs::path& location,
            std::function<void(TForm1&)> whileShown = {}) {
        static char name[] = "DeskSunduk";
        static char* argv[] = {name, nullptr};
        return runProgram(traits, location, 1, argv, [&](TForm1& form) {
            seen.shown = true;
            seen.caption = form.windowTitle();
            seen.importFolder = form.ImportPath->text();
            seen.exportFolder = form.ExportPath->text();
            seen.storeOpen = form.DM() && form.DM()->IsOpen();
            seen.productsActive = form.DM() && form.DM()->Products.Active();
            if (whileShown) whileShown(form);
            QTimer::singleShot(0, &form, &QWidget::close);
        });
    }

    fs::path path(const char* name) const { return fs::path(dir.filePath(name).toStdString()); }
    QByteArray bytes(const char* name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString previous;
    test::ScopedFakeDialogs fake;
    Seen seen;
};

TEST_F(ProgramTest, FirstRunCreatesTheStoreAndRemembersTheFolders) {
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
    EXPECT_EQ(bytes(kSettingsFileName), QByteArray("C:\\Palm\\Backup\r\nC:\\Palm\\Install\r\n"));

    // The next start finds both again.
    EXPECT_EQ(run(store::BuildTraits::KD(), path("Sundukon14.mdb")), 0);
    EXPECT_EQ(seen.importFolder, "C:\\Palm\\Backup");
    EXPECT_EQ(seen.exportFolder, "C:\\Palm\\Install");
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(ProgramTest, KDShowsTheStoreErrorAndOpensTheWindowWithoutTables) {
    {
        QFile foreign(dir.filePath("Sundukon14.mdb"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("Standard Jet DB, not ours");
    }
    EXPECT_EQ(run(store::BuildTraits::KD(), path("Sundukon14.mdb")), 0);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_FALSE(fake.errors[0].isEmpty());
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(seen.productsActive);
    EXPECT_EQ(bytes("Sundukon14.mdb"), QByteArray("Standard Jet DB, not ours"));
    EXPECT_TRUE(QFile::exists(dir.filePath(kSettingsFileName)));  // the window closed normally
}

TEST_F(ProgramTest, DeskSundukShowsTheStoreErrorAndEnds) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("Data"));
    {
        QFile foreign(dir.filePath("Data/Products.db"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("Paradox table, not ours");
    }
    EXPECT_EQ(run(store::BuildTraits::Sunduk(), path("Data")), 0);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(bytes("Data/Products.db"), QByteArray("Paradox table, not ours"));
    EXPECT_FALSE(QFile::exists(dir.filePath(kSettingsFileName)));  // ended before any close
}

TEST_F(ProgramTest, DeskSundukRunsOnANewDataFolder) {
    EXPECT_EQ(run(store::BuildTraits::Sunduk(), path("Data")), 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QString::fromUtf8("Конвертер для Сундукона"));
    EXPECT_TRUE(seen.productsActive);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(ProgramTest, ClosingTheWindowStoresWhatWasTypedLast) {
    bool typed = false;
    run(store::BuildTraits::KD(), path("Sundukon14.mdb"), [&](TForm1& form) {
        form.PageControl1->setCurrentPage(form.TabSheet2);
        QApplication::processEvents();
        form.DM()->Categories.Append();
        form.DBGrid2->setFocus();
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(form.DBGrid2->indexWidget(form.DBGrid2->currentIndex()));
        ASSERT_NE(editor, nullptr) << "the new row's cell shows its editor";
        QTest::keyClicks(editor, "Tea");
        typed = true;
    });
    ASSERT_TRUE(typed);
    EXPECT_TRUE(fake.errors.empty());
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
        try {
            second.DMCreate();
        } catch (const std::exception&) {
            refusedWhileRunning = true;
        }
    });
    EXPECT_TRUE(refusedWhileRunning);
    store::TDM after(store::BuildTraits::KD(),
                     store::makeStore(store::BuildTraits::KD(), path("Sundukon14.mdb")));
    EXPECT_NO_THROW(after.DMCreate());
}

TEST_F(ProgramTest, StatusBarSaysWhereTheDataLivesForTwoSeconds) {
    const fs::path location = path("Data");
    QString atStart, later;
    run(store::BuildTraits::Sunduk(), location, [&](TForm1& form) {
        atStart = form.StatusBar->SimpleText();
        QTest::qWait(kDataLocationShownMs + 300);
        later = form.StatusBar->SimpleText();
    });
    EXPECT_EQ(atStart, QString::fromUtf8("Данные: ") + QString::fromStdString(location.string()));
    EXPECT_FALSE(later.isEmpty());
    EXPECT_NE(later, atStart);
}

}  // namespace
}  // namespace ui
