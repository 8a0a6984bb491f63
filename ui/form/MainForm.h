#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "Settings.h"

class QCheckBox;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace store {
struct BuildTraits;
class TDM;
}  // namespace store

namespace ui {

class DBGrid;
class DBMemo;
class DBNavigator;
class DateEdit;
class FindBar;
class PageControl;
class PictureButton;
class ReportsWindow;
class StatusBar;

// The program's only window: eight tabs over the data module's tables and the Export/Import tab.
// Controls are public under their own names, as the handlers of the commands and filters use them.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the controls and reads the settings file of the working folder; touches no table.
    explicit TForm1(const store::BuildTraits& traits, QWidget* parent = nullptr);
    ~TForm1() override;  // unbinds from a data module still bound

    // Binds every grid, navigator and notes memo to dm's data sources, and lets dm's new-row
    // handlers read the two check boxes; nullptr unbinds. Unbind before dm is destroyed.
    void BindDataModule(store::TDM* dm);
    store::TDM* DM() const { return dm_; }
    const store::BuildTraits& Traits() const { return *traits_; }

    // Close event: writes the settings file, silently giving up when it cannot.
    void FormClose();

    // Filters (MainFormFilters.cpp).
    void ProductsCategoryCheckClick();
    void StoresStateCategoryCheckClick();
    void StoresStateStoreCheckClick();
    void ReqPosStoreCheckClick();
    void ReqPosCurrencyCheckClick();
    void RequestsCustomerCheckClick();
    void UpdateReqPosFilter();
    void UpdateRequestsFilter();
    void ProductsCategoryGridDrawColumnCell();
    void StoresStateCategoryGridDrawColumnCell();
    void StoresStateStoreGridDrawColumnCell();
    void ReqPosStoreGridDrawColumnCell();
    void ReqPosCurrencyGridDrawColumnCell();
    void RequestsCustomerGridDrawColumnCell();

    // Conversion commands (MainFormCommands.cpp).
    void ImportBrowseButtonClick();
    void ImportButtonClick();
    void ClearAllTablesClick();
    void ExportBrowseButtonClick();
    void ExportButtonClick();
    void RestoreButtonClick();
    void ImportChangesButtonClick();  // what an import from the folder in the box would change

    // Spreadsheet files (MainFormSheets.cpp): the main grids' context menu. Saving writes the rows
    // the grid shows (its filter in force) with the table's stored columns and the grid's lookup
    // columns; loading merges a CSV file into the grid's table after a confirmation.
    void SaveGridToFile(DBGrid* grid);
    void LoadGridFromFile(DBGrid* grid);

    // Prices in bulk (MainFormPrices.cpp): "Изменить цены…" on the products tab.
    void ChangePricesClick();
    std::vector<std::int64_t> SelectedProductIds() const;  // of the rows selected in DBGrid1

    PageControl* PageControl1;
    // Tabs in the order shown: 1 to 6, then TabSheet8 (requests), TabSheet9 (customers),
    // TabSheet7 (Export/Import).
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet5, *TabSheet6, *TabSheet8,
        *TabSheet9, *TabSheet7;

    // Tab 1: products.
    QFrame* Panel1;
    QCheckBox* ProductsCategoryCheck;
    DBGrid* ProductsCategoryGrid;
    DBGrid* DBGrid1;
    QLabel* Label3;
    DBMemo* DBMemo1;
    DBNavigator* DBNavigator1;
    PictureButton* ChangePricesButton;  // on Panel1, right of the category filter
    // Tabs 2 and 3: categories, currencies.
    DBGrid* DBGrid2;
    DBNavigator* DBNavigator2;
    DBGrid* DBGrid3;
    DBNavigator* DBNavigator3;
    // Tab 4: stock.
    QFrame* Panel2;
    QCheckBox* StoresStateStoreCheck;
    DBGrid* StoresStateStoreGrid;
    QCheckBox* StoresStateCategoryCheck;
    DBGrid* StoresStateCategoryGrid;
    DBGrid* DBGrid4;
    DBNavigator* DBNavigator4;
    // Tab 5: stores.
    DBGrid* DBGrid5;
    QLabel* Label4;
    DBMemo* DBMemo2;
    DBNavigator* DBNavigator5;
    // Tab 6: revenue.
    QFrame* Panel3;
    QCheckBox* ReqPosStoreCheck;
    DBGrid* ReqPosStoreGrid;
    QCheckBox* ReqPosCurrencyCheck;
    DBGrid* ReqPosCurrencyGrid;
    QCheckBox* FromCheck;
    DateEdit* FromEdit;
    QCheckBox* ToCheck;
    DateEdit* ToEdit;
    DBGrid* DBGrid6;
    DBNavigator* DBNavigator6;
    // Tab 7: requests.
    QFrame* Panel4;
    QCheckBox* RequestsCustomerCheck;
    DBGrid* RequestsCustomerGrid;
    QCheckBox* RFromCheck;
    DateEdit* RFromEdit;
    QCheckBox* RToCheck;
    DateEdit* RToEdit;
    QCheckBox* ClosedFilter;
    QCheckBox* ClosedCheck;
    QCheckBox* ReqPosByRequest;
    DBGrid* DBGrid10;
    QLabel* Label6;
    DBMemo* DBMemo4;
    DBNavigator* DBNavigator8;
    // Tab 8: customers.
    DBGrid* DBGrid7;
    QLabel* Label5;
    DBMemo* DBMemo3;
    DBNavigator* DBNavigator7;
    // Tab 9: Export/Import.
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* ImportPath;
    PictureButton* ImportBrowseButton;
    PictureButton* ImportButton;
    PictureButton* ClearAllTables;
    PictureButton* RestoreButton;  // puts back a copy taken before an import, a clearing or a load
    PictureButton* ImportChangesButton;  // "Что изменится…": the import's changes, before it runs
    QGroupBox* GroupBox2;
    QLabel* Label2;
    QLineEdit* ExportPath;
    PictureButton* ExportBrowseButton;
    PictureButton* ExportButton;
    QPlainTextEdit* Memo1;

    // Ctrl+F: the find bar under the grid of the tab shown (FindBar.cpp).
    FindBar* FindBar1;

    ui::StatusBar* StatusBar;
    // The reports: a window of its own, opened by the button at the right of the status bar.
    QToolButton* ReportsButton;
    ReportsWindow* Reports;

    // Folder-choice dialog state: its root, the folder chosen, its title line, its start folder.
    QString FRootFolder, FChosenFolder, FDialogTitle, FStartFolder;
    // The settings file is written back in the encoding it was read in.
    SettingsEncoding FSettingsEncoding = SettingsEncoding::Utf8;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTablePages();
    void buildExportImportPage();
    void buildReportsButton();
    void setFocusOrder();
    void connectFilters();
    void connectCommands();
    void connectSheets();
    void connectPrices();
    QString sheetFolder_;  // where the file dialogs open: the folder of the last file chosen

    const store::BuildTraits* traits_;
    store::TDM* dm_ = nullptr;

    // Filters (MainFormFilters.cpp): the handlers' nesting and the picker rows the filters follow.
    class Filters;
    struct FiltersDeleter {
        void operator()(Filters* filters) const;
    };
    std::unique_ptr<Filters, FiltersDeleter> filters_;
    void bindFilters(store::TDM* dm);
    // End of Filters.
};

}  // namespace ui
