// The reports window over a real store: what its chart and table show against the report's
// CSV, options taking effect at once, a wrong date, and the PDF it saves and prints.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBarCategoryAxis>
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QApplication>
#include <QLayout>
#include <QLineSeries>
#include <QAbstractAxis>
#include <QFontInfo>
#include <QLegend>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "testing/ReportFixture.h"
#include "ReportsWindow.h"
#include "TestApp.h"
#include "testing/TestSupport.h"
#include "history/StockHistory.h"
#include "reports/Reports.h"
#include "store/Database.h"
#include "ui/DateEdit.h"

namespace ui {
namespace {

using namespace testing_support;
using Cells = std::vector<std::string>;

// Turns a report into rows of cells by writing it as CSV and reading that text back, so the tests
// compare the window with the report's own export. Row 0 is the header line and data starts at row
// 1, which the callers rely on in their index arithmetic. Lines are cut before quotes are looked
// at, so a quoted line break inside a field would split its row in two.
std::vector<Cells> csvRows(const reports::ReportResult& result) {
    std::ostringstream out;
    reports::WriteReportCsv(result, out);
    // The fixture's one text with a comma and quotes is a store name; split the rest plainly.
    std::vector<Cells> rows;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
        Cells cells;
        std::string field;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            // A doubled quote inside quotes stands for one quote, and the extra ++i steps over its
            // second half. A field written as "Киоск, у ""вокзала""" opens on the first quote,
            // keeps its comma, gains a quote on each side of вокзала and closes on the last one.
            // This test has to come before the plain toggle, which would otherwise swallow both
            // quotes.
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) cells.push_back(field), field.clear();
            else field += c;
        }
        // The last field has no comma after it, so it is pushed here. A line ending in a comma
        // thus gets an empty last cell, and an empty line gives one empty cell.
        cells.push_back(field);
        rows.push_back(cells);
    }
    return rows;
}

// The fixture's sums are below a thousand and exact in binary: printf rounds them as the window must,
// but for halves of a cent, which go away from zero.
// Thousands grouped with a no-break space, as the window writes money.
std::string twoDecimals(double v) {
    char buf[64];
    // Rounding first settles the halves: 0.125 becomes round(12.5) / 100 = 0.13, where printf
    // alone would take the exact half to the even digit and print 0.12.
    std::snprintf(buf, sizeof buf, "%.2f", std::round(v * 100) / 100);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    // A tiny negative such as -0.001 rounds to minus zero and would keep its sign in the text.
    if (s == "-0,00") return "0,00";
    const std::size_t sign = s[0] == '-' ? 1 : 0;
    // Works from the comma leftwards, so an insertion never moves a position still to be visited.
    // For "1234567,00" the comma is at 7: spaces go in at 4 and then at 1, and the loop stops with
    // 1 left. Counting the sign in the limit keeps "-123,00" from getting a space right after its
    // minus.
    for (std::size_t at = s.find(','); at > sign + 3; at -= 3) s.insert(at - 3, "\u00A0");
    return s;
}

// Reads the display text of a cell, formatted as the user sees it, and not the value behind it.
std::string shown(const QAbstractItemModel& model, int row, int column) {
    return model.index(row, column).data().toString().toStdString();
}

// (category, series) -> value, as the chart's bar sets hold them.
std::map<std::pair<std::string, std::string>, double> chartFigures(QChart* chart) {
    // Flattens every series into one map so that bar and line charts can be checked alike. Figures
    // are assigned, not added: if a category and series name occur twice, the last one stays.
    std::map<std::pair<std::string, std::string>, double> out;
    for (QAbstractSeries* s : chart->series()) {
        // Line series carry no bar sets, so they are read here: x is an index into the categories
        // of the attached axis and y the figure. A line without a category axis adds nothing.
        if (auto* line = qobject_cast<QLineSeries*>(s)) {  // a point per category, at its index
            for (QAbstractAxis* a : line->attachedAxes())
                if (auto* c = qobject_cast<QBarCategoryAxis*>(a))
                    for (const QPointF& p : line->points())
                        out[{c->categories().at(static_cast<int>(p.x())).toStdString(), line->name().toStdString()}] = p.y();
            continue;
        }
        // The cast goes to the common base of the bar series, so the layout of the bars, side by
        // side or stacked, makes no difference.
        auto* bars = qobject_cast<QAbstractBarSeries*>(s);
        if (!bars) continue;
        QBarCategoryAxis* axis = nullptr;
        for (QAbstractAxis* a : bars->attachedAxes())
            if (auto* c = qobject_cast<QBarCategoryAxis*>(a)) axis = c;
        // Without a category axis the bars cannot be named, so the series is passed over; its
        // figures would then be missed by the caller's lookup.
        if (!axis) continue;
        const QStringList categories = axis->categories();
        // The position of a value in its set is the position of its category on the axis, and the
        // set's label is the series name.
        for (QBarSet* set : bars->barSets())
            for (int i = 0; i < set->count(); ++i)
                out[{categories.at(i).toStdString(), set->label().toStdString()}] = set->at(i);
    }
    return out;
}

// Relies on the currency's name standing in the column right after its code. A code of 7 with an
// empty name reads "код 7".
std::string currencyLabel(const Cells& row, std::size_t idColumn) {
    return row[idColumn + 1].empty() ? "код " + row[idColumn] : row[idColumn + 1];
}

// What the chart must show, read off the CSV rows by the chart's own rules.
std::map<std::pair<std::string, std::string>, double> expectedFigures(reports::ReportKind kind,
                                                                       const std::vector<Cells>& csv) {
    // Builds the same kind of map as chartFigures, but from CSV text. The column numbers below
    // follow each report's column order, so moving a column in a report means changing them here
    // too. Most kinds add with +=, so rows that share a category and series are summed into one
    // figure.
    std::map<std::pair<std::string, std::string>, double> out;
    auto number = [](const std::string& s) { return std::strtod(s.c_str(), nullptr); };
    for (std::size_t r = 1; r < csv.size(); ++r) {
        const Cells& row = csv[r];
        switch (kind) {
        case reports::ReportKind::Revenue:
            // Each revenue row feeds two series, cost and profit, both split by currency, because
            // amounts in different currencies must not be added together.
            out[{row[0], "Стоимость, " + currencyLabel(row, 1)}] += number(row[5]);
            out[{row[0], "Прибыль, " + currencyLabel(row, 1)}] += number(row[6]);
            break;
        case reports::ReportKind::Products:
            // Here the currency is part of the category and there is one series, so a product sold
            // in two currencies gets two categories. A product without a name goes by its number.
            out[{(row[1].empty() ? "№ " + row[0] : row[1]) + ", " + currencyLabel(row, 2), "Стоимость"}] += number(row[6]);
            break;
        case reports::ReportKind::Stock:
            // Unlike products, stock keeps the store as the category and puts the currency into
            // the series name.
            out[{row[1].empty() ? "№ " + row[0] : row[1], "Стоимость запасов, " + currencyLabel(row, 2)}] +=
                number(row[6]);
            break;
        case reports::ReportKind::Customers:
            out[{(row[1].empty() ? "№ " + row[0] : row[1]) + ", " + currencyLabel(row, 2), "Со скидкой"}] +=
                number(row[7]);
            break;
        case reports::ReportKind::Reorder:
            // Row 0 is the header, so r counts data rows from 1 and this takes exactly the first
            // kChartMaxCategories of them; later rows are in the table only.
            if (r <= reports::kChartMaxCategories)
                out[{(row[3].empty() ? "№ " + row[2] : row[3]) + ", " + (row[1].empty() ? "№ " + row[0] : row[1]), "Заказать"}] +=
                    number(row[8]);
            break;
        case reports::ReportKind::PriceList: break;  // a list without a chart
        case reports::ReportKind::Movement:  // what each import left, each store and product a series
            // A quantity left after an import is a state and not an amount, so it is assigned: a
            // later row with the same moment, store and product replaces the earlier one instead
            // of adding to it.
            out[{row[0], row[5] + ", " + row[3]}] = number(row[7]);
            break;
        }
    }
    return out;
}

// Needs the pdftotext program on the path. Its error output is joined to the text, so a failing
// check that prints the text also shows why there was none. The file name stands in single quotes
// and so must not hold one itself.
std::string readPdfText(const QString& file) { return shell("pdftotext -layout '" + file.toStdString() + "' - 2>&1"); }

// Runs each test against a filled store of the build given as the parameter, with the window
// already shown on it. Tests change a control and the matching field of a ReportOptions side by
// side, then call expectSameAsCsv to compare the two. The window holds on to the store it is
// given, so a store must outlive its use by the window.
class ReportsWindowTest : public ::testing::TestWithParam<const store::BuildTraits*>, public test::WithApp {
protected:
    void SetUp() override {
        // The shop is filled before the window gets the store and is shown, so what it first shows
        // already includes these rows.
        dm = openStore(*GetParam(), dir.path());
        fillShop(*dm);
        window.resize(800, 600);
        window.setStore(&dm->store());
        window.show();
    }
    // Takes the store from the window while dm still exists.
    void TearDown() override { window.setStore(nullptr); }

    // The window's table and chart against the CSV of the same report made here.
    void expectSameAsCsv(const reports::ReportOptions& options) {
        // Runs the report anew with the caller's options instead of asking the window for its own,
        // so a control that did not reach the window's options shows up as a difference. A failed
        // ASSERT in here leaves only this helper; the calling test goes on.
        const reports::ReportResult direct = reports::RunReport(dm->store(), options);
        const std::vector<Cells> csv = csvRows(direct);
        ASSERT_TRUE(window.Result().def);
        EXPECT_EQ(window.Result().def->kind, options.kind);
        const QAbstractItemModel& model = *window.Table->model();
        // The table may be longer than the CSV, since totals follow the data. The header line
        // accounts for the minus one.
        ASSERT_GE(model.rowCount(), static_cast<int>(csv.size()) - 1);
        for (std::size_t c = 0; c < csv[0].size(); ++c)
            EXPECT_EQ(model.headerData(static_cast<int>(c), Qt::Horizontal).toString().toStdString(),
                      direct.def->columns[c].caption);
        for (std::size_t r = 1; r < csv.size(); ++r) {
            for (std::size_t c = 0; c < csv[r].size(); ++c) {
                // CSV row r is table row r - 1, as the table keeps its captions in the header and
                // not in a row.
                const std::string cell = shown(model, static_cast<int>(r - 1), static_cast<int>(c));
                // Sums to the cent with a decimal comma; the fixture's counts are below a thousand.
                const std::string expected = direct.def->columns[c].type == store::FieldType::Float
                                                 ? twoDecimals(std::strtod(csv[r][c].c_str(), nullptr))
                                                 : csv[r][c];
                // The message names the column by the CSV's own header, which stays the same
                // whatever caption the window shows.
                EXPECT_EQ(cell, expected) << "row " << r << " column " << csv[0][c];
            }
        }
        // One totals row per currency after the rows.
        for (int r = static_cast<int>(csv.size()) - 1; r < model.rowCount(); ++r) EXPECT_EQ(shown(model, r, 0), "Итого");

        // Checked in both directions: each expected figure must be on the chart and is struck off
        // once found, and what remains may only be zeros, such as a currency a period had no sales
        // in.
        auto figures = chartFigures(window.ChartView->chart());
        for (const auto& [key, value] : expectedFigures(options.kind, csv)) {
            ASSERT_TRUE(figures.count(key)) << key.first << " / " << key.second;
            // Compared without tolerance, which works because the fixture's sums are exact in
            // binary and survive the trip through CSV text.
            EXPECT_EQ(figures[key], value) << key.first << " / " << key.second;
            figures.erase(key);
        }
        for (const auto& [key, value] : figures) EXPECT_EQ(value, 0.0) << key.first << " / " << key.second;
    }

    // The order matters at the end: members go in reverse, so the window is destroyed first, then
    // the open store, and the directory holding its files last.
    TempDir dir;
    std::unique_ptr<store::TDM> dm;
    ReportsWindow window;
};

TEST_P(ReportsWindowTest, ChartAndTableShowTheFiguresOfTheCsvAsEachOptionChanges) {
    // Watches the model through all the changes below. In this mode an inconsistency, such as rows
    // changed without the proper signals, is logged as a warning and does not fail the test by
    // itself.
    QAbstractItemModelTester tester(window.Table->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    reports::ReportOptions o;  // the window starts on revenue by month, every store, every day
    expectSameAsCsv(o);

    // Nothing is pressed to apply a change: the comparison right after each control is set shows
    // that the window has already rerun its report.
    window.GroupingBox->setCurrentIndex(1);
    o.byDay = true;
    expectSameAsCsv(o);

    window.FromCheck->setChecked(true);
    window.FromEdit->SetText(QStringLiteral("01.02.2001"));
    o.fromDay = *reports::parseReportDay("2001-02-01");
    expectSameAsCsv(o);

    // This store's name holds a comma and quotes, so the step also exercises the quoting that
    // csvRows undoes.
    window.StoreBox->setCurrentIndex(window.StoreBox->findText(QString::fromUtf8("Киоск, у \"вокзала\"")));
    o.storeId = 2;
    expectSameAsCsv(o);

    // Casting the kind to an index holds only while the box lists the reports in the order of the
    // ReportKind enumeration.
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Products));
    o.kind = reports::ReportKind::Products;
    o.byDay = false;
    // The box for the number of products has not been touched yet, so 10 must be what it starts
    // with. The start date and the store stay in force from the steps before.
    o.top = 10;
    expectSameAsCsv(o);

    // The first entry of the box stands for every store, hence the storeId reset below.
    window.StoreBox->setCurrentIndex(0);
    window.FromCheck->setChecked(false);
    window.TopBox->setValue(2);
    o.storeId.reset(), o.fromDay.reset(), o.top = 2;
    expectSameAsCsv(o);

    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Stock));
    // The box still holds 2, but this report does not use it, so the expected options go back to
    // their defaults. The disabled controls checked below tell the user the same.
    o = {};
    o.kind = reports::ReportKind::Stock;
    expectSameAsCsv(o);
    EXPECT_FALSE(window.FromCheck->isEnabled());
    EXPECT_FALSE(window.TopBox->isEnabled());

    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Customers));
    window.ToCheck->setChecked(true);
    window.ToEdit->SetText(QStringLiteral("01.03.2001"));
    o = {};
    o.kind = reports::ReportKind::Customers;
    o.toDay = *reports::parseReportDay("2001-03-01");
    expectSameAsCsv(o);
    EXPECT_FALSE(window.StoreBox->isEnabled());
}

TEST_P(ReportsWindowTest, ReorderAndPriceListTakeTheirOptionsAndATotalInOneCurrencyItsRates) {
    // Written straight to the store while the window is open, so it needs Refresh before its lists
    // can offer the new category and currency. The euro gets a rate of 0 for the last step of this
    // test.
    addRow(dm->Categories, {std::int64_t{1}, std::string("Напитки")});
    addRow(dm->Currencies, {std::int64_t{2}, std::string("EUR"), 0.0});
    window.Refresh();
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Reorder));
    reports::ReportOptions o;
    o.kind = reports::ReportKind::Reorder;
    expectSameAsCsv(o);
    EXPECT_FALSE(window.CurrencyBox->isEnabled());
    EXPECT_FALSE(window.CategoryBox->isEnabled());
    window.DaysBox->setValue(400);
    window.CoverBox->setValue(60);
    // Stores are found by their id, which the box keeps as the data of each entry.
    window.StoreBox->setCurrentIndex(window.StoreBox->findData(2));
    o.days = 400, o.cover = 60, o.storeId = 2;
    expectSameAsCsv(o);
    EXPECT_TRUE(window.ChartView->isVisibleTo(&window));

    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::PriceList));
    window.CategoryBox->setCurrentIndex(window.CategoryBox->findText(QString::fromUtf8("Напитки")));
    o = {};
    o.kind = reports::ReportKind::PriceList;
    // The store box kept its choice when the kind changed, so store 2 has to be set again after
    // the options were cleared.
    o.storeId = 2, o.categoryId = 1;
    expectSameAsCsv(o);
    EXPECT_FALSE(window.DaysBox->isEnabled());
    EXPECT_FALSE(window.ChartView->isVisibleTo(&window));  // a list: the table has the room
    window.CategoryBox->setCurrentIndex(0);
    o.categoryId.reset();
    expectSameAsCsv(o);
    EXPECT_TRUE(window.Notes->text().contains(QString::fromUtf8("Без цены (PRICE1 = 0) не вошли товаров: 1")));

    // Prices in dollars: the rouble ones converted to the cent by the rate of 90.
    window.CurrencyBox->setCurrentIndex(window.CurrencyBox->findText(QStringLiteral("USD")));
    o.inCurrency = 1;
    expectSameAsCsv(o);
    // A price is divided by the rate and rounded to the cent: 2.5 roubles would give 2.5 / 90 =
    // 0.0277…, shown as 0.03.
    EXPECT_EQ(shown(*window.Table->model(), 1, 4), reports::cellText(reports::reportDef(o.kind).columns[4], store::Value{0.03}));

    // Revenue with a total in dollars: the rows as they were, the total and the rates below.
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Revenue));
    o = {};
    o.inCurrency = 1;
    o.storeId = 2;  // still chosen
    const reports::ReportResult direct = reports::RunReport(dm->store(), o);
    ASSERT_TRUE(window.Result().conversion);
    const auto totals = reports::TotalRows(direct);
    const QAbstractItemModel& model = *window.Table->model();
    // The table is exactly the data rows followed by the totals, which makes the number of data
    // rows the index of the first total.
    ASSERT_EQ(model.rowCount(), static_cast<int>(direct.rows.size() + totals.size()));
    const int firstTotal = static_cast<int>(direct.rows.size());
    std::vector<std::string> labels;
    for (int r = firstTotal; r < model.rowCount(); ++r) labels.push_back(shown(model, r, 0));
    // One total for each of three currencies, then the total converted into dollars, then what
    // could not be converted.
    EXPECT_EQ(labels, (std::vector<std::string>{"Итого", "Итого", "Итого", "Итого в валюте", "Не пересчитано"}));
    // The fifth total names currency 7, which has no rate and so is left out of the converted sum
    // and listed on its own.
    EXPECT_EQ(shown(model, firstTotal + 4, 1), "7");
    EXPECT_TRUE(window.Notes->text().contains(QString::fromUtf8("Курсы (единиц базовой валюты за единицу): USD 90; руб 1")))
        << window.Notes->text().toStdString();

    // The table for a spreadsheet carries the rate and the converted amounts of each row.
    {
        // Answers the file dialog with a path set beforehand and collects error messages, so no
        // dialog waits for a user.
        test::ScopedFakeDialogs fake;
        fake.saveFile = QString::fromStdString((dir / "revenue.csv").string());
        window.SaveTableButton->click();
        EXPECT_TRUE(fake.errors.empty());
        std::ifstream in(dir / "revenue.csv", std::ios::binary);
        std::stringstream csv;
        csv << in.rdbuf();
        EXPECT_NE(csv.str().find(";Прибыль;Курс;Стоимость в USD;Прибыль в USD\r\n"), std::string::npos) << csv.str();
        EXPECT_NE(csv.str().find(";7;;1;1;\"3,25\";\"0,5\";;;\r\n"), std::string::npos) << csv.str();  // no rate: left empty
    }

    // A currency of rate 0 cannot be totalled in: said beside the options, nothing shown.
    window.CurrencyBox->setCurrentIndex(window.CurrencyBox->findText(QStringLiteral("EUR")));
    // A null def is how the window says that it has no report; the reason goes into Message and
    // saving is switched off.
    EXPECT_EQ(window.Result().def, nullptr);
    EXPECT_TRUE(window.Message->text().contains(QString::fromUtf8("нет курса"))) << window.Message->text().toStdString();
    EXPECT_FALSE(window.SavePdfButton->isEnabled());
}

// A fixed moment for the recorder, so the result does not depend on when the test runs. Both
// imports below are recorded under it.
double historyClock() { return 40010.5; }

// Two imports put more of one product into store 1: the window lists them for the product and
// charts its quantity over them.
TEST_P(ReportsWindowTest, StockMovementTakesItsProductAndStoreAndChartsTheQuantity) {
    // Takes whichever product is listed first; the fixture must hold at least one, as front() of
    // an empty list is undefined.
    const std::int32_t product = reports::QueryNames(dm->store(), store::TableId::Products).front().first;
    history::setClock(historyClock);
    for (std::int64_t qty : {4, 3}) {
        dm->StartTransaction();
        // The recorder is made before the row is added and told to record after it, all inside one
        // transaction, so the change lies between the two calls.
        history::StockRecorder stock(dm->store());
        addRow(dm->StoresState, {std::int64_t{1}, std::int64_t{product}, qty});
        stock.record("import", "files");
        dm->Commit();
    }
    // Takes the fixed clock away again, so it does not carry over into tests run later in the same
    // process.
    history::setClock(nullptr);

    window.KindBox->setCurrentIndex(window.KindBox->findText(QString::fromUtf8("Движение товаров")));
    EXPECT_TRUE(window.ProductBox->isEnabled());
    EXPECT_FALSE(window.CategoryBox->isEnabled());
    reports::ReportOptions o;
    o.kind = reports::ReportKind::Movement;
    expectSameAsCsv(o);
    window.ProductBox->setCurrentIndex(window.ProductBox->findData(product));
    window.StoreBox->setCurrentIndex(window.StoreBox->findData(1));
    o.productId = product, o.storeId = 1;
    expectSameAsCsv(o);
    // One row for each import, but a single series, because one product in one store makes one
    // line.
    EXPECT_EQ(window.Result().rows.size(), 2u);
    EXPECT_EQ(window.Chart().series.size(), 1u);
    EXPECT_TRUE(window.Chart().lines);
    EXPECT_TRUE(window.ChartView->isVisibleTo(&window));

    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Stock));
    EXPECT_FALSE(window.ProductBox->isEnabled());
}

// A chart taller than its room is scrolled; the next, smaller one fits the room again.
TEST_P(ReportsWindowTest, AChartAfterATallOneFitsItsRoom) {
    TempDir other;
    // Declared after its directory, so the store is closed before the directory object goes.
    auto shop = openStore(*GetParam(), other.path());
    fillSmallShop(*shop);
    window.setStore(&shop->store());
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("ChartScroll"));
    ASSERT_TRUE(scroll);
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Reorder));
    // Lets the layout take effect; heights read before that would belong to the previous chart.
    QApplication::processEvents();
    // The condition the test rests on: if the first chart fitted its room, the check on the second
    // would prove nothing.
    ASSERT_GT(window.ChartView->height(), scroll->viewport()->height());
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Stock));
    QApplication::processEvents();
    EXPECT_LE(window.ChartView->height(), scroll->viewport()->height());
    // The local shop ends with this test body, before TearDown runs, so the window has to be moved
    // off it here.
    window.setStore(&dm->store());
}

TEST_P(ReportsWindowTest, AWrongDateShowsNoFiguresAndSaysWhy) {
    window.ToCheck->setChecked(true);
    window.ToEdit->SetText(QStringLiteral("31.02.2001"));
    // February has no 31st. The window drops the old figures rather than leave them beside a date
    // they do not belong to, and correcting the date brings a result back without any other step.
    EXPECT_EQ(window.Result().def, nullptr);
    EXPECT_EQ(window.Table->model()->rowCount(), 0);
    EXPECT_TRUE(window.ChartView->chart()->series().isEmpty());
    EXPECT_TRUE(window.Message->text().contains(QString::fromUtf8("Неверная дата")));
    EXPECT_FALSE(window.SavePdfButton->isEnabled());

    window.ToEdit->SetText(QStringLiteral("28.02.2001"));
    EXPECT_NE(window.Result().def, nullptr);
    EXPECT_TRUE(window.Message->text().isEmpty());
}

TEST_P(ReportsWindowTest, ShowsRowsStoredSinceItWasLastShown) {
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Stock));
    const std::size_t before = window.Result().rows.size();
    window.hide();
    // The columns are store, product and quantity. One new store with stock makes one more row in
    // the report, hence before + 1.
    addRow(dm->StoresState, {std::int64_t{7}, std::int64_t{1}, std::int64_t{1}});
    addRow(dm->StoresList, {std::int64_t{7}, std::string("Новый склад"), std::string()});
    window.show();
    EXPECT_EQ(window.Result().rows.size(), before + 1);
    EXPECT_EQ(window.StoreBox->itemData(window.StoreBox->findText(QString::fromUtf8("Новый склад"))).toInt(), 7);

    // Shown all along, it reads the store again when it becomes the active window.
    addRow(dm->StoresState, {std::int64_t{8}, std::int64_t{1}, std::int64_t{1}});
    // Store 8 has stock but no entry in the list of stores, and still counts as a row. The
    // assertion below makes sure the activation really took place, since without it a missing row
    // would say nothing about the window.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());
    EXPECT_EQ(window.Result().rows.size(), before + 2);
}

TEST_P(ReportsWindowTest, SavesAndPrintsThePdfWithTitleOptionsChartAndTotals) {
    test::ScopedFakeDialogs fake;
    const QString saved = QString::fromStdString((dir / "saved.pdf").string());
    const QString printed = QString::fromStdString((dir / "printed.pdf").string());

    window.FromCheck->setChecked(true);  // 01.01.2001
    // No file name stands for a cancelled dialog. The suggested title and file name are recorded
    // all the same and checked below.
    fake.saveFile = std::nullopt;
    window.SavePdfButton->click();  // cancelled: nothing written
    EXPECT_FALSE(fs::exists(dir / "saved.pdf"));
    EXPECT_EQ(fake.fileTitle, QString::fromUtf8("Сохранить отчёт в PDF"));
    EXPECT_EQ(fake.fileStart, QString::fromUtf8("Выручка по периодам.pdf"));

    fake.saveFile = saved;
    window.SavePdfButton->click();
    fake.printToFile = printed;
    window.PrintButton->click();
    EXPECT_TRUE(fake.errors.empty());

    // The cost total of roubles from 1 January 2001: 12.5 + 7.5 + 50 + 12.5.
    for (const QString& file : {saved, printed}) {
        SCOPED_TRACE(file.toStdString());
        const std::string text = readPdfText(file);
        EXPECT_NE(text.find("Выручка по периодам"), std::string::npos) << text;
        EXPECT_NE(text.find("Период: с 01.01.2001"), std::string::npos) << text;
        EXPECT_NE(text.find("Группировка: по месяцам"), std::string::npos) << text;
        EXPECT_NE(text.find("Стоимость, руб"), std::string::npos) << text;  // the chart's legend
        EXPECT_NE(text.find("Итого"), std::string::npos) << text;
        // The sum is 82.5, and looking for "82,5" also finds it when written as "82,50".
        EXPECT_NE(text.find("82,5"), std::string::npos) << text;
    }
}

TEST_P(ReportsWindowTest, SavesTheTableForASpreadsheet) {
    test::ScopedFakeDialogs fake;
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Stock));
    fake.saveFile = QString::fromStdString((dir / "stock.csv").string());
    window.SaveTableButton->click();
    EXPECT_TRUE(fake.errors.empty());
    // Opened as binary, so the byte-order mark and the CRLF line ends arrive as written.
    std::ifstream in(dir / "stock.csv", std::ios::binary);
    std::stringstream csv;
    csv << in.rdbuf();
    // Excel's dialect: byte-order mark, ';', CRLF, decimal comma; the captions head it.
    EXPECT_EQ(csv.str().rfind("\xEF\xBB\xBFКод склада;Склад;Код валюты;Валюта;Строк запаса;Количество;Стоимость запасов\r\n", 0), 0u)
        << csv.str();
    EXPECT_NE(csv.str().find("1;Главный;0;руб;1;10;25\r\n"), std::string::npos) << csv.str();

    // The extension of the chosen name decides the format. An xlsx book is a ZIP archive, which
    // starts with the letters PK; the zeroed buffer makes a missing or empty file fail the
    // comparison.
    fake.saveFile = QString::fromStdString((dir / "stock.xlsx").string());
    window.SaveTableButton->click();
    std::ifstream book(dir / "stock.xlsx", std::ios::binary);
    char magic[2] = {};
    book.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK");

    fake.saveFile = QString::fromStdString((dir / "stock.txt").string());
    window.SaveTableButton->click();
    // An extension the window does not know gives one error and no file.
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "stock.txt"));

    // Neither the table nor the PDF goes over a file of the store.
    const fs::path storeFile = GetParam()->isKD() ? storeLocation(*GetParam(), dir.path())
                                                  : storeLocation(*GetParam(), dir.path()) / "StoresState.db";
    // The size is taken before the attempts. Errors add up over the test: one from the txt file,
    // then one each from the table and the PDF, which makes three.
    const std::uintmax_t size = fs::file_size(storeFile);
    fake.saveFile = QString::fromStdString(storeFile.string());
    window.SaveTableButton->click();
    window.SavePdfButton->click();
    EXPECT_EQ(fake.errors.size(), 3u);
    EXPECT_EQ(fs::file_size(storeFile), size);
    EXPECT_EQ(window.Result().rows.size(), reports::RunReport(dm->store(), window.Result().options).rows.size());
}

// To the cent, halves away from zero, thousands apart by a no-break space: computed apart here.
std::string money(double v) {
    // Works in whole cents, unlike twoDecimals, so the two cannot share a mistake. For -1234.5
    // that is -123450 cents: digits "1234", a space where three digits remain, fraction ",50". The
    // sign comes from the rounded cents, so -0.001 gives no minus.
    const long long cents = std::llround(v * 100);
    const std::string digits = std::to_string(std::llabs(cents) / 100);
    std::string out = cents < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += "\xC2\xA0";
        out += digits[i];
    }
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ",%02lld", std::llabs(cents) % 100);
    return out + fraction;
}

TEST_P(ReportsWindowTest, OnTheSmallShopSumsReadToTheCentAndTheChartLabelsTheFirstAndLastWeek) {
    TempDir other;
    auto shop = openStore(*GetParam(), other.path());
    fillSmallShop(*shop);
    window.setStore(&shop->store());
    // March to May is 31 + 30 + 31 = 92 days, too many for a bar each. Cut into weeks they make 4
    // + 12 × 7 + 4 days, so the first and last labels below cover only four days.
    window.GroupingBox->setCurrentIndex(1);  // by day: 92 days, charted as weeks

    const reports::ReportResult& result = window.Result();
    ASSERT_TRUE(result.def);
    const std::vector<Cells> csv = csvRows(result);
    const QAbstractItemModel& model = *window.Table->model();
    // Records whether a thousands separator was seen at all; without it the money comparison could
    // pass on small sums only.
    bool grouped = false;
    for (std::size_t r = 1; r < csv.size(); ++r)
        for (std::size_t c = 0; c < csv[0].size(); ++c)
            if (csv[0][c] == "cost" || csv[0][c] == "profit") {
                const std::string cell = shown(model, static_cast<int>(r - 1), static_cast<int>(c));
                EXPECT_EQ(cell, money(std::strtod(csv[r][c].c_str(), nullptr))) << csv[r][c];
                grouped = grouped || cell.find("\xC2\xA0") != std::string::npos;
            }
    EXPECT_TRUE(grouped);  // the shop has sums of thousands

    QChart* chart = window.ChartView->chart();
    EXPECT_NE(chart->title().toStdString().find("недели"), std::string::npos) << chart->title().toStdString();
    QStringList categories;
    for (QAbstractAxis* axis : chart->axes())
        if (auto* c = qobject_cast<QBarCategoryAxis*>(axis)) categories = c->categories();
    ASSERT_FALSE(categories.isEmpty());
    EXPECT_EQ(categories.front(), QString::fromUtf8("01.03–04.03"));
    EXPECT_EQ(categories.back(), QString::fromUtf8("28.05–31.05"));
    int sets = 0;
    for (QAbstractSeries* s : chart->series())
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s)) sets += bars->count();
    EXPECT_EQ(sets, 6);  // cost and profit in three currencies

    // Five stores, one of a long name: each name is kept whole, broken over lines where it is wide.
    window.resize(800, 600);
    window.KindBox->setCurrentIndex(static_cast<int>(reports::ReportKind::Stock));
    QStringList stores;
    for (QAbstractAxis* axis : window.ChartView->chart()->axes())
        if (auto* c = qobject_cast<QBarCategoryAxis*>(axis)) stores = c->categories();
    ASSERT_EQ(stores.size(), 5);
    EXPECT_TRUE(stores.back().contains(QStringLiteral("<br>"))) << stores.back().toStdString();
    // Undoing the breaks must give back the full name, which shows that nothing was cut off. The
    // replacement changes the list itself, so it comes after the check for a break.
    EXPECT_EQ(stores.back().replace(QStringLiteral("<br>"), QStringLiteral(" ")),
              QString::fromUtf8("Склад оптовой торговли на Промышленной"));
    // The window leaves the shop before the shop is destroyed.
    window.setStore(&dm->store());
    shop->DMDestroy();
}

TEST(ReportsWindowPlace, FitsTheWantedPlaceOntoTheFreeAreaWithItsFrame) {
    struct Case {
        const char* name;
        QRect wanted, available, fitted;
    };
    // Left, top, right and bottom. The places below are those of the window's inside, so the frame
    // has to fit around them.
    const QMargins frame(4, 30, 4, 4);
    // Second case: 399 + 640 + 4 = 1043 is past 1024, so y becomes 1024 - 4 - 640 = 380. Third:
    // the size shrinks to 800 - 8 by 600 - 34. Fourth: the panel and the title bar give 24 + 30 =
    // 54. Fifth: the screen ends at 1280 + 1024 = 2304, so x is 2304 - 4 - 900 = 1400, and y is
    // 768 - 4 - 640 = 124.
    const std::vector<Case> cases{
        {"fits as it is", QRect(100, 100, 900, 640), QRect(0, 0, 1280, 1024), QRect(100, 100, 900, 640)},
        {"below the bottom: moved up", QRect(100, 399, 987, 640), QRect(0, 0, 1280, 1024), QRect(100, 380, 987, 640)},
        {"larger than the screen", QRect(0, 0, 1000, 800), QRect(0, 0, 800, 600), QRect(4, 30, 792, 566)},
        {"under a panel", QRect(0, 0, 300, 200), QRect(0, 24, 800, 576), QRect(4, 54, 300, 200)},
        {"on the second screen", QRect(2000, 900, 900, 640), QRect(1280, 0, 1024, 768), QRect(1400, 124, 900, 640)},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportsWindow::FitOnScreen(c.wanted, frame, c.available), c.fitted) << c.name;
}

// The window opened by a program of its own on an offscreen screen of the given size.
struct Placed {
    QRect window, frame, available;
    std::string remembered;
};

Placed openedOn(const TempDir& dir, int width, int height, const std::string& remembered) {
    const fs::path config = dir / ("screen-" + std::to_string(width) + ".json");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program below reads it.
    std::ofstream(config) << "{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"s\", \"x\": 0, \"y\": 0, "
                          << "\"width\": " << width << ", \"height\": " << height
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    // The program's path is joined in as a string literal when compiled. An empty remembered place
    // is still passed, as an empty argument, so the program hands the window an empty text and not
    // none at all.
    const std::string command = "QT_QPA_PLATFORM='offscreen:configfile=" + config.string() + "' '" DESKSUNDUK_WINDOW_PLACE_EXE
                                "' '" + remembered + "' 2>/dev/null";
    const std::string out = shell(command);
    Placed placed;
    int v[12] = {};
    char rest[64] = {};
    // Twelve numbers are enough: the last pattern needs at least one character, so an empty
    // remembered place leaves rest empty. Its limit of 63 leaves room for the terminating zero. On
    // a mismatch the function goes on with zeros, and the caller's checks fail as well.
    EXPECT_TRUE(std::sscanf(out.c_str(), "window %d %d %d %d frame %d %d %d %d available %d %d %d %d\nremembered %63[^\n]",
                          &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], rest) >= 12)
        << out;
    placed.window = QRect(v[0], v[1], v[2], v[3]);
    placed.frame = QRect(v[4], v[5], v[6], v[7]);
    placed.available = QRect(v[8], v[9], v[10], v[11]);
    placed.remembered = rest;
    return placed;
}

TEST(ReportsWindowPlace, OpensWhollyOnTheScreenAndRemembersWhereItWas) {
    TempDir dir;
    struct Case {
        const char* name;
        int width, height;
        std::string remembered;
    };
    const std::vector<Case> cases{
        {"small screen", 800, 600, ""},
        {"large screen", 1280, 1024, ""},
        {"remembered over the bottom", 1280, 1024, "100 399 987 640"},
        {"remembered larger than the screen", 800, 600, "10 10 1200 900"},
        {"remembered on a screen that is gone", 800, 600, "3000 100 900 640"},
        {"not a place", 800, 600, "1 2 x 4"},
    };
    // Whatever was remembered, the frame must lie wholly on the screen, and the size limits below
    // catch a window squeezed to almost nothing in order to fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed p = openedOn(dir, c.width, c.height, c.remembered);
        EXPECT_EQ(p.available, QRect(0, 0, c.width, c.height));
        EXPECT_TRUE(p.available.contains(p.frame)) << p.frame.x() << " " << p.frame.y() << " " << p.frame.width() << " " << p.frame.height();
        EXPECT_GT(p.window.width(), 300);
        EXPECT_GT(p.window.height(), 300);
    }
    // A remembered place that fits is kept as it was, and given back for the settings file.
    const Placed kept = openedOn(dir, 1280, 1024, "120 80 800 600");
    // The remembered numbers are the window's inside without its frame; counting the frame in
    // would shift the window at each opening.
    EXPECT_EQ(kept.window, QRect(120, 80, 800, 600));
    EXPECT_EQ(kept.remembered, "120 80 800 600");
}

TEST_P(ReportsWindowTest, TheDateBoxesShowWholeDatesInTheWindowsFont) {
    // Two sizes, because a width fixed for one font would cut off dates in a larger one.
    for (int points : {9, 14}) {
        QFont font = window.font();
        font.setPointSize(points);
        window.setFont(font);
        QApplication::processEvents();
        // Without this the boxes could still have the sizes laid out for the previous font.
        window.layout()->activate();
        for (DateEdit* box : {window.FromEdit, window.ToEdit}) {
            // Rebuilds by hand the style option of a line edit, so the style can tell how much
            // room is left inside the frame for text.
            QStyleOptionFrame option;
            option.initFrom(box);
            option.rect = box->rect();
            option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
            const QRect inside = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
            // QLineEdit keeps two pixels on each side of its text.
            EXPECT_GE(inside.width() - 4, box->fontMetrics().horizontalAdvance(box->Text())) << points;
        }
    }
}

// The whole window, its chart included, in the one font of the program; every caption, list row
// and button text fits its control.
TEST_P(ReportsWindowTest, IsSetInTheWindowsFontAndEveryTextFits) {
    window.show();
    QApplication::processEvents();
    const QString family = QLatin1String(kWindowFontFamily);
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // A hidden widget may not have been laid out, so its size says nothing.
        if (!w->isVisible()) continue;
        EXPECT_EQ(QFontInfo(w->font()).family(), family) << w->metaObject()->className();
        EXPECT_EQ(w->font().pointSize(), 8) << w->metaObject()->className();
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
        }
        // Labels that wrap are left out, since they may be narrower than their text and break it
        // over lines.
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && !l->wordWrap()) {
            EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
        }
        if (auto* list = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                // Measured against the drop-down list, whose column must be as wide as its longest
                // entry.
                EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)),
                          list->view()->sizeHintForColumn(0))
                    << list->itemText(i).toStdString();
            }
        }
    }
    QChart* chart = window.ChartView->chart();
    ASSERT_NE(chart, nullptr);
    // The chart's title, legend and axes are graphics items with fonts of their own, not widgets,
    // so the loop above does not reach them.
    std::vector<QFont> chartFonts = {chart->titleFont(), chart->legend()->font()};
    for (QAbstractAxis* axis : chart->axes()) chartFonts.push_back(axis->labelsFont());
    for (const QFont& f : chartFonts) {
        EXPECT_EQ(QFontInfo(f).family(), family);
        EXPECT_EQ(f.pointSize(), 8);
    }
}

// Runs every TEST_P of the fixture once for each of the two builds. The program name ends up in
// the test's name, so it may hold only letters, digits and underscores and must differ between the
// builds.
INSTANTIATE_TEST_SUITE_P(Builds, ReportsWindowTest,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace
}  // namespace ui
