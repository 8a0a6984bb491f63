#pragma once

namespace store {
class TDM;
}

namespace ui::test {

// Fills an open, empty data module with `rows` rows in every table: names (Cyrillic), notes
// and references that point at existing rows, so every lookup shows something. Few rows make a
// fixture to look at; 32767 make the large store of the benchmarks.
void fillFixture(store::TDM& dm, int rows);

}  // namespace ui::test
