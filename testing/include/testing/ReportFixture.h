// The shop the report tests run on.
#pragma once

namespace store {
class TDM;
}

namespace testing_support {

// Fills an open, empty data module: two currencies and references to a third that does not
// exist, stores, products and customers with missing ones referred to, empty columns, dates on
// the edges of months; reals that sum exactly in any order.
void fillShop(store::TDM& dm);

// A small shop as one runs it: 3 currencies (руб. of rate 1, USD and EUR), 5 stores, 5 categories,
// 40 products, 12 customers, 100 requests of 300 revenue lines from 1 March to 31 May 2001 (every
// day), and the stock of every store. Prices and sums are kopecks kept in single precision, as the
// handheld keeps them, so that their doubles are not the decimal figures; names run long.
void fillSmallShop(store::TDM& dm);

}  // namespace testing_support
