#pragma once
#include <QString>

namespace ui {

// The two folders remembered between runs in the settings file: the import folder on line 1,
// the export folder on line 2. Text is UTF-8.
struct FolderSettings {
    QString importFolder;
    QString exportFolder;
};

inline constexpr const char* kSettingsFileName = "DeskSunduk.ini";

// Lines end in CR LF or LF; a missing line reads as empty, a missing or unreadable file as two
// empty lines. Each line is kept whole, blanks included, whatever its length.
FolderSettings readSettings(const QString& path);

// Writes both lines, each ended by CR LF, replacing the file only once it is complete.
// Returns false when the file cannot be written; callers stay silent about it.
bool writeSettings(const QString& path, const FolderSettings& settings);

}  // namespace ui
