/*
 * Readies folder text for an appended file name: a missing final separator is added, even to empty
 * text.
 */
#include "convert/FolderPath.h"

namespace convert {

void addTrailingBackslash(std::string& path) {
    if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
}

void composeFolderPath(std::string& path, const std::string& folder) {
    path = folder;
    addTrailingBackslash(path);
}

}  // namespace convert
