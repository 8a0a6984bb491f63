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

}  // namespace testing_support
