// The browsing filters of the products, stock, revenue and requests tabs.
#include <QCheckBox>

#include "MainForm.h"
#include "ui/DateEdit.h"
#include "ui/db/DBGrid.h"

namespace ui {

void TForm1::connectFilters() {
    auto onToggle = [this](QCheckBox* box, void (TForm1::*handler)()) {
        connect(box, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
    };
    auto onChange = [this](DateEdit* edit, void (TForm1::*handler)()) {
        connect(edit, &QLineEdit::textChanged, this, [this, handler] { (this->*handler)(); });
    };
    onToggle(ProductsCategoryCheck, &TForm1::ProductsCategoryCheckClick);
    onToggle(StoresStateStoreCheck, &TForm1::StoresStateStoreCheckClick);
    onToggle(StoresStateCategoryCheck, &TForm1::StoresStateCategoryCheckClick);
    onToggle(ReqPosStoreCheck, &TForm1::ReqPosStoreCheckClick);
    onToggle(ReqPosCurrencyCheck, &TForm1::ReqPosCurrencyCheckClick);
    onToggle(FromCheck, &TForm1::ReqPosCurrencyCheckClick);
    onChange(FromEdit, &TForm1::ReqPosCurrencyCheckClick);
    onToggle(ToCheck, &TForm1::ReqPosCurrencyCheckClick);
    onChange(ToEdit, &TForm1::ReqPosCurrencyCheckClick);
    onToggle(RequestsCustomerCheck, &TForm1::RequestsCustomerCheckClick);
    onToggle(RFromCheck, &TForm1::RequestsCustomerCheckClick);
    onChange(RFromEdit, &TForm1::RequestsCustomerCheckClick);
    onToggle(RToCheck, &TForm1::RequestsCustomerCheckClick);
    onChange(RToEdit, &TForm1::RequestsCustomerCheckClick);
    onToggle(ClosedFilter, &TForm1::RequestsCustomerCheckClick);
    onToggle(ClosedCheck, &TForm1::RequestsCustomerCheckClick);
    onToggle(ReqPosByRequest, &TForm1::ReqPosStoreCheckClick);

    auto onDraw = [this](DBGrid* grid, void (TForm1::*handler)()) {
        connect(grid, &DBGrid::drawColumnCell, this, [this, handler] { (this->*handler)(); });
    };
    onDraw(ProductsCategoryGrid, &TForm1::ProductsCategoryGridDrawColumnCell);
    onDraw(StoresStateCategoryGrid, &TForm1::StoresStateCategoryGridDrawColumnCell);
    onDraw(StoresStateStoreGrid, &TForm1::StoresStateStoreGridDrawColumnCell);
    onDraw(ReqPosStoreGrid, &TForm1::ReqPosStoreGridDrawColumnCell);
    onDraw(ReqPosCurrencyGrid, &TForm1::ReqPosCurrencyGridDrawColumnCell);
    onDraw(RequestsCustomerGrid, &TForm1::RequestsCustomerGridDrawColumnCell);
}

void TForm1::ProductsCategoryCheckClick() {}
void TForm1::StoresStateCategoryCheckClick() {}
void TForm1::StoresStateStoreCheckClick() {}
void TForm1::ReqPosStoreCheckClick() {}
void TForm1::ReqPosCurrencyCheckClick() {}
void TForm1::RequestsCustomerCheckClick() {}
void TForm1::UpdateReqPosFilter() {}
void TForm1::UpdateRequestsFilter() {}

void TForm1::ProductsCategoryGridDrawColumnCell() {}
void TForm1::StoresStateCategoryGridDrawColumnCell() {}
void TForm1::StoresStateStoreGridDrawColumnCell() {}
void TForm1::ReqPosStoreGridDrawColumnCell() {}
void TForm1::ReqPosCurrencyGridDrawColumnCell() {}
void TForm1::RequestsCustomerGridDrawColumnCell() {}

}  // namespace ui
