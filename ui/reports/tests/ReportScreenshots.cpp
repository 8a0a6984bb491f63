// Pictures of the reports for scripts/screenshots.sh on the small shop of the tests (three
// currencies, five stores, three months of sales): each report in the reports window and saved as
// PDF by the window, and revenue by day, whose chart merges the days into weeks.
//
//   report_screenshots STORE_FILE FOLDER   (STORE_FILE is made with the shop when missing)
#include <QComboBox>
#include <QPrinter>
#include <QSpinBox>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "ReportsWindow.h"
#include "history/StockHistory.h"
#include "testing/ReportFixture.h"
#include "store/BuildTraits.h"
#include "store/Database.h"
#include "store/DataModule.h"
#include "store/DateTime.h"
#include "store/Store.h"
#include "ui/Toolkit.h"

namespace {

namespace fs = std::filesystem;

// Answers the save dialog with one file, so that the window's own "Сохранить в PDF…" writes it.
class SaveInto : public ui::Dialogs {
public:
    QString file;
    int MessageBox(const QString&, const QString&, int) override { return ui::IDOK; }
    void MessageBeep(int) override {}
    void ShowError(const QString& message) override { std::cerr << message.toStdString() << '\n'; }
    std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return file;
    }
    std::optional<QString> ChooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    std::optional<int> ChooseRow(QWidget*, const QString&, const QStringList&,
                                 const std::vector<QStringList>&) override {
        return {};
    }
    bool ChoosePrinter(QWidget*, QPrinter&) override { return false; }
};

// Four imports of the shop's stock through May 2001, each moving some quantities of store 1.
double entryTime = 0;
double atEntry() { return entryTime; }

void recordImports(store::TDM& dm) {
    history::setClock(atEntry);
    for (int entry = 0; entry < 4; ++entry) {
        entryTime = store::EncodeDate(2001, 5, 1 + 7 * entry) + 0.75;
        dm.StartTransaction();
        history::StockRecorder stock(dm.store());
        dm.store().db().exec("UPDATE ZN_StoresState SET QTY = MAX(0, QTY + ?) WHERE STORE_ID = 1 AND PRODUCT_ID % 3 = ?",
                             {store::Value{std::int64_t{entry % 2 ? 12 : -5}}, store::Value{std::int64_t{entry % 3}}});
        stock.record("import", "HotSync");
        dm.Commit();
    }
    history::setClock(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: report_screenshots STORE_FILE FOLDER\n";
        return 2;
    }
    const fs::path storeFile = argv[1], folder = argv[2];
    ui::Application app(argc, argv);
    const store::BuildTraits& traits = store::BuildTraits::KD();
    const bool made = !fs::exists(storeFile);
    store::TDM dm(traits, store::makeStore(traits, storeFile));
    dm.DMCreate();
    if (made) {
        testing_support::fillSmallShop(dm);
        recordImports(dm);
    }

    ui::ReportsWindow window;
    window.setStore(&dm.store());
    window.show();
    SaveInto save;
    ui::setDialogs(&save);
    auto picture = [&](const std::string& name) {
        QApplication::processEvents();
        const fs::path png = folder / (name + ".png");
        if (!window.grab().save(QString::fromStdString(png.string()))) {
            std::cerr << "report_screenshots: cannot write " << png.string() << '\n';
            return false;
        }
        save.file = QString::fromStdString((folder / (name + ".pdf")).string());
        window.SavePdfClick();
        return true;
    };
    int number = 0;
    for (const reports::ReportDef& def : reports::ReportDefs()) {
        window.KindBox->setCurrentIndex(number++);
        if (!picture("report-" + std::to_string(number) + "-" + def.name)) return 1;
    }
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Revenue));
    window.GroupingBox->setCurrentIndex(1);
    if (!picture("report-1-revenue-by-day")) return 1;
    ui::setDialogs(nullptr);
    window.setStore(nullptr);
    dm.DMDestroy();
    return 0;
}
