/*
 * Changes the prices and costs of many products in two stages: a plan is worked out in memory, and
 * only a finished plan is written to the store. Planning reads the currencies first, then scans
 * the products, converts a row where a new currency is asked for, applies the change and rounds in
 * decimal. A refused value throws out of the planning, so one bad product stops the whole change
 * before any planned row is written. Applying takes a backup copy, then loads the planned rows.
 */
#include "prices/Prices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>

#include "backups/Backups.h"
#include "store/Errors.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/TableScan.h"

namespace prices {

namespace {

// Beyond this a double holds no cents, and the cents of a price fit in 64 bits below it.
constexpr double kRoundedBelow = 1e15;

// 64 bits hold powers up to 10^18; n of 0 or less gives 1. roundPrice asks for no more than 16.
std::int64_t power10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Goes from decimal text straight to the nearest single, with no double in between to round twice.
// from_chars ignores the locale.
float singleOf(const std::string& decimal) {
    float f = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), f);
    return f;
}

// The step of a rounding as a power of ten; the endings round to the cent first.
int stepExponent(Rounding r) {
    switch (r) {
    case Rounding::Tenth: return -1;
    case Rounding::Whole: return 0;
    case Rounding::Ten: return 1;
    case Rounding::Cent:
    case Rounding::End90:
    case Rounding::End99: break;
    }
    return -2;
}

// A stored real as the digits people read: a single by its own shortest digits (61,86, not
// 61,85986328125), any other double as it is.
double asRead(double v) {
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return v;
    const float f = static_cast<float>(v);
    // A double that a single holds exactly is taken for a stored single. This matters at the
    // halves: the single nearest 2,675 is 2,67499995..., which would round to 2,67, but read as
    // 2,675 it rounds to 2,68.
    if (static_cast<double>(f) != v) return v;
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = v;
    std::from_chars(buf, end, d);
    return d;
}

// Nullopt means neither empty nor a number, such as a text. NaN comes through as a number, so the
// planning tests for it itself.
std::optional<double> numberOf(const store::Value& v) {
    if (store::isNull(v)) return 0.0;  // an empty price reads as 0
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return std::nullopt;
}

// Unlike in numberOf, an empty value gives nullopt, so a missing ID or currency is not mistaken
// for ID 0. A real counts when it is whole: 3.0 gives 3, 3.5 gives nullopt.
std::optional<std::int64_t> integerOf(const store::Value& v) {
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto d = std::get_if<double>(&v); d && std::isfinite(*d) && *d == std::floor(*d)) return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

// A missing column throws, so the index returned is never negative and may be kept as a size_t.
int columnOf(const store::TableDef& def, const char* name) {
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (std::string(def.columns[i].name) == name) return static_cast<int>(i);
    throw store::StoreError(std::string(def.name) + ": нет столбца " + name);
}

struct Currency {
    std::string name;
    double rate = 0;
    // Conversion multiplies by one rate and divides by another, so 0, negative, NaN and infinite
    // rates are ruled out here.
    bool hasRate() const { return std::isfinite(rate) && rate > 0; }
};

// Currencies without a usable rate stay in the map, since their names are still needed for the
// plan's lines and the error text. Of two rows with one ID the first wins, as emplace does not
// overwrite.
std::map<std::int64_t, Currency> readCurrencies(store::TDM& dm) {
    const store::TableDef& def = store::tableDef(store::TableId::Currencies);
    const int id = columnOf(def, "ID"), name = columnOf(def, "NAME"), rate = columnOf(def, "RATE");
    std::map<std::int64_t, Currency> out;
    store::TableScan scan(dm.Currencies);
    while (scan.next()) {
        const std::optional<std::int64_t> key = integerOf(scan.values()[static_cast<std::size_t>(id)]);
        if (!key) continue;
        Currency c;
        if (auto s = std::get_if<std::string>(&scan.values()[static_cast<std::size_t>(name)])) c.name = *s;
        // A rate that is text becomes 0, as an empty one does, and so fails hasRate.
        c.rate = numberOf(scan.values()[static_cast<std::size_t>(rate)]).value_or(0);
        out.emplace(*key, c);
    }
    return out;
}

std::string shown(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// The new value of one price the change is asked for, from the price (in the new currency) and
// the row's cost (likewise), unrounded.
double changed(const PriceChange& c, double price, double cost) {
    // Amounts of Add and Set are thus in the new currency too. For a cost the caller passes the
    // cost as both arguments.
    switch (c.method) {
    case Method::Percent: return price * (1 + c.amount / 100);
    case Method::Add: return price + c.amount;
    case Method::Set: return c.amount;
    case Method::Multiply: return price * c.amount;
    case Method::Markup: return cost * (1 + c.amount / 100);
    }
    return price;
}

// On the cost a markup would be worked out from the cost itself, so Markup is accepted for the
// price alone.
void checkChange(const PriceChange& c) {
    if (!std::isfinite(c.amount)) throw PriceError("Не задано число для изменения цен");
    if (c.method == Method::Markup && c.which != Which::Price)
        throw PriceError("Наценка задаёт только цену (Цена = Себестоимость × (1 + наценка %))");
}

}  // namespace

// Matches the exact text and parses no number, so "1.0" gives nullopt although "1" is known.
std::optional<Rounding> roundingNamed(const std::string& name) {
    if (name == "0.01") return Rounding::Cent;
    if (name == "0.1") return Rounding::Tenth;
    if (name == "1") return Rounding::Whole;
    if (name == "10") return Rounding::Ten;
    if (name == "90") return Rounding::End90;
    if (name == "99") return Rounding::End99;
    return std::nullopt;
}

// Rounds halves away from zero on the decimal digits of v, held as an integer, then takes the
// nearest single. 2.675 gives digits 267500000000000 and exponent -14; to the cent drop is 12, so
// 267 steps and a remainder of exactly half make 268, and "268e-2" is read as 2.68. Zero returns
// at once, so an ending cannot turn no price into 0.99.
double roundPrice(double v, Rounding rounding) {
    if (!std::isfinite(v) || v == 0) return v;
    const double magnitude = std::fabs(v);
    if (magnitude >= kRoundedBelow || magnitude > std::numeric_limits<float>::max())
        return static_cast<double>(static_cast<float>(v));
    // Fifteen significant digits: the decimal the double stands for, without its binary tail.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", magnitude);
    // The loop passes over the decimal sign, whatever the locale makes it, and stops at the e,
    // after which atoi reads the exponent.
    std::int64_t digits = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits = digits * 10 + (*p - '0');
    const int exponent = std::atoi(p + 1) - 14;  // magnitude = digits × 10^exponent
    const int step = stepExponent(rounding);
    const int drop = step - exponent;
    std::int64_t steps;  // the rounded magnitude in steps of 10^step
    // At 0 or below the digits are no finer than the step and are only scaled up: 1e14 to the cent
    // has drop -2 and gives 1e16 steps. Above 16 the fifteen digits are less than half a step, so
    // the result is 0 and power10 is not asked for a power that overflows.
    if (drop <= 0) steps = digits * power10(-drop);
    else if (drop > 16) steps = 0;
    else {
        const std::int64_t unit = power10(drop);
        steps = digits / unit + ((digits % unit) * 2 >= unit ? 1 : 0);
    }
    if (rounding == Rounding::End90 || rounding == Rounding::End99) {
        // Takes the nearest price with the ending, a tie going up. For End99, 19.5 is 1950 steps:
        // (1950 + 1 + 50) / 100 = 20 wholes, so 1999 cents; 19.4 gives 19 wholes and 1899. At
        // least one whole keeps a small price from ending below zero.
        const std::int64_t ending = rounding == Rounding::End99 ? 1 : 10;  // cents short of a whole
        const std::int64_t wholes = std::max<std::int64_t>(1, (steps + ending + 50) / 100);
        steps = wholes * 100 - ending;
    }
    const float f = singleOf(std::to_string(steps) + "e" + std::to_string(step));
    if (f == 0) return 0.0;  // never a negative zero
    return static_cast<double>(v < 0 ? -f : f);
}

// A null onlyIds means the rows the scan yields, an empty vector no rows at all. Rows that cannot
// be worked out are counted and passed over, while a result too large or newly negative throws and
// gives up the whole plan.
PricePlan PlanPriceChange(store::TDM& dm, const PriceChange& change, const std::vector<std::int64_t>* onlyIds) {
    if (!dm.IsOpen()) throw store::StoreError(store::kStoreNotOpenMessage);
    checkChange(change);
    dm.PostPendingRows();
    const std::map<std::int64_t, Currency> currencies = readCurrencies(dm);
    const Currency* target = nullptr;
    if (change.currencyId) {
        auto it = currencies.find(*change.currencyId);
        if (it == currencies.end())
            throw PriceError("Нет валюты с кодом " + std::to_string(*change.currencyId) + ", цены не изменены");
        if (!it->second.hasRate())
            throw PriceError("У валюты «" + it->second.name + "» нет курса, цены не изменены");
        // Points into the local map; the plan takes copies of the names, so it does not depend on
        // the map after the return.
        target = &it->second;
    }
    const store::TableDef& def = store::tableDef(store::TableId::Products);
    const std::size_t id = columnOf(def, "ID"), name = columnOf(def, "NAME"), price1 = columnOf(def, "PRICE1"),
                      currency1 = columnOf(def, "CURRENCY1_ID"), price2 = columnOf(def, "PRICE2"),
                      currency2 = columnOf(def, "CURRENCY2_ID");
    PricePlan plan;
    plan.change = change;
    plan.load.table = store::TableId::Products;
    // This order must match the values pushed into plan.load.updates below.
    plan.load.columns = {static_cast<int>(price1), static_cast<int>(currency1), static_cast<int>(price2),
                         static_cast<int>(currency2)};
    const bool setsPrice = change.which != Which::Cost, setsCost = change.which != Which::Price;
    auto nameOf = [&](const std::optional<std::int64_t>& key) -> std::string {
        if (!key) return {};
        auto it = currencies.find(*key);
        return it == currencies.end() ? std::string() : it->second.name;
    };

    std::vector<std::int64_t> chosen;
    if (onlyIds) {
        // Sorted for the binary search in a copy, so the caller's order and duplicates do not
        // matter.
        chosen = *onlyIds;
        std::sort(chosen.begin(), chosen.end());
    }
    store::TableScan scan(dm.Products);
    while (scan.next()) {
        const std::vector<store::Value>& row = scan.values();
        const std::optional<std::int64_t> key = integerOf(row[id]);
        if (!key) continue;
        if (onlyIds && !std::binary_search(chosen.begin(), chosen.end(), *key)) continue;
        // Counted before the checks below, so rows passed over or left unchanged are still in the
        // total.
        ++plan.rows;
        const std::optional<double> oldPrice = numberOf(row[price1]), oldCost = numberOf(row[price2]);
        // One bad value passes over the whole row, even when only the other price was asked for.
        if (!oldPrice || !oldCost || std::isnan(*oldPrice) || std::isnan(*oldCost)) {
            ++plan.notNumbers;
            continue;
        }
        const std::optional<std::int64_t> currency = integerOf(row[currency1]);  // none when empty
        double price = asRead(*oldPrice), cost = asRead(*oldCost);
        store::Value newCurrency1 = row[currency1], newCurrency2 = row[currency2];
        bool converted = false;
        // Both prices convert by the rate of the row's first currency. A row already in the target
        // currency skips this but still gets the change. From a rate of 1 to one of 80 the factor
        // is 0.0125, so 100 becomes 1.25.
        if (target && currency != std::optional<std::int64_t>(*change.currencyId)) {
            auto from = currency ? currencies.find(*currency) : currencies.end();
            if (from == currencies.end() || !from->second.hasRate()) {
                ++plan.notConverted;
                continue;
            }
            const double factor = from->second.rate / target->rate;
            price *= factor;
            cost *= factor;
            converted = true;
            newCurrency1 = std::int64_t{*change.currencyId};
            // A second currency that went with the first follows it; another one is the user's.
            if (integerOf(row[currency2]) == currency) newCurrency2 = std::int64_t{*change.currencyId};
        }
        // A price only converted, not asked for, is kept to the cent.
        double newPrice = *oldPrice, newCost = *oldCost;
        // Both start as the stored values, not as their asRead forms, so a price neither asked for
        // nor converted compares equal below.
        if (setsPrice) newPrice = roundPrice(changed(change, price, cost), change.rounding);
        else if (converted) newPrice = roundPrice(price, Rounding::Cent);
        if (setsCost) newCost = roundPrice(changed(change, cost, cost), change.rounding);
        else if (converted) newCost = roundPrice(cost, Rounding::Cent);
        for (const auto& [was, now] : {std::pair{*oldPrice, newPrice}, std::pair{*oldCost, newCost}}) {
            if (now == was) continue;  // a price left as it was is not this change's to refuse
            const std::string product = std::get_if<std::string>(&row[name]) ? std::get<std::string>(row[name]) : std::string();
            if (!store::fitsReal(now))
                throw PriceError("Цена товара «" + product + "» (код " + std::to_string(*key) +
                                 ") не уместилась бы в число карманного компьютера, цены не изменены");
            // A price that was negative already may stay so; only crossing from 0 or more to below
            // 0 is refused.
            if (now < 0 && was >= 0)
                throw PriceError("Цена товара «" + product + "» (код " + std::to_string(*key) + ") стала бы отрицательной (" +
                                 shown(now) + "), цены не изменены");
        }
        // An empty price that stays 0 is left empty.
        store::Value price1Value = row[price1], price2Value = row[price2];
        if (!store::isNull(row[price1]) || newPrice != 0) price1Value = newPrice;
        if (!store::isNull(row[price2]) || newCost != 0) price2Value = newCost;
        // Rows without a difference get neither a line nor an update, so a change without effect
        // leaves the plan empty.
        if (price1Value == row[price1] && price2Value == row[price2] && newCurrency1 == row[currency1] &&
            newCurrency2 == row[currency2])
            continue;
        PriceLine line;
        line.id = *key;
        if (auto s = std::get_if<std::string>(&row[name])) line.name = *s;
        line.oldPrice = *oldPrice;
        line.newPrice = newPrice;
        line.oldCost = *oldCost;
        line.newCost = newCost;
        line.oldCurrency = nameOf(currency);
        line.newCurrency = converted ? target->name : line.oldCurrency;
        plan.lines.push_back(std::move(line));
        plan.load.updates.push_back({*key, {price1Value, newCurrency1, price2Value, newCurrency2}});
    }
    return plan;
}

// Writes the values the plan holds and works nothing out again. An empty plan returns before the
// copy is taken. The copy must come before the load, as it has to hold the old prices; finish is
// reached only when the load did not throw.
void ApplyPriceChange(store::TDM& dm, const PricePlan& plan) {
    if (!dm.IsOpen()) throw store::StoreError(store::kStoreNotOpenMessage);
    if (plan.load.updates.empty()) return;
    dm.PostPendingRows();
    backups::CommandCopy copy(dm, "prices");
    store::ApplyTableLoad(dm, plan.load);
    copy.finish();
}

// The parts need not add up to the total: a row whose values came out the same is in none of them.
std::string ResultText(const PricePlan& plan) {
    std::string text = "Изменены цены товаров: " + std::to_string(plan.changed()) + " из " + std::to_string(plan.rows);
    if (plan.notConverted > 0)
        text += "; не пересчитано (у валюты нет курса): " + std::to_string(plan.notConverted);
    if (plan.notNumbers > 0) text += "; цена не число: " + std::to_string(plan.notNumbers);
    return text;
}

}  // namespace prices
