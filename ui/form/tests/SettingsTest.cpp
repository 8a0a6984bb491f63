#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Settings.h"

namespace ui {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(kSettingsFileName); }
    void writeRaw(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readRaw() {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

struct ReadCase {
    const char* name;
    QByteArray file;
    QString importFolder;
    QString exportFolder;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsRead : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsRead, TakesEachLineWhole) {
    writeRaw(GetParam().file);
    const FolderSettings s = readSettings(path());
    EXPECT_EQ(s.importFolder, GetParam().importFolder);
    EXPECT_EQ(s.exportFolder, GetParam().exportFolder);
}

const QString kLong = QString(3000, QLatin1Char('x'));

INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsRead,
    ::testing::Values(
        ReadCase{"CrLf", "C:\\Palm\\Backup\r\nC:\\Palm\\Install\r\n", "C:\\Palm\\Backup", "C:\\Palm\\Install"},
        ReadCase{"Lf", "/home/u/backup\n/home/u/install\n", "/home/u/backup", "/home/u/install"},
        ReadCase{"NoFinalLineEnd", "in\r\nout", "in", "out"},
        ReadCase{"Blanks", "  C:\\My Palm\\Back up  \r\n\tout \r\n", "  C:\\My Palm\\Back up  ", "\tout "},
        ReadCase{"EmptyImport", "\r\nC:\\Palm\\Install\r\n", "", "C:\\Palm\\Install"},
        ReadCase{"OnlyOneLine", "C:\\Palm\\Backup\r\n", "C:\\Palm\\Backup", ""},
        ReadCase{"OneLineNoEnd", "C:\\Palm\\Backup", "C:\\Palm\\Backup", ""},
        ReadCase{"EmptyFile", "", "", ""},
        ReadCase{"ExtraLinesIgnored", "a\nb\nc\n", "a", "b"},
        ReadCase{"Utf8Mark", "\xEF\xBB\xBF" "C:\\Palm\r\nD:\\Out\r\n", "C:\\Palm", "D:\\Out"},
        ReadCase{"Cyrillic", "C:\\Palm\\ВашеИмя\\Backup\r\nD:\\Установка\r\n",
                 QString::fromUtf8("C:\\Palm\\ВашеИмя\\Backup"), QString::fromUtf8("D:\\Установка")},
        ReadCase{"LongerThanAnyBuffer", kLong.toUtf8() + "\r\n" + kLong.toUtf8() + "y\r\n", kLong,
                 kLong + "y"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, MissingFileLeavesBothEmpty) {
    const FolderSettings s = readSettings(path());
    EXPECT_TRUE(s.importFolder.isEmpty());
    EXPECT_TRUE(s.exportFolder.isEmpty());
}

TEST_F(SettingsTest, UnreadableFileLeavesBothEmpty) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(kSettingsFileName));  // a folder in its place
    const FolderSettings s = readSettings(path());
    EXPECT_TRUE(s.importFolder.isEmpty());
    EXPECT_TRUE(s.exportFolder.isEmpty());
}

TEST_F(SettingsTest, WritesTwoLinesEndedByCrLf) {
    ASSERT_TRUE(writeSettings(path(), {"C:\\Palm\\My Backup", "C:\\Palm\\Install"}));
    EXPECT_EQ(readRaw(), QByteArray("C:\\Palm\\My Backup\r\nC:\\Palm\\Install\r\n"));
}

TEST_F(SettingsTest, EmptyBoxIsAnEmptyLine) {
    ASSERT_TRUE(writeSettings(path(), {"", "/export"}));
    EXPECT_EQ(readRaw(), QByteArray("\r\n/export\r\n"));
    const FolderSettings s = readSettings(path());
    EXPECT_EQ(s.importFolder, "");
    EXPECT_EQ(s.exportFolder, "/export");
}

TEST_F(SettingsTest, RewritingReplacesTheWholeFile) {
    writeRaw("a much longer first line than the next one\r\nsecond\r\nthird\r\n");
    ASSERT_TRUE(writeSettings(path(), {"x", "y"}));
    EXPECT_EQ(readRaw(), QByteArray("x\r\ny\r\n"));
}

TEST_F(SettingsTest, RoundTripKeepsTextWhole) {
    const FolderSettings written{QString::fromUtf8("  С:\\Мои документы\\Palm  ") + kLong, "\t"};
    ASSERT_TRUE(writeSettings(path(), written));
    const FolderSettings read = readSettings(path());
    EXPECT_EQ(read.importFolder, written.importFolder);
    EXPECT_EQ(read.exportFolder, written.exportFolder);
}

TEST_F(SettingsTest, WriteFailureReportsFalseAndLeavesNothing) {
    const QString inMissingFolder = dir.filePath("no such folder/DeskSunduk.ini");
    EXPECT_FALSE(writeSettings(inMissingFolder, {"a", "b"}));
    EXPECT_FALSE(QFile::exists(inMissingFolder));

    ASSERT_TRUE(QDir(dir.path()).mkdir(kSettingsFileName));
    EXPECT_FALSE(writeSettings(path(), {"a", "b"}));
}

}  // namespace
}  // namespace ui
