#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace store {

// One column value as the store holds it; monostate is the empty (NULL) value.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace store
