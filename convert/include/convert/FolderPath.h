#pragma once
#include <string>

namespace convert {

constexpr char kPathSeparator = '/';

// Appends one separator unless the path already ends with one; nothing else is changed
// (no trimming, no check that the folder exists).
void addTrailingBackslash(std::string& path);

// path = folder with its trailing separator; a step then appends its file name.
void composeFolderPath(std::string& path, const std::string& folder);

}  // namespace convert
