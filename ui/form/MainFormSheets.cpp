// The main grids' context menu: a grid's rows out to a spreadsheet file, a CSV file back into its
// table. The files are convert/'s; here the window only asks for the file and the confirmation.
#include <QAction>
#include <algorithm>
#include <optional>
#include <QDir>
#include <QFileInfo>

#include "MainForm.h"
#include "backups/Backups.h"
#include "sheets/SheetLoad.h"
#include "sheets/SheetFormats.h"
#include "store/DataModule.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"
#include "ui/db/DBGrid.h"

namespace ui {

namespace {

const char* const kSaveAction = "Сохранить в файл…";
const char* const kLoadAction = "Загрузить из файла…";
const char* const kSaveTitle = "Сохранить в файл";
const char* const kLoadTitle = "Загрузить из файла";
// The pattern list only narrows what the dialog shows; the format written is worked out later from
// the chosen path alone.
const char* const kSaveFilters = "Книга Excel (*.xlsx);;Текст CSV для Excel (*.csv)";
const char* const kLoadFilters =
    "Таблицы (*.csv *.xlsx *.ods);;Текст CSV (*.csv);;Книга Excel (*.xlsx);;Книга LibreOffice (*.ods);;Все файлы (*)";
const char* const kConfirmCaption = "Подтверждение";

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

std::filesystem::path pathOf(const QString& file) { return std::filesystem::path(file.toStdString()); }

// The stored columns of the grid's table, then the lookup columns the grid shows, as text.
std::vector<const store::Field*> savedFields(const DBGrid& grid, const store::Table& table) {
    std::vector<const store::Field*> fields = sheets::storedFields(table);
    const TableModel* model = grid.tableModel();
    for (int c = 0; c < model->columnCount(); ++c) {
        const store::Field* f = model->field(c);
        if (f && f->IsLookup() && std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
    }
    return fields;
}

}  // namespace

// Each grid owns its two actions, and each lambda captures its own grid pointer, so one pair of
// handlers serves all the grids.
void TForm1::connectSheets() {
    // Saving and loading share this folder: it starts as the process's working directory and then
    // moves to the folder of the last file chosen in either dialog.
    sheetFolder_ = QDir::currentPath();
    for (DBGrid* grid : {DBGrid1, DBGrid2, DBGrid3, DBGrid4, DBGrid5, DBGrid6, DBGrid10, DBGrid7}) {
        auto* save = new QAction(text(kSaveAction), grid);
        save->setObjectName(QStringLiteral("SaveToFile"));
        auto* load = new QAction(text(kLoadAction), grid);
        load->setObjectName(QStringLiteral("LoadFromFile"));
        grid->addAction(save);
        grid->addAction(load);
        // With this policy Qt builds the menu from the grid's own action list, so the price action
        // that connectPrices adds to DBGrid1 appears in the same menu.
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(save, &QAction::triggered, this, [this, grid] { SaveGridToFile(grid); });
        connect(load, &QAction::triggered, this, [this, grid] { LoadGridFromFile(grid); });
    }
}

void TForm1::SaveGridToFile(DBGrid* grid) {
    store::TDM* dm = DM();
    store::Table* table = grid->tableModel()->table();
    if (!dm || !table || !table->Active()) return;
    // A table named Stores, for example, is offered as Stores.xlsx in the remembered folder.
    const QString suggested = QDir(sheetFolder_).filePath(QString::fromStdString(table->Name()) + ".xlsx");
    const std::optional<QString> chosen = dialogs().ChooseSaveFile(this, text(kSaveTitle), suggested, text(kSaveFilters));
    if (!chosen) return;
    // Set before the work starts, so the folder is remembered even when the save then fails.
    sheetFolder_ = QFileInfo(*chosen).absolutePath();
    guarded([&] {
        // This check and the choice of format come before pending rows are posted and the file is
        // written, so an exception from either leaves both undone.
        sheets::refuseFileOfStore(dm->store(), pathOf(*chosen));
        const sheets::SheetFormat format = sheets::savedSheetFormat(pathOf(*chosen));
        // What the user typed last is saved as well.
        dm->PostPendingRows();
        sheets::WriteTableFile(*table, savedFields(*grid, *table), format, pathOf(*chosen));
        StatusBar->SetSimpleText(text("Сохранено в файл ") + *chosen);
    });
}

void TForm1::LoadGridFromFile(DBGrid* grid) {
    store::TDM* dm = DM();
    store::Table* table = grid->tableModel()->table();
    if (!dm || !table || !table->Active()) return;
    const std::optional<QString> chosen = dialogs().ChooseOpenFile(this, text(kLoadTitle), sheetFolder_, text(kLoadFilters));
    if (!chosen) return;
    sheetFolder_ = QFileInfo(*chosen).absolutePath();
    guarded([&] {
        // The plan supplies the counts for the question, and the same plan is applied after a yes,
        // so the file is not planned a second time.
        const sheets::LoadPlan plan = sheets::PlanLoad(*dm, table->Def().id, pathOf(*chosen), /*replace*/ false);
        const QString columns = QString::fromStdString(sheets::LoadColumnsText(plan));
        const QString question = text("Загрузить файл %1?\nЗагружаются %2.\nБудет обновлено строк: %3, добавлено строк: %4.")
                                     .arg(*chosen)
                                     .arg(columns)
                                     .arg(plan.updated)
                                     .arg(plan.added);
        // Any answer but Yes, closing the box included, ends here, before a copy is taken or the
        // plan applied.
        if (dialogs().MessageBox(question, text(kConfirmCaption), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        // A file of no rows changes nothing and takes no copy.
        std::optional<backups::CommandCopy> copy;
        if (plan.updated + plan.added > 0) copy.emplace(*dm, "load");
        // If this throws, finish() is skipped and the copy object is destroyed unfinished as the
        // exception leaves the lambda.
        sheets::ApplyLoad(*dm, plan);
        if (copy) copy->finish();
        // The numbers are the plan's, the same ones the user confirmed, and the text appears only
        // once everything above has succeeded.
        StatusBar->SetSimpleText(text("Загружено из файла %1: обновлено строк: %2, добавлено строк: %3")
                                     .arg(*chosen)
                                     .arg(plan.updated)
                                     .arg(plan.added));
    });
}

}  // namespace ui
