// How the finder compares texts: the folding of letters and the texts of values as the grid
// shows them (kept in step with the grid's own by a test of the window).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "find/Find.h"
#include "store/DateTime.h"

namespace find {

namespace {

// Shortest digits that read back to the same value, in fixed notation for everyday magnitudes.
template <typename Real> std::string shortestText(Real v) {
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view s(buf, static_cast<std::size_t>(sci.ptr - buf));
    const auto e = s.find('e');
    int exponent = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
    if (exponent >= -5 && exponent < 15) sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string text(buf, static_cast<std::size_t>(sci.ptr - buf));
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

std::string realText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    if (std::fabs(d) <= std::numeric_limits<float>::max()) {
        const float f = static_cast<float>(d);
        if (static_cast<double>(f) == d) return shortestText(f);
    }
    return shortestText(d);
}

std::string dateTimeText(double dt) {
    if (!std::isfinite(dt)) return {};
    const store::CalendarDate d = store::DecodeDate(dt);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
    const store::ClockTime t = store::DecodeTime(dt);
    if (t.hour || t.minute || t.second)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), " %02d:%02d:%02d", t.hour, t.minute,
                           t.second);
    return std::string(buf, static_cast<std::size_t>(n));
}

double asDouble(const store::Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0.0;
}

}  // namespace

// Every folding keeps the length (two bytes stay two), so the text is folded in place of a copy.
void foldInto(std::string_view s, std::string& out) {
    out.resize(s.size());
    char* o = out.data();
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            o[i] = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b);
            continue;
        }
        const bool pair = i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80;
        if (pair && (b == 0xD0 || b == 0xD1 || b == 0xC3)) {
            unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;                     // А..Я
            else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;                // Ѐ..Џ, Ё among them
            else if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;   // À..Þ
            if (cp == 0x451) cp = 0x435;                                    // ё reads as е
            o[i] = static_cast<char>(0xC0 | (cp >> 6));
            o[i + 1] = static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
            continue;
        }
        o[i] = static_cast<char>(b);
    }
}

std::string fold(std::string_view utf8) {
    std::string out;
    foldInto(utf8, out);
    return out;
}

std::string shownText(const store::Value& value, store::FieldType type) {
    using T = store::FieldType;
    if (store::isNull(value)) return {};
    // A value kept as text (typed into a number column elsewhere) shows as it is.
    if (auto s = std::get_if<std::string>(&value)) return *s;
    switch (type) {
    case T::Integer:
        if (auto i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
        return std::to_string(std::llround(asDouble(value)));
    case T::Float: return realText(asDouble(value));
    case T::DateTime: return dateTimeText(asDouble(value));
    case T::Boolean: return asDouble(value) != 0.0 ? "Да" : "Нет";
    case T::Text:
    case T::Memo: break;
    }
    return realText(asDouble(value));
}

}  // namespace find
