#include "backups/Backups.h"

#include <optional>
#include <stdexcept>

#include "store/Errors.h"
#include "store/Schema.h"
#include "store/Store.h"

namespace backups {

namespace {

backups::BackupSet backupsOf(store::TDM& dm) { return backups::BackupSet(dm.traits(), dm.store().location()); }

// What the failure box says the copy was for.
std::string beforeWhat(const std::string& command) {
    if (command == "import") return "перед импортом";
    if (command == "clear") return "перед очисткой";
    if (command == "load") return "перед загрузкой из файла";
    if (command == "restore") return "перед восстановлением";
    return "перед командой " + command;
}

std::string copyBefore(store::TDM& dm, const std::string& command, const std::string& keep) {
    try {
        return backupsOf(dm).create(dm.store().db(), command, keep);
    } catch (const std::exception& e) {
        throw backups::BackupError("Не удалось сохранить резервную копию таблиц " + beforeWhat(command) +
                                 ", ничего не изменено: " + e.what());
    }
}

}  // namespace

void backUpBefore(store::TDM& dm, const std::string& command) { copyBefore(dm, command, {}); }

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

void RestoreCommand(store::TDM& dm, const std::string& name, store::CommandUi& ui) {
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
    dm.PostPendingRows();
    copyBefore(dm, "restore", name);
    try {
        backups.restore(dm.store().db(), name);
    } catch (...) {
        dm.RefreshOpenTables();
        throw;
    }
    dm.RefreshOpenTables();
    dm.PrimeIdCounters();
    ui.SetStatus("Таблицы восстановлены из резервной копии «" + name + "»");
}

}  // namespace backups
