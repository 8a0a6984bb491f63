/*
 * Turns the command line into StartOptions, and these into the path of the store; it also words
 * the help and version texts. traits.isKD() decides throughout between one store file and a data
 * folder. Parsing touches no file and prints nothing: an error is left in the result for
 * runProgram to report. storeLocationFor looks at the working folder, the environment and folder
 * permissions when called, so runProgram changes to the user data folder before it asks.
 */
#include "StartOptions.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "store/BuildTraits.h"
#include "store/Store.h"

#ifndef DESKSUNDUK_VERSION
#error "DESKSUNDUK_VERSION comes from the project's version in CMake"
#endif

namespace ui {

namespace fs = std::filesystem;

namespace {

const char* storeOption(const store::BuildTraits& traits) { return traits.isKD() ? "--store" : "--data-dir"; }
// The option of the other kind of build, recognised only to answer it with the right one.
const char* otherOption(const store::BuildTraits& traits) { return traits.isKD() ? "--data-dir" : "--store"; }

// Making an entry in a folder takes both write and search permission; a folder that does not exist
// gives false.
bool writableFolder(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace

// An argument that matches nothing is passed over without an error; runProgram hands the same argv
// on to Application.
StartOptions parseStartOptions(const store::BuildTraits& traits, int argc, char** argv) {
    StartOptions o;
    const std::string own = storeOption(traits), other = otherOption(traits);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--user-data") {
            o.userData = true;
        } else if (a == own || a.rfind(own + "=", 0) == 0) {
            // "--store=a.mdb" is cut after 7 + 1 characters, giving "a.mdb". The spaced form takes
            // the next argument whatever it looks like, even "--help"; at the end of the line the
            // value is empty and refused.
            std::string value = a == own ? (i + 1 < argc ? argv[++i] : "") : a.substr(own.size() + 1);
            if (value.empty()) o.error = own + " needs a value";
            else if (o.store) o.error = own + " given twice";
            else o.store = value;
        } else if (a == other || a.rfind(other + "=", 0) == 0) {
            o.error = std::string(traits.programName) + " keeps its tables in " +
                      (traits.isKD() ? "one store file: use --store FILE" : "a data folder: use --data-dir DIR");
        }
        // The first error is the one reported, and what follows it is not read.
        if (!o.error.empty()) break;
    }
    return o;
}

std::string startVersion(const store::BuildTraits& traits) {
    return std::string(traits.programName) + " " + DESKSUNDUK_VERSION;
}

std::string startHelp(const store::BuildTraits& traits) {
    const std::string p = traits.programName;
    const bool kd = traits.isKD();
    std::string h = "Usage: " + p + (kd ? " [--store FILE]" : " [--data-dir DIR]") + " [--user-data]\n" +
                    "       " + p + " --help | --version\n\n";
    h += kd ? "The tables of the handheld stock-keeping application \"Сундукон\" in one store file, in a\n"
              "tabbed window, with import from and export to the handheld's database files.\n\n"
            : "The tables of the handheld stock-keeping application \"Сундукон\" in a data folder of\n"
              "one file per table, in a tabbed window, with import from and export to the handheld's\n"
              "database files.\n\n";
    h += "Options:\n";
    // These defaults are spelled out by hand and must follow storeLocationFor when it changes.
    h += kd ? "  --store FILE    the store file (default: Sundukon14.mdb in the working folder)\n"
            : "  --data-dir DIR  the data folder (default: Data beside the program when that folder\n"
              "                  is writable, else Data in the user data folder)\n";
    h += "  --user-data     keep the store, the settings file DeskSunduk.ini and the backups in the\n"
         "                  user data folder, $XDG_DATA_HOME/DeskSunduk (~/.local/share/DeskSunduk),\n"
         "                  made on first start; the desktop menu starts the program so\n"
         "  --help          show this text\n"
         "  --version       show the version\n\n";
    h += kd ? "Without --user-data the store file and DeskSunduk.ini are those of the working folder.\n"
            : "Without --user-data DeskSunduk.ini is that of the working folder.\n";
    h += "Before an import, a clearing or a load from a file the store is copied into the folder Backups\n"
         "beside the store file (or beside the data folder); the button \"Восстановить…\" puts a copy back.\n";
    return h;
}

// Only an absolute XDG_DATA_HOME counts; a relative or empty one falls through to HOME. With HOME
// unset or empty too, the result is /.local/share/DeskSunduk. The path is only composed, not
// created.
fs::path userDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return fs::path(xdg) / "DeskSunduk";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "DeskSunduk";
}

fs::path storeLocationFor(const store::BuildTraits& traits, const StartOptions& options,
                          const fs::path& programFolder) {
    // A named store wins over every default. A relative one is resolved against the working folder
    // of the moment, which under --user-data runProgram has already moved.
    if (options.store) return fs::absolute(*options.store);
    if (traits.isKD()) return fs::current_path() / store::EmbeddedStore::kDefaultFile;
    if (options.userData) return userDataFolder() / "Data";
    if (writableFolder(programFolder)) return programFolder / "Data";
    return userDataFolder() / "Data";
}

}  // namespace ui
