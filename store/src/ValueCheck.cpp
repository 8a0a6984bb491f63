#include "store/ValueCheck.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "store/DateTime.h"
#include "store/Errors.h"

namespace store {

namespace {

constexpr std::size_t kShownCharacters = 80;

// Bytes of the well-formed UTF-8 character at text[i] (no overlong form, no surrogate, at most
// U+10FFFF), or 0 when none starts there.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (text.size() - i < n || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

const char* textMisfit(std::string_view s) {
    if (std::memchr(s.data(), '\0', s.size())) return "текст не может содержать нулевой байт";
    // Every walk of an export checks every text: ASCII and the two-byte sequences of Cyrillic go
    // without a call.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0, n = s.size(); i < n;) {
        if (p[i] < 0x80) {
            ++i;
        } else if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
        } else if (const std::size_t len = utf8Length(s, i)) {
            i += len;
        } else {
            return "текст не в кодировке UTF-8";
        }
    }
    return nullptr;
}

constexpr const char* kNotInteger = "допустимы целые числа от -2147483648 до 2147483647";
constexpr const char* kNotNumber = "допустимы только числа";
constexpr const char* kNotDate = "допустимы даты от 01.01.0001 до 31.12.9999";
constexpr const char* kNotBoolean = "допустимы целые числа: 0 — нет, другое — да";
constexpr const char* kNotText = "допустим только текст";

// Day counts of 01.01.0001 00:00 and of 01.01.10000 00:00: a date-time before the first day
// counts its time away from the day (see ComposeDateTime), so the whole first day lies above.
constexpr double kFirstDay = -693593.0, kPastLastDay = 2958466.0;

bool isHeldDate(double d) { return d > kFirstDay - 1 && d < kPastLastDay; }

// Whole numbers in full (-700000, not the shortest form -7e+05), others in their shortest form.
std::string formatNumber(double d) {
    if (std::isnan(d)) return "nan";
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, p);
}

}  // namespace

const char* misfitOf(FieldType type, const Value& v) {
    // One switch on what the value is: the export asks for every field of every row.
    switch (v.index()) {
    case 0: return nullptr;  // empty
    case 1: {
        const std::int64_t i = *std::get_if<std::int64_t>(&v);
        switch (type) {
        case FieldType::Integer:
            return i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()
                       ? nullptr
                       : kNotInteger;
        case FieldType::DateTime: return isHeldDate(static_cast<double>(i)) ? nullptr : kNotDate;
        case FieldType::Text:
        case FieldType::Memo: return kNotText;
        default: return nullptr;  // a real, a truth value
        }
    }
    case 2: {
        const double d = *std::get_if<double>(&v);
        switch (type) {
        case FieldType::Float: return nullptr;
        case FieldType::DateTime: return isHeldDate(d) ? nullptr : kNotDate;
        case FieldType::Integer: return kNotInteger;
        case FieldType::Boolean: return kNotBoolean;
        default: return kNotText;
        }
    }
    default: {
        const std::string& s = *std::get_if<std::string>(&v);
        switch (type) {
        case FieldType::Text:
        case FieldType::Memo: return textMisfit(s);
        case FieldType::Integer: return kNotInteger;
        case FieldType::Float: return kNotNumber;
        case FieldType::DateTime: return kNotDate;
        case FieldType::Boolean: return kNotBoolean;
        }
        return nullptr;
    }
    }
}

void checkFitsColumn(std::string_view column, FieldType type, const Value& v) {
    if (const char* why = misfitOf(type, v))
        throw StoreError("Значение " + shownValue(v) + " недопустимо для поля '" + std::string(column) + "': " + why);
}

std::string shownValue(const Value& v) {
    if (isNull(v)) return "пусто";
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return formatNumber(*d);
    const std::string& s = std::get<std::string>(v);
    std::string out = "«";
    std::size_t chars = 0, i = 0;
    for (; i < s.size() && chars < kShownCharacters; ++chars) {
        const std::size_t n = s[i] == '\0' ? 0 : utf8Length(s, i);
        if (n > 0) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        char escape[8];
        if (s[i] == '\0') std::snprintf(escape, sizeof escape, "\\0");
        else std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(s[i]));
        out += escape;
        ++i;
    }
    if (i < s.size()) out += "…";
    return out + "»";
}

std::string tooManyRowsMessage(std::string_view table, long long rows) {
    return "Таблица " + std::string(table) + " не может содержать " + std::to_string(rows) +
           " строк: устройство хранит не более " + std::to_string(kMaxTableRows) + " строк в таблице";
}

}  // namespace store
