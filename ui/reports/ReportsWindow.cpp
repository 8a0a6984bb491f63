#include "ReportsWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ReportTableModel.h"
#include "reports/ReportPdf.h"
#include "store/Errors.h"
#include "reports/ReportQueries.h"
#include "store/Store.h"
#include "ui/DateEdit.h"
#include "ui/Toolkit.h"

namespace ui {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The chart of figures: grouped bars, horizontal ones listing the first category on top.
QChart* buildChart(const reports::ChartData& data) {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    if (data.categories.empty()) return chart;

    QAbstractBarSeries* series = data.horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                                 : static_cast<QAbstractBarSeries*>(new QBarSeries);
    double lo = 0, hi = 0;
    for (const auto& s : data.series) {
        auto* set = new QBarSet(text(s.name));
        std::vector<double> values = s.values;
        if (data.horizontal) std::reverse(values.begin(), values.end());
        for (double v : values) {
            set->append(v);
            if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        }
        series->append(set);
    }
    chart->addSeries(series);

    QStringList categories;
    for (const auto& c : data.categories) categories << text(c);
    if (data.horizontal) std::reverse(categories.begin(), categories.end());
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    categoryAxis->setTruncateLabels(false);  // a name cut to "..." says nothing
    if (!data.horizontal && categories.size() > 8) categoryAxis->setLabelsAngle(-60);
    auto* valueAxis = new QValueAxis;
    valueAxis->setRange(lo, hi > lo ? hi : lo + 1);
    valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat(QStringLiteral("%.10g"));
    chart->addAxis(categoryAxis, data.horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, data.horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
    return chart;
}

// Draws the chart onto a page: a chart of its own, laid out at a screen size of the area's shape,
// then scaled onto the page as drawing commands.
reports::ChartPainter chartPainter(reports::ChartData data) {
    return [data = std::move(data)](QPainter& painter, const QRectF& area) {
        QGraphicsScene scene;
        QChart* chart = buildChart(data);  // owned by the scene
        scene.addItem(chart);
        const QSizeF size(900, 900 * area.height() / area.width());
        chart->resize(size);
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
        scene.render(&painter, area, scene.sceneRect());
    };
}

QLabel* caption(const char* t, QWidget* parent) { return new QLabel(text(t), parent); }

}  // namespace

ReportsWindow::ReportsWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReportsWindow"));
    setWindowTitle(text("Отчёты"));

    KindBox = new QComboBox(this);
    KindBox->setObjectName(QStringLiteral("KindBox"));
    for (const reports::ReportDef& def : reports::ReportDefs()) KindBox->addItem(text(def.title));
    StoreBox = new QComboBox(this);
    StoreBox->setObjectName(QStringLiteral("StoreBox"));
    StoreBox->setMinimumContentsLength(14);
    StoreBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    GroupingBox = new QComboBox(this);
    GroupingBox->setObjectName(QStringLiteral("GroupingBox"));
    GroupingBox->addItems({text("по месяцам"), text("по дням")});
    TopBox = new QSpinBox(this);
    TopBox->setObjectName(QStringLiteral("TopBox"));
    TopBox->setRange(0, 99999);
    TopBox->setSpecialValueText(text("все"));
    TopBox->setValue(10);
    CurrencyBox = new QComboBox(this);
    CurrencyBox->setObjectName(QStringLiteral("CurrencyBox"));
    CurrencyBox->setMinimumContentsLength(10);
    CurrencyBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CategoryBox = new QComboBox(this);
    CategoryBox->setObjectName(QStringLiteral("CategoryBox"));
    CategoryBox->setMinimumContentsLength(12);
    CategoryBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DaysBox = new QSpinBox(this);
    DaysBox->setObjectName(QStringLiteral("DaysBox"));
    DaysBox->setRange(1, reports::kMaxReorderDays);
    DaysBox->setValue(30);
    CoverBox = new QSpinBox(this);
    CoverBox->setObjectName(QStringLiteral("CoverBox"));
    CoverBox->setRange(1, reports::kMaxReorderDays);
    CoverBox->setValue(14);

    // The date boxes of the revenue and requests tabs, with their switches.
    FromCheck = new QCheckBox(text("От:"), this);
    FromCheck->setObjectName(QStringLiteral("FromCheck"));
    FromEdit = new DateEdit(text("01.01.2001"), this);
    FromEdit->setObjectName(QStringLiteral("FromEdit"));
    FromEdit->setFixedSize(std::max(65, FromEdit->sizeHint().width()), 21);
    ToCheck = new QCheckBox(text("До:"), this);
    ToCheck->setObjectName(QStringLiteral("ToCheck"));
    ToEdit = new DateEdit(text("01.01.2002"), this);
    ToEdit->setObjectName(QStringLiteral("ToEdit"));
    ToEdit->setFixedSize(std::max(65, ToEdit->sizeHint().width()), 21);

    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setStyleSheet(QStringLiteral("color: #a00000"));
    SavePdfButton = new QPushButton(text("Сохранить в PDF…"), this);
    SavePdfButton->setObjectName(QStringLiteral("SavePdfButton"));
    PrintButton = new QPushButton(text("Печать…"), this);
    PrintButton->setObjectName(QStringLiteral("PrintButton"));
    SaveTableButton = new QPushButton(text("Сохранить таблицу…"), this);
    SaveTableButton->setObjectName(QStringLiteral("SaveTableButton"));
    Notes = new QLabel(this);
    Notes->setObjectName(QStringLiteral("Notes"));
    Notes->setWordWrap(true);
    Notes->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ChartView = new QChartView(this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setMinimumHeight(120);
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("Table"));
    model_ = new ReportTableModel(this);
    Table->setModel(model_);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 4);

    auto* kind = new QHBoxLayout;
    kind->addWidget(caption("Отчёт:", this));
    kind->addWidget(KindBox);
    kind->addSpacing(8);
    kind->addWidget(caption("Склад:", this));
    kind->addWidget(StoreBox, 1);
    kind->addSpacing(8);
    kind->addWidget(caption("Итого в валюте:", this));
    kind->addWidget(CurrencyBox);

    auto* options = new QHBoxLayout;
    options->addWidget(caption("Группировка:", this));
    options->addWidget(GroupingBox);
    options->addSpacing(8);
    options->addWidget(caption("Первые:", this));
    options->addWidget(TopBox);
    options->addSpacing(8);
    options->addWidget(FromCheck);
    options->addWidget(FromEdit);
    options->addSpacing(8);
    options->addWidget(ToCheck);
    options->addWidget(ToEdit);
    options->addSpacing(8);
    options->addWidget(caption("Дней продаж:", this));
    options->addWidget(DaysBox);
    options->addWidget(caption("Запас на дней:", this));
    options->addWidget(CoverBox);
    options->addSpacing(8);
    options->addWidget(caption("Категория:", this));
    options->addWidget(CategoryBox);
    options->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->addWidget(Message, 1);
    actions->addWidget(SaveTableButton);
    actions->addWidget(SavePdfButton);
    actions->addWidget(PrintButton);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ChartView);
    auto* below = new QWidget(this);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(Table, 1);
    belowLayout->addWidget(Notes);
    split->addWidget(below);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(kind);
    layout->addLayout(options);
    layout->addLayout(actions);
    layout->addWidget(split, 1);

    auto refresh = [this] { Refresh(); };
    connect(KindBox, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(StoreBox, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(GroupingBox, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(TopBox, qOverload<int>(&QSpinBox::valueChanged), this, refresh);
    for (QComboBox* box : {CurrencyBox, CategoryBox}) connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    for (QSpinBox* box : {DaysBox, CoverBox}) connect(box, qOverload<int>(&QSpinBox::valueChanged), this, refresh);
    for (QCheckBox* box : {FromCheck, ToCheck}) connect(box, &QCheckBox::toggled, this, refresh);
    for (DateEdit* box : {FromEdit, ToEdit}) connect(box, &QLineEdit::textChanged, this, refresh);
    connect(SavePdfButton, &QPushButton::clicked, this, [this] { SavePdfClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(SaveTableButton, &QPushButton::clicked, this, [this] { SaveTableClick(); });

    showReport();
}

ReportsWindow::~ReportsWindow() { model_->setResult(nullptr); }

void ReportsWindow::setStore(store::Store* s) {
    store_ = s;
    stale_ = true;
    // A hidden window reads the store when it is shown, so that binding costs nothing at start.
    if (isVisible()) Refresh();
}

void ReportsWindow::fillPicker(QComboBox* box, store::TableId table, const char* none) {
    const QVariant chosen = box->currentData();
    box->clear();
    box->addItem(text(none));
    if (store_ && store_->isOpen())
        for (const auto& [id, name] : reports::QueryNames(*store_, table))
            box->addItem(name.empty() ? QStringLiteral("№ %1").arg(id) : text(name), id);
    const int again = chosen.isValid() ? box->findData(chosen) : 0;
    box->setCurrentIndex(std::max(again, 0));
}

void ReportsWindow::fillStores() {
    fillPicker(StoreBox, store::TableId::StoresList, "Все склады");
    fillPicker(CurrencyBox, store::TableId::Currencies, "нет");
    fillPicker(CategoryBox, store::TableId::Categories, "Все категории");
}

void ReportsWindow::Refresh() {
    if (refreshing_) return;  // filling the store list moves its current row
    refreshing_ = true;
    const reports::ReportDef& def = reports::ReportDefs()[static_cast<std::size_t>(std::max(KindBox->currentIndex(), 0))];
    StoreBox->setEnabled(def.hasStore);
    GroupingBox->setEnabled(def.hasGrouping);
    TopBox->setEnabled(def.hasTop);
    CurrencyBox->setEnabled(def.hasInCurrency());
    CategoryBox->setEnabled(def.hasCategory);
    DaysBox->setEnabled(def.hasReorder);
    CoverBox->setEnabled(def.hasReorder);
    for (QWidget* w : {static_cast<QWidget*>(FromCheck), static_cast<QWidget*>(FromEdit),
                       static_cast<QWidget*>(ToCheck), static_cast<QWidget*>(ToEdit)})
        w->setEnabled(def.hasDates);

    result_ = reports::ReportResult{};
    Message->clear();
    guarded([&] {
        // Only when the stores may have changed: a long list takes time.
        if (outOfDate() || !store_ || !store_->isOpen()) fillStores();
        if (!store_ || !store_->isOpen()) return;
        shownGeneration_ = store_->db().writeGeneration();
        stale_ = false;
        reports::ReportOptions o;
        o.kind = def.kind;
        o.byDay = GroupingBox->currentIndex() == 1;
        o.top = TopBox->value();
        if (StoreBox->currentData().isValid()) o.storeId = StoreBox->currentData().toInt();
        if (CurrencyBox->currentData().isValid()) o.inCurrency = CurrencyBox->currentData().toInt();
        if (CategoryBox->currentData().isValid()) o.categoryId = CategoryBox->currentData().toInt();
        o.days = DaysBox->value();
        o.cover = CoverBox->value();
        auto day = [&](QCheckBox* on, DateEdit* box, std::optional<std::int32_t>& into) {
            if (!on->isChecked()) return true;
            into = reports::parseReportDay(box->Text().toStdString());
            if (!into) Message->setText(text("Неверная дата: «%1»").arg(box->Text()));
            return into.has_value();
        };
        if (!day(FromCheck, FromEdit, o.fromDay) || !day(ToCheck, ToEdit, o.toDay)) return;
        try {
            result_ = reports::RunReport(*store_, o);
        } catch (const reports::CurrencyError& e) {
            Message->setText(text(e.what()));  // the chosen currency has no rate: say so beside the options
        }
    });
    refreshing_ = false;
    showReport();
}

reports::ChartData ReportsWindow::Chart() const {
    return result_.def ? reports::MakeChart(result_) : reports::ChartData{};
}

void ReportsWindow::showReport() {
    model_->setResult(result_.def ? &result_ : nullptr);
    Table->resizeColumnsToContents();
    QChart* old = ChartView->chart();
    const reports::ChartData chart = Chart();
    ChartView->setChart(buildChart(chart));
    ChartView->setVisible(!chart.categories.empty() || !result_.def);  // a list has nothing to draw
    delete old;
    std::vector<std::string> notes;
    if (result_.def) notes = reports::NoteLines(result_);
    QStringList lines;
    for (const std::string& l : notes) lines << text(l);
    Notes->setText(lines.join(QLatin1Char('\n')));
    Notes->setVisible(!lines.isEmpty());
    if (result_.def && result_.rows.empty()) Message->setText(text("Нет данных"));
    SavePdfButton->setEnabled(result_.def != nullptr);
    PrintButton->setEnabled(result_.def != nullptr);
    SaveTableButton->setEnabled(result_.def != nullptr);
}

bool ReportsWindow::outOfDate() const {
    return stale_ || (store_ && store_->isOpen() && store_->db().writeGeneration() != shownGeneration_);
}

void ReportsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (outOfDate()) Refresh();  // rows edited in the main window since the report was made
}

void ReportsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Coming back to the window after an edit, an import or a clearing in the main window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && outOfDate()) Refresh();
}

void ReportsWindow::refuseStoreFile(const QString& file) const {
    if (store_) sheets::refuseFileOfStore(*store_, file.toStdString());
}

std::string ReportsWindow::chosenStoreName() const {
    return result_.options.storeId ? StoreBox->currentText().toStdString() : std::string();
}

void ReportsWindow::SavePdfClick() {
    if (!result_.def) return;
    const std::optional<QString> file = dialogs().ChooseSaveFile(
        this, text("Сохранить отчёт в PDF"), text(result_.def->title) + QStringLiteral(".pdf"),
        text("Документы PDF (*.pdf)"));
    if (!file) return;
    guarded([&] {
        refuseStoreFile(*file);
        reports::WriteReportPdf(reports::MakePrintedReport(result_, reports::OptionLines(result_, chosenStoreName())),
                                file->toStdString(), chartPainter(Chart()));
    });
}

void ReportsWindow::PrintClick() {
    if (!result_.def) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(text(result_.def->title));
    if (!dialogs().ChoosePrinter(this, printer)) return;
    guarded([&] {
        reports::PaintReport(printer, reports::MakePrintedReport(result_, reports::OptionLines(result_, chosenStoreName())),
                             chartPainter(Chart()));
    });
}

}  // namespace ui

namespace ui {

void ReportsWindow::SaveTableClick() {
    if (!result_.def) return;
    const std::optional<QString> file =
        dialogs().ChooseSaveFile(this, text("Сохранить таблицу отчёта"), text(result_.def->title) + QStringLiteral(".xlsx"),
                                 text("Книга Excel (*.xlsx);;Текст CSV для Excel (*.csv)"));
    if (!file) return;
    guarded([&] {
        refuseStoreFile(*file);
        reports::WriteReportSheet(result_, sheets::savedSheetFormat(file->toStdString()), file->toStdString());
    });
}

}  // namespace ui
