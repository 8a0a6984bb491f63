/*
 * Fills a store::TDM with one of two fixed sets of shop data. The first is a handful of
 * hand-written rows full of edge cases: nulls, dates at month ends, and IDs that no row of the
 * other tables defines. The second is a larger shop computed from loop counters by modular
 * arithmetic, so repeated runs give the same rows. Both append through addRow, which places values
 * by position, so each list must follow the field order of its table. Neither function clears the
 * tables first.
 */
#include "testing/ReportFixture.h"

#include "testing/TestSupport.h"

namespace testing_support {

namespace {

using I = std::int64_t;
// A default-constructed Value, put where a row has no value for a field; it differs from 0 and
// from an empty string, which other rows use.
const store::Value kNull{};

// Without a time the result is midnight, the first moment of that day.
double at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return dateTime(y, m, d, h, mi, s); }

}  // namespace

// Expected report results depend on these exact rows, so changing one number can shift several
// totals.
void fillShop(store::TDM& dm) {
    addRow(dm.Currencies, {I{0}, "руб", 1.0});
    addRow(dm.Currencies, {I{1}, "USD", 90.0});
    addRow(dm.StoresList, {I{1}, "Главный", ""});
    // The name holds a comma and double quotes, the characters that delimited text has to quote.
    addRow(dm.StoresList, {I{2}, "Киоск, у \"вокзала\"", ""});
    addRow(dm.Products, {I{1}, "Чай", "", I{0}, 2.5, I{0}, 2.0, I{0}});
    addRow(dm.Products, {I{2}, "Кофе", "", I{0}, 10.25, I{1}, 8.0, I{1}});
    // A product with neither prices nor currencies, although request 3 below still sells it at
    // 50.0.
    addRow(dm.Products, {I{3}, "Сахар", "", I{0}, kNull, kNull, kNull, kNull});
    addRow(dm.Customers, {I{1}, "Иванов", ""});
    addRow(dm.Customers, {I{2}, "ООО «Ромашка»", ""});

    // REQUEST_ID, STORE_ID, PRODUCT_ID, COST, PROFIT, DATE, QTY, CURRENCY_ID
    addRow(dm.ReqPos, {I{1}, I{1}, I{1}, 12.5, 2.25, at(2001, 1, 15, 10), I{5}, I{0}});
    // The last second of January; the next row is dated at the first moment of February, so the
    // pair shows on which side a month boundary falls.
    addRow(dm.ReqPos, {I{1}, I{1}, I{2}, 100.75, 20.5, at(2001, 1, 31, 23, 59, 59), I{2}, I{1}});
    addRow(dm.ReqPos, {I{2}, I{2}, I{1}, 7.5, 1.5, at(2001, 2, 1), I{3}, I{0}});
    // Product 9 and currency 7 have no rows of their own, so looking up their names finds nothing.
    addRow(dm.ReqPos, {I{2}, I{2}, I{9}, 3.25, 0.5, at(2001, 2, 14, 12), I{1}, I{7}});
    addRow(dm.ReqPos, {I{3}, I{0}, I{3}, 50.0, 10.0, at(2001, 3, 31, 18), I{4}, I{0}});
    // Only the request ID is set; code that sums or groups the lines meets a null in every other
    // column.
    addRow(dm.ReqPos, {I{3}, kNull, kNull, kNull, kNull, kNull, kNull, kNull});
    // A sale at a loss: the profit is negative.
    addRow(dm.ReqPos, {I{4}, I{1}, I{2}, 0.125, -0.5, at(2001, 3, 1), I{1}, I{1}});
    addRow(dm.ReqPos, {I{5}, I{2}, I{2}, 1.5, 0.25, at(2002, 1, 1, 12), I{10}, I{1}});
    // Dated before all the rows above, so the order of appending is not the order of dates.
    addRow(dm.ReqPos, {I{5}, I{2}, I{1}, 12.5, 1.0, at(2001, 1, 2), I{1}, I{0}});

    // STORE_ID, PRODUCT_ID, QTY
    addRow(dm.StoresState, {I{1}, I{1}, I{10}});
    addRow(dm.StoresState, {I{1}, I{2}, I{3}});
    addRow(dm.StoresState, {I{2}, I{1}, I{4}});
    // The rows from here on lack a partner or a quantity: product 9, stores 0 and 5 are not
    // defined above, and the last row has a null quantity.
    addRow(dm.StoresState, {I{2}, I{9}, I{5}});
    addRow(dm.StoresState, {I{0}, I{3}, I{7}});
    addRow(dm.StoresState, {I{5}, I{2}, I{1}});
    addRow(dm.StoresState, {I{2}, I{2}, kNull});

    // ID, CUSTOMER_ID, DATE, FCLOSED, REALCOST, COST, DISCOUNTPERCENT, PROFIT, CURRENCY_ID, NOTES
    addRow(dm.Requests, {I{1}, I{1}, at(2001, 1, 15), I{0}, 200.0, 180.0, 10.0, 30.0, I{0}, ""});
    addRow(dm.Requests, {I{2}, I{1}, at(2001, 2, 1, 9), I{1}, 50.5, 50.5, 0.0, 5.25, I{1}, ""});
    addRow(dm.Requests, {I{3}, I{2}, at(2001, 3, 2), I{0}, 10.0, 9.0, 10.0, 1.0, I{0}, ""});
    // Neither customer 9 nor currency 7 exists; request 6 below has the same gap with customer 0.
    addRow(dm.Requests, {I{4}, I{9}, at(2001, 3, 5), I{1}, 1.0, 1.0, 0.0, 0.5, I{7}, ""});
    addRow(dm.Requests, {I{5}, I{2}, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull});
    addRow(dm.Requests, {I{6}, I{0}, at(2001, 4, 1), I{0}, 3.0, 3.0, 0.0, 1.0, I{0}, ""});
    // COST is below REALCOST although the discount is 0, so the discounted amount cannot be worked
    // out from the percentage here.
    addRow(dm.Requests, {I{7}, I{1}, at(2001, 1, 20), I{1}, 20.0, 18.5, 0.0, 2.0, I{0}, ""});
}

}  // namespace testing_support

namespace testing_support {

namespace {

// A price in kopecks as the handheld's single-precision real holds it.
double kopecks(std::int64_t k) { return static_cast<double>(static_cast<float>(static_cast<double>(k) / 100.0)); }

}  // namespace

// Amounts stay whole kopecks through all the arithmetic and go through kopecks() only when stored.
// That keeps the integer sums exact, while a stored 2990 becomes 29.8999996 rather than 29.9.
void fillSmallShop(store::TDM& dm) {
    dm.FBatchMode = true;
    // The rows are written in one transaction, and batch mode is switched off only after the
    // commit.
    dm.StartTransaction();
    addRow(dm.Currencies, {I{0}, "руб.", 1.0});
    addRow(dm.Currencies, {I{1}, "USD", kopecks(9250)});
    addRow(dm.Currencies, {I{2}, "EUR", kopecks(9975)});
    const char* stores[] = {"Главный склад", "Магазин на Ленина", "Киоск у вокзала", "Павильон на рынке",
                            "Склад оптовой торговли на Промышленной"};
    for (I i = 0; i < 5; ++i) addRow(dm.StoresList, {i + 1, stores[i], ""});
    const char* categories[] = {"Бакалея", "Напитки", "Молочные продукты", "Кондитерские изделия", "Бытовая химия"};
    for (I i = 0; i < 5; ++i) addRow(dm.Categories, {i + 1, categories[i]});
    const char* products[] = {
        "Чай чёрный «Индийский» 100 г", "Кофе молотый 250 г", "Сахар-песок 1 кг", "Мука пшеничная высший сорт 2 кг",
        "Крупа гречневая ядрица 900 г", "Масло подсолнечное рафинированное 1 л", "Молоко 3,2% 1 л",
        "Сыр российский весовой", "Конфеты «Алёнка» в коробке 250 г", "Печенье овсяное", "Мёд липовый 500 г",
        "Сок яблочный 1 л", "Рис круглозёрный 800 г", "Макароны «Перья» 450 г", "Соль поваренная 1 кг",
        "Вода минеральная 1,5 л", "Лимонад «Буратино»", "Квас хлебный 2 л", "Кефир 1%", "Сметана 20% 400 г",
        "Творог 9% 200 г", "Масло сливочное 82,5% 180 г", "Йогурт клубничный", "Шоколад горький 100 г",
        "Зефир ванильный", "Пряники тульские с начинкой", "Вафли «Артек»", "Карамель леденцовая",
        "Мыло хозяйственное", "Порошок стиральный автомат 3 кг", "Средство для мытья посуды", "Губки кухонные 5 шт",
        "Пакеты для мусора 30 л", "Спички хозяйственные", "Свечи парафиновые", "Батарейки АА 4 шт",
        "Салфетки бумажные", "Бумага туалетная 4 рулона", "Зубная паста", "Шампунь"};
    // The bound is a literal, so it must match the number of names above. IDs run from 1 to 40,
    // and i / 8 + 1 puts eight products in each of the five categories.
    for (I i = 0; i < 40; ++i) {
        // Every seventh product is priced in dollars, every eleventh in euros; the last has no price.
        const I currency = i % 7 == 3 ? 1 : i % 11 == 5 ? 2 : 0;
        // For i = 3 the currency is 1 and the price 150 + 111 = 261, stored as 2.61; the second
        // price is 261 * 4 / 5 = 208, cut down from 208.8. Where both currency rules match, as at
        // i = 38, dollars win.
        const std::int64_t price = i == 39 ? 0 : currency ? 150 + (i * 37) % 900 : 2990 + (i * 7919) % 45000;
        addRow(dm.Products, {i + 1, products[i], "", I{i / 8 + 1}, kopecks(price), currency,
                             kopecks(price * 4 / 5), currency});
    }
    const char* customers[] = {"ООО «Ромашка»", "ИП Гордеев Сергей Владимирович", "Кафе «Уют»",
                               "Столовая №5 при заводе «Красный пролетарий»", "Иванов И. И.", "Петрова В. Г.",
                               "ООО «Торговый дом Северо-Западный»", "Сидоров", "Школа №12", "Детский сад «Солнышко»",
                               "Гостиница «Волга»", "Кузнецова А. П."};
    for (I i = 0; i < 12; ++i) addRow(dm.Customers, {i + 1, customers[i], ""});

    // 100 requests, one every 0,92 day from 1 March; each has three lines of its day.
    const double first = at(2001, 3, 1, 9);
    const double last = at(2001, 5, 31, 18);
    for (I r = 0; r < 100; ++r) {
        // Dividing by 99 rather than 100 makes the last request fall exactly on the end date.
        const double date = first + (last - first) * static_cast<double>(r) / 99.0;
        const I customer = r % 12 + 1;
        const I currency = r % 10 == 7 ? 1 : r % 25 == 4 ? 2 : 0;
        std::int64_t sum = 0, profit = 0;
        for (I l = 0; l < 3; ++l) {
            // Since 13 * 3 = 39, the products repeat every three requests: 1, 8, 15, then 14, 21,
            // 28, then 27, 34, 2.
            const I product = (r * 13 + l * 7) % 39 + 1;  // never the product without a price
            const I qty = 1 + (r + l * 5) % 12;
            // The unit price follows the currency of the request, not that of the product, and is
            // computed anew instead of being read from Products.
            const std::int64_t unit = currency ? 150 + (product * 37) % 900 : 2990 + (product * 7919) % 45000;
            const std::int64_t cost = unit * qty;
            // The margin runs from 8 to 24 percent, with the fraction of a kopeck dropped. For r =
            // 0, l = 0: one piece at 10909 gives 872.
            const std::int64_t gain = cost * (8 + (r + l) % 17) / 100;
            sum += cost, profit += gain;
            addRow(dm.ReqPos, {r + 1, I{(r + l) % 5 + 1}, product, kopecks(cost), kopecks(gain), date, qty, currency});
        }
        const std::int64_t discount = r % 4 == 0 ? 5 : 0;
        // Request 1 sums to 488486 kopecks; with 5 percent off, 464061 is stored as COST. The
        // profit is not reduced by the discount. The first 90 requests get FCLOSED = 1.
        addRow(dm.Requests, {r + 1, customer, date, I{r < 90}, kopecks(sum), kopecks(sum * (100 - discount) / 100),
                             static_cast<double>(discount), kopecks(profit), currency, ""});
    }
    for (I s = 1; s <= 5; ++s)
        for (I p = 1; p <= 40; ++p)
            if ((s * 3 + p) % 4 != 0) addRow(dm.StoresState, {s, p, I{(s * 17 + p * 29) % 140}});
    dm.Commit();
    dm.FBatchMode = false;
}

}  // namespace testing_support
