// "Изменить цены…": which price of which products, how, rounded how, into which currency, with a
// preview of what changes. The work is prices/'s; the dialog only gathers the change.
#pragma once
#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

#include "prices/Prices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace store {
class TDM;
}

namespace ui {

class PricesDialog : public QDialog {
    Q_OBJECT
public:
    // Over the products dm's table presents under its filter; selected are the IDs of the rows
    // selected in the grid.
    PricesDialog(store::TDM& dm, std::vector<std::int64_t> selected, QWidget* parent = nullptr);

    // The change as the controls say it; nullopt with why when the amount is no number.
    std::optional<prices::PriceChange> Change(QString* why = nullptr) const;
    // Works the change out afresh over the rows chosen; throws PriceError as PlanPriceChange does.
    prices::PricePlan Plan() const;
    // Fills the preview and the question from the controls.
    void UpdatePreview();

    static constexpr int kPreviewRows = 20;

    QRadioButton *PriceRadio, *CostRadio, *BothRadio;
    QRadioButton *ShownRowsRadio, *SelectedRowsRadio;
    QRadioButton *PercentRadio, *AddRadio, *SetRadio, *MultiplyRadio, *MarkupRadio;
    QLineEdit* AmountEdit;
    QComboBox* RoundingBox;
    QCheckBox* CurrencyCheck;
    QComboBox* CurrencyBox;
    QTreeWidget* PreviewList;
    QLabel* CountLabel;
    QPushButton *YesButton, *NoButton;

private:
    store::TDM& dm_;
    std::vector<std::int64_t> selected_;
};

}  // namespace ui
