#pragma once
#include <QByteArray>
#include <QString>

namespace ui {

// How the settings file spells its text: UTF-8, or the single-byte Windows-1251 that the older
// program wrote. A file is written back as it was read, so that the older program still reads it.
enum class SettingsEncoding { Utf8, Windows1251 };

// The two folders remembered between runs in the settings file: the import folder on line 1,
// the export folder on line 2; line 3, which only this program writes, keeps the reports
// window's place, and is left out while there is none.
struct FolderSettings {
    QString importFolder;
    QString exportFolder;
    SettingsEncoding encoding = SettingsEncoding::Utf8;
    QString reportsWindow{};
};

inline constexpr const char* kSettingsFileName = "DeskSunduk.ini";

// Lines end in CR LF or LF; a missing line reads as empty, a missing or unreadable file as two
// empty lines. Each line is kept whole, blanks included, whatever its length. A file that is not
// valid UTF-8 is read as Windows-1251.
FolderSettings readSettings(const QString& path);

// Writes both lines, each ended by CR LF, in the settings' encoding (UTF-8 when Windows-1251
// cannot hold a folder), replacing the file only once the new one is complete. On any failure
// (a full disk included) the old file stays as it was and the result is false; callers stay
// silent about it.
bool writeSettings(const QString& path, const FolderSettings& settings);

// Rewrites a file in place, for a folder that takes no new file: the room the longer text needs
// is taken first, so that a failure leaves the old bytes whole. False on failure.
bool rewriteInPlace(const QString& path, const QByteArray& bytes);

}  // namespace ui
