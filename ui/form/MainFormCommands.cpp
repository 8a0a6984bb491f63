// The conversion commands of the Export/Import tab. Their work is done by convert/; here they
// only take the folder texts and show what the commands report.
#include "MainForm.h"

#include <QLineEdit>

#include "convert/Commands.h"
#include "ui/PictureButton.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"

namespace ui {

namespace {

const char* const kImportDialogTitle = "Выберите каталог в котором находятся базы данных из Palm'а";
const char* const kExportDialogTitle = "Выберите каталог в который надо экспортировать базы данных для Palm'а";

// A command's texts go to the status bar, its boxes and beeps to the toolkit's dialogs.
class WindowCommandUi : public convert::CommandUi {
public:
    explicit WindowCommandUi(TForm1& form) : form_(form) {}
    void SetStatus(const std::string& text) override { form_.StatusBar->SetSimpleText(QString::fromStdString(text)); }
    int MessageBox(const std::string& text, const std::string& caption, int flags) override {
        return dialogs().MessageBox(QString::fromStdString(text), QString::fromStdString(caption), flags);
    }
    void MessageBeep(int type) override { dialogs().MessageBeep(type); }

private:
    TForm1& form_;
};

std::string folderText(const QLineEdit* box) { return box->text().toStdString(); }

// 1 when a folder was chosen and stands in FChosenFolder, 0 when the dialog was cancelled.
int chooseFolder(TForm1& form) {
    std::optional<QString> chosen = dialogs().ChooseFolder(&form, form.FDialogTitle, form.FStartFolder);
    if (!chosen) return 0;
    form.FChosenFolder = *chosen;
    return 1;
}

void browse(TForm1& form, const char* title, QLineEdit* box) {
    form.FDialogTitle = QString::fromUtf8(title);
    form.FStartFolder = box->text();
    if (chooseFolder(form) == 1) box->setText(form.FChosenFolder);
}

// Errors end the command and are shown in the standard error box, here rather than by the event
// loop, so that they never pass through the toolkit's signal machinery.
template <typename Command> void runCommand(TForm1& form, Command command) {
    store::TDM* dm = form.DM();
    if (!dm) return;
    guarded([&] {
        WindowCommandUi ui(form);
        command(*dm, ui);
    });
}

}  // namespace

void TForm1::connectCommands() {
    connect(ImportBrowseButton, &QPushButton::clicked, this, [this] { ImportBrowseButtonClick(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
    connect(ClearAllTables, &QPushButton::clicked, this, [this] { ClearAllTablesClick(); });
    connect(ExportBrowseButton, &QPushButton::clicked, this, [this] { ExportBrowseButtonClick(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
}

void TForm1::ImportBrowseButtonClick() { browse(*this, kImportDialogTitle, ImportPath); }

void TForm1::ExportBrowseButtonClick() { browse(*this, kExportDialogTitle, ExportPath); }

void TForm1::ImportButtonClick() {
    const std::string folder = folderText(ImportPath);
    runCommand(*this, [&](store::TDM& dm, convert::CommandUi& ui) { convert::ImportCommand(dm, folder, ui); });
}

void TForm1::ExportButtonClick() {
    const std::string folder = folderText(ExportPath);
    runCommand(*this, [&](store::TDM& dm, convert::CommandUi& ui) { convert::ExportCommand(dm, folder, ui); });
}

void TForm1::ClearAllTablesClick() {
    runCommand(*this, [](store::TDM& dm, convert::CommandUi& ui) { convert::ClearCommand(dm, ui); });
}

}  // namespace ui
