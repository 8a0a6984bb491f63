#include "ui/db/CellText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "store/DateTime.h"

namespace ui {

namespace {

const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");

double asDouble(const store::Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0.0;
}

// Shortest digits that read back to the same value, in fixed notation for everyday magnitudes.
template <typename Real> QString shortestText(Real v) {
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view s(buf, static_cast<std::size_t>(sci.ptr - buf));
    const auto e = s.find('e');
    int exponent = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
    if (exponent >= -5 && exponent < 15) sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, static_cast<int>(sci.ptr - buf));
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// Reals from the handheld are singles widened to doubles: such a value shows as the single it is
// ("61,86", not "61,85986328125"); any other value as the double it is. Either text reads back
// to the same value.
QString realText(double d) {
    if (std::isnan(d)) return QStringLiteral("nan");  // as the dump writes it, whatever its sign
    if (std::isinf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (std::fabs(d) <= std::numeric_limits<float>::max()) {
        const float f = static_cast<float>(d);
        if (static_cast<double>(f) == d) return shortestText(f);
    }
    return shortestText(d);
}

QString dateTimeText(double dt) {
    if (!std::isfinite(dt)) return {};
    const store::CalendarDate d = store::DecodeDate(dt);
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(d.day, 2, 10, QLatin1Char('0'))
                       .arg(d.month, 2, 10, QLatin1Char('0'))
                       .arg(d.year, 4, 10, QLatin1Char('0'));
    const store::ClockTime t = store::DecodeTime(dt);
    if (t.hour || t.minute || t.second)
        text += QStringLiteral(" %1:%2:%3")
                    .arg(t.hour, 2, 10, QLatin1Char('0'))
                    .arg(t.minute, 2, 10, QLatin1Char('0'))
                    .arg(t.second, 2, 10, QLatin1Char('0'));
    return text;
}

}  // namespace

QString cellText(const store::Value& value, store::FieldType type) {
    using T = store::FieldType;
    if (store::isNull(value)) return {};
    // A value the store kept as text (typed into a number column elsewhere) is shown as it is.
    if (auto s = std::get_if<std::string>(&value)) return QString::fromUtf8(s->data(), static_cast<int>(s->size()));
    switch (type) {
    case T::Integer:
        if (auto i = std::get_if<std::int64_t>(&value)) return QString::number(*i);
        return QString::number(std::llround(asDouble(value)));
    case T::Float: return realText(asDouble(value));
    case T::DateTime: return dateTimeText(asDouble(value));
    case T::Boolean: return asDouble(value) != 0.0 ? kYes : kNo;
    case T::Text:
    case T::Memo: break;
    }
    return realText(asDouble(value));
}

std::string cellInput(const QString& text, store::FieldType type) {
    using T = store::FieldType;
    QString t = text;
    switch (type) {
    case T::Float:
        t.remove(QLatin1Char(' '));
        t.remove(QChar(0x00A0));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        break;
    case T::Integer:
        t.remove(QLatin1Char(' '));
        t.remove(QChar(0x00A0));
        break;
    case T::Boolean: {
        const QString b = t.trimmed();
        if (b.compare(kYes, Qt::CaseInsensitive) == 0) t = QStringLiteral("1");
        else if (b.compare(kNo, Qt::CaseInsensitive) == 0) t = QStringLiteral("0");
        break;
    }
    default: break;
    }
    return t.toStdString();
}

}  // namespace ui
