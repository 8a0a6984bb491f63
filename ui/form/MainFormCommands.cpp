// The conversion commands of the Export/Import tab. Their work is done by convert/; here they
// only take the folder texts and show what the commands report.
#include "MainForm.h"

#include <QLineEdit>

#include "backups/Backups.h"
#include "convert/Commands.h"
#include "convert/Preview.h"
#include "exchange/Exchange.h"
#include "ui/PictureButton.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"

namespace ui {

namespace {

// The literals in this file are UTF-8 bytes, so they reach Qt through QString::fromUtf8; browse()
// does that for these two titles.
const char* const kImportDialogTitle = "Выберите каталог в котором находятся базы данных из Palm'а";
const char* const kExportDialogTitle = "Выберите каталог в который надо экспортировать базы данных для Palm'а";

// A command's texts go to the status bar, its boxes and beeps to the toolkit's dialogs.
class WindowCommandUi : public store::CommandUi {
public:
    // Holds a reference to the form, so it must not outlive it; runCommand makes one on the stack
    // for the length of a single command.
    explicit WindowCommandUi(TForm1& form) : form_(form) {}
    void SetStatus(const std::string& text) override { form_.StatusBar->SetSimpleText(QString::fromStdString(text)); }
    int MessageBox(const std::string& text, const std::string& caption, int flags) override {
        // The dialog's answer goes back unchanged, so callers compare it with the ID constants, as
        // RestoreButtonClick does with IDYES.
        return dialogs().MessageBox(QString::fromStdString(text), QString::fromStdString(caption), flags);
    }
    void MessageBeep(int type) override { dialogs().MessageBeep(type); }

private:
    TForm1& form_;
};

const char* const kRestoreTitle = "Восстановление из резервной копии";
const char* const kNoBackupsText =
    "Резервных копий пока нет: они сохраняются перед каждым импортом, очисткой, загрузкой из файла и изменением цен.";
const char* const kConfirmCaption = "Подтверждение";

// "2026-12-20 14-05-09 import (2)" as the list shows it: the date, the command in words, the rows.
QStringList backupRow(const backups::BackupEntry& e) {
    const QString name = QString::fromStdString(e.name);
    // The stamp has a fixed width of 19 characters, and the cuts below rely on it: "2026-12-20
    // 14-05-09" becomes "20.12.2026 14:05:09".
    const QString stamp = name.left(19);
    const QString date = stamp.mid(8, 2) + '.' + stamp.mid(5, 2) + '.' + stamp.left(4) + ' ' +
                         stamp.mid(11, 8).replace('-', ':');
    // Position 20 is just past the stamp and its space, and the cut at the next space drops a
    // suffix: "import (2)" gives "import". A word not matched below is shown as it stands.
    QString command = name.mid(20).section(' ', 0, 0);
    if (command == QLatin1String("import")) command = QString::fromUtf8("импорт");
    else if (command == QLatin1String("clear")) command = QString::fromUtf8("очистка");
    else if (command == QLatin1String("load")) command = QString::fromUtf8("загрузка из файла");
    else if (command == QLatin1String("restore")) command = QString::fromUtf8("восстановление");
    else if (command == QLatin1String("prices")) command = QString::fromUtf8("изменение цен");
    // Names are paired with e.rows by position, so their order must follow that of the counts, and
    // e.rows may hold no more than these eight. A new table needs its name here too.
    static const char* const kTables[] = {"товары", "категории", "валюты", "на складе",
                                          "склады", "выручка",   "заявки", "покупатели"};
    QStringList rows;
    for (std::size_t i = 0; i < e.rows.size(); ++i)
        rows << QString::fromUtf8(kTables[i]) + ' ' + (e.rows[i] < 0 ? QStringLiteral("?") : QString::number(e.rows[i]));
    // The order matches the headers in RestoreButtonClick, which also reuses the first two cells
    // in its question and its status text.
    return {date, command, rows.join(QStringLiteral(", "))};
}

std::string folderText(const QLineEdit* box) { return box->text().toStdString(); }

// 1 when a folder was chosen and stands in FChosenFolder, 0 when the dialog was cancelled.
int chooseFolder(TForm1& form) {
    // Title and start folder come from the form's fields, so the caller sets them first. After a
    // cancel FChosenFolder still holds the earlier choice, hence the separate return code.
    std::optional<QString> chosen = dialogs().ChooseFolder(&form, form.FDialogTitle, form.FStartFolder);
    if (!chosen) return 0;
    form.FChosenFolder = *chosen;
    return 1;
}

// Opens the dialog at the folder now in the box; a cancelled dialog leaves the box text as it was.
void browse(TForm1& form, const char* title, QLineEdit* box) {
    form.FDialogTitle = QString::fromUtf8(title);
    form.FStartFolder = box->text();
    if (chooseFolder(form) == 1) box->setText(form.FChosenFolder);
}

// Errors end the command and are shown in the standard error box, here rather than by the event
// loop, so that they never pass through the toolkit's signal machinery.
template <typename Command> void runCommand(TForm1& form, Command command) {
    // Without a bound data module the buttons do nothing, silently. Past this check a command can
    // take dm by reference.
    store::TDM* dm = form.DM();
    if (!dm) return;
    guarded([&] {
        WindowCommandUi ui(form);
        command(*dm, ui);
    });
}

const char* const kChangesTitle = "Что изменится при импорте";

QString u8(const std::string& s) { return QString::fromStdString(s); }

// Which row a line of the list is about.
QString rowName(const store::TableDef& def, const std::vector<store::Value>& values) {
    // Finds a value by column name, formatted by the column's type. A column the table lacks, or
    // one beyond the end of values, gives an empty string.
    auto at = [&](const char* column) {
        for (std::size_t c = 0; c < def.columns.size() && c < values.size(); ++c)
            if (std::string(def.columns[c].name) == column) return u8(exchange::shownValue(def.columns[c].type, values[c]));
        return QString();
    };
    // Tables with a key are named by their ID. The others need a pair of columns: store and
    // product for StoresState, and request and product for whatever remains, so another keyless
    // table would need its own case before the last return.
    if (def.keyed) return QStringLiteral("ID ") + at("ID");
    if (def.id == store::TableId::StoresState)
        return QString::fromUtf8("склад %1, товар %2").arg(at("STORE_ID"), at("PRODUCT_ID"));
    return QString::fromUtf8("заявка %1, товар %2").arg(at("REQUEST_ID"), at("PRODUCT_ID"));
}

QString wholeRow(const store::TableDef& def, const std::vector<store::Value>& values) {
    return u8(exchange::wholeRow(def, values));
}

// One line per changed column, one per row added or removed.
std::vector<QStringList> changedRows(const exchange::TableChanges& t) {
    // The cells are row, field, value here, value on the device. An added row fills just the last
    // cell and a removed one just the third, since the other side has no such row. A changed row
    // gives a line per differing column: two changed columns make two lines with the same row
    // name.
    const store::TableDef& def = store::tableDef(t.table);
    std::vector<QStringList> lines;
    for (const exchange::RowChange& r : t.rows) {
        if (r.kind == exchange::RowChange::Added) {
            lines.push_back({rowName(def, r.after), QString::fromUtf8("новая запись"), QString(), wholeRow(def, r.after)});
        } else if (r.kind == exchange::RowChange::Removed) {
            lines.push_back({rowName(def, r.before), QString::fromUtf8("запись уйдёт"), wholeRow(def, r.before), QString()});
        } else {
            for (const exchange::ColumnChange& c : exchange::changedColumns(def, r))
                lines.push_back({rowName(def, r.before), QString::fromUtf8(def.columns[c.column].name), u8(c.before),
                                 u8(c.after)});
        }
    }
    return lines;
}

// The tables with their counts; the one opened shows its rows.
void showChanges(TForm1& form, const exchange::Changes& changes) {
    // Lines are pushed in the order of changes, so the index the dialog returns is also the index
    // into changes.
    std::vector<QStringList> tables;
    for (const exchange::TableChanges& t : changes)
        tables.push_back({QString::fromUtf8(exchange::tableCaption(t.table)), QString::number(t.changed),
                          QString::number(t.added), QString::number(t.removed), QString::number(t.unchanged)});
    const QStringList headers{QString::fromUtf8("Таблица"), QString::fromUtf8("Изменится"), QString::fromUtf8("Добавится"),
                              QString::fromUtf8("Уйдёт"), QString::fromUtf8("Без изменений")};
    const std::optional<int> chosen = dialogs().ChooseRow(&form, QString::fromUtf8(kChangesTitle), headers, tables);
    // A cancelled list or an index out of range ends here; with no tables at all, no index passes.
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(changes.size())) return;
    const exchange::TableChanges& t = changes[static_cast<std::size_t>(*chosen)];
    const QStringList rowHeaders{QString::fromUtf8("Запись"), QString::fromUtf8("Поле"),
                                 QString::fromUtf8("На компьютере"), QString::fromUtf8("На устройстве")};
    // This list is for reading, so its answer is dropped. It can be longer than the count in the
    // first list, which counts changed rows and not columns.
    dialogs().ChooseRow(&form, QString::fromUtf8(exchange::tableCaption(t.table)), rowHeaders, changedRows(t));
}

// Shared by the preview button and the details button of the import question, so both show the
// same lists. A refused preview opens no list.
void showImportChanges(TForm1& form, store::TDM& dm, const std::string& folder, store::CommandUi& ui) {
    const convert::Preview preview = convert::PreviewImport(&dm, dm.traits(), folder, ui, true);
    if (!preview.refused) showChanges(form, preview.changes);
}

}  // namespace

// The lambdas drop the checked flag that clicked carries, as the handlers take no arguments. Call
// this once, after the buttons exist: a second call would connect them again and run a command
// twice per click.
void TForm1::connectCommands() {
    connect(ImportBrowseButton, &QPushButton::clicked, this, [this] { ImportBrowseButtonClick(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
    connect(ClearAllTables, &QPushButton::clicked, this, [this] { ClearAllTablesClick(); });
    connect(ExportBrowseButton, &QPushButton::clicked, this, [this] { ExportBrowseButtonClick(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] { RestoreButtonClick(); });
    connect(ImportChangesButton, &QPushButton::clicked, this, [this] { ImportChangesButtonClick(); });
}

void TForm1::ImportChangesButtonClick() {
    // The folder is read before the command starts, so the whole command works with one text even
    // if the box changes meanwhile.
    const std::string folder = folderText(ImportPath);
    runCommand(*this, [&](store::TDM& dm, store::CommandUi& ui) {
        dm.PostPendingRows(false);  // the import stores it first
        showImportChanges(*this, dm, folder, ui);
    });
}

void TForm1::ImportBrowseButtonClick() { browse(*this, kImportDialogTitle, ImportPath); }

void TForm1::ExportBrowseButtonClick() { browse(*this, kExportDialogTitle, ExportPath); }

void TForm1::ImportButtonClick() {
    const std::string folder = folderText(ImportPath);
    // With closed tables or a folder the import would refuse, the question is skipped and
    // ImportCommand is still called, so that the refusal comes from one place.
    runCommand(*this, [&](store::TDM& dm, store::CommandUi& ui) {
        // Asked once, before the copy and before any table changes; the import refuses a bad folder itself.
        if (dm.IsOpen() && convert::ImportFolderRefusal(folder).empty()) {
            // Must come before desktopEdits, which reads the database: a row still being edited in
            // a grid would otherwise be missing from the count.
            dm.PostPendingRows(false);
            const exchange::Changes edits = exchange::desktopEdits(dm.store().db(), dm.traits());
            // Nothing is asked when no row differs. The details callback has its own guarded, so
            // an error in the preview is shown there and does not end the question. Any answer but
            // IDYES leaves before the import.
            if (exchange::totalDiffering(edits) > 0 &&
                dialogs().AskWithDetails(this, u8(exchange::replaceEditsQuestion(edits)), QString::fromUtf8(kConfirmCaption),
                                         QString::fromUtf8("Что изменится…"),
                                         [&] { guarded([&] { showImportChanges(*this, dm, folder, ui); }); }) != IDYES)
                return;
        }
        convert::ImportCommand(dm, folder, ui);
    });
}

void TForm1::ExportButtonClick() {
    const std::string folder = folderText(ExportPath);
    runCommand(*this, [&](store::TDM& dm, store::CommandUi& ui) {
        // An empty folder skips the question about empty tables and goes straight to
        // ExportCommand; otherwise a refusal there means no export.
        if (folder.empty() || convert::ConfirmExportOfEmptyTables(dm, ui)) convert::ExportCommand(dm, folder, ui);
    });
}

void TForm1::ClearAllTablesClick() {
    // No question is asked at this level; ClearCommand gets the ui for whatever it has to ask or
    // report.
    runCommand(*this, [](store::TDM& dm, store::CommandUi& ui) { convert::ClearCommand(dm, ui); });
}

namespace {

// The counts of the chosen copy against the tables, for the confirmation.
QString restoreChanges(store::TDM& dm, const std::string& name) {
    // Both texts begin with a space because they are appended to the question in
    // RestoreButtonClick. The count is of differing rows over all tables, followed by the split by
    // table.
    const exchange::Changes changes = convert::PreviewRestore(dm, name, false).changes;
    if (exchange::totalDiffering(changes) == 0) return QString::fromUtf8(" Таблицы не изменятся.");
    return QString::fromUtf8(" Изменится записей: %1 (%2).")
        .arg(exchange::totalDiffering(changes))
        .arg(u8(exchange::editsByTable(changes, true)));
}

}  // namespace

void TForm1::RestoreButtonClick() {
    runCommand(*this, [this](store::TDM& dm, store::CommandUi& ui) {
        // The list comes oldest first, and the code below depends on that order.
        std::vector<backups::BackupEntry> entries = backups::listBackups(dm);
        if (entries.empty()) {
            ui.MessageBox(kNoBackupsText, kRestoreTitle, MB_OK);
            return;
        }
        std::vector<QStringList> rows;  // newest first
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) rows.push_back(backupRow(*it));
        const QStringList headers{QString::fromUtf8("Дата"), QString::fromUtf8("Команда"),
                                  QString::fromUtf8("Строк в таблицах")};
        std::optional<int> chosen = dialogs().ChooseRow(this, QString::fromUtf8(kRestoreTitle), headers, rows);
        if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(rows.size())) return;
        const backups::BackupEntry& entry = entries[entries.size() - 1 - static_cast<std::size_t>(*chosen)];
        const QStringList& row = rows[static_cast<std::size_t>(*chosen)];
        const QString question = QString::fromUtf8("Восстановить все таблицы из резервной копии от %1 (%2)? "
                                                   "Нынешнее содержимое таблиц тоже сохранится в резервной копии.")
                                     .arg(row[0], row[1]) +
                                 restoreChanges(dm, entry.name);
        if (ui.MessageBox(question.toStdString(), kConfirmCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        // Runs after the confirmation, and the status text below replaces the one the command
        // leaves. If it throws, guarded shows the error and that text is not set.
        backups::RestoreCommand(dm, entry.name, ui);
        // The command names the copy's folder, as the converter's user gives it; here the copy is
        // named as the list showed it.
        ui.SetStatus(QString::fromUtf8("Таблицы восстановлены из резервной копии от %1 (%2)")
                         .arg(row[0], row[1])
                         .toStdString());
    });
}

}  // namespace ui
