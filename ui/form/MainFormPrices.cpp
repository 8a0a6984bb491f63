// "Изменить цены…" of the products tab: the grid's context menu and a button on its panel open
// the dialog; the change is prices/'s, after a copy of the store.
#include <QAction>
#include <QItemSelectionModel>
#include <QFrame>
#include <algorithm>

#include "MainForm.h"
#include "PricesDialog.h"
#include "prices/Prices.h"
#include "store/DataModule.h"
#include "ui/PictureButton.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"
#include "ui/db/DBGrid.h"

namespace ui {

namespace {

const char* const kChangePrices = "Изменить цены…";

}  // namespace

void TForm1::connectPrices() {
    // Right of the category filter, clear of the described controls.
    ChangePricesButton = new PictureButton(QString::fromUtf8(kChangePrices), QPixmap(), PictureButton::GlyphSide::Left, Panel1);
    ChangePricesButton->setObjectName(QStringLiteral("ChangePricesButton"));
    ChangePricesButton->setGeometry(440, 5, 137, 23);
    setTabOrder(ProductsCategoryGrid, ChangePricesButton);
    connect(ChangePricesButton, &QPushButton::clicked, this, [this] { ChangePricesClick(); });

    auto* action = new QAction(QString::fromUtf8(kChangePrices), DBGrid1);
    action->setObjectName(QStringLiteral("ChangePrices"));
    DBGrid1->addAction(action);
    connect(action, &QAction::triggered, this, [this] { ChangePricesClick(); });
}

std::vector<std::int64_t> TForm1::SelectedProductIds() const {
    std::vector<std::int64_t> ids;
    store::TDM* dm = DM();
    if (!dm || !dm->Products.Active()) return ids;
    std::vector<int> rows;
    if (QItemSelectionModel* selection = DBGrid1->selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes()) rows.push_back(index.row());
    if (rows.empty() && DBGrid1->currentIndex().isValid()) rows.push_back(DBGrid1->currentIndex().row());
    for (int row : rows) {
        if (row < 0 || row >= dm->Products.ViewRowCount()) continue;
        const store::Value id = dm->Products.ViewValue(row, dm->ProductsID->Index());
        if (const auto* number = std::get_if<std::int64_t>(&id))
            if (std::find(ids.begin(), ids.end(), *number) == ids.end()) ids.push_back(*number);
    }
    return ids;
}

void TForm1::ChangePricesClick() {
    store::TDM* dm = DM();
    if (!dm) return;
    guarded([&] {
        // What the user typed last counts, as before any move.
        dm->PostPendingRows();
        PricesDialog dialog(*dm, SelectedProductIds(), this);
        if (dialogs().RunDialog(dialog) != QDialog::Accepted) return;
        const prices::PricePlan plan = dialog.Plan();
        prices::ApplyPriceChange(*dm, plan);
        StatusBar->SetSimpleText(QString::fromStdString(prices::ResultText(plan)));
    });
}

}  // namespace ui
