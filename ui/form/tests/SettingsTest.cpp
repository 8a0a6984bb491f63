/*
 * These tests check how the two folder boxes, and optionally a window place, are kept in a small
 * text file. Most write raw bytes and read them through readSettings, or call writeSettings and
 * compare the raw bytes, so each direction is checked without leaning on the other. The encoding
 * found by reading travels in FolderSettings and decides how the same settings are written back.
 * The last tests cover writes that fail, where the earlier file has to survive.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/FileSizeLimit.h"
#include "Settings.h"

namespace ui {
namespace {

// Each test has its own folder, in which the settings file does not exist until the test makes it.
class SettingsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(kSettingsFileName); }
    // Opened without Qt's text mode, so line ends and bytes reach the disk exactly as given.
    void writeRaw(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives an empty array for a file that cannot be opened, the same as for an empty one.
    QByteArray readRaw() {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// One file content and the two folders it must be read as. The name becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct ReadCase {
    const char* name;
    QByteArray file;
    QString importFolder;
    QString exportFolder;
};

// GoogleTest finds this by the argument's type and prints the case's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsRead : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsRead, TakesEachLineWhole) {
    writeRaw(GetParam().file);
    const FolderSettings s = readSettings(path());
    EXPECT_EQ(s.importFolder, GetParam().importFolder);
    EXPECT_EQ(s.exportFolder, GetParam().exportFolder);
}

// Used as 3000 and, with a y added, 3001 characters, so a line cut short or run into its neighbour
// does not compare equal.
const QString kLong = QString(3000, QLatin1Char('x'));
const QString kLonger = QString(40000, QLatin1Char('z'));

// The cases cover both line ends, a missing last one, blanks that must be kept and lines past the
// second. In Utf8Mark the literal is split after \xBF because the C that follows is a hex digit
// and would be read into the escape. In Windows1251 the byte C2 would open a two-byte UTF-8
// sequence, but E0 cannot continue it, so the text is not valid UTF-8.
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
                 kLong + "y"},
        ReadCase{"LongerThanAnEditBox", kLonger.toUtf8() + "\r\nout\r\n", kLonger, "out"},
        // Written by the older program in the Windows code page: "C:\Palm\ВашеИмя\Backup".
        ReadCase{"Windows1251", "C:\\Palm\\\xC2\xE0\xF8\xE5\xC8\xEC\xFF\\Backup\r\nD:\\\xD3\xF1\xF2\r\n",
                 QString::fromUtf8("C:\\Palm\\ВашеИмя\\Backup"), QString::fromUtf8("D:\\Уст")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, MissingFileLeavesBothEmpty) {
    const FolderSettings s = readSettings(path());
    EXPECT_TRUE(s.importFolder.isEmpty());
    EXPECT_TRUE(s.exportFolder.isEmpty());
}

TEST_F(SettingsTest, UnreadableFileLeavesBothEmpty) {
    // Opening a folder as a file fails for every user, which taking away read permission would not
    // do for root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(kSettingsFileName));  // a folder in its place
    const FolderSettings s = readSettings(path());
    EXPECT_TRUE(s.importFolder.isEmpty());
    EXPECT_TRUE(s.exportFolder.isEmpty());
}

TEST_F(SettingsTest, WritesTwoLinesEndedByCrLf) {
    ASSERT_TRUE(writeSettings(path(), {"C:\\Palm\\My Backup", "C:\\Palm\\Install"}));
    EXPECT_EQ(readRaw(), QByteArray("C:\\Palm\\My Backup\r\nC:\\Palm\\Install\r\n"));
}

// The blank first line has to be written, because position alone tells the folders apart: without
// it /export would be read as the import folder.
TEST_F(SettingsTest, EmptyBoxIsAnEmptyLine) {
    ASSERT_TRUE(writeSettings(path(), {"", "/export"}));
    EXPECT_EQ(readRaw(), QByteArray("\r\n/export\r\n"));
    const FolderSettings s = readSettings(path());
    EXPECT_EQ(s.importFolder, "");
    EXPECT_EQ(s.exportFolder, "/export");
}

TEST_F(SettingsTest, RewritingReplacesTheWholeFile) {
    // Longer than what replaces it, so a write that did not cut the file would leave a tail of the
    // old text.
    writeRaw("a much longer first line than the next one\r\nsecond\r\nthird\r\n");
    ASSERT_TRUE(writeSettings(path(), {"x", "y"}));
    EXPECT_EQ(readRaw(), QByteArray("x\r\ny\r\n"));
}

TEST_F(SettingsTest, TheReportsWindowsPlaceIsAThirdLineOnlyWhenThereIsOne) {
    // The fields are given in order: import folder, export folder, encoding, window place.
    ASSERT_TRUE(writeSettings(path(), {"a", "b", SettingsEncoding::Utf8, "10 20 900 640"}));
    EXPECT_EQ(readRaw(), QByteArray("a\r\nb\r\n10 20 900 640\r\n"));
    EXPECT_EQ(readSettings(path()).reportsWindow, "10 20 900 640");
    // The older program's file of two lines reads as no place, and stays two lines.
    writeRaw("a\r\nb\r\n");
    const FolderSettings older = readSettings(path());
    EXPECT_EQ(older.reportsWindow, "");
    ASSERT_TRUE(writeSettings(path(), older));
    EXPECT_EQ(readRaw(), QByteArray("a\r\nb\r\n"));
    // In a file of Windows-1251 the digits are the same bytes.
    writeRaw("\xC4:\\\r\nb\r\n");
    // The byte C4 followed by a colon is not valid UTF-8. The encoding found here stays in cp, so
    // the write gives back that one byte and not a two-byte UTF-8 letter.
    FolderSettings cp = readSettings(path());
    cp.reportsWindow = "-5 0 800 600";
    ASSERT_TRUE(writeSettings(path(), cp));
    EXPECT_EQ(readRaw(), QByteArray("\xC4:\\\r\nb\r\n-5 0 800 600\r\n"));
}

TEST_F(SettingsTest, RoundTripKeepsTextWhole) {
    // Leading and trailing blanks, Cyrillic, more than 3000 characters and a lone tab: whatever
    // trims or cuts a line shows up here.
    const FolderSettings written{QString::fromUtf8("  С:\\Мои документы\\Palm  ") + kLong, "\t"};
    ASSERT_TRUE(writeSettings(path(), written));
    const FolderSettings read = readSettings(path());
    EXPECT_EQ(read.importFolder, written.importFolder);
    EXPECT_EQ(read.exportFolder, written.exportFolder);
}

TEST_F(SettingsTest, WriteFailureReportsFalseAndLeavesNothing) {
    const QString inMissingFolder = dir.filePath("no such folder/DeskSunduk.ini");
    // The missing folder is not created for the file; the write just reports false.
    EXPECT_FALSE(writeSettings(inMissingFolder, {"a", "b"}));
    EXPECT_FALSE(QFile::exists(inMissingFolder));

    ASSERT_TRUE(QDir(dir.path()).mkdir(kSettingsFileName));
    // Here the target name is taken by a folder, so the write must fail although the parent folder
    // is there.
    EXPECT_FALSE(writeSettings(path(), {"a", "b"}));
}

TEST_F(SettingsTest, AFileInWindows1251IsWrittenBackInIt) {
    const QByteArray older = "C:\\Palm\\\xC2\xE0\xF8\xE5\xC8\xEC\xFF\\Backup\r\n\xC4:\\\r\n";
    writeRaw(older);
    FolderSettings s = readSettings(path());
    EXPECT_EQ(s.encoding, SettingsEncoding::Windows1251);
    ASSERT_TRUE(writeSettings(path(), s));
    EXPECT_EQ(readRaw(), older);

    // This name fits into Windows-1251, so the file keeps its encoding with the new text.
    s.exportFolder = QString::fromUtf8("D:\\Установка");
    ASSERT_TRUE(writeSettings(path(), s));
    EXPECT_EQ(readRaw(), QByteArray("C:\\Palm\\\xC2\xE0\xF8\xE5\xC8\xEC\xFF\\Backup\r\nD:\\\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0\r\n"));

    // A folder the code page cannot hold is not spelled with '?': the file becomes UTF-8.
    s.exportFolder = QString::fromUtf8("D:\\日本");
    ASSERT_TRUE(writeSettings(path(), s));
    // The import folder is in UTF-8 now as well, since one file has one encoding, and must still
    // read the same.
    const FolderSettings back = readSettings(path());
    EXPECT_EQ(back.encoding, SettingsEncoding::Utf8);
    EXPECT_EQ(back.importFolder, s.importFolder);
    EXPECT_EQ(back.exportFolder, s.exportFolder);
}

TEST_F(SettingsTest, AFullDiskKeepsTheOldFile) {
    const QByteArray old = "C:\\old\r\nD:\\old\r\n";
    writeRaw(old);
    const FolderSettings longer{QString(200, QLatin1Char('a')), "b"};
    {
        // The old file has 16 bytes, so the limit is 20. The new text needs 205: 200 letters, b
        // and two line ends of two bytes each.
        FileSizeLimit full(old.size() + 4);
        EXPECT_FALSE(writeSettings(path(), longer));
        EXPECT_EQ(readRaw(), old);
        // Where no new file can be made the file is rewritten in place, taking its room first.
        EXPECT_FALSE(rewriteInPlace(path(), longer.importFolder.toUtf8()));
        EXPECT_EQ(readRaw(), old);
    }
    // The limit ended with the scope above. The file shrinks from 16 bytes to 6 here and grows
    // back to 16 below, so both directions of a rewrite are covered.
    EXPECT_TRUE(rewriteInPlace(path(), "x\r\ny\r\n"));
    EXPECT_EQ(readRaw(), QByteArray("x\r\ny\r\n"));
    EXPECT_TRUE(rewriteInPlace(path(), old));
    EXPECT_EQ(readRaw(), old);
    const QDir folder(dir.path());
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{kSettingsFileName}) << "no temporary file is left";
}

}  // namespace
}  // namespace ui
