// Pictures of the four reports for scripts/screenshots.sh: a small shop of three currencies, four
// stores and a year and a half of sales, shown in the reports window one report after the other;
// then the revenue report saved as PDF by the window.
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
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/DateTime.h"
#include "store/Store.h"
#include "ui/Toolkit.h"

namespace {

namespace fs = std::filesystem;

void add(store::Table& table, const std::vector<store::Value>& values) {
    table.Append();
    for (std::size_t i = 0; i < values.size(); ++i) table.Fields()[i]->SetValue(values[i]);
    table.Post();
}

void fillShop(store::TDM& dm) {
    using I = std::int64_t;
    dm.FBatchMode = true;
    dm.StartTransaction();
    const char* currencies[] = {"руб.", "USD", "EUR"};
    for (I i = 0; i < 3; ++i) add(dm.Currencies, {i, std::string(currencies[i]), i == 0 ? 1.0 : 90.0 + i});
    const char* stores[] = {"Главный склад", "Магазин на Ленина", "Киоск у вокзала", "Павильон на рынке"};
    for (I i = 0; i < 4; ++i) add(dm.StoresList, {i + 1, std::string(stores[i]), std::string()});
    const char* products[] = {"Чай чёрный", "Кофе молотый", "Сахар-песок", "Мука пшеничная", "Крупа гречневая",
                              "Масло подсолнечное", "Молоко 1 л", "Сыр российский", "Конфеты «Алёнка»",
                              "Печенье овсяное", "Мёд липовый", "Сок яблочный"};
    for (I i = 0; i < 12; ++i)
        add(dm.Products, {i + 1, std::string(products[i]), std::string(), I{0}, 40.0 + 12.5 * double(i % 7),
                          i % 5 == 4 ? I{1} : I{0}, 30.0 + 9.0 * double(i % 7), I{0}});
    const char* customers[] = {"ООО «Ромашка»", "ИП Гордеев", "Кафе «Уют»", "Столовая №5", "Иванов А.Б.",
                               "Петрова В.Г."};
    for (I i = 0; i < 6; ++i) add(dm.Customers, {i + 1, std::string(customers[i]), std::string()});
    for (int i = 0; i < 40; ++i)
        add(dm.StoresState, {I{i % 4 + 1}, I{(i * 5) % 12 + 1}, I{5 + (i * 7) % 60}});
    const double first = store::EncodeDate(2001, 1, 1);
    for (int i = 0; i < 480; ++i) {
        const I product = (i * 7 + i / 13) % 12 + 1;
        const I currency = product % 5 == 0 ? 1 : i % 17 == 0 ? 2 : 0;
        const double cost = 25.0 + double((i * 37) % 300) + (currency ? 0 : double(i % 90) * 4.0);
        const double profit = std::round(cost * (0.1 + 0.01 * double(i % 15)) * 4) / 4;  // whole quarters
        add(dm.ReqPos, {I{i / 3 + 1}, I{i % 4 + 1}, product, cost, profit,
                        first + double((i * 547) % 540) + 0.5, I{1 + i % 6}, currency});
    }
    for (int i = 0; i < 160; ++i) {
        const double cost = 150.0 + double((i * 53) % 900);
        add(dm.Requests, {I{i + 1}, I{i % 6 + 1}, first + double((i * 211) % 540), I{i % 3 != 0}, cost,
                          std::round(cost * 0.95 * 4) / 4, 5.0, std::round(cost * 0.8) / 4, I{i % 9 == 0 ? 1 : 0},
                          std::string()});
    }
    dm.Commit();
    dm.FBatchMode = false;
}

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
    if (made) fillShop(dm);

    ui::ReportsWindow window;
    window.resize(900, 640);
    window.setStore(&dm.store());
    window.show();
    struct Shot {
        reports::ReportKind kind;
        const char* file;
    };
    for (const Shot& shot : {Shot{reports::ReportKind::Revenue, "report-1-revenue.png"},
                             Shot{reports::ReportKind::Products, "report-2-products.png"},
                             Shot{reports::ReportKind::Stock, "report-3-stock.png"},
                             Shot{reports::ReportKind::Customers, "report-4-customers.png"},
                             Shot{reports::ReportKind::Reorder, "report-5-reorder.png"},
                             Shot{reports::ReportKind::PriceList, "report-6-pricelist.png"}}) {
        window.KindBox->setCurrentIndex(static_cast<int>(shot.kind));
        QApplication::processEvents();
        if (!window.grab().save(QString::fromStdString((folder / shot.file).string()))) {
            std::cerr << "report_screenshots: cannot write " << (folder / shot.file).string() << '\n';
            return 1;
        }
    }
    // The revenue report as the window saves it, for looking at the printed form.
    SaveInto save;
    save.file = QString::fromStdString((folder / "report-1-revenue.pdf").string());
    ui::setDialogs(&save);
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Revenue));
    window.SavePdfClick();
    save.file = QString::fromStdString((folder / "report-6-pricelist.pdf").string());
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::PriceList));
    window.SavePdfClick();
    ui::setDialogs(nullptr);
    window.setStore(nullptr);
    dm.DMDestroy();
    return 0;
}
