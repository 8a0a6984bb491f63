// Export and import of all eight handheld databases, 32767 rows each, through the container and
// the record callbacks on a data module, as the conversion commands run them: one transaction
// around the import, batch mode on. Argument 0 runs the KD build's embedded store, 1 DeskSunduk's
// data folder. Rows have Cyrillic names and notes of realistic length. Store and files live in
// $TMPDIR (default /tmp).
#include "handheld/RecordLayouts.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

#include "store/DateTime.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
using store::TDM;

// Measures how many records a second pass from a data module into handheld files and back. fill
// puts generated rows into every table of a new store, and exportAll turns the tables into one
// file per database. The export benchmark repeats exportAll over a single filled store. The import
// benchmark makes its files from a first store, lets that store go, and reads the files into a
// second one, which it empties between rounds with the clock stopped. Both report a record rate
// and the peak memory of the process.
constexpr int kRowsPerTable = 32767;
constexpr int kTables = 8;

// nameOf takes an entry by i % 8 and notesOf one of kNotes by i % 5, so adding or removing entries
// means changing those divisors too.
const char* const kNames[] = {"Чай зелёный", "Кофе «Арабика» молотый", "Сахар-рафинад", "Печенье овсяное",
                              "Масло сливочное 82%", "Мёд гречишный", "Конфеты «Мишка»", "Хлеб ржаной"};
const char* const kNotes[] = {"", "Поставщик: ООО «Ромашка»\r\nзвонить после 10:00",
                              "Хранить в сухом месте", "Срок годности 12 месяцев.\r\nПартия 2001/09",
                              "Скидка при заказе от 10 шт."};

// Owns a folder for the life of one benchmark. It has to be declared before any module whose store
// lies in it: locals are destroyed in reverse order, so the module goes first and the folder after
// it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "layouts-bench-XXXXXX").string();
        // mkdtemp replaces the six X's inside the string's own buffer, which is why path_ is taken
        // from pattern only after the call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const store::BuildTraits& traitsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? store::BuildTraits::KD() : store::BuildTraits::Sunduk();
}

// The folder has to exist before the store is made in it. The KD store is a single file there, the
// other build's store a folder of its own.
std::unique_ptr<TDM> openModule(const store::BuildTraits& traits, const fs::path& where) {
    fs::create_directories(where);
    auto dm = std::make_unique<TDM>(traits, store::makeStore(traits, traits.isKD() ? where / "s.mdb" : where / "Data"));
    dm->DMCreate();
    return dm;
}

// The module and each of its tables hold a flag of their own, so the two are switched together
// here.
void setBatchMode(TDM& dm, bool on) {
    dm.FBatchMode = on;
    for (std::size_t i = 0; i < store::kTableCount; ++i) dm.table(static_cast<store::TableId>(i)).F_SetBatchMode(on);
}

// The number keeps names distinct although the texts repeat: row 9 takes entry 1 and ends in №9.
std::string nameOf(int i) { return std::string(kNames[i % 8]) + " №" + std::to_string(i); }
const char* notesOf(int i) { return kNotes[i % 5]; }

// Each row goes through Append, the field setters and Post, table by table, and a single Commit at
// the end covers all the tables.
void fill(TDM& dm) {
    setBatchMode(dm, true);
    dm.StartTransaction();
    const double day = store::EncodeDate(2001, 9, 18);
    for (int i = 1; i <= kRowsPerTable; ++i) {
        const std::string name = nameOf(i);
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(i);
        dm.ProductsNAME->SetAsString(name);
        dm.ProductsNOTES->SetAsString(notesOf(i));
        dm.ProductsCATEGORY1_ID->SetAsInteger(i % 40);
        dm.ProductsPRICE1->SetAsFloat(i * 0.37);
        dm.ProductsCURRENCY1_ID->SetAsInteger(i % 3);
        dm.ProductsPRICE2->SetAsFloat(i * 0.41);
        dm.ProductsCURRENCY2_ID->SetAsInteger(-1);
        dm.Products.Post();

        dm.Categories.Append();
        dm.CategoriesID->SetAsInteger(i);
        dm.CategoriesNAME->SetAsString(name);
        dm.Categories.Post();

        dm.Currencies.Append();
        dm.CurrenciesID->SetAsInteger(i);
        dm.CurrenciesNAME->SetAsString("руб. " + std::to_string(i));
        dm.CurrenciesRATE->SetAsFloat(1.0 / i);
        dm.Currencies.Post();

        dm.StoresState.Append();
        dm.StoresStateSTORE_ID->SetAsInteger(i % 5);
        dm.StoresStatePRODUCT_ID->SetAsInteger(i);
        dm.StoresStateQTY->SetAsInteger(i % 100);
        dm.StoresState.Post();

        dm.StoresList.Append();
        dm.StoresListID->SetAsInteger(i);
        dm.StoresListNAME->SetAsString("Склад " + name);
        // The offsets 1, 2 and 3 vary the notes between tables: for i = 1 the product gets note 1,
        // the store note 2, the request note 3 and the customer note 4.
        dm.StoresListNOTES->SetAsString(notesOf(i + 1));
        dm.StoresList.Post();

        dm.ReqPos.Append();
        dm.ReqPosREQUEST_ID->SetAsInteger(i);
        dm.ReqPosSTORE_ID->SetAsInteger(i % 5);
        dm.ReqPosPRODUCT_ID->SetAsInteger(i);
        dm.ReqPosCOST->SetAsFloat(i * 1.25);
        dm.ReqPosPROFIT->SetAsFloat(i * 0.25);
        // Adds i seconds as a fraction of a day, so row 32767 falls at 09:06:07 and no two
        // positions share a moment.
        dm.ReqPosDATE->SetAsDateTime(day + (i % 86400) / 86400.0);
        dm.ReqPosQTY->SetAsInteger(i % 12);
        dm.ReqPosCURRENCY_ID->SetAsInteger(1);
        dm.ReqPos.Post();

        dm.Requests.Append();
        dm.RequestsID->SetAsInteger(i);
        dm.RequestsCUSTOMER_ID->SetAsInteger(i % 300);
        dm.RequestsDATE->SetAsDateTime(day - i % 1000);
        dm.RequestsFCLOSED->SetAsBoolean(i % 2 == 0);
        dm.RequestsREALCOST->SetAsFloat(i * 2.5);
        dm.RequestsCOST->SetAsFloat(i * 2.0);
        dm.RequestsDISCOUNTPERCENT->SetAsFloat(i % 15);
        dm.RequestsPROFIT->SetAsFloat(i * 0.5);
        dm.RequestsCURRENCY_ID->SetAsInteger(1);
        dm.RequestsNOTES->SetAsString(notesOf(i + 2));
        dm.Requests.Post();

        dm.Customers.Append();
        dm.CustomersID->SetAsInteger(i);
        dm.CustomersNAME->SetAsString("Покупатель " + std::to_string(i));
        dm.CustomersNOTES->SetAsString(notesOf(i + 3));
        dm.Customers.Post();
    }
    dm.Commit();
    setBatchMode(dm, false);
}

std::string pathOf(const fs::path& folder, const handheld::HandheldDatabase& db) {
    return (folder / db.fileName).string();
}

void exportAll(TDM& dm, const fs::path& folder) {
    setBatchMode(dm, true);
    for (const handheld::HandheldDatabase& db : handheld::handheldDatabases()) {
        std::string reason;
        // The record count is handed over first, then callbacks that give the size and the bytes
        // of each record. A nonzero result means failure, with its text in reason.
        if (handheld::writeDatabaseFile(pathOf(folder, db), db.databaseName, handheld::kDatabaseType,
                                        handheld::kDatabaseCreator, dm.table(db.table).RecordCount(),
                                        handheld::makeSizeFn(dm, db), handheld::makeBytesFn(dm, db), &reason) != 0)
            throw std::runtime_error(reason);
    }
    setBatchMode(dm, false);
}

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process, so a later
    // benchmark never shows less than an earlier one reached.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ExportAll(benchmark::State& state) {
    TempDir dir;
    auto dm = openModule(traitsOf(state), dir.path());
    fill(*dm);
    for (auto _ : state) exportAll(*dm, dir.path());
    // One round moves 8 * 32767 = 262136 records; kIsRate divides the total by the measured time.
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTables * kRowsPerTable, benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_ImportAll(benchmark::State& state) {
    TempDir dir;
    fs::path files = dir.path() / "files";
    fs::create_directory(files);
    {
        // The block ends the source module's life before the import starts, leaving just its files
        // behind.
        auto source = openModule(traitsOf(state), dir.path() / "from");
        fill(*source);
        exportAll(*source, files);
    }
    auto dm = openModule(traitsOf(state), dir.path() / "to");
    for (auto _ : state) {
        setBatchMode(*dm, true);
        dm->StartTransaction();
        for (const handheld::HandheldDatabase& db : handheld::handheldDatabases()) {
            std::string reason;
            if (handheld::readDatabaseFile(pathOf(files, db), handheld::makeImportHandler(*dm, db), &reason) != 0)
                throw std::runtime_error(reason);
            handheld::finishImport(*dm, db);
        }
        dm->Commit();
        setBatchMode(*dm, false);

        // Without this emptying, the second round would import into tables that already hold the
        // first round's rows. It runs in a transaction of its own and is not timed.
        state.PauseTiming();
        dm->StartTransaction();
        for (const store::TableDef& def : store::Tables()) dm->table(def.id).EmptyTable();
        dm->Commit();
        state.ResumeTiming();
    }
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTables * kRowsPerTable, benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

BENCHMARK(BM_ExportAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ImportAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
