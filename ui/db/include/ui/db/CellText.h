#pragma once
#include <QString>
#include <string>

#include "store/Schema.h"
#include "store/Value.h"

namespace ui {

// Cell texts in the user's Russian-style form: decimal comma, dates day.month.year.
// Integers carry no group separators, as the handheld and the classic grid show them.
QString cellText(const store::Value& value, store::FieldType type);

// Turns what the user typed into the text Field::SetAsString reads: a comma or a full stop
// as the decimal separator, spaces between digit groups dropped, "Да"/"Нет" for Booleans.
std::string cellInput(const QString& text, store::FieldType type);

}  // namespace ui
