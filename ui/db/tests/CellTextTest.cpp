/*
 * Checks the two conversions behind a grid cell: ui::cellText, which turns a stored value into the
 * text shown, and ui::cellInput, which turns typed text into the text a field takes. Each test
 * runs a table of named cases through one of them, and the test of reals also sends the shown text
 * back through cellInput to see that the same number returns. Shown text has a decimal comma and
 * text for storing a full stop, so the two must stay matched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "store/DateTime.h"
#include "ui/db/CellText.h"

namespace {

using store::FieldType;
using store::Value;

// One line of a table: the value and field type given to cellText and the text expected back, held
// as UTF-8. The name appears only when a check fails.
struct ShowCase {
    const char* name;
    Value value;
    FieldType type;
    const char* shown;
};

// Rounds to the nearest single. Widened to double again, single(61.86) is 61.86000061035156, a
// different double from 61.86.
float single(double d) { return static_cast<float>(d); }

// A real that is exactly a single (what the handheld holds) shows as the shortest text that reads
// back to that single; any other as the shortest that reads back to the double. Wide values need
// no digits the value does not have.
TEST(CellText, RealsShowTheShortestTextThatReadsBackTheSameValue) {
    const std::vector<ShowCase> cases = {
        {"handheld 61.86", Value{static_cast<double>(single(61.86))}, FieldType::Float, "61,86"},
        {"handheld 12.970092773", Value{static_cast<double>(single(12.970092773))}, FieldType::Float, "12,970093"},
        {"another single", Value{61.85986328125}, FieldType::Float, "61,859863"},
        {"typed double", Value{0.1}, FieldType::Float, "0,1"},
        {"double beside a single", Value{std::nextafter(static_cast<double>(single(61.86)), 100.0)}, FieldType::Float,
         "61,86000061035157"},
        {"third", Value{1.0 / 3}, FieldType::Float, "0,3333333333333333"},
        {"negative", Value{-2.5}, FieldType::Float, "-2,5"},
        {"large single", Value{16777216.0}, FieldType::Float, "16777216"},
        {"large double", Value{123456789012.5}, FieldType::Float, "123456789012,5"},
        {"tiny", Value{0.00001}, FieldType::Float, "0,00001"},
        {"huge", Value{1e300}, FieldType::Float, "1e+300"},
        {"minute", Value{static_cast<double>(single(1e-20))}, FieldType::Float, "1e-20"},
        {"negative zero", Value{-0.0}, FieldType::Float, "-0"},
        {"zero", Value{0.0}, FieldType::Float, "0"},
        {"not a number", Value{std::nan("")}, FieldType::Float, "nan"},
        {"negative not a number", Value{-std::nan("")}, FieldType::Float, "nan"},
        {"infinite", Value{-HUGE_VAL}, FieldType::Float, "-INF"},
    };
    // The last digits decide which rule applies: the single nearest 61.86 shows as "61,86", while
    // the very next double above it is no longer a single and needs "61,86000061035157".
    for (const ShowCase& c : cases) {
        const QString shown = ui::cellText(c.value, c.type);
        EXPECT_EQ(shown.toStdString(), c.shown) << c.name;
        // The text, typed back, gives the same value (NaN aside, which no one types).
        const double v = std::get<double>(c.value);
        // NaN is not equal even to itself, and infinities are not numbers a user types, so both
        // are checked only as text.
        if (std::isnan(v) || std::isinf(v)) continue;
        // cellInput has to run first, because std::stod in the usual "C" locale stops at a comma
        // and would read "61,86" as 61.
        const double back = std::stod(ui::cellInput(shown, FieldType::Float));
        // A single is compared after narrowing: "61,86" reads back as the double 61.86, which
        // differs from the widened single but rounds to the same single. Other values must match
        // as doubles, to the last bit.
        if (static_cast<double>(single(v)) == v) EXPECT_EQ(single(back), single(v)) << c.name;
        else EXPECT_EQ(back, v) << c.name;
    }
}

TEST(CellText, ShowsValuesInRussianForm) {
    // A date is a count of days with the time of day added as a fraction, so the cases below can
    // add the two. Day 0 is 30.12.1899, and a value without a fraction shows no time.
    const double day = store::EncodeDate(2001, 8, 9);
    const std::vector<ShowCase> cases = {
        {"empty float", Value{}, FieldType::Float, ""},
        {"empty text", Value{}, FieldType::Text, ""},
        {"integer", Value{std::int64_t{36892}}, FieldType::Integer, "36892"},
        {"negative integer", Value{std::int64_t{-1}}, FieldType::Integer, "-1"},
        {"float comma", Value{12.5}, FieldType::Float, "12,5"},
        {"float whole", Value{3.0}, FieldType::Float, "3"},
        {"float no groups", Value{1234567.3}, FieldType::Float, "1234567,3"},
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
    // Text that is no number passes through unchanged, so cellInput itself does not report a bad
    // entry.
    for (const InputCase& c : cases)
        EXPECT_EQ(ui::cellInput(QString::fromUtf8(c.typed), c.type), std::string(c.stored)) << c.name;
}

}  // namespace
