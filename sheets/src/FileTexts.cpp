/*
 * Builds the Russian messages for a file that cannot be created or written: fileText opens them,
 * and the reason, when there is one, closes them in brackets.
 */
#include "sheets/FileTexts.h"

namespace sheets {

std::string fileText(const std::string& fileName) { return "Файл " + fileName; }

namespace {

// An empty reason adds nothing, so no bare pair of brackets is left at the end.
std::string withReason(std::string text, const std::string& reason) {
    if (!reason.empty()) text += " (" + reason + ")";
    return text;
}

}  // namespace

std::string cannotCreateText(const std::string& fileName, const std::string& reason) {
    return withReason(fileText(fileName) +
                          ": не удаётся создать. Проверьте, что папка существует и в неё можно писать, и повторите.",
                      reason);
}

std::string cannotWriteText(const std::string& fileName, const std::string& reason) {
    return withReason(fileText(fileName) + ": не удаётся записать. Проверьте, что на диске есть место и файл не "
                                           "открыт в другой программе, и повторите.",
                      reason);
}

}  // namespace sheets
