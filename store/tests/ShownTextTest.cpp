/*
 * Checks the text shownText() gives for a value and its field type, including decimal commas, Да
 * and Нет, dates with and without a time, and null.
 */
#include "store/ShownText.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace store;

TEST(ShownTextTest, ValuesReadAsTheGridShowsThem) {
    using T = FieldType;
    // 19.99f widened to double is slightly below 19.99 and must still show two decimals. The half
    // in 37022.5 is noon, and a whole day count shows no time.
    const std::vector<std::tuple<Value, T, std::string>> cases = {
        {Value{static_cast<double>(19.99f)}, T::Float, "19,99"},
        {Value{2.5}, T::Float, "2,5"},
        {Value{std::int64_t{42}}, T::Integer, "42"},
        {Value{std::int64_t{1}}, T::Boolean, "Да"},
        {Value{std::int64_t{0}}, T::Boolean, "Нет"},
        {Value{37022.0}, T::DateTime, "11.05.2001"},
        {Value{37022.5}, T::DateTime, "11.05.2001 12:00:00"},
        {Value{std::string("abc")}, T::Float, "abc"},
        {Value{}, T::Text, ""},
    };
    for (const auto& [value, type, text] : cases) EXPECT_EQ(store::shownText(value, type), text) << text;
}
