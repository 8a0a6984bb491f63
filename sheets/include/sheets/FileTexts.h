#pragma once
#include <cstddef>
#include <string>

namespace sheets {

// How a refused file is named in its messages, which the window shows as they stand:
// "Файл FILE" and "Файл FILE: строка L, столбец C (NAME)" (no NAME when empty).
std::string fileText(const std::string& fileName);
std::string placeText(const std::string& fileName, int line, std::size_t column, const std::string& columnName = {});
// A file that cannot be made or written, with what to do; the system's reason, when given, follows
// in parentheses.
std::string cannotCreateText(const std::string& fileName, const std::string& reason = {});
std::string cannotWriteText(const std::string& fileName, const std::string& reason = {});

}  // namespace sheets
