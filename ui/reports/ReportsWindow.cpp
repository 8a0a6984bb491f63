#include "ReportsWindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QFontDatabase>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QFont>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QScrollArea>
#include <QGuiApplication>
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

constexpr int kChartViewLeast = 120;  // pixels

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The category axis of a chart: more categories than labels fit get every k-th labelled, the
// first and the last always; the others get distinct blank names, as the axis needs.
QBarCategoryAxis* categoryAxisOf(const reports::ChartData& data, bool upright) {
    const qsizetype every = std::max<qsizetype>(1, (static_cast<qsizetype>(data.categories.size()) + 31) / 32);
    QStringList categories;
    for (std::size_t i = 0; i < data.categories.size(); ++i) {
        const auto n = static_cast<qsizetype>(i);
        const bool last = i + 1 == data.categories.size();
        if (last || (n % every == 0 && n + every < static_cast<qsizetype>(data.categories.size()))) categories << text(data.categories[i]);
        else categories << QString(n + 1, QChar(0x200B));
    }
    if (data.horizontal) std::reverse(categories.begin(), categories.end());
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    categoryAxis->setTruncateLabels(false);  // a name cut to "..." says nothing
    categoryAxis->setLabelsFont(QApplication::font());
    // Upright labels take the least room across: the axis drops a label wider than its bar group.
    // The window's bitmap font cannot be turned on its side (its letters come out in pieces):
    // upright labels are set in the desktop's scalable font, at the window font's size.
    if (upright) {
        QFont scalable = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (QApplication::font().pointSizeF() > 0) scalable.setPointSizeF(QApplication::font().pointSizeF());
        categoryAxis->setLabelsFont(scalable);
        categoryAxis->setLabelsAngle(-90);
    }
    return categoryAxis;
}

// A quantity over time: one line per series with a point at each category, whole numbers on the scale.
QChart* buildLineChart(QChart* chart, const reports::ChartData& data, bool upright) {
    double lo = 0, hi = 0;
    std::vector<QLineSeries*> lines;
    for (const auto& s : data.series) {
        auto* series = new QLineSeries;
        series->setName(text(s.name));
        series->setPointsVisible(true);
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            const double v = s.values[i];
            if (!std::isfinite(v)) continue;
            series->append(static_cast<double>(i), v);
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        chart->addSeries(series);
        lines.push_back(series);
    }
    QBarCategoryAxis* categoryAxis = categoryAxisOf(data, upright);
    auto* valueAxis = new QValueAxis;
    valueAxis->setRange(lo, hi > lo ? hi : lo + 1);
    valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat(QStringLiteral("%.0f"));
    valueAxis->setLabelsFont(QApplication::font());
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    for (QLineSeries* series : lines) {
        series->attachAxis(categoryAxis);
        series->attachAxis(valueAxis);
    }
    return chart;
}

// The chart of figures: grouped bars, horizontal ones listing the first category on top.
QChart* buildChart(const reports::ChartData& data, bool upright) {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    // The chart's theme brings its own larger fonts; the window has one.
    const QFont font = QApplication::font();
    chart->setTitleFont(font);
    chart->legend()->setFont(font);
    // Axis figures as the table writes them: a decimal comma, thousands apart.
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    if (!data.note.empty()) chart->setTitle(text(data.note));
    if (data.categories.empty()) return chart;
    if (data.lines && !data.horizontal) return buildLineChart(chart, data, upright);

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

    QBarCategoryAxis* categoryAxis = categoryAxisOf(data, upright);
    auto* valueAxis = new QValueAxis;
    valueAxis->setRange(lo, hi > lo ? hi : lo + 1);
    valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat(QStringLiteral("%.2f"));
    valueAxis->setLabelsFont(font);
    chart->addAxis(categoryAxis, data.horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, data.horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
    return chart;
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
    ProductBox = new QComboBox(this);
    ProductBox->setObjectName(QStringLiteral("ProductBox"));
    ProductBox->setMinimumContentsLength(10);
    ProductBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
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
    // Sized by its hint when laid out, so in the font the window ends up with.
    FromEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ToCheck = new QCheckBox(text("До:"), this);
    ToCheck->setObjectName(QStringLiteral("ToCheck"));
    ToEdit = new DateEdit(text("01.01.2002"), this);
    ToEdit->setObjectName(QStringLiteral("ToEdit"));
    ToEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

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
    ChartView->setMinimumHeight(kChartViewLeast);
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
    options->addStretch(1);

    // The reorder's and the price list's own options, on a row of their own so that the window
    // still fits a small screen.
    auto* listOptions = new QHBoxLayout;
    listOptions->addWidget(caption("Дней продаж:", this));
    listOptions->addWidget(DaysBox);
    listOptions->addSpacing(8);
    listOptions->addWidget(caption("Запас на дней:", this));
    listOptions->addWidget(CoverBox);
    listOptions->addSpacing(8);
    listOptions->addWidget(caption("Категория:", this));
    listOptions->addWidget(CategoryBox);
    listOptions->addSpacing(8);
    listOptions->addWidget(caption("Товар:", this));
    listOptions->addWidget(ProductBox);
    listOptions->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->addWidget(Message, 1);
    actions->addWidget(SaveTableButton);
    actions->addWidget(SavePdfButton);
    actions->addWidget(PrintButton);

    auto* split = new QSplitter(Qt::Vertical, this);
    // A chart taller than its share of the window scrolls, rather than taking the table's room.
    auto* chartScroll = new QScrollArea(this);
    chartScroll->setObjectName(QStringLiteral("ChartScroll"));
    chartScroll->setWidgetResizable(true);
    chartScroll->setFrameShape(QFrame::NoFrame);
    chartScroll->setWidget(ChartView);
    split->addWidget(chartScroll);
    auto* below = new QWidget(this);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(Table, 1);
    belowLayout->addWidget(Notes);
    split->addWidget(below);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    split->setSizes({300, 200});  // in proportion, whatever the scrolled chart's own size

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(kind);
    layout->addLayout(options);
    layout->addLayout(listOptions);
    layout->addLayout(actions);
    layout->addWidget(split, 1);

    auto refresh = [this] { Refresh(); };
    connect(KindBox, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(StoreBox, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(GroupingBox, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
    connect(TopBox, qOverload<int>(&QSpinBox::valueChanged), this, refresh);
    for (QComboBox* box : {CurrencyBox, CategoryBox, ProductBox}) connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, refresh);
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
    fillPicker(ProductBox, store::TableId::Products, "Все товары");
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
    ProductBox->setEnabled(def.hasProduct);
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
        if (ProductBox->currentData().isValid()) o.productId = ProductBox->currentData().toInt();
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
    const reports::ChartData data = Chart();
    // Room for every label: a chart of more bars than the view holds is scrolled, not crowded
    // (the axis would drop labels, the first among them).
    const QFontMetrics fm = ChartView->fontMetrics();
    const int line = fm.height() + 4;
    const int bars = static_cast<int>(data.categories.size());
    int widest = 0;
    for (const auto& c : data.categories) widest = std::max(widest, fm.horizontalAdvance(text(c)));
    const int group = bars > 0 ? std::max(1, (ChartView->width() - 120) / bars) : 1;
    const bool upright = !data.horizontal && bars > 8;
    reports::ChartData shownData = data;
    // Few bars of long names: each name over lines at its spaces (the axis writes rich text).
    if (!data.horizontal && !upright && widest > group * 9 / 10)
        for (auto& c : shownData.categories) c = QString(text(c)).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("<br>")).toStdString();
    // Bars across the window: a name wider than a third of it goes over two lines at its last comma
    // (product, store) or space, so that the axis does not cut its start.
    bool twoLines = false;
    if (data.horizontal && widest > ChartView->width() / 3) {
        for (auto& c : shownData.categories) {
            QString name = text(c);
            int at = name.lastIndexOf(QStringLiteral(", "));
            int skip = 2;
            if (at < 0) {
                at = name.lastIndexOf(QLatin1Char(' '), name.size() / 2 + 1);
                skip = 1;
            }
            if (at > 0) {
                name = name.left(at + (skip == 2 ? 1 : 0)).toHtmlEscaped() + QStringLiteral("<br>") +
                       name.mid(at + skip).toHtmlEscaped();
                twoLines = true;
            } else {
                name = name.toHtmlEscaped();
            }
            c = name.toStdString();
        }
    }
    QChart* chart = buildChart(shownData, upright);
    if (data.horizontal) chart->setMinimumHeight(bars * line * (twoLines ? 2 : 1) + 6 * line);
    else if (upright && widest > 6 * line) chart->setMinimumHeight(widest + 10 * line);
    // The view only ever grows its minimum to that of its charts: a tall chart shown before would
    // keep the next one in a scrolled view of its height.
    ChartView->setMinimumSize(0, kChartViewLeast);
    ChartView->setChart(chart);
    // A list has nothing to draw: the table takes the chart's room too.
    const bool charted = !data.categories.empty() || !result_.def;
    ChartView->setVisible(charted);
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("ChartScroll"))) scroll->setVisible(charted);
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

QRect ReportsWindow::FitOnScreen(QRect wanted, QMargins frame, QRect available) {
    const int extraW = frame.left() + frame.right(), extraH = frame.top() + frame.bottom();
    const int w = std::max(1, std::min(wanted.width(), available.width() - extraW));
    const int h = std::max(1, std::min(wanted.height(), available.height() - extraH));
    // The frame's corner stays on the area, and so does the opposite one.
    const int x = std::clamp(wanted.x() - frame.left(), available.left(), available.left() + available.width() - w - extraW);
    const int y = std::clamp(wanted.y() - frame.top(), available.top(), available.top() + available.height() - h - extraH);
    return QRect(x + frame.left(), y + frame.top(), w, h);
}

QString ReportsWindow::GeometryText() const {
    if (!placed_) return remembered_.isNull() ? QString() : QStringLiteral("%1 %2 %3 %4").arg(remembered_.x()).arg(remembered_.y()).arg(remembered_.width()).arg(remembered_.height());
    const QRect g = geometry();
    return QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

void ReportsWindow::SetGeometryText(const QString& text) {
    remembered_ = QRect();
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) return;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok || std::abs(v[i]) > 100000) return;
    }
    if (v[2] < 100 || v[3] < 100) return;
    remembered_ = QRect(v[0], v[1], v[2], v[3]);
}

void ReportsWindow::placeOnScreen() {
    // The remembered place on the screen that holds its centre, else the default size on the
    // screen of the main window, centred; either made to fit that screen's free area.
    QScreen* screen = nullptr;
    if (!remembered_.isNull()) screen = QGuiApplication::screenAt(remembered_.center());
    const bool remembered = screen != nullptr;
    if (!screen) screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // Before the window manager frames the window the frame is unknown: a title bar and borders
    // of a common size are assumed.
    QMargins frame(4, 30, 4, 4);
    if (frameGeometry() != geometry())
        frame = QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    QRect wanted = remembered ? remembered_ : QRect(QPoint(0, 0), QSize(900, 640));
    if (!remembered) wanted.moveCenter(available.center());
    const QRect fitted = FitOnScreen(wanted, frame, available);
    resize(fitted.size());
    move(fitted.topLeft() - QPoint(frame.left(), frame.top()));  // move() places the frame
}

void ReportsWindow::showEvent(QShowEvent* event) {
    if (!placed_ && isWindow()) {
        placeOnScreen();
        placed_ = true;
        // Once the window manager has framed the window its real frame is known: a frame larger
        // than assumed must not push the bottom off the screen.
        QTimer::singleShot(300, this, [this] {
            const QScreen* on = screen();
            const QRect g = geometry(), f = frameGeometry();
            if (!on || !isVisible() || f == g || on->availableGeometry().contains(f)) return;
            const QMargins frame(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
            const QRect fitted = FitOnScreen(g, frame, on->availableGeometry());
            resize(fitted.size());
            move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
        });
    }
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
        // The page painter's own chart, as the converter prints it: it keeps every label whole.
        reports::WriteReportPdf(reports::MakePrintedReport(result_, reports::OptionLines(result_, chosenStoreName())),
                                file->toStdString());
    });
}

void ReportsWindow::PrintClick() {
    if (!result_.def) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(text(result_.def->title));
    if (!dialogs().ChoosePrinter(this, printer)) return;
    guarded([&] {
        reports::PaintReport(printer, reports::MakePrintedReport(result_, reports::OptionLines(result_, chosenStoreName())));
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
