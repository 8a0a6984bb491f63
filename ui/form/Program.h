#pragma once
#include <filesystem>
#include <functional>

namespace store {
struct BuildTraits;
}

namespace ui {

class TForm1;

// The program's entry: application and title, the window, then the data module on the build's
// store (the store file in the working folder, or the data folder beside the program), the
// message loop, and the shutdown (data module first). Always returns 0.
int runProgram(const store::BuildTraits& traits, int argc, char** argv);

// The same on a given store location; whenShown runs once the window is shown, before the loop.
int runProgram(const store::BuildTraits& traits, const std::filesystem::path& storeLocation, int argc,
               char** argv, const std::function<void(TForm1&)>& whenShown = {});

}  // namespace ui
