#include "ui/db/CellText.h"

#include <QLocale>
#include <cmath>

#include "store/DateTime.h"

namespace ui {

namespace {

const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");

const QLocale& russian() {
    static const QLocale locale = [] {
        QLocale l(QLocale::Russian, QLocale::Russia);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

double asDouble(const store::Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0.0;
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
    case T::Float: return russian().toString(asDouble(value), 'g', 15);
    case T::DateTime: return dateTimeText(asDouble(value));
    case T::Boolean: return asDouble(value) != 0.0 ? kYes : kNo;
    case T::Text:
    case T::Memo: break;
    }
    return russian().toString(asDouble(value), 'g', 15);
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
