/*
 * Turns stored values into cell text through the store's own formatting, and typed text into a
 * plain form by field type, without checking that the result is valid.
 */
#include "ui/db/CellText.h"

#include "store/ShownText.h"

namespace ui {

namespace {

const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");

}  // namespace

QString cellText(const store::Value& value, store::FieldType type) {
    return QString::fromStdString(store::shownText(value, type));
}

std::string cellInput(const QString& text, store::FieldType type) {
    using T = store::FieldType;
    QString t = text;
    switch (type) {
    case T::Float:
        // Digits may be grouped with plain or no-break spaces: "1 234,5" becomes "1234.5".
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
        // Case and outer spaces are ignored for these two words; other text passes through as
        // typed, untrimmed.
        if (b.compare(kYes, Qt::CaseInsensitive) == 0) t = QStringLiteral("1");
        else if (b.compare(kNo, Qt::CaseInsensitive) == 0) t = QStringLiteral("0");
        break;
    }
    default: break;
    }
    return t.toStdString();
}

}  // namespace ui
