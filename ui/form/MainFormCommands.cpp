// The conversion commands of the Export/Import tab.
#include "MainForm.h"
#include "ui/PictureButton.h"

namespace ui {

void TForm1::connectCommands() {
    connect(ImportBrowseButton, &QPushButton::clicked, this, [this] { ImportBrowseButtonClick(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
    connect(ClearAllTables, &QPushButton::clicked, this, [this] { ClearAllTablesClick(); });
    connect(ExportBrowseButton, &QPushButton::clicked, this, [this] { ExportBrowseButtonClick(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
}

void TForm1::ImportBrowseButtonClick() {}
void TForm1::ImportButtonClick() {}
void TForm1::ClearAllTablesClick() {}
void TForm1::ExportBrowseButtonClick() {}
void TForm1::ExportButtonClick() {}

}  // namespace ui
