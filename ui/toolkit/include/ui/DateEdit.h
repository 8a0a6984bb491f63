#pragma once
#include <QLineEdit>

namespace ui {

// Masked date box: two-digit day, two-digit month, four-digit year, every digit optional.
// The full stops belong to the text and unfilled places read as blanks, so Text() of a
// half-typed box is for example "1 .01.2001"; QLineEdit::text() would drop those blanks.
// textChanged fires on every real change of the text, by the user or by code, and not when
// code sets the text the box already holds.
class DateEdit : public QLineEdit {
public:
    static constexpr int kMaxLength = 10;

    explicit DateEdit(QWidget* parent = nullptr);
    explicit DateEdit(const QString& text, QWidget* parent = nullptr);

    QString Text() const;                 // blanks kept
    void SetText(const QString& text);    // as typed from the left, surplus dropped

    QSize sizeHint() const override;      // wide enough for a whole date
};

}  // namespace ui
