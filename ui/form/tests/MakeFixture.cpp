// Makes a small store to look at: make_fixture_store KD|Sunduk <store file or data folder> [rows].
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "Fixture.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"

// The exit code tells the caller what happened: 2 when the arguments are missing, 1 when the store
// already has products or an exception was caught, 0 when the rows went in.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " KD|Sunduk <store file or data folder> [rows]\n";
        return 2;
    }
    const std::string build = argv[1];
    // Only the exact text KD selects the KD traits; every other value selects Sunduk.
    const store::BuildTraits& traits = build == "KD" ? store::BuildTraits::KD() : store::BuildTraits::Sunduk();
    const int rows = argc > 3 ? std::atoi(argv[3]) : 6;
    try {
        store::TDM dm(traits, store::makeStore(traits, argv[2]));
        dm.DMCreate();
        // Checked before filling, so existing products are not mixed with the sample rows.
        if (dm.Products.RecordCount() != 0) {
            std::cerr << argv[2] << ": the store is not empty\n";
            return 1;
        }
        ui::test::fillFixture(dm, rows);
        dm.DMDestroy();
    } catch (const std::exception& e) {
        std::cerr << argv[2] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
