#pragma once
// The texts of the browsing filters, built from the settings of the filter panels. Free of
// widgets: the window reads its controls into the settings below and assigns the result.
#include <cstdint>
#include <string>
#include <string_view>

namespace store {
struct BuildTraits;
}

namespace ui {

// Message of a date box text that is no valid date.
std::string invalidDateMessage(std::string_view boxText);

// The day count of a date box text "dd.mm.yyyy" written as a decimal integer, the form the
// DeskSundukKD table layer reads ("01.01.2001" -> "36892"). Blanks before each number are
// skipped, each full stop must follow its number directly, text after the year is ignored and a
// leading zero keeps the base decimal. Throws store::StoreError(invalidDateMessage()) when three
// numbers cannot be read or they form no date of the years 1 to 9999.
std::string DateFilterLiteral(std::string_view boxText);

// A date box text as the build's filters take it: DateFilterLiteral where DATE values are day
// counts, else the text as typed (that table layer reads it as a date and refuses bad ones).
std::string DateLiteral(std::string_view boxText, const store::BuildTraits& traits);

// Parts of a filter text, joined with " AND " in the order they are added.
class FilterText {
public:
    FilterText& add(std::string_view part);
    FilterText& add(std::string_view column, std::string_view op, std::string_view value);
    FilterText& add(std::string_view column, std::string_view op, std::int32_t value);
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// "CATEGORY1_ID = <id>": the products of one category.
std::string CategoryFilterText(std::int32_t categoryId);
// "STORE_ID = <id>": the stock rows of one store.
std::string StoreFilterText(std::int32_t storeId);

// A from/to date pair: a date text is read only while its switch is on.
struct DateRangeSettings {
    bool fromOn = false;
    std::string fromText;  // date box text, blanks kept
    bool toOn = false;
    std::string toText;
};

// The revenue panel. Ids are those of the current rows of StoresList, Currencies and Requests.
struct ReqPosFilterSettings {
    bool byStore = false;
    std::int32_t storeId = 0;
    bool byCurrency = false;
    std::int32_t currencyId = 0;
    DateRangeSettings dates;
    bool byRequest = false;
    std::int32_t requestId = 0;
};

// The requests panel. closedOnly picks closed requests, else those not closed; it counts only
// with closedFilter on.
struct RequestsFilterSettings {
    bool byCustomer = false;
    std::int32_t customerId = 0;
    DateRangeSettings dates;
    bool closedFilter = false;
    bool closedOnly = false;
};

// "STORE_ID = 3 AND CURRENCY_ID = 1 AND DATE >= 36892 AND DATE <= 37257 AND REQUEST_ID = 12",
// each part present while its switch is on; the empty text when none is.
std::string ReqPosFilterText(const ReqPosFilterSettings& s, const store::BuildTraits& traits);
// "CUSTOMER_ID = 5 AND DATE >= ... AND DATE <= ... AND NOT FCLOSED", likewise.
std::string RequestsFilterText(const RequestsFilterSettings& s, const store::BuildTraits& traits);

}  // namespace ui
