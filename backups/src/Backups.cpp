#include "backups/Backups.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "history/StockHistory.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/Store.h"
#include "store/StoreCopy.h"

namespace backups {

namespace {

backups::BackupSet backupsOf(store::TDM& dm) { return backups::BackupSet(dm.traits(), dm.store().location()); }

// What the failure box says the copy was for.
std::string beforeWhat(const std::string& command) {
    if (command == "import") return "перед импортом";
    if (command == "clear") return "перед очисткой";
    if (command == "load") return "перед загрузкой из файла";
    if (command == "restore") return "перед восстановлением";
    if (command == "prices") return "перед изменением цен";
    return "перед командой " + command;
}

}  // namespace

CommandCopy::CommandCopy(store::TDM& dm, const std::string& command, std::string restored)
    : dm_(dm), set_(backupsOf(dm)), command_(command), restored_(std::move(restored)) {
    try {
        store::Database& db = dm.store().db();
        heldRows_ = store::storeHoldsRows(db, dm.traits());
        before_ = store::commitMark(db, dm.traits());
        pending_ = set_.begin(db, command);
        name_ = pending_.name();
        // The command goes on while the copy reaches the disk; its first commit waits for that.
        db.gateCommits([this] { onDisk(); });
    } catch (const std::exception& e) {
        throw backups::BackupError(failureText(e));
    }
}

std::string CommandCopy::failureText(const std::exception& e) const {
    return "Не удалось сохранить резервную копию таблиц " + beforeWhat(command_) + ", ничего не изменено: " + e.what();
}

void CommandCopy::onDisk() {
    try {
        pending_.wait();
    } catch (const std::exception& e) {
        throw backups::BackupError(failureText(e));
    }
}

bool CommandCopy::copiedQuietly() {
    dm_.store().db().gateCommits(nullptr);
    try {
        pending_.wait();
        return true;
    } catch (...) {
        return false;
    }
}

// A store that was closed on the way cannot say what it committed: the copy then stays.
bool CommandCopy::changedNothing() {
    const store::CommitMark now = store::commitMark(dm_.store().db(), dm_.traits());
    return !before_.empty() && now == before_;
}

CommandCopy::~CommandCopy() {
    if (finished_) return;
    const bool copied = copiedQuietly();
    try {
        if (copied && changedNothing()) set_.remove(name_);
    } catch (...) {
        // An extra copy is all that is left; the command's own error is the one to report.
    }
}

void CommandCopy::finish() {
    finished_ = true;
    // Every commit waited for the copy; only a command that committed nothing can find it failed.
    if (!copiedQuietly()) return;
    try {
        if (changedNothing() || (!heldRows_ && !store::storeHoldsRows(dm_.store().db(), dm_.traits())))
            set_.remove(name_);
        else
            set_.prune({name_, restored_});
    } catch (...) {
        // The command has succeeded; a copy that could not be pruned is only one more.
    }
}

bool holdsRows(store::TDM& dm, const store::TableDef* only) {
    return store::storeHoldsRows(dm.store().db(), dm.traits(), only);
}

std::vector<backups::BackupEntry> listBackups(store::TDM& dm) { return backupsOf(dm).list(); }

std::string describeRows(const backups::BackupEntry& entry) {
    std::string text;
    for (const store::TableDef& def : store::Tables()) {
        const std::int64_t rows = entry.rows[static_cast<std::size_t>(def.id)];
        if (!text.empty()) text += ' ';
        text += std::string(def.name) + "=" + (rows < 0 ? std::string("?") : std::to_string(rows));
    }
    return text;
}

std::filesystem::path CopyToRestore(store::TDM& dm, const std::string& name) {
    if (!dm.IsOpen()) throw store::StoreError(store::kStoreNotOpenMessage);
    backups::BackupSet backups = backupsOf(dm);
    const std::optional<backups::BackupEntry> entry = backups.find(name);
    if (!entry) throw backups::BackupError("Нет резервной копии «" + name + "» в " + backups.folder().string());
    if (entry->store != backups.storeName()) {
        if (entry->madeUtc.empty())
            throw backups::BackupError("Резервная копия «" + name + "» не называет своей базы и считается копией «" +
                                       entry->store + "», а не «" + backups.storeName() + "», ничего не изменено");
        throw backups::BackupError("Резервная копия «" + name + "» сделана с базы «" + entry->store +
                                   "», а не с этой («" + backups.storeName() + "»), ничего не изменено");
    }
    // A copy that cannot be read is refused before the current state is copied for nothing.
    const auto rows = store::countCopiedRows(dm.traits(), entry->path);
    for (const store::TableDef& def : store::Tables()) {
        if (rows[static_cast<std::size_t>(def.id)] < 0)
            throw backups::BackupError("Резервная копия «" + name + "» повреждена: не читается таблица " +
                                       def.name + ", ничего не изменено");
    }
    // A copy without the store's tables is refused before the current state is copied for it; its
    // values are checked as they are put back.
    store::checkCopyTables(dm.traits(), entry->path);
    return entry->path;
}

void RestoreCommand(store::TDM& dm, const std::string& name, store::CommandUi& ui) {
    CopyToRestore(dm, name);
    backups::BackupSet backups = backupsOf(dm);
    dm.PostPendingRows();
    CommandCopy copy(dm, "restore", name);
    try {
        // A restore is one more entry of the stock history, which itself stays as it is.
        history::StockRecorder stock(dm.store());
        backups.restore(dm.store().db(), name, [&] { stock.record("restore", name); });
    } catch (...) {
        dm.RefreshOpenTables();
        throw;
    }
    copy.finish();
    dm.RefreshOpenTables();
    dm.PrimeIdCounters();
    ui.SetStatus("Таблицы восстановлены из резервной копии «" + name + "»");
}

}  // namespace backups
