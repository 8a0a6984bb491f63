#include "convert/Commands.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "backups/Backups.h"
#include "convert/FolderPath.h"
#include "exchange/Exchange.h"
#include "handheld/Export.h"
#include "handheld/Import.h"
#include "handheld/RecordLayouts.h"
#include "history/StockHistory.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/TableLoad.h"

namespace convert {

namespace {

using handheld::HandheldDatabase;
using store::TDM;
using store::Table;
using store::TableId;

// What each step of the export file list shows, in its order.
struct StepTexts {
    const char* exportStatus;
    const char* exportError;
    const char* importStatus;
    const char* importError;
};

const std::array<StepTexts, store::kTableCount> kSteps{{
    {"Экспортирую перечень товаров...", "Не могу экспортировать перечень товаров",
     "Импортирую перечень товаров...", "Не могу импортировать перечень товаров"},
    {"Экспортирую категории товаров...", "Не могу экспортировать категории товаров",
     "Импортирую категории товаров...", "Не могу импортировать категории товаров"},
    {"Экспортирую валюты...", "Не могу экспортировать валюты",
     "Импортирую валюты...", "Не могу импортировать валюты"},
    {"Экспортирую товары на складе...", "Не могу экспортировать товары на складе",
     "Импортирую товары на складе...", "Не могу импортировать товары на складе"},
    {"Экспортирую склады...", "Не могу экспортировать склады",
     "Импортирую склады...", "Не могу импортировать склады"},
    {"Экспортирую выручку...", "Не могу экспортировать выручку",
     "Импортирую выручку...", "Не могу импортировать выручку"},
    {"Экспортирую заявки...", "Не могу экспортировать заявки",
     "Импортирую заявки...", "Не могу импортировать заявки"},
    {"Экспортирую покупателей...", "Не могу экспортировать покупателей",
     "Импортирую покупателей...", "Не могу импортировать покупателей"},
}};

const char* const kErrorCaption = "Ошибка";
const char* const kNoExportFolder = "Не указан каталог для экспорта";
const char* const kNoImportFolder = "Не указан каталог для импорта";
const char* const kClearingText = "Очищаю таблицы";
const char* const kClearedText = "Все таблицы очищены";
const char* const kExportDoneText = "Экспортирование базы данных в формат Palm завершено";
const char* const kImportDoneText = "Импортирование базы данных из формата Palm завершено";
const char* const kConfirmClearText = "Очистить все таблицы?";
const char* const kConfirmCaption = "Подтверждение";
const char* const kRolledBack = "Импорт отменён, таблицы остались прежними. ";
const char* const kFolderNotFound = "Каталог не найден: ";
const char* const kNoDatabaseFiles = "В каталоге нет файлов базы: ";
const char* const kWarningCaption = "Предупреждение";
const char* const kConfirmEmptyExportText =
    "Все таблицы пусты. Экспорт заменит базы на устройстве пустыми. Продолжить?";
const char* const kImportNotCompacted =
    "Импортирование завершено, все записи сохранены, но файл базы данных не удалось сжать; его сожмёт "
    "следующий выход из программы. ";
const char* const kClearNotCompacted =
    "Все таблицы очищены, но файл базы данных не удалось сжать; его сожмёт следующий выход из программы. ";

const StepTexts& textsOf(const HandheldDatabase& db) { return kSteps[static_cast<std::size_t>(db.table)]; }

void fileStepFailed(store::CommandUi& ui, const char* text, const std::string& reason) {
    ui.MessageBox(text, kErrorCaption, store::MB_OK | store::MB_ICONERROR);
    ui.StepFailureReason(reason);
}

// Tells a file that is not there (or is no file) from one the reader refused as damaged.
bool canOpenForReading(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

void forEachTable(TDM& dm, void (*fn)(Table&)) {
    for (const HandheldDatabase& db : handheld::handheldDatabases()) fn(dm.table(db.table));
}

// What the user has typed but not stored is stored before a command reads or replaces the rows,
// so a rolled-back import keeps it.
void postPendingEdits(TDM& dm) {
    forEachTable(dm, [](Table& t) {
        if (t.Active()) t.CheckBrowseMode();
    });
}

void cancelPendingEdits(TDM& dm) {
    forEachTable(dm, [](Table& t) { t.Cancel(); });
}

// A failure while recovering must not hide the failure being reported.
void rollBackQuietly(TDM& dm) {
    try {
        dm.Rollback();
    } catch (...) {
    }
}

void primeQuietly(TDM& dm) {
    try {
        dm.PrimeIdCounters();
    } catch (...) {
    }
}

// Page cache of an import. The table being loaded gets room for about all of its pages, so that
// records in any order (the handheld keeps its own) land in cached pages instead of pages written
// out and read back again and again; never more than two fifths of the handheld files, so that what
// the import holds stays below their size. The room goes back before the indexes are built, whose
// sorting needs memory of its own.
class ImportBudget {
public:
    ImportBudget(TDM& dm, const std::string& folder) : store_(dm.store()), folder_(folder) {
        for (const HandheldDatabase& db : handheld::handheldDatabases()) total_ += fileSize(db);
    }
    void loading(const HandheldDatabase& db) {
        // A table takes about 1.6 times its file's bytes in the store.
        const std::int64_t bytes = std::min(fileSize(db) * 8 / 5, total_ * 2 / 5);
        store_.SetCacheBudget(bytes, &store::tableDef(db.table));
    }
    void loaded() { store_.SetCacheBudget(); }
    ~ImportBudget() {
        try {
            if (store_.isOpen()) store_.SetCacheBudget();
        } catch (...) {
        }
    }
    ImportBudget(const ImportBudget&) = delete;
    ImportBudget& operator=(const ImportBudget&) = delete;

private:
    std::int64_t fileSize(const HandheldDatabase& db) const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(std::filesystem::path(folder_) / db.fileName, ec);
        return ec ? 0 : static_cast<std::int64_t>(size);
    }

    store::Store& store_;
    std::string folder_;
    std::int64_t total_ = 0;
};

// One file of an import. Returns false when the file could not be opened (its box was shown).
bool importFile(TDM& dm, const HandheldDatabase& db, const std::string& path, store::CommandUi& ui) {
    std::string reason;
    int result = -1;
    try {
        result = handheld::importDatabaseFile(dm, db, path, &reason);
    } catch (const std::exception& e) {
        throw ImportError(kRolledBack + path + ": " + e.what());
    }
    if (result == 0) return true;
    if (canOpenForReading(path)) throw ImportError(kRolledBack + path + ": " + reason);
    fileStepFailed(ui, textsOf(db).importError, reason);
    return false;
}

void refuseEmptyFolder(store::CommandUi& ui, const char* text) { ui.MessageBox(text, kErrorCaption, store::MB_OK | store::MB_ICONERROR); }

}  // namespace

// An import from a folder that is not there, or that holds none of the files, would only empty
// every table (one typing mistake and the store is gone): it is refused before anything changes.
// Some of the files are enough; each missing one then gets its step's box.
std::string ImportFolderRefusal(const std::string& folder) {
    if (folder.empty()) return kNoImportFolder;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return kFolderNotFound + folder;
    std::string path;
    composeFolderPath(path, folder);
    for (const HandheldDatabase& db : handheld::handheldDatabases())
        if (std::filesystem::is_regular_file(path + db.fileName, ec)) return {};
    return kNoDatabaseFiles + folder;
}

namespace {

// A store that was refused at start, or a table that did not open, leaves tables closed and
// empty: exporting them would put empty files in place of the handheld's, so no command runs.
void requireOpenStore(TDM& dm) {
    if (!dm.IsOpen()) throw store::StoreError(store::kStoreNotOpenMessage);
    for (const HandheldDatabase& db : handheld::handheldDatabases()) {
        const Table& t = dm.table(db.table);
        if (!t.Active())
            throw store::StoreError("Таблица " + t.Name() + " не открыта, ничего не сделано. Устраните причину, "
                                    "названную при запуске, и запустите программу снова");
    }
}

}  // namespace

// ---- counting and batch mode ----

int countRows(TDM& dm, Table& table) {
    if (!table.Active()) return 0;
    table.CheckBrowseMode();
    if (dm.traits().isKD()) return table.RecordCount();
    table.Last();
    int n = 0;
    while (!table.Bof()) {
        table.Prior();
        ++n;
    }
    return n;
}

void EnterBatchMode(TDM& dm) {
    dm.FBatchMode = true;
    forEachTable(dm, [](Table& t) { t.F_SetBatchMode(true); });
}

void LeaveBatchMode(TDM& dm) {
    dm.FBatchMode = false;
    forEachTable(dm, [](Table& t) { t.F_SetBatchMode(false); });
}

// A build without batch mode still holds its bound controls while a command runs: the window does
// not repaint before the command ends, so following every row would only cost time (a full
// import took over a minute that way). Its handlers run as ever.
BatchMode::BatchMode(TDM& dm) : dm_(dm) {
    on_ = true;
    if (dm.traits().hasBatchMode) EnterBatchMode(dm);
    else forEachTable(dm, [](Table& t) { t.F_SetBatchMode(true); });
}

BatchMode::~BatchMode() {
    try {
        leave();
    } catch (...) {
        // Already on the way out with an error of our own; the flags are cleared first anyway.
    }
}

void BatchMode::leave() {
    if (!on_) return;
    on_ = false;
    if (dm_.traits().hasBatchMode) LeaveBatchMode(dm_);
    else forEachTable(dm_, [](Table& t) { t.F_SetBatchMode(false); });
}

// ---- export ----

Outcome ExportCommand(TDM& dm, const std::string& folder, store::CommandUi& ui) {
    requireOpenStore(dm);
    Outcome outcome;
    if (folder.empty()) {
        refuseEmptyFolder(ui, kNoExportFolder);
        outcome.refused = true;
        return outcome;
    }
    std::string path;
    composeFolderPath(path, folder);
    const std::size_t folderEnd = path.size();
    {
        BatchMode batch(dm);
        handheld::TableExport files;
        for (const HandheldDatabase& db : handheld::handheldDatabases()) {
            ui.SetStatus(textsOf(db).exportStatus);
            path.resize(folderEnd);
            path += db.fileName;
            std::string reason;
            int written = -1;
            try {
                written = files.write(dm, db, path, &reason);
            } catch (const handheld::ExportValueError& e) {
                // The file keeps what it held; the other tables go out as ever.
                reason = path + " не записан: " + e.what();
            }
            if (written != 0) {
                fileStepFailed(ui, textsOf(db).exportError, reason);
                ++outcome.failedFiles;
            }
        }
        batch.leave();
    }
    // The files now hold the desktop's rows: they are what the handheld gets at its next sync. A
    // table's filter held rows back from its file: its record keeps them as edits, so that the next
    // import asks before it replaces them.
    std::vector<store::TableId> unsent;
    for (const HandheldDatabase& db : handheld::handheldDatabases())
        if (!dm.table(db.table).Filter().empty()) unsent.push_back(db.table);
    if (outcome.failedFiles == 0) exchange::remember(dm.store().db(), dm.traits(), unsent);
    ui.SetStatus(kExportDoneText);
    ui.MessageBeep(store::MB_OK);
    return outcome;
}

bool ConfirmExportOfEmptyTables(TDM& dm, store::CommandUi& ui) {
    if (!dm.IsOpen()) return true;  // the export itself refuses a store that is not open
    for (const HandheldDatabase& db : handheld::handheldDatabases()) {
        Table& t = dm.table(db.table);
        if (!t.Active() || countRows(dm, t) > 0) return true;
    }
    return ui.MessageBox(kConfirmEmptyExportText, kConfirmCaption, store::MB_YESNO | store::MB_ICONQUESTION | store::MB_DEFBUTTON2) ==
           store::IDYES;
}

// ---- import ----

Outcome ImportCommand(TDM& dm, const std::string& folder, store::CommandUi& ui) {
    requireOpenStore(dm);
    Outcome outcome;
    if (const std::string refusal = ImportFolderRefusal(folder); !refusal.empty()) {
        ui.MessageBox(refusal, kErrorCaption, store::MB_OK | store::MB_ICONERROR);
        outcome.refused = true;
        return outcome;
    }
    std::string path;
    composeFolderPath(path, folder);
    const std::size_t folderEnd = path.size();
    const bool kd = dm.traits().isKD();

    postPendingEdits(dm);
    outcome.replacedEdits = exchange::desktopEdits(dm.store().db(), dm.traits());
    backups::CommandCopy copy(dm, "import");
    ImportBudget budget(dm, folder);
    if (kd) ui.SetStatus(kClearingText);
    BatchMode batch(dm);
    bool rowsDeleted = false;
    dm.StartTransaction();
    try {
        history::StockRecorder stock(dm.store());
        exchange::forgetBeforeImport(dm.store().db(), dm.traits());
        if (kd) {
            // Emptied inside the transaction, so that a failed import gives every row back.
            for (const HandheldDatabase& db : handheld::handheldDatabases()) {
                dm.EmptyTable(dm.store().tableName(store::tableDef(db.table)));
                rowsDeleted = rowsDeleted || dm.store().db().changes() > 0;
            }
            forEachTable(dm, [](Table& t) { t.Refresh(); });
        } else {
            // All emptied before the first file, so that the pages of each table file are written
            // out once rather than once for the emptying and again for the rows.
            for (const HandheldDatabase& db : handheld::handheldDatabases()) {
                dm.table(db.table).EmptyTable();
                // Should a file be read the table's way, its new-row handlers issue IDs from the
                // emptied table, not from IDs that are going.
                if (std::int32_t* counter = store::IdCounter(dm, db.table)) *counter = 0;
            }
        }
        dm.store().DropIndexes();
        for (const HandheldDatabase& db : handheld::handheldDatabases()) {
            ui.SetStatus(textsOf(db).importStatus);
            path.resize(folderEnd);
            path += db.fileName;
            budget.loading(db);
            if (!importFile(dm, db, path, ui)) ++outcome.failedFiles;
        }
        budget.loaded();
        dm.store().CreateIndexes();
        stock.record("import", folder);
        // New rows are shown as they are posted, filter or not: read the tables again so that they
        // present, count and export only the rows that pass their filters.
        forEachTable(dm, [](Table& t) { t.Refresh(); });
        exchange::remember(dm.store().db(), dm.traits());
        dm.Commit();
    } catch (...) {
        rollBackQuietly(dm);
        try {
            batch.leave();
        } catch (...) {
        }
        primeQuietly(dm);
        throw;
    }
    copy.finish();
    outcome.backup = copy.name();
    // The space of the old rows is given back only now that the new ones are durable. The import
    // has succeeded whatever becomes of the compaction.
    if (rowsDeleted) outcome.notCompacted = dm.Compact();
    batch.leave();
    dm.PrimeIdCounters();
    ui.SetStatus(kImportDoneText);
    ui.MessageBeep(store::MB_OK);
    if (!outcome.notCompacted.empty())
        ui.MessageBox(kImportNotCompacted + outcome.notCompacted, kWarningCaption, store::MB_OK | store::MB_ICONWARNING);
    return outcome;
}

// ---- clearing ----

std::string EmptyAllTables(TDM& dm) {
    // The rows go anyway; a pending row must not be stored by the reopening.
    cancelPendingEdits(dm);
    dm.StartTransaction();
    try {
        for (const HandheldDatabase& db : handheld::handheldDatabases())
            dm.EmptyTable(dm.store().tableName(store::tableDef(db.table)));
        dm.Commit();
    } catch (...) {
        rollBackQuietly(dm);
        throw;
    }
    return dm.Compact();
}

bool ClearCommand(TDM& dm, store::CommandUi& ui, bool ask) {
    requireOpenStore(dm);
    if (ask && ui.MessageBox(kConfirmClearText, kConfirmCaption, store::MB_YESNO | store::MB_ICONQUESTION) != store::IDYES)
        return false;
    // Emptying an empty store changes no row: there is nothing to undo.
    std::optional<backups::CommandCopy> copy;
    if (backups::holdsRows(dm)) copy.emplace(dm, "clear");
    std::string notCompacted;
    if (dm.traits().clearReopensStore) {
        ui.SetStatus(kClearingText);
        notCompacted = EmptyAllTables(dm);
    } else {
        dm.StartTransaction();
        try {
            forEachTable(dm, [](Table& t) { t.EmptyTable(); });
            dm.Commit();
        } catch (...) {
            rollBackQuietly(dm);
            throw;
        }
    }
    if (copy) copy->finish();
    ui.SetStatus(kClearedText);
    if (!notCompacted.empty())
        ui.MessageBox(kClearNotCompacted + notCompacted, kWarningCaption, store::MB_OK | store::MB_ICONWARNING);
    return true;
}

}  // namespace convert
