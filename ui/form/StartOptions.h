// What the window programs take from their command line, and where their data lives.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace store {
struct BuildTraits;
}

namespace ui {

struct StartOptions {
    bool help = false;
    bool version = false;
    bool userData = false;                       // --user-data: started from the desktop menu
    std::optional<std::filesystem::path> store;  // --store FILE (DeskSundukKD) / --data-dir DIR (DeskSunduk)
    std::string error;                           // a usage error; nothing is started
};

// Our own options; anything else is left to the toolkit (-platform, -style ...).
StartOptions parseStartOptions(const store::BuildTraits& traits, int argc, char** argv);

std::string startHelp(const store::BuildTraits& traits);
std::string startVersion(const store::BuildTraits& traits);  // "DeskSundukKD 1.0.0"

// $XDG_DATA_HOME/DeskSunduk, or ~/.local/share/DeskSunduk when it is unset or not absolute.
std::filesystem::path userDataFolder();

// Where the store lives. With --user-data the working folder is already the user data folder
// (settings and the DeskSundukKD store follow it); DeskSunduk keeps its Data folder beside the
// program when that folder is writable (a portable copy), else in the user data folder.
std::filesystem::path storeLocationFor(const store::BuildTraits& traits, const StartOptions& options,
                                       const std::filesystem::path& programFolder);

}  // namespace ui
