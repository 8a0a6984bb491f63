#pragma once
#include <QWidget>
#include <cstdint>

#include "reports/Reports.h"

class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace store {
class Store;
}

namespace ui {

class DateEdit;
class ReportTableModel;

// The reports over the store: report kind, period, store and grouping or length of the top list,
// the currency of one total, the days of a reorder list, the category of a price list, the
// product of the stock movement;
// a chart of the figures and the table below it; saved as PDF or printed with both. Every change
// of an option shows the new report at once. The sums come from convert/'s reports, which the
// converter prints as well; this window only shows them.
class ReportsWindow : public QWidget {
public:
    explicit ReportsWindow(QWidget* parent = nullptr);
    ~ReportsWindow() override;

    // The store to report on (not owned); nullptr or a closed store shows nothing. Read now when
    // the window is shown, else when it next is.
    void setStore(store::Store* store);

    // Reads the store's stores and the report anew with the chosen options.
    void Refresh();
    void SavePdfClick();
    void PrintClick();
    void SaveTableClick();  // the rows as a workbook or a CSV file for a spreadsheet

    // The window's place as the settings file keeps it ("x y width height" of the frame's top-left
    // corner and the inner size); empty before it was first shown. A text that does not read as
    // such, or a place on no screen, is set aside for the default place when the window is shown.
    QString GeometryText() const;
    void SetGeometryText(const QString& text);

    // Where a window of the wanted inner geometry goes so that it and its frame are wholly on the
    // available area: made smaller when it is larger, moved in when it lies over an edge.
    static QRect FitOnScreen(QRect wanted, QMargins frame, QRect available);

    // The report shown; its def is null when there is none (no store, or a date is wrong).
    const reports::ReportResult& Result() const { return result_; }
    reports::ChartData Chart() const;  // the figures the chart shows

    QComboBox* KindBox;
    QCheckBox* FromCheck;
    DateEdit* FromEdit;
    QCheckBox* ToCheck;
    DateEdit* ToEdit;
    QComboBox* StoreBox;
    QComboBox* GroupingBox;
    QSpinBox* TopBox;
    QComboBox* CurrencyBox;  // "Итого в валюте:", first row none
    QComboBox* CategoryBox;  // the price list's category, first row all
    QComboBox* ProductBox;   // the stock movement's product, first row all
    QSpinBox* DaysBox;       // reorder: the days of sales
    QSpinBox* CoverBox;      // reorder: the days the stock should last
    QLabel* Message;
    QLabel* Notes;  // the rates used, what was left out
    QPushButton* SavePdfButton;
    QPushButton* PrintButton;
    QPushButton* SaveTableButton;
    QChartView* ChartView;
    QTableView* Table;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool outOfDate() const;
    void placeOnScreen();
    void fillStores();
    void fillPicker(QComboBox* box, store::TableId table, const char* none);
    void showReport();
    std::string chosenStoreName() const;
    void refuseStoreFile(const QString& file) const;  // throws when file is one of the store's

    store::Store* store_ = nullptr;
    reports::ReportResult result_;
    ReportTableModel* model_;
    std::uint64_t shownGeneration_ = 0;
    bool refreshing_ = false;
    bool stale_ = true;  // the store changed since the report was made
    bool placed_ = false;
    QRect remembered_;  // from the settings file; null when none
};

}  // namespace ui
