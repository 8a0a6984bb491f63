/*
 * Builds filter expressions as plain text from settings and date texts. Each builder starts with
 * an empty FilterText and adds one condition per switch that is on, so the order of the calls is
 * the order in the text. Dates pass through DateLiteral, which checks them on either kind of build
 * and lets a StoreError out, so a bad date gives no text at all instead of a partial one.
 */
#include "FilterTexts.h"

#include <cmath>

#include "store/BuildTraits.h"
#include "store/DateTime.h"
#include "store/Errors.h"

namespace ui {

std::string invalidDateMessage(std::string_view boxText) {
    return "Дата «" + std::string(boxText) + "» недопустима: нужна существующая дата ДД.ММ.ГГГГ";
}

namespace {

// Reads one number of a date at pos, past the blanks before it. Values beyond any valid date
// part saturate, so a long run of digits is an invalid date rather than an overflow.
bool readNumber(std::string_view text, std::size_t& pos, int& value) {
    // Tested before the multiplication: 99999 may still take one digit and become 999999, after
    // which further digits are skipped without changing the value.
    constexpr int kBeyondAnyDatePart = 100000;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (value < kBeyondAnyDatePart) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // Without a digit pos has not moved past start, and this tells a missing number from a typed
    // 0.
    return pos > start;
}

// Skips no blanks, so "1. 2.2001" is read and "1 .2.2001" is refused.
bool readStop(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '.') return false;
    ++pos;
    return true;
}

[[noreturn]] void invalidDate(std::string_view boxText) { throw store::StoreError(invalidDateMessage(boxText)); }

// Both bounds are inclusive, so the same day at both ends still selects that day. The two dates
// are not compared with each other.
void addDates(FilterText& text, const DateRangeSettings& dates, const store::BuildTraits& traits) {
    if (dates.fromOn) text.add("DATE", ">=", DateLiteral(dates.fromText, traits));
    if (dates.toOn) text.add("DATE", "<=", DateLiteral(dates.toText, traits));
}

}  // namespace

std::string DateFilterLiteral(std::string_view boxText) {
    std::size_t pos = 0;
    int day = 0, month = 0, year = 0;
    // The short circuit keeps the reads in step, each starting where the one before stopped: for
    // "01.02.2001" pos goes 0, 2, 3, 5, 6, 10.
    if (!readNumber(boxText, pos, day) || !readStop(boxText, pos) ||
        !readNumber(boxText, pos, month) || !readStop(boxText, pos) ||
        !readNumber(boxText, pos, year))
        invalidDate(boxText);
    if (!store::IsValidDate(year, month, day)) invalidDate(boxText);
    const double days = store::EncodeDate(year, month, day);
    // Converting to an integer first keeps to_string from writing decimals, as in "36892.000000".
    return std::to_string(static_cast<long long>(std::trunc(days)));
}

std::string DateLiteral(std::string_view boxText, const store::BuildTraits& traits) {
    if (traits.dayCountDateFilters) return DateFilterLiteral(boxText);
    // Checked here too, so that a wrong date is told in the box's own words, not the filter's.
    DateFilterLiteral(boxText);
    return std::string(boxText);
}

FilterText& FilterText::add(std::string_view part) {
    // The separator is written before a part, so the text never starts with one. An empty part is
    // not skipped; pass real conditions.
    if (!text_.empty()) text_ += " AND ";
    text_ += part;
    return *this;
}

FilterText& FilterText::add(std::string_view column, std::string_view op, std::string_view value) {
    std::string part;
    // The 2 stands for the two blanks: "STORE_ID", "=" and "3" need 8 + 1 + 1 + 2 = 12 characters.
    // The value goes in as it stands, without quotes.
    part.reserve(column.size() + op.size() + value.size() + 2);
    part.append(column).append(" ").append(op).append(" ").append(value);
    return add(part);
}

FilterText& FilterText::add(std::string_view column, std::string_view op, std::int32_t value) {
    return add(column, op, std::to_string(value));
}

std::string CategoryFilterText(std::int32_t categoryId) {
    // str() refers into the temporary FilterText; the return by value copies the text before the
    // temporary is destroyed.
    return FilterText().add("CATEGORY1_ID", "=", categoryId).str();
}

std::string StoreFilterText(std::int32_t storeId) {
    return FilterText().add("STORE_ID", "=", storeId).str();
}

std::string ReqPosFilterText(const ReqPosFilterSettings& s, const store::BuildTraits& traits) {
    FilterText text;
    if (s.byStore) text.add("STORE_ID", "=", s.storeId);
    if (s.byCurrency) text.add("CURRENCY_ID", "=", s.currencyId);
    addDates(text, s.dates, traits);
    if (s.byRequest) text.add("REQUEST_ID", "=", s.requestId);
    return text.str();
}

std::string RequestsFilterText(const RequestsFilterSettings& s, const store::BuildTraits& traits) {
    FilterText text;
    if (s.byCustomer) text.add("CUSTOMER_ID", "=", s.customerId);
    addDates(text, s.dates, traits);
    if (s.closedFilter) text.add(s.closedOnly ? "FCLOSED" : "NOT FCLOSED");
    return text.str();
}

}  // namespace ui
