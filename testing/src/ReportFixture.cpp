#include "testing/ReportFixture.h"

#include "testing/TestSupport.h"

namespace testing_support {

namespace {

using I = std::int64_t;
const store::Value kNull{};

double at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return dateTime(y, m, d, h, mi, s); }

}  // namespace

void fillShop(store::TDM& dm) {
    addRow(dm.Currencies, {I{0}, "руб", 1.0});
    addRow(dm.Currencies, {I{1}, "USD", 90.0});
    addRow(dm.StoresList, {I{1}, "Главный", ""});
    addRow(dm.StoresList, {I{2}, "Киоск, у \"вокзала\"", ""});
    addRow(dm.Products, {I{1}, "Чай", "", I{0}, 2.5, I{0}, 2.0, I{0}});
    addRow(dm.Products, {I{2}, "Кофе", "", I{0}, 10.25, I{1}, 8.0, I{1}});
    addRow(dm.Products, {I{3}, "Сахар", "", I{0}, kNull, kNull, kNull, kNull});
    addRow(dm.Customers, {I{1}, "Иванов", ""});
    addRow(dm.Customers, {I{2}, "ООО «Ромашка»", ""});

    // REQUEST_ID, STORE_ID, PRODUCT_ID, COST, PROFIT, DATE, QTY, CURRENCY_ID
    addRow(dm.ReqPos, {I{1}, I{1}, I{1}, 12.5, 2.25, at(2001, 1, 15, 10), I{5}, I{0}});
    addRow(dm.ReqPos, {I{1}, I{1}, I{2}, 100.75, 20.5, at(2001, 1, 31, 23, 59, 59), I{2}, I{1}});
    addRow(dm.ReqPos, {I{2}, I{2}, I{1}, 7.5, 1.5, at(2001, 2, 1), I{3}, I{0}});
    addRow(dm.ReqPos, {I{2}, I{2}, I{9}, 3.25, 0.5, at(2001, 2, 14, 12), I{1}, I{7}});
    addRow(dm.ReqPos, {I{3}, I{0}, I{3}, 50.0, 10.0, at(2001, 3, 31, 18), I{4}, I{0}});
    addRow(dm.ReqPos, {I{3}, kNull, kNull, kNull, kNull, kNull, kNull, kNull});
    addRow(dm.ReqPos, {I{4}, I{1}, I{2}, 0.125, -0.5, at(2001, 3, 1), I{1}, I{1}});
    addRow(dm.ReqPos, {I{5}, I{2}, I{2}, 1.5, 0.25, at(2002, 1, 1, 12), I{10}, I{1}});
    addRow(dm.ReqPos, {I{5}, I{2}, I{1}, 12.5, 1.0, at(2001, 1, 2), I{1}, I{0}});

    // STORE_ID, PRODUCT_ID, QTY
    addRow(dm.StoresState, {I{1}, I{1}, I{10}});
    addRow(dm.StoresState, {I{1}, I{2}, I{3}});
    addRow(dm.StoresState, {I{2}, I{1}, I{4}});
    addRow(dm.StoresState, {I{2}, I{9}, I{5}});
    addRow(dm.StoresState, {I{0}, I{3}, I{7}});
    addRow(dm.StoresState, {I{5}, I{2}, I{1}});
    addRow(dm.StoresState, {I{2}, I{2}, kNull});

    // ID, CUSTOMER_ID, DATE, FCLOSED, REALCOST, COST, DISCOUNTPERCENT, PROFIT, CURRENCY_ID, NOTES
    addRow(dm.Requests, {I{1}, I{1}, at(2001, 1, 15), I{0}, 200.0, 180.0, 10.0, 30.0, I{0}, ""});
    addRow(dm.Requests, {I{2}, I{1}, at(2001, 2, 1, 9), I{1}, 50.5, 50.5, 0.0, 5.25, I{1}, ""});
    addRow(dm.Requests, {I{3}, I{2}, at(2001, 3, 2), I{0}, 10.0, 9.0, 10.0, 1.0, I{0}, ""});
    addRow(dm.Requests, {I{4}, I{9}, at(2001, 3, 5), I{1}, 1.0, 1.0, 0.0, 0.5, I{7}, ""});
    addRow(dm.Requests, {I{5}, I{2}, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull});
    addRow(dm.Requests, {I{6}, I{0}, at(2001, 4, 1), I{0}, 3.0, 3.0, 0.0, 1.0, I{0}, ""});
    addRow(dm.Requests, {I{7}, I{1}, at(2001, 1, 20), I{1}, 20.0, 18.5, 0.0, 2.0, I{0}, ""});
}

}  // namespace testing_support
