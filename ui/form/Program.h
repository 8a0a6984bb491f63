#pragma once
#include <filesystem>
#include <functional>

namespace store {
struct BuildTraits;
}

namespace ui {

class TForm1;

// How long at most the status bar says where the data lives at start, when the user does nothing.
inline constexpr int kDataLocationShownMs = 5000;

// The program's entry: its options (StartOptions.h: --help and --version answer and return 0, a
// usage error returns 2), then the application and title, the window, the data module on the
// store the options name (storeLocationFor), the message loop, and the shutdown (data module
// first). Returns 0. SIGTERM, SIGHUP and SIGINT end it as closing the window does, its open dialogs
// cancelled and the close's errors written to standard error instead of a box; the session
// manager's request to save stores the rows being typed and the settings, the window staying.
int runProgram(const store::BuildTraits& traits, int argc, char** argv);

// The same on a given store location; whenShown runs once the window is shown, before the loop.
int runProgram(const store::BuildTraits& traits, const std::filesystem::path& storeLocation, int argc,
               char** argv, const std::function<void(TForm1&)>& whenShown = {});

}  // namespace ui
