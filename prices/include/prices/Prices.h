// Changing the prices of many products at once: a plan that says what would change, then the
// change itself, in one transaction after a copy of the store, so that a restore undoes it.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/DataModule.h"
#include "store/TableLoad.h"

namespace prices {

// A change that cannot be made as asked (a price that would not fit, a currency without a rate);
// nothing was changed. The message is the user's.
class PriceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Which { Price, Cost, Both };  // PRICE1 ("Цена"), PRICE2 ("Себестоимость"), both

enum class Method {
    Percent,   // price × (1 + amount / 100)
    Add,       // price + amount
    Set,       // amount
    Multiply,  // price × amount
    Markup,    // PRICE1 = PRICE2 × (1 + amount / 100); which is PRICE1 alone
};

enum class Rounding { Cent, Tenth, Whole, Ten, End90, End99 };

// "0.01", "0.1", "1", "10", "90", "99" as the converter takes them.
std::optional<Rounding> roundingNamed(const std::string& name);

// The value the handheld's single holds nearest to v rounded in decimal (halves away from zero):
// to a step of 0.01, 0.1, 1 or 10, or to the nearest price ending in ,90 or ,99 (at least 0,90 or
// 0,99; 0 stays 0). v is taken by its shortest decimal digits, so that 2.675 rounds to 2.68.
// Magnitudes beyond 1e15 hold no cents and are only made singles.
double roundPrice(double v, Rounding rounding);

struct PriceChange {
    Which which = Which::Price;
    Method method = Method::Percent;
    double amount = 0;
    Rounding rounding = Rounding::Cent;
    // Converts each row's prices into this currency first: price × RATE(row's) ÷ RATE(this).
    std::optional<std::int32_t> currencyId;
};

// One product whose prices change; a price not changed has its old value in both.
struct PriceLine {
    std::int64_t id = 0;
    std::string name;
    double oldPrice = 0, newPrice = 0, oldCost = 0, newCost = 0;
    std::string oldCurrency, newCurrency;  // names; empty when the row has none
};

struct PricePlan {
    PriceChange change;
    int rows = 0;          // the rows the change was asked for
    int notConverted = 0;  // rows left as they are: their currency does not exist or has no rate
    int notNumbers = 0;    // rows left as they are: a price that is no number
    std::vector<PriceLine> lines;  // the rows that change, in table order
    store::TableLoad load;         // what writing them does
    int changed() const { return static_cast<int>(lines.size()); }
};

// Works out the change over the rows the products table presents under its filter (only those
// whose ID is in onlyIds, when given), changing nothing; pending rows are stored first. A price
// that would not fit a single, or turn negative, and a currency to convert into that does not
// exist or has no rate throw PriceError.
PricePlan PlanPriceChange(store::TDM& dm, const PriceChange& change,
                          const std::vector<std::int64_t>* onlyIds = nullptr);

// Writes a plan: a copy of the store ("prices") first, then every row in one transaction; all or
// nothing. A plan that changes no row writes nothing and takes no copy. Open tables are refreshed.
void ApplyPriceChange(store::TDM& dm, const PricePlan& plan);

// "Изменены цены товаров: 12 из 40" and what was left out, as the window and the converter say it.
std::string ResultText(const PricePlan& plan);

}  // namespace prices
