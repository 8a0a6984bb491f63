#include <gtest/gtest.h>

#include "store/DateTime.h"
#include "ui/db/CellText.h"

namespace {

using store::FieldType;
using store::Value;

struct ShowCase {
    const char* name;
    Value value;
    FieldType type;
    const char* shown;
};

TEST(CellText, ShowsValuesInRussianForm) {
    const double day = store::EncodeDate(2001, 8, 9);
    const std::vector<ShowCase> cases = {
        {"empty float", Value{}, FieldType::Float, ""},
        {"empty text", Value{}, FieldType::Text, ""},
        {"integer", Value{std::int64_t{36892}}, FieldType::Integer, "36892"},
        {"negative integer", Value{std::int64_t{-1}}, FieldType::Integer, "-1"},
        {"float comma", Value{12.5}, FieldType::Float, "12,5"},
        {"float whole", Value{3.0}, FieldType::Float, "3"},
        {"float no groups", Value{1234567.25}, FieldType::Float, "1234567,25"},
        {"float from integer", Value{std::int64_t{7}}, FieldType::Float, "7"},
        {"date only", Value{day}, FieldType::DateTime, "09.08.2001"},
        {"date and time", Value{day + store::EncodeTime(13, 5, 9, 0)}, FieldType::DateTime,
         "09.08.2001 13:05:09"},
        {"zero date", Value{0.0}, FieldType::DateTime, "30.12.1899"},
        {"true", Value{std::int64_t{1}}, FieldType::Boolean, "Да"},
        {"false", Value{std::int64_t{0}}, FieldType::Boolean, "Нет"},
        {"cyrillic text", Value{std::string("Молоко")}, FieldType::Text, "Молоко"},
    };
    for (const ShowCase& c : cases)
        EXPECT_EQ(ui::cellText(c.value, c.type), QString::fromUtf8(c.shown)) << c.name;
}

struct InputCase {
    const char* name;
    const char* typed;
    FieldType type;
    const char* stored;
};

TEST(CellText, TurnsInputIntoFieldText) {
    const std::vector<InputCase> cases = {
        {"comma", "12,5", FieldType::Float, "12.5"},
        {"full stop", "12.5", FieldType::Float, "12.5"},
        {"group spaces", "1 234,5", FieldType::Float, "1234.5"},
        {"integer spaces", "1 000", FieldType::Integer, "1000"},
        {"text untouched", "a, b. c", FieldType::Text, "a, b. c"},
        {"date untouched", "09.08.2001", FieldType::DateTime, "09.08.2001"},
        {"yes", "Да", FieldType::Boolean, "1"},
        {"no", "нет", FieldType::Boolean, "0"},
        {"garbage passes on", "abc", FieldType::Float, "abc"},
    };
    for (const InputCase& c : cases)
        EXPECT_EQ(ui::cellInput(QString::fromUtf8(c.typed), c.type), std::string(c.stored)) << c.name;
}

}  // namespace
