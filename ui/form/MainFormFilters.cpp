// The browsing filters of the products, stock, revenue and requests tabs.
//
// A setting shown on two tabs is kept equal by setting the other tab's control, which runs that
// control's handler only when its value really changes; the nested handler copies back values
// that are already equal, so one user action comes to rest after one nesting.
//
// Filters follow the chosen rows without being re-applied from painting: a filter assignment
// moves the narrowed grid to its first row and posts a pending edit, so it happens only on a
// user action on a panel, when a row that a filter reads moves to another id, and when a tab
// with a filter panel comes to the front and its filter is out of date.
#include <QCheckBox>
#include <QMetaObject>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FilterTexts.h"
#include "MainForm.h"
#include "store/DataModule.h"
#include "ui/DateEdit.h"
#include "ui/PageControl.h"
#include "ui/Toolkit.h"
#include "ui/db/DBGrid.h"

namespace ui {

namespace {

// The four filtered tables, as bits of a set.
enum FilterSet : unsigned {
    kProductsFilter = 1u << 0,
    kStoresStateFilter = 1u << 1,
    kReqPosFilter = 1u << 2,
    kRequestsFilter = 1u << 3,
};
constexpr FilterSet kAllFilters[] = {kProductsFilter, kStoresStateFilter, kReqPosFilter, kRequestsFilter};

// An empty table, or a table not open, reads as id 0.
std::int32_t currentId(const store::Field* idField) {
    return idField->DataSet().Active() ? idField->AsInteger() : 0;
}

bool editing(const store::Table& t) {
    return t.GetState() == store::Table::State::Edit || t.GetState() == store::Table::State::Insert;
}

std::string textOf(const DateEdit* box) { return box->Text().toStdString(); }

class Nesting {
public:
    explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int& depth_;
};

}  // namespace

// Owns the connections of the filter controls (cut when it goes, before the window's children)
// and the links on the picker data sources.
class TForm1::Filters : public QObject {
public:
    explicit Filters(TForm1& form) : form_(form) {}
    ~Filters() override { bind(nullptr); }

    void bind(store::TDM* dm);

    // Runs the steps of one handler. The outermost handler of a user action shows an error in the
    // standard error box; a nested one, started by a mirror step, hands the error back to that
    // step, so that it ends the whole action and is shown once.
    template <typename Steps> void run(Steps&& steps);
    // Mirror steps: set the other tab's control, running its handler if the value changes.
    void mirror(QCheckBox* box, bool on);
    void mirror(DateEdit* box, const QString& text);

    void applyProducts();
    void applyStoresState();
    void refreshStoresState();
    void updateReqPos();
    void updateRequests();

    // Re-applies those of `filters` whose text no longer matches the rows they read.
    void follow(unsigned filters);
    // The same, once the current event is done: row moves are told in the middle of table
    // operations, where no filter may be assigned and no error box shown.
    void followLater(unsigned filters);
    unsigned filtersOfPage(int index) const;

private:
    // Watches the current row of a picker's table for the filters that read it.
    class RowWatch : public store::DataLink {
    public:
        RowWatch(Filters& owner, store::DataSource& source, unsigned filters)
            : owner_(owner), source_(source), filters_(filters) {
            source_.AddLink(this);
        }
        ~RowWatch() override { source_.RemoveLink(this); }
        RowWatch(const RowWatch&) = delete;
        RowWatch& operator=(const RowWatch&) = delete;

        void ActiveChanged() override { owner_.followLater(filters_); }
        void DataSetChanged() override { owner_.followLater(filters_); }
        void DataSetScrolled() override { owner_.followLater(filters_); }
        void StateChanged() override { owner_.followLater(filters_); }  // a new row stored

    private:
        Filters& owner_;
        store::DataSource& source_;
        unsigned filters_;
    };

    store::TDM* ready() const {
        store::TDM* dm = form_.dm_;
        return dm && dm->IsOpen() ? dm : nullptr;
    }
    std::string productsText(store::TDM& dm) const;
    std::string storesStateText(store::TDM& dm) const;
    std::string reqPosText(store::TDM& dm) const;
    std::string requestsText(store::TDM& dm) const;
    std::string textOfFilter(store::TDM& dm, FilterSet filter) const;
    store::Table& tableOf(store::TDM& dm, FilterSet filter) const;
    bool rowsInEdit(store::TDM& dm, FilterSet filter) const;
    void reapply(FilterSet filter);
    template <typename Build> void apply(FilterSet filter, store::Table& table, Build build);
    void takeNestedError();
    void tell();  // shows the error being handled

    TForm1& form_;
    std::vector<std::unique_ptr<RowWatch>> watches_;
    int depth_ = 0;                    // handlers running now, nested ones included
    std::exception_ptr nestedError_;   // raised by a nested handler, for its mirror step
    unsigned told_ = 0;                // filters not run successfully since an error was shown
    unsigned pending_ = 0;             // filters to follow once the current event is done
    unsigned assigned_ = 0;            // filters assigned by the action running
};

void TForm1::FiltersDeleter::operator()(Filters* filters) const { delete filters; }

void TForm1::bindFilters(store::TDM* dm) {
    if (filters_) filters_->bind(dm);
}

void TForm1::Filters::bind(store::TDM* dm) {
    watches_.clear();
    pending_ = 0;
    told_ = 0;
    if (!dm) return;
    watches_.push_back(std::make_unique<RowWatch>(*this, dm->SCategories, kProductsFilter));
    watches_.push_back(
        std::make_unique<RowWatch>(*this, dm->SStoresList, kStoresStateFilter | kReqPosFilter));
    watches_.push_back(std::make_unique<RowWatch>(*this, dm->SCurrencies, kReqPosFilter));
    watches_.push_back(std::make_unique<RowWatch>(*this, dm->SRequests, kReqPosFilter));
    watches_.push_back(std::make_unique<RowWatch>(*this, dm->SCustomers, kRequestsFilter));
    followLater(kProductsFilter | kStoresStateFilter | kReqPosFilter | kRequestsFilter);
}

template <typename Steps> void TForm1::Filters::run(Steps&& steps) {
    if (depth_ == 0) assigned_ = 0;
    try {
        Nesting nesting(depth_);
        steps();
    } catch (...) {
        if (depth_ > 0) {
            nestedError_ = std::current_exception();
            return;
        }
        nestedError_ = nullptr;
        tell();
        return;
    }
    if (depth_ == 0 && nestedError_) {
        // A handler nested without a mirror step (code set a control): its error still shows.
        try {
            std::rethrow_exception(std::exchange(nestedError_, nullptr));
        } catch (...) {
            tell();
        }
    }
}

void TForm1::Filters::tell() {
    told_ = kProductsFilter | kStoresStateFilter | kReqPosFilter | kRequestsFilter;
    showCurrentException();
}

void TForm1::Filters::takeNestedError() {
    if (nestedError_) std::rethrow_exception(std::exchange(nestedError_, nullptr));
}

void TForm1::Filters::mirror(QCheckBox* box, bool on) {
    if (box->isChecked() != on) box->setChecked(on);
    takeNestedError();
}

void TForm1::Filters::mirror(DateEdit* box, const QString& text) {
    // Setting even an equal text would put the cursor at the end of a box being typed in.
    if (box->Text() != text) box->SetText(text);
    takeNestedError();
}

template <typename Build> void TForm1::Filters::apply(FilterSet filter, store::Table& table, Build build) {
    const std::string text = build();
    // The category switch's two handlers both assign the same text in one action; the second
    // assignment would only filter the table again to the same rows, with the same first row.
    if ((assigned_ & filter) && table.Filter() == text) return;
    table.SetFilter(text);  // a refused text keeps the previous filter
    assigned_ |= filter;
    told_ &= ~filter;
}

std::string TForm1::Filters::productsText(store::TDM& dm) const {
    if (!form_.ProductsCategoryCheck->isChecked()) return {};
    return CategoryFilterText(currentId(dm.CategoriesID));
}

std::string TForm1::Filters::storesStateText(store::TDM& dm) const {
    if (!form_.StoresStateStoreCheck->isChecked()) return {};
    return StoreFilterText(currentId(dm.StoresListID));
}

std::string TForm1::Filters::reqPosText(store::TDM& dm) const {
    ReqPosFilterSettings s;
    s.byStore = form_.ReqPosStoreCheck->isChecked();
    if (s.byStore) s.storeId = currentId(dm.StoresListID);
    s.byCurrency = form_.ReqPosCurrencyCheck->isChecked();
    if (s.byCurrency) s.currencyId = currentId(dm.CurrenciesID);
    s.dates.fromOn = form_.FromCheck->isChecked();
    s.dates.fromText = textOf(form_.FromEdit);
    s.dates.toOn = form_.ToCheck->isChecked();
    s.dates.toText = textOf(form_.ToEdit);
    s.byRequest = form_.ReqPosByRequest->isChecked();
    if (s.byRequest) s.requestId = currentId(dm.RequestsID);
    return ReqPosFilterText(s, dm.traits());
}

std::string TForm1::Filters::requestsText(store::TDM& dm) const {
    RequestsFilterSettings s;
    s.byCustomer = form_.RequestsCustomerCheck->isChecked();
    if (s.byCustomer) s.customerId = currentId(dm.CustomersID);
    s.dates.fromOn = form_.RFromCheck->isChecked();
    s.dates.fromText = textOf(form_.RFromEdit);
    s.dates.toOn = form_.RToCheck->isChecked();
    s.dates.toText = textOf(form_.RToEdit);
    s.closedFilter = form_.ClosedFilter->isChecked();
    s.closedOnly = form_.ClosedCheck->isChecked();
    return RequestsFilterText(s, dm.traits());
}

void TForm1::Filters::applyProducts() {
    if (store::TDM* dm = ready()) apply(kProductsFilter, dm->Products, [&] { return productsText(*dm); });
}

void TForm1::Filters::applyStoresState() {
    if (store::TDM* dm = ready())
        apply(kStoresStateFilter, dm->StoresState, [&] { return storesStateText(*dm); });
}

void TForm1::Filters::refreshStoresState() {
    if (store::TDM* dm = ready()) dm->StoresState.Refresh();
}

void TForm1::Filters::updateReqPos() {
    TForm1& f = form_;
    mirror(f.RFromCheck, f.FromCheck->isChecked());
    mirror(f.RToCheck, f.ToCheck->isChecked());
    mirror(f.RFromEdit, f.FromEdit->Text());
    mirror(f.RToEdit, f.ToEdit->Text());
    if (store::TDM* dm = ready()) apply(kReqPosFilter, dm->ReqPos, [&] { return reqPosText(*dm); });
}

void TForm1::Filters::updateRequests() {
    TForm1& f = form_;
    mirror(f.FromCheck, f.RFromCheck->isChecked());
    mirror(f.ToCheck, f.RToCheck->isChecked());
    mirror(f.FromEdit, f.RFromEdit->Text());
    mirror(f.ToEdit, f.RToEdit->Text());
    if (store::TDM* dm = ready()) apply(kRequestsFilter, dm->Requests, [&] { return requestsText(*dm); });
}

std::string TForm1::Filters::textOfFilter(store::TDM& dm, FilterSet filter) const {
    switch (filter) {
    case kProductsFilter: return productsText(dm);
    case kStoresStateFilter: return storesStateText(dm);
    case kReqPosFilter: return reqPosText(dm);
    case kRequestsFilter: return requestsText(dm);
    }
    return {};
}

store::Table& TForm1::Filters::tableOf(store::TDM& dm, FilterSet filter) const {
    switch (filter) {
    case kProductsFilter: return dm.Products;
    case kStoresStateFilter: return dm.StoresState;
    case kReqPosFilter: return dm.ReqPos;
    case kRequestsFilter: return dm.Requests;
    }
    return dm.Requests;
}

// A row being edited or added in a picker's table has no settled id yet; the filter follows it
// once it is stored or cancelled.
bool TForm1::Filters::rowsInEdit(store::TDM& dm, FilterSet filter) const {
    const TForm1& f = form_;
    switch (filter) {
    case kProductsFilter: return f.ProductsCategoryCheck->isChecked() && editing(dm.Categories);
    case kStoresStateFilter: return f.StoresStateStoreCheck->isChecked() && editing(dm.StoresList);
    case kReqPosFilter:
        return (f.ReqPosStoreCheck->isChecked() && editing(dm.StoresList)) ||
               (f.ReqPosCurrencyCheck->isChecked() && editing(dm.Currencies)) ||
               (f.ReqPosByRequest->isChecked() && editing(dm.Requests));
    case kRequestsFilter: return f.RequestsCustomerCheck->isChecked() && editing(dm.Customers);
    }
    return false;
}

void TForm1::Filters::reapply(FilterSet filter) {
    switch (filter) {
    case kProductsFilter: applyProducts(); break;
    case kStoresStateFilter: applyStoresState(); break;
    case kReqPosFilter: updateReqPos(); break;
    case kRequestsFilter: updateRequests(); break;
    }
}

void TForm1::Filters::follow(unsigned filters) {
    store::TDM* dm = ready();
    // A command's batch ends with a change told to every table, which brings us back.
    if (!dm || dm->FBatchMode) return;
    for (FilterSet filter : kAllFilters) {
        if (!(filters & filter) || !tableOf(*dm, filter).Active() || rowsInEdit(*dm, filter)) continue;
        assigned_ = 0;
        try {
            Nesting nesting(depth_);
            if (textOfFilter(*dm, filter) != tableOf(*dm, filter).Filter()) reapply(filter);
        } catch (...) {
            nestedError_ = nullptr;
            // Once the user has been told, following rows does not bring the box up at each
            // step; it comes again when a run has succeeded in between, or on a panel action.
            if (!(told_ & filter)) tell();
        }
    }
}

void TForm1::Filters::followLater(unsigned filters) {
    const bool scheduled = pending_ != 0;
    pending_ |= filters;
    if (scheduled) return;
    QMetaObject::invokeMethod(
        this, [this] { follow(std::exchange(pending_, 0u)); }, Qt::QueuedConnection);
}

unsigned TForm1::Filters::filtersOfPage(int index) const {
    const QWidget* page = form_.PageControl1->page(index);
    if (page == form_.TabSheet1) return kProductsFilter;
    if (page == form_.TabSheet4) return kProductsFilter | kStoresStateFilter;
    if (page == form_.TabSheet6) return kReqPosFilter;
    if (page == form_.TabSheet8) return kRequestsFilter;
    return 0;
}

void TForm1::connectFilters() {
    filters_.reset(new Filters(*this));
    Filters* filters = filters_.get();

    auto onToggle = [this, filters](QCheckBox* box, void (TForm1::*handler)()) {
        connect(box, &QCheckBox::toggled, filters, [this, handler] { (this->*handler)(); });
    };
    auto onChange = [this, filters](DateEdit* edit, void (TForm1::*handler)()) {
        connect(edit, &QLineEdit::textChanged, filters, [this, handler] { (this->*handler)(); });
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

    auto onDraw = [this, filters](DBGrid* grid, void (TForm1::*handler)()) {
        connect(grid, &DBGrid::drawColumnCell, filters, [this, handler] { (this->*handler)(); });
    };
    onDraw(ProductsCategoryGrid, &TForm1::ProductsCategoryGridDrawColumnCell);
    onDraw(StoresStateCategoryGrid, &TForm1::StoresStateCategoryGridDrawColumnCell);
    onDraw(StoresStateStoreGrid, &TForm1::StoresStateStoreGridDrawColumnCell);
    onDraw(ReqPosStoreGrid, &TForm1::ReqPosStoreGridDrawColumnCell);
    onDraw(ReqPosCurrencyGrid, &TForm1::ReqPosCurrencyGridDrawColumnCell);
    onDraw(RequestsCustomerGrid, &TForm1::RequestsCustomerGridDrawColumnCell);

    connect(PageControl1, &PageControl::currentChanged, filters,
            [filters](int index) { filters->follow(filters->filtersOfPage(index)); });
}

void TForm1::ProductsCategoryCheckClick() {
    filters_->run([this] {
        filters_->mirror(StoresStateCategoryCheck, ProductsCategoryCheck->isChecked());
        filters_->applyProducts();
    });
}

void TForm1::StoresStateCategoryCheckClick() {
    filters_->run([this] {
        filters_->mirror(ProductsCategoryCheck, StoresStateCategoryCheck->isChecked());
        filters_->applyProducts();
        // The stock rows show the products' names and prices through lookups.
        if (!ProductsCategoryCheck->isChecked()) filters_->refreshStoresState();
    });
}

void TForm1::StoresStateStoreCheckClick() {
    filters_->run([this] {
        filters_->mirror(ReqPosStoreCheck, StoresStateStoreCheck->isChecked());
        filters_->applyStoresState();
    });
}

void TForm1::ReqPosStoreCheckClick() {
    filters_->run([this] {
        filters_->mirror(StoresStateStoreCheck, ReqPosStoreCheck->isChecked());
        filters_->updateReqPos();
    });
}

void TForm1::ReqPosCurrencyCheckClick() {
    filters_->run([this] { filters_->updateReqPos(); });
}

void TForm1::RequestsCustomerCheckClick() {
    filters_->run([this] { filters_->updateRequests(); });
}

void TForm1::UpdateReqPosFilter() {
    filters_->run([this] { filters_->updateReqPos(); });
}

void TForm1::UpdateRequestsFilter() {
    filters_->run([this] { filters_->updateRequests(); });
}

// The pickers' own drawing paints their cells. Nothing here touches a filter: painting comes with
// every tooltip and exposed window, and a filter assignment would move the narrowed grid back to
// its first row and store a half-typed edit.
void TForm1::ProductsCategoryGridDrawColumnCell() {}
void TForm1::StoresStateCategoryGridDrawColumnCell() {}
void TForm1::StoresStateStoreGridDrawColumnCell() {}
void TForm1::ReqPosStoreGridDrawColumnCell() {}
void TForm1::ReqPosCurrencyGridDrawColumnCell() {}
void TForm1::RequestsCustomerGridDrawColumnCell() {}

}  // namespace ui
