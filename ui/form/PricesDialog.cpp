/*
 * Gathers a price change from radio buttons, a typed number, a rounding and an optional currency,
 * and shows what it would do while the user is still choosing. A changed control leads to
 * UpdatePreview, which calls Plan, which has Change read the controls and hands the result to
 * prices::PlanPriceChange. The controls are the only state of the choice, so each Plan works from
 * them as they stand. An exception from Plan ends as text under the preview, with the Yes button
 * left disabled. Accepting only closes the dialog: no price is written here.
 */
#include "PricesDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "store/DataModule.h"
#include "store/TableScan.h"
#include "ui/db/CellText.h"

namespace ui {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Hands the widget back in its own type, so that creating, naming and storing it fit in one
// expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QString money(double v) { return cellText(store::Value{v}, store::FieldType::Float); }

// "100 → 107,5", or the value alone when it stays.
QString fromTo(double was, double now) { return was == now ? money(was) : money(was) + text(" → ") + money(now); }
// Equal texts give one value; otherwise both are shown, so an empty old currency and a new "EUR"
// read as " → EUR".
QString fromTo(const std::string& was, const std::string& now) {
    const QString a = QString::fromStdString(was), b = QString::fromStdString(now);
    return a == b ? a : a + text(" → ") + b;
}

// The order here is the order of the items in RoundingBox, and Change uses the box's index to look
// up this table. Fill the box from nothing else, or the caption and the rounding part ways.
const struct {
    const char* caption;
    prices::Rounding rounding;
} kRoundings[] = {
    {"до 0,01", prices::Rounding::Cent}, {"до 0,1", prices::Rounding::Tenth}, {"до 1", prices::Rounding::Whole},
    {"до 10", prices::Rounding::Ten},    {"до ,90", prices::Rounding::End90}, {"до ,99", prices::Rounding::End99},
};

}  // namespace

// The widget pointers have no initial values, so the signals are connected only after all the
// widgets exist; a setChecked that reached UpdatePreview earlier would use an unset PreviewList.
// dm is kept by reference and must outlive the dialog. selected is moved from in the initialiser
// list, so the body reads selected_.
PricesDialog::PricesDialog(store::TDM& dm, std::vector<std::int64_t> selected, QWidget* parent)
    : QDialog(parent), dm_(dm), selected_(std::move(selected)) {
    setObjectName(QStringLiteral("PricesDialog"));
    setWindowTitle(text("Изменить цены"));
    if (parent) setFont(parent->font());  // a window of its own takes no font from its owner

    // Radio buttons exclude each other within one parent. Giving each set its own group box as
    // parent is what lets the three choices stand side by side.
    auto* which = named(new QGroupBox(text("Какую цену"), this), "WhichGroup");
    PriceRadio = named(new QRadioButton(text("Цена"), which), "PriceRadio");
    CostRadio = named(new QRadioButton(text("Себестоимость"), which), "CostRadio");
    BothRadio = named(new QRadioButton(text("Обе"), which), "BothRadio");
    PriceRadio->setChecked(true);
    auto* whichLayout = new QHBoxLayout(which);
    for (QRadioButton* r : {PriceRadio, CostRadio, BothRadio}) whichLayout->addWidget(r);
    whichLayout->addStretch();

    auto* rows = named(new QGroupBox(text("Каких товаров"), this), "RowsGroup");
    // This count is taken once, when the dialog is built; the question under the preview takes its
    // count from the plan instead.
    ShownRowsRadio = named(new QRadioButton(text("показанных в таблице (с фильтром): %1").arg(dm.Products.RecordCount()), rows),
                           "ShownRowsRadio");
    SelectedRowsRadio = named(
        new QRadioButton(text("только выделенных: %1").arg(static_cast<int>(selected_.size())), rows), "SelectedRowsRadio");
    ShownRowsRadio->setChecked(true);
    // With nothing selected in the grid this choice cannot be clicked, which keeps the user from
    // planning over an empty list.
    SelectedRowsRadio->setEnabled(!selected_.empty());
    auto* rowsLayout = new QHBoxLayout(rows);
    rowsLayout->addWidget(ShownRowsRadio);
    rowsLayout->addWidget(SelectedRowsRadio);
    rowsLayout->addStretch();

    auto* how = named(new QGroupBox(text("Как"), this), "HowGroup");
    PercentRadio = named(new QRadioButton(text("изменить на процент"), how), "PercentRadio");
    AddRadio = named(new QRadioButton(text("прибавить сумму"), how), "AddRadio");
    SetRadio = named(new QRadioButton(text("установить сумму"), how), "SetRadio");
    MultiplyRadio = named(new QRadioButton(text("умножить на"), how), "MultiplyRadio");
    MarkupRadio = named(new QRadioButton(text("Цена = Себестоимость × (1 + наценка %)"), how), "MarkupRadio");
    PercentRadio->setChecked(true);
    // A number from the start, so that the first preview does not open with the request to enter
    // one.
    AmountEdit = named(new QLineEdit(QStringLiteral("0"), how), "AmountEdit");
    AmountEdit->setMaximumWidth(100);
    RoundingBox = named(new QComboBox(how), "RoundingBox");
    for (const auto& r : kRoundings) RoundingBox->addItem(text(r.caption));
    CurrencyCheck = named(new QCheckBox(text("перевести в валюту"), how), "CurrencyCheck");
    CurrencyBox = named(new QComboBox(how), "CurrencyBox");
    {
        // Every currency with its rate; the change itself refuses one without a rate.
        store::TableScan scan(dm.Currencies);
        const int id = dm.CurrenciesID->Index(), name = dm.CurrenciesNAME->Index(), rate = dm.CurrenciesRATE->Index();
        while (scan.next()) {
            const store::Value& key = scan.values()[static_cast<std::size_t>(id)];
            const auto* number = std::get_if<std::int64_t>(&key);
            // A key that holds no integer gives no ID for Change to read back later, so the row is
            // not offered.
            if (!number) continue;
            CurrencyBox->addItem(cellText(scan.values()[static_cast<std::size_t>(name)], store::FieldType::Text) +
                                     text(" (курс ") +
                                     cellText(scan.values()[static_cast<std::size_t>(rate)], store::FieldType::Float) +
                                     QLatin1Char(')'),
                                 QVariant::fromValue<qlonglong>(*number));
        }
    }
    CurrencyBox->setEnabled(false);
    // With no currency listed the box cannot be ticked, and Change leaves the currency alone.
    CurrencyCheck->setEnabled(CurrencyBox->count() > 0);
    auto* howLayout = new QGridLayout(how);
    howLayout->addWidget(PercentRadio, 0, 0);
    howLayout->addWidget(AddRadio, 1, 0);
    howLayout->addWidget(SetRadio, 2, 0);
    howLayout->addWidget(MultiplyRadio, 3, 0);
    howLayout->addWidget(MarkupRadio, 4, 0, 1, 2);
    howLayout->addWidget(named(new QLabel(text("Число:"), how), "AmountLabel"), 0, 1);
    howLayout->addWidget(AmountEdit, 0, 2);
    howLayout->addWidget(named(new QLabel(text("Округлить:"), how), "RoundingLabel"), 1, 1);
    howLayout->addWidget(RoundingBox, 1, 2);
    howLayout->addWidget(CurrencyCheck, 2, 1);
    howLayout->addWidget(CurrencyBox, 2, 2);
    howLayout->setColumnStretch(0, 1);

    PreviewList = named(new QTreeWidget(this), "PreviewList");
    PreviewList->setRootIsDecorated(false);
    PreviewList->setHeaderLabels({text("Наименование"), text("Цена"), text("Себестоимость"), text("Валюта")});
    // Otherwise the currency column would grow past its 90. The four widths come to 480, within
    // the 520 the dialog opens with.
    PreviewList->header()->setStretchLastSection(false);
    PreviewList->setColumnWidth(0, 170);
    PreviewList->setColumnWidth(1, 110);
    PreviewList->setColumnWidth(2, 110);
    PreviewList->setColumnWidth(3, 90);
    CountLabel = named(new QLabel(this), "CountLabel");
    CountLabel->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    YesButton = named(buttons->addButton(text("Да"), QDialogButtonBox::AcceptRole), "YesButton");
    NoButton = named(buttons->addButton(text("Нет"), QDialogButtonBox::RejectRole), "NoButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(which);
    layout->addWidget(rows);
    layout->addWidget(how);
    layout->addWidget(named(new QLabel(text("Первые изменения:"), this), "PreviewLabel"));
    layout->addWidget(PreviewList, 1);
    layout->addWidget(CountLabel);
    layout->addWidget(buttons);
    resize(520, 520);
    // The number is what one types first.
    AmountEdit->setFocus();
    AmountEdit->selectAll();

    // The markup sets the price alone.
    auto methodChanged = [this] {
        const bool markup = MarkupRadio->isChecked();
        // When Cost or Both was chosen, this fires PriceRadio's toggled and runs the handler below
        // once more inside itself. The inner run finds PriceRadio already checked, so it goes no
        // deeper; the preview is merely worked out twice. Leaving the markup enables the other two
        // again but does not bring the earlier choice back.
        if (markup) PriceRadio->setChecked(true);
        CostRadio->setEnabled(!markup);
        BothRadio->setEnabled(!markup);
    };
    for (QRadioButton* r : {PriceRadio, CostRadio, BothRadio, ShownRowsRadio, SelectedRowsRadio, PercentRadio, AddRadio,
                            SetRadio, MultiplyRadio, MarkupRadio})
        connect(r, &QRadioButton::toggled, this, [this, methodChanged](bool on) {
            // One click toggles two buttons, the old one off and the new one on; only the second
            // counts, when the new choice is already in place.
            if (!on) return;
            methodChanged();
            UpdatePreview();
        });
    connect(AmountEdit, &QLineEdit::textChanged, this, &PricesDialog::UpdatePreview);
    connect(RoundingBox, &QComboBox::currentIndexChanged, this, &PricesDialog::UpdatePreview);
    connect(CurrencyCheck, &QCheckBox::toggled, this, [this](bool on) {
        CurrencyBox->setEnabled(on);
        UpdatePreview();
    });
    connect(CurrencyBox, &QComboBox::currentIndexChanged, this, &PricesDialog::UpdatePreview);
    // The defaults were set before the signals were connected, so the first preview has to be
    // asked for.
    UpdatePreview();
}

// Reads the controls without changing them. why may be null and is written only when the result is
// nullopt.
std::optional<prices::PriceChange> PricesDialog::Change(QString* why) const {
    prices::PriceChange c;
    c.which = PriceRadio->isChecked() ? prices::Which::Price
              : CostRadio->isChecked() ? prices::Which::Cost
                                       : prices::Which::Both;
    c.method = AddRadio->isChecked()        ? prices::Method::Add
               : SetRadio->isChecked()      ? prices::Method::Set
               : MultiplyRadio->isChecked() ? prices::Method::Multiply
               : MarkupRadio->isChecked()   ? prices::Method::Markup
                                            : prices::Method::Percent;
    QString typed = AmountEdit->text().trimmed();
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
    typed.remove(QChar(0x00A0)).remove(QLatin1Char(' '));
    bool ok = false;
    c.amount = typed.toDouble(&ok);
    if (!ok || !std::isfinite(c.amount)) {
        if (why) *why = text("Введите число, например 7,5");
        return std::nullopt;
    }
    // A combo box without a current item has index -1, which falls back to the first entry, Cent.
    c.rounding = kRoundings[std::max(0, RoundingBox->currentIndex())].rounding;
    if (CurrencyCheck->isChecked() && CurrencyBox->currentIndex() >= 0)
        c.currencyId = static_cast<std::int32_t>(CurrencyBox->currentData().toLongLong());
    return c;
}

// An unreadable amount becomes a PriceError here, so a caller has one way of failing to handle.
// The message travels as UTF-8 and is decoded again in UpdatePreview.
prices::PricePlan PricesDialog::Plan() const {
    QString why;
    const std::optional<prices::PriceChange> change = Change(&why);
    if (!change) throw prices::PriceError(why.toStdString());
    // A null list stands for the rows shown; otherwise the plan is held to the selected IDs.
    return prices::PlanPriceChange(dm_, *change, SelectedRowsRadio->isChecked() ? &selected_ : nullptr);
}

// The list is emptied and Yes disabled before anything can throw, so a failed plan leaves neither
// old lines nor a way to accept.
void PricesDialog::UpdatePreview() {
    PreviewList->clear();
    YesButton->setEnabled(false);
    try {
        const prices::PricePlan plan = Plan();
        // Only the first kPreviewRows lines are listed; the counts in the question cover the whole
        // plan.
        for (std::size_t i = 0; i < plan.lines.size() && i < static_cast<std::size_t>(kPreviewRows); ++i) {
            const prices::PriceLine& l = plan.lines[i];
            PreviewList->addTopLevelItem(new QTreeWidgetItem(
                {QString::fromStdString(l.name), fromTo(l.oldPrice, l.newPrice), fromTo(l.oldCost, l.newCost),
                 fromTo(l.oldCurrency, l.newCurrency)}));
        }
        // Each arg fills the lowest marker left, so changed() must come before rows: 12 changes
        // among 50 products read "12 из 50".
        QString question = plan.changed() == 0
                               ? text("Ни одна цена не изменится (товаров: %1).").arg(plan.rows)
                               : text("Изменить цены товаров: %1 из %2? Перед изменением таблицы сохранятся в "
                                      "резервной копии.")
                                     .arg(plan.changed())
                                     .arg(plan.rows);
        if (plan.notConverted > 0)
            question += text(" Не пересчитано (у валюты нет курса): %1.").arg(plan.notConverted);
        if (plan.notNumbers > 0) question += text(" Цена не число: %1.").arg(plan.notNumbers);
        CountLabel->setText(question);
        YesButton->setEnabled(plan.changed() > 0);
    } catch (const std::exception& e) {
        CountLabel->setText(QString::fromUtf8(e.what()));
    }
}

}  // namespace ui
