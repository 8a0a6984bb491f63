// What a column may hold so that the handheld gets back what the store shows: one check for the
// grid, the export and a restore, and the one limit of rows per table.
#pragma once
#include <string>
#include <string_view>

#include "store/Schema.h"
#include "store/Value.h"

namespace store {

// A handheld file holds at most this many records (its count is 16 bits), so no table may hold
// more rows: the export could not write them.
constexpr int kMaxTableRows = 65535;

// Why v cannot stand in a column of this type, in Russian ("допустимы только числа"); nullptr
// when it fits. An empty value fits every column. Integer: a whole number of 32 bits. Float: a
// number (NaN and the infinities included, as the handheld's reals have them). DateTime: a day
// count from 01.01.0001 to 31.12.9999, as the handheld's records and the import hold dates.
// Boolean: a whole number (0 is false, any other true). Text and Memo: UTF-8 text without a zero byte, which would end the handheld's
// string early and shift every field after it.
const char* misfitOf(FieldType type, const Value& v);

// Throws StoreError("Значение … недопустимо для поля 'COLUMN': …") when v does not fit.
void checkFitsColumn(std::string_view column, FieldType type, const Value& v);

// v as a message quotes it: numbers in C form, text in «» cut to 80 characters, a zero byte as
// \0 and each byte that is not UTF-8 as \xNN; an empty value as "пусто".
std::string shownValue(const Value& v);

// The refusal of a row beyond kMaxTableRows in table ("Products"), naming the limit.
std::string tooManyRowsMessage(std::string_view table, long long rows);

}  // namespace store
