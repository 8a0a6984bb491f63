#include "convert/Preview.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <system_error>

#include "backups/Backups.h"
#include "convert/Commands.h"
#include "store/Database.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/Store.h"
#include "store/StoreCopy.h"

namespace convert {

namespace {

namespace fs = std::filesystem;

// A folder of our own under the system's temporary folder, deleted with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "desksunduk-preview-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw store::StoreError("Не могу создать временный каталог в " +
                                                                fs::temp_directory_path().string());
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path storeAt(const store::BuildTraits& traits, const char* name) const {
        return path_ / name / (traits.isKD() ? store::EmbeddedStore::kDefaultFile : "Data");
    }

private:
    fs::path path_;
};

// The import's boxes, not its progress. A box waits for settle first: while it is up the window
// may paint its grids from the store that another thread is reading.
class BoxesOnly : public store::CommandUi {
public:
    BoxesOnly(store::CommandUi& ui, std::function<void()> settle) : ui_(ui), settle_(std::move(settle)) {}
    void SetStatus(const std::string&) override {}
    int MessageBox(const std::string& text, const std::string& caption, int flags) override {
        settle_();
        return ui_.MessageBox(text, caption, flags);
    }
    void MessageBeep(int) override {}
    void StepFailureReason(const std::string& reason) override {
        settle_();
        ui_.StepFailureReason(reason);
    }

private:
    store::CommandUi& ui_;
    std::function<void()> settle_;
};

// The scratch store's tables read by connections of their own, a few tables to a thread: the
// scratch connection gives up its exclusive hold first, and readers share the files.
exchange::StoreDigest digestInParallel(store::TDM& dm, const fs::path& location) {
    const store::BuildTraits& traits = dm.traits();
    store::Database& db = dm.store().db();
    db.exec("PRAGMA locking_mode = NORMAL");
    // The hold goes at the next access of each file.
    for (const store::TableDef& def : store::Tables()) {
        const bool own = traits.isKD() || &def == &store::Tables()[0];
        store::Statement touch(db, "SELECT count(*) FROM " + store::quotedName(own ? "main" : def.name) + ".sqlite_master");
        touch.step();
        if (traits.isKD()) break;
    }
    static const store::TableId kShares[][2] = {{store::TableId::Products, store::TableId::StoresState},
                                                 {store::TableId::Categories, store::TableId::ReqPos},
                                                 {store::TableId::Currencies, store::TableId::Requests},
                                                 {store::TableId::StoresList, store::TableId::Customers}};
    exchange::StoreDigest digest;
    std::vector<std::future<void>> readers;
    for (const auto& share : kShares) {
        readers.push_back(std::async(std::launch::async, [&, share] {
            for (store::TableId id : share) {
                const store::TableDef& def = store::tableDef(id);
                const fs::path file = traits.isKD() ? location : location / def.fileName;
                store::Database reader;
                reader.open(file.string(), false, true);
                digest.tables[static_cast<std::size_t>(id)] =
                    exchange::digestTable(reader, def, store::quotedName(traits.isKD() ? def.storeName : def.name));
            }
        }));
    }
    std::exception_ptr failed;
    for (auto& r : readers) {
        try {
            r.get();
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    }
    if (failed) std::rethrow_exception(failed);
    return digest;
}

std::unique_ptr<store::TDM> scratchStore(const store::BuildTraits& traits, const fs::path& location) {
    fs::create_directories(location.parent_path());
    auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location));
    dm->DMCreate();
    // Thrown away afterwards: nothing of it needs to reach the disk.
    for (const store::TableDef& def : store::Tables()) {
        const bool own = traits.isKD() || &def == &store::Tables()[0];
        dm->store().db().exec("PRAGMA " + store::quotedName(own ? "main" : def.name) + ".synchronous = OFF");
        if (traits.isKD()) break;
    }
    return dm;
}

}  // namespace

Preview PreviewImport(store::TDM* dm, const store::BuildTraits& traits, const std::string& folder,
                      store::CommandUi& ui, bool withRows) {
    ScratchFolder scratch;
    std::unique_ptr<store::TDM> empty;
    if (!dm) empty = scratchStore(traits, scratch.storeAt(traits, "current"));
    store::TDM& current = dm ? *dm : *empty;
    const fs::path incomingAt = scratch.storeAt(traits, "incoming");
    auto incoming = scratchStore(traits, incomingAt);
    // The store in place is read on a thread of its own while the files go into the scratch
    // store: two connections, each used by one thread, and the store's only reads it. The caller
    // waits for both, as for the import.
    store::Database& currentDb = current.store().db();
    std::future<exchange::StoreDigest> before =
        std::async(std::launch::async, [&] { return exchange::digestStore(currentDb, traits); });
    BoxesOnly boxes(ui, [&] { before.wait(); });
    Preview preview;
    Outcome outcome;
    try {
        outcome = ImportCommand(*incoming, folder, boxes);
    } catch (...) {
        before.wait();
        throw;
    }
    const exchange::StoreDigest currentDigest = before.get();
    preview.refused = outcome.refused;
    if (outcome.refused) return preview;
    preview.failedFiles = outcome.failedFiles;
    exchange::StoreDigest incomingDigest;
    try {
        incomingDigest = digestInParallel(*incoming, incomingAt);
    } catch (const std::exception&) {
        // Held after all: read through the scratch connection, one table after the other.
        incomingDigest = exchange::digestStore(incoming->store().db(), traits);
    }
    preview.changes = exchange::compareStores(currentDb, currentDigest, incoming->store().db(), incomingDigest,
                                              traits, withRows);
    return preview;
}

Preview PreviewRestore(store::TDM& dm, const std::string& name, bool withRows) {
    const fs::path folder = backups::CopyToRestore(dm, name);
    store::checkCopy(dm.traits(), folder);
    const fs::path location = dm.traits().isKD() ? folder / store::EmbeddedStore::kDefaultFile : folder;
    auto copy = store::makeStore(dm.traits(), location, store::OpenMode::ReadOnly);
    copy->Open();
    Preview preview;
    preview.changes = exchange::compareStores(dm.store().db(), copy->db(), dm.traits(), withRows);
    copy->Close(false);
    return preview;
}

}  // namespace convert
