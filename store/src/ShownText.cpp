// Values as the window's grids show them, one set of rules for the grid and for what searches it.
#include "store/ShownText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "store/DateTime.h"

namespace store {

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

}  // namespace store
