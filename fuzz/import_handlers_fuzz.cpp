// Feeds arbitrary bytes to the .pdb reader and the eight import handlers. The first byte chooses
// the database (bits 0-2) and the build (bit 3: DeskSunduk's data folder, else the KD embedded
// store); the rest is the file image. Each run imports inside a transaction that it rolls back, so
// the two stores, kept across runs, stay empty. Beyond "no crash", it checks what the import
// command relies on: a refused record is an ImportRecordError naming the database and leaves no
// pending row; an accepted file gives one row per record; the rows it gave export again with
// records that fit the record buffer.
//
// Built with -DIMPORT_HANDLERS_SEEDS it is instead the seed writer:
//   import_handlers_fuzz_seeds <folder>
#include "handheld/RecordLayouts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/DateTime.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
using store::TDM;

std::unique_ptr<TDM> openModule(const store::BuildTraits& traits, const fs::path& folder) {
    auto dm = std::make_unique<TDM>(traits, store::makeStore(traits, traits.isKD() ? folder / "s.mdb" : folder / "Data"));
    dm->DMCreate();
    return dm;
}

}  // namespace

#ifndef IMPORT_HANDLERS_SEEDS

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void setBatchMode(TDM& dm, bool on) {
    dm.FBatchMode = on;
    for (std::size_t i = 0; i < store::kTableCount; ++i) dm.table(static_cast<store::TableId>(i)).F_SetBatchMode(on);
}

struct Stores {
    fs::path folder;
    std::unique_ptr<TDM> kd, sunduk;

    Stores() {
        std::string pattern = (fs::temp_directory_path() / "import-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        fs::create_directories(folder / "kd");
        kd = openModule(store::BuildTraits::KD(), folder / "kd");
        sunduk = openModule(store::BuildTraits::Sunduk(), folder / "sunduk");
    }
    // The folder goes with the stores: at exit the stores close first, then their files go.
    ~Stores() {
        kd.reset();
        sunduk.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static Stores& instance() {
        static Stores stores;
        return stores;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Stores& stores = Stores::instance();
    const handheld::HandheldDatabase& db = handheld::handheldDatabases()[data[0] & 7];
    TDM& dm = (data[0] & 8) ? *stores.sunduk : *stores.kd;
    store::Table& table = dm.table(db.table);
    check(table.RecordCount() == 0);

    const bool batch = dm.traits().hasBatchMode;
    if (batch) setBatchMode(dm, true);
    dm.StartTransaction();
    int records = 0;
    try {
        std::string reason;
        const int result = handheld::readDatabaseBytes(data + 1, size - 1, handheld::makeImportHandler(dm, db, &records),
                                                       &reason);
        if (result == 0) {
            handheld::finishImport(dm, db);
            check(table.GetState() == store::Table::State::Browse);
            check(table.RecordCount() == records);
            // What was imported exports again, both passes over the same rows.
            const int count = table.RecordCount();
            std::vector<int> sizes;
            for (int i = 0; i < count; ++i) {
                sizes.push_back(db.recordSize(dm, i));
                check(sizes.back() > 0 && sizes.back() <= handheld::kRecordBufferSize);
            }
            for (int i = 0; i < count; ++i) check(db.recordBytes(dm, i) != nullptr);
        } else {
            check(!reason.empty());
            check(records == 0);
        }
    } catch (const handheld::ImportRecordError& e) {
        const std::string what = e.what();
        check(what.rfind(std::string(db.databaseName) + ", ", 0) == 0);
        check(table.GetState() == store::Table::State::Browse);
    }
    dm.Rollback();
    if (batch) setBatchMode(dm, false);
    check(table.RecordCount() == 0);
    return 0;
}

#else  // IMPORT_HANDLERS_SEEDS

namespace {

// A few rows per table, with Cyrillic text, empty columns, carriage returns and odd dates.
void fill(TDM& dm) {
    const char* const names[] = {"Чай зелёный", "", "Кофе «Арабика»", "Sugar"};
    const char* const notes[] = {"Китай\r\nурожай", "", "x", "a\nb"};
    for (int i = 0; i < 4; ++i) {
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(i + 1);
        dm.ProductsNAME->SetAsString(names[i]);
        dm.ProductsNOTES->SetAsString(notes[i]);
        dm.ProductsPRICE1->SetAsFloat(i * 2.5);
        dm.ProductsCURRENCY2_ID->SetAsInteger(-1);
        dm.Products.Post();
        dm.Categories.Append();
        dm.CategoriesID->SetAsInteger(i + 1);
        dm.CategoriesNAME->SetAsString(names[i]);
        dm.Categories.Post();
        dm.Currencies.Append();
        dm.CurrenciesID->SetAsInteger(i);
        dm.CurrenciesNAME->SetAsString(names[i]);
        dm.CurrenciesRATE->SetAsFloat(0.1 * i);
        dm.Currencies.Post();
        dm.StoresState.Append();
        dm.StoresStateSTORE_ID->SetAsInteger(i);
        dm.StoresStatePRODUCT_ID->SetAsInteger(i + 1);
        dm.StoresStateQTY->SetAsInteger(-i);
        dm.StoresState.Post();
        dm.StoresList.Append();
        dm.StoresListID->SetAsInteger(i + 1);
        dm.StoresListNAME->SetAsString(names[i]);
        dm.StoresListNOTES->SetAsString(notes[i]);
        dm.StoresList.Post();
        dm.ReqPos.Append();
        dm.ReqPosREQUEST_ID->SetAsInteger(i + 1);
        dm.ReqPosPRODUCT_ID->SetAsInteger(i + 1);
        dm.ReqPosCOST->SetAsFloat(12.5);
        if (i != 1) dm.ReqPosDATE->SetAsDateTime(store::EncodeDate(2001 + i, 2, 28) + store::EncodeTime(23, 59, i, 0));
        dm.ReqPos.Post();
        dm.Requests.Append();
        dm.RequestsID->SetAsInteger(i + 1);
        dm.RequestsDATE->SetAsDateTime(store::EncodeDate(1899 + i, 12, 29));
        dm.RequestsFCLOSED->SetAsBoolean(i % 2 == 1);
        dm.RequestsNOTES->SetAsString(notes[i]);
        dm.Requests.Post();
        dm.Customers.Append();
        dm.CustomersID->SetAsInteger(i + 1);
        dm.CustomersNAME->SetAsString(names[i]);
        dm.CustomersNOTES->SetAsString(notes[i]);
        dm.Customers.Post();
    }
}

bool writeSeed(const fs::path& file, std::uint8_t selector, const fs::path& image) {
    std::ifstream in(image, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(file, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path seeds = argv[1];
    std::string pattern = (fs::temp_directory_path() / "import-seeds-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path work = pattern;
    bool ok = true;
    {
        auto dm = openModule(store::BuildTraits::KD(), work);
        fill(*dm);
        for (const handheld::HandheldDatabase& db : handheld::handheldDatabases()) {
            const fs::path image = work / db.fileName;
            std::string reason;
            if (handheld::writeDatabaseFile(image.string(), db.databaseName, handheld::kDatabaseType,
                                            handheld::kDatabaseCreator, dm->table(db.table).RecordCount(),
                                            handheld::makeSizeFn(*dm, db), handheld::makeBytesFn(*dm, db), &reason) != 0) {
                std::fprintf(stderr, "%s: %s\n", db.fileName, reason.c_str());
                ok = false;
                continue;
            }
            const auto index = static_cast<std::uint8_t>(db.table);
            ok = ok && writeSeed(seeds / (std::string("kd-") + db.fileName), index, image);
            ok = ok && writeSeed(seeds / (std::string("sunduk-") + db.fileName), index | 8, image);
        }
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}

#endif  // IMPORT_HANDLERS_SEEDS
