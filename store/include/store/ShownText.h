#pragma once
#include <string>

#include "store/Schema.h"
#include "store/Value.h"

namespace store {

// A value as the window's grids show it (UTF-8), in the user's Russian-style form: reals with a
// decimal comma, a single from the handheld as its shortest digits ("61,86", not "61,85986328125"),
// any other real as the double it is, either reading back to the same value; integers without
// group separators, as the handheld shows them; dates as dd.mm.yyyy with the time when there is
// one; Да/Нет. A value kept as text in a number column shows as it is.
std::string shownText(const Value& value, FieldType type);

}  // namespace store
