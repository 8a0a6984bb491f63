#include "ui/DateEdit.h"

#include <QStyle>

namespace ui {

namespace {
// "0" is an optional digit; the blank after ";" fills the unfilled places.
const QString kDateMask = QStringLiteral("00.00.0000; ");
constexpr int kInnerMargin = 2;  // QLineEdit's own blank on each side of the text
}  // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    setInputMask(kDateMask);
    setMaxLength(kMaxLength);
}

DateEdit::DateEdit(const QString& text, QWidget* parent) : DateEdit(parent) { SetText(text); }

QString DateEdit::Text() const { return displayText(); }

void DateEdit::SetText(const QString& text) { setText(text); }

QSize DateEdit::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QMargins margins = textMargins();
    hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 2 * frame +
                  2 * kInnerMargin + margins.left() + margins.right() + 1 /* cursor */);
    return hint;
}

}  // namespace ui
