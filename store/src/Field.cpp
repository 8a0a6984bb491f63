/*
 * Reads and writes one column of the table's current row, converting between the stored value and
 * the type the caller asks for. A Field keeps no value of its own: getters fetch it from the table
 * through AsValue and convert whichever alternative they find. Setters pick the form that suits
 * the column type and pass it to SetValue, which refuses lookup columns, shapes text, checks the
 * value and hands it to the table. SetAsCp1251 has a shorter path of its own for text columns.
 */
#include "store/Field.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "store/Cp1251.h"
#include "store/DateTime.h"
#include "store/Errors.h"
#include "store/Table.h"
#include "store/ValueCheck.h"

namespace store {

// Returns a view into the argument, cut so that it never ends inside a UTF-8 character. For "Дом"
// (6 bytes) and a limit of 2, the third character starts at byte 4, so the first 4 bytes are
// returned.
std::string_view cutToCharacters(std::string_view text, int maxChars) {
    if (maxChars <= 0) return text.substr(0, 0);
    if (static_cast<int>(text.size()) <= maxChars) return text;  // fewer bytes than the limit
    int chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

// The comparison is strict because the midpoint itself becomes infinity when narrowed to a single.
bool fitsReal(double v) {
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // the largest single plus half a unit in its last place
    return std::fabs(v) < kRoundsToInfinity;  // false for NaN too
}

void keepAsStored(std::string& text, FieldType type, int width) {
    if (type != FieldType::Text && type != FieldType::Memo) return;
    // Held as the handheld will get it from the moment it is written, so the grid shows no
    // character that the export would have to change.
    if (!cp1251Holds(text)) text = heldInCp1251(text);
    // Cut after the replacement above, so that the limit counts the characters really stored. A
    // width of 0 means no limit, and Memo text is not cut.
    if (type == FieldType::Text && width > 0) text.resize(cutToCharacters(text, width).size());  // a prefix
}

Field::Field(Table& table, int index, std::string name, FieldType type, int size, bool lookup)
    : table_(&table), index_(index), name_(std::move(name)), type_(type), size_(size), lookup_(lookup) {}

const Value& Field::AsValue() const { return table_->currentValue(index_); }

bool Field::IsNull() const { return isNull(AsValue()); }

namespace {

// Null gives 0, as does text that does not begin with a number. Text such as "12abc" gives 12,
// because from_chars stops at the first character it cannot use.
double toDouble(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto s = std::get_if<std::string>(&v)) {
        double d = 0;
        std::from_chars(s->data(), s->data() + s->size(), d);
        return d;
    }
    return 0.0;
}

// A double rounds half away from zero, so 2.5 gives 3, while the text "2.5" gives 2: parsing stops
// at the point.
std::int64_t toInt(const Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::llround(*d));
    if (auto s = std::get_if<std::string>(&v)) {
        std::int64_t i = 0;
        std::from_chars(s->data(), s->data() + s->size(), i);
        return i;
    }
    return 0;
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";  // whatever its sign and payload
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, p);
}

std::string formatDateTime(double dt) {
    CalendarDate d = DecodeDate(dt);
    ClockTime t = DecodeTime(dt);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", d.day, d.month, d.year, t.hour, t.minute,
                  t.second);
    return buf;
}

// In the words of the column's other refusals, so that the grid's box reads as one language.
[[noreturn]] void refuseTyped(std::string_view column, std::string_view text, const char* why) {
    throw StoreError("Значение '" + std::string(text) + "' недопустимо для поля '" + std::string(column) + "': " +
                     why);
}

constexpr const char* kDateTimeForm = "ожидаются дата ДД.ММ.ГГГГ и, если нужно, время ЧЧ:ММ или ЧЧ:ММ:СС";

// "dd.mm.yyyy" with an optional " hh:mm[:ss]".
double parseDateTime(std::string_view column, std::string_view text) {
    int d, m, y, h = 0, mi = 0, s = 0;
    std::string t(text);
    int n = std::sscanf(t.c_str(), "%d.%d.%d %d:%d:%d", &d, &m, &y, &h, &mi, &s);
    // sscanf returns how many fields it read: 3 is a date alone, 5 adds hours and minutes, 6 adds
    // seconds. Exactly 4 is an hour without minutes, as in "01.02.2020 5", and is refused.
    if (n < 3 || n == 4) refuseTyped(column, text, kDateTimeForm);
    if (!IsValidDate(y, m, d)) refuseTyped(column, text, "такой даты нет в календаре (годы от 1 до 9999)");
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        refuseTyped(column, text, "такого времени суток нет (от 00:00:00 до 23:59:59)");
    return ComposeDateTime(EncodeDate(y, m, d), EncodeTime(h, mi, s, 0));
}

// Whole numbers round half away from zero, as the reads do (llround).
bool roundsIntoInt32(double d) { return d > -2147483648.5 && d < 2147483647.5; }

[[noreturn]] void outOfRange(std::string_view column, const std::string& value) {
    throw StoreError("Значение " + value + " недопустимо для поля '" + std::string(column) +
                     "': допустимы целые числа от -2147483648 до 2147483647");
}

}  // namespace

void checkIntegerRange(std::string_view column, const Value& v) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    if (auto i = std::get_if<std::int64_t>(&v)) {
        if (*i < lo || *i > hi) outOfRange(column, std::to_string(*i));
    } else if (auto d = std::get_if<double>(&v)) {
        // 2147483647.4 passes because it rounds to the upper limit; 2147483647.5 would round past
        // it. NaN fails both comparisons and is refused too.
        if (!roundsIntoInt32(*d)) outOfRange(column, formatDouble(*d));
    } else if (auto s = std::get_if<std::string>(&v)) {
        // The store reads a number's text in an integer column as that number.
        const char* end = s->data() + s->size();
        double d = 0;
        auto [p, ec] = std::from_chars(s->data(), end, d);
        // Only text that is a number to its last character is judged here; other text passes this
        // check.
        if (p == end && ec == std::errc() && !roundsIntoInt32(d)) outOfRange(column, *s);
        // On overflow from_chars leaves d at 0, which would pass the range test, so the error code
        // has to be looked at separately.
        if (p == end && ec == std::errc::result_out_of_range) outOfRange(column, *s);
    }
}

std::int32_t Field::AsInteger() const { return static_cast<std::int32_t>(toInt(AsValue())); }

double Field::AsFloat() const { return toDouble(AsValue()); }

double Field::AsDateTime() const { return toDouble(AsValue()); }

bool Field::AsBoolean() const { return toInt(AsValue()) != 0; }

// Stored text is returned as it is, whatever the column type. Other values follow the column type:
// the integer 1 reads "1" in an Integer column and "True" in a Boolean one.
std::string Field::AsString() const {
    const Value& v = AsValue();
    if (isNull(v)) return {};
    if (auto s = std::get_if<std::string>(&v)) return *s;
    switch (type_) {
    case FieldType::Integer: return std::to_string(toInt(v));
    case FieldType::Boolean: return toInt(v) ? "True" : "False";
    case FieldType::DateTime: return formatDateTime(toDouble(v));
    default: return formatDouble(toDouble(v));
    }
}

void Field::checkWritable() const {
    if (lookup_) throw StoreError("Поле '" + name_ + "' показывает значение другой таблицы и не изменяется");
}

// The order matters: text gets its stored form before checkFitsColumn sees it, and the table is
// changed last, so a refused value leaves the row as it was.
void Field::SetValue(Value v) {
    checkWritable();
    if (auto s = std::get_if<std::string>(&v)) keepAsStored(*s, type_, size_);
    if (type_ == FieldType::Integer) checkIntegerRange(name_, v);  // its own words for a number too wide
    checkFitsColumn(name_, type_, v);
    table_->setCurrentValue(index_, std::move(v));
}

// Converts to what the column holds: 5 becomes 5.0 for Float and DateTime, "5" for Text and Memo,
// and a 64-bit 5 otherwise.
void Field::SetAsInteger(std::int32_t v) {
    if (type_ == FieldType::Float || type_ == FieldType::DateTime) SetValue(static_cast<double>(v));
    else if (type_ == FieldType::Text || type_ == FieldType::Memo) SetValue(std::to_string(v));
    else SetValue(static_cast<std::int64_t>(v));
}

void Field::SetAsFloat(double v) {
    if (type_ == FieldType::Integer) checkIntegerRange(name_, v);  // before llround, which cannot hold it
    if (type_ == FieldType::Integer || type_ == FieldType::Boolean) SetValue(static_cast<std::int64_t>(std::llround(v)));
    else if (type_ == FieldType::Text || type_ == FieldType::Memo) SetValue(formatDouble(v));
    else SetValue(v);
}

void Field::SetAsDateTime(double v) { SetAsFloat(v); }

void Field::SetAsBoolean(bool v) {
    if (type_ == FieldType::Text || type_ == FieldType::Memo) SetValue(std::string(v ? "True" : "False"));
    else SetValue(static_cast<std::int64_t>(v ? 1 : 0));
}

void Field::SetAsCp1251(std::string_view bytes) {
    if (type_ != FieldType::Text && type_ != FieldType::Memo) {
        SetAsString(cp1251ToUtf8(bytes));
        return;
    }
    // This branch does not go through SetValue, so the lookup check has to be made here.
    checkWritable();
    // One cp1251 byte is one character, so the width can be applied to the bytes. After decoding
    // it could not, since a Cyrillic letter takes two bytes in UTF-8.
    if (type_ == FieldType::Text && size_ > 0 && bytes.size() > static_cast<std::size_t>(size_))
        bytes = bytes.substr(0, static_cast<std::size_t>(size_));
    std::string text;
    cp1251ToUtf8(bytes, text);
    table_->setCurrentValue(index_, std::move(text));
}

void Field::SetAsString(std::string_view text) {
    switch (type_) {
    case FieldType::Text:
    case FieldType::Memo: SetValue(std::string(text)); return;
    default: break;
    }
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // Blank input in a column that is not text means no value: it is stored as null, not as 0.
    if (t.empty()) {
        Clear();
        return;
    }
    switch (type_) {
    case FieldType::Integer: {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (p != t.data() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
            refuseTyped(name_, text, "ожидается целое число");
        // from_chars consumes every digit even when the number overflows 64 bits, so such input
        // gets the range message and not "not a number". Numbers that fit 64 bits but not 32 are
        // refused in SetValue.
        if (ec == std::errc::result_out_of_range) outOfRange(name_, std::string(t));
        SetValue(v);
        return;
    }
    case FieldType::Float: {
        double v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars accepts "inf" and "nan" as numbers, hence the isfinite test.
        if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) refuseTyped(name_, text, "ожидается число");
        if (!fitsReal(v))
            throw StoreError("Значение " + std::string(t) + " недопустимо для поля '" + name_ +
                             "': допустимы числа от -3.4028235e38 до 3.4028235e38");
        SetValue(v);
        return;
    }
    case FieldType::DateTime: SetValue(parseDateTime(name_, t)); return;
    case FieldType::Boolean: {
        if (t == "1" || t == "True" || t == "true") SetAsBoolean(true);
        else if (t == "0" || t == "False" || t == "false") SetAsBoolean(false);
        else refuseTyped(name_, text, "ожидается Да или Нет (1 или 0)");
        return;
    }
    default: return;
    }
}

// Goes through SetValue, so a lookup column refuses to be cleared as well.
void Field::Clear() { SetValue(std::monostate{}); }

}  // namespace store
