/*
 * Checks the main window as it is built, shown and closed: captions, geometry, columns, focus
 * order and the settings file. The fixture gives each test a temporary working folder, fake
 * dialogs and two ways to a window. makeForm shows one with no data behind it, which is enough for
 * layout and settings, and boundForm adds a filled store for tests that need rows. The working
 * folder and the application font belong to the whole process, so whatever changes them has to put
 * them back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "MainForm.h"
#include "ReportsWindow.h"
#include <QToolButton>
#include "Settings.h"
#include "TestApp.h"
#include "Fixture.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "ui/DateEdit.h"
#include "ui/Keyboard.h"
#include "ui/PageControl.h"
#include "ui/PictureButton.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"
#include "ui/db/DBGrid.h"
#include "ui/db/DBMemo.h"
#include "ui/db/DBNavigator.h"

namespace ui {
namespace {

using test::u;

// Placed where the layout says, and wide enough for its text. In the window font the control has
// exactly its designed size; in a wider stand-in font it may grow to the right.
void expectPlacedAndWhole(QWidget* w, const QRect& layout) {
    // Exact geometry is asked for only when the real window font is there. The looser checks below
    // run in both cases and allow growth in width, but not a shifted corner or another height.
    if (windowFontAvailable()) {
        EXPECT_EQ(w->geometry(), layout);
        EXPECT_EQ(w->font().letterSpacing(), 0);
    }
    EXPECT_EQ(w->pos(), layout.topLeft());
    EXPECT_EQ(w->height(), layout.height());
    EXPECT_GE(w->width(), layout.width());
    EXPECT_LE(w->sizeHint().width(), w->width() + 1);  // hints keep a pixel to spare
}

// Each test runs in a working folder of its own, where the window looks for its settings file.
class MainFormTest : public ::testing::Test {
protected:
    // The application object has to exist before any widget. The old working folder is noted
    // before the change, because TearDown returns to it.
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override {
        forms.clear();  // unbound before the data modules go
        dms.clear();
        // Leaves the temporary folder before its own destructor deletes it; some systems refuse to
        // remove a current folder.
        QDir::setCurrent(previous);
    }

    // A window bound to a small store of its own, as the program runs it.
    TForm1& boundForm(const store::BuildTraits& traits = store::BuildTraits::KD()) {
        // The count taken before the push numbers the stores, so two windows in one test never
        // share files: a KD store followed by a Sunduk one gives "store0" and "data1".
        const auto n = std::to_string(dms.size());
        const std::string location = dir.filePath(traits.isKD() ? "store" : "data").toStdString() + n;
        dms.push_back(std::make_unique<store::TDM>(traits, store::makeStore(traits, location)));
        dms.back()->DMCreate();
        // The rows go in before the window is bound, so the grids meet a filled store at once and
        // need no refresh.
        test::fillFixture(*dms.back(), 4);
        forms.push_back(makeForm(traits));
        forms.back()->BindDataModule(dms.back().get());
        // The reference outlives later calls: the vector may move its pointers when it grows, but
        // the windows themselves stay where they are.
        return *forms.back();
    }

    // The caller owns this window, which has no data module until one is bound. A test can
    // therefore destroy it midway and open another, as the settings tests do.
    std::unique_ptr<TForm1> makeForm(const store::BuildTraits& traits = store::BuildTraits::KD()) {
        auto form = std::make_unique<TForm1>(traits);
        form->show();
        return form;
    }
    // A missing file reads as empty bytes, so a comparison with expected text also proves that the
    // file was written.
    QByteArray settingsFile() const {
        QFile f(dir.filePath(kSettingsFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so windows go before data modules and the folder
    // last, even when TearDown has not emptied the lists.
    QTemporaryDir dir;
    QString previous;
    test::ScopedFakeDialogs fake;
    std::vector<std::unique_ptr<store::TDM>> dms;
    std::vector<std::unique_ptr<TForm1>> forms;
};

// The two titles differ in more than their quotation marks: KD names the program in the dative of
// nobody, quoted and undeclined, while Sunduk declines it without quotes.
TEST_F(MainFormTest, CaptionIsTheBuildsTitle) {
    EXPECT_EQ(makeForm(store::BuildTraits::KD())->windowTitle(), u("Конвертер для \"Сундукон\""));
    EXPECT_EQ(makeForm(store::BuildTraits::Sunduk())->windowTitle(), u("Конвертер для Сундукона"));
}

TEST_F(MainFormTest, NineTabsInOrderStartingOnTheFirst) {
    auto form = makeForm();
    const PageControl& pages = *form->PageControl1;
    // The order on screen is not the order of the numbers: TabSheet8 and TabSheet9 come before
    // TabSheet7, which is last.
    const QWidget* sheets[] = {form->TabSheet1, form->TabSheet2, form->TabSheet3,
                               form->TabSheet4, form->TabSheet5, form->TabSheet6,
                               form->TabSheet8, form->TabSheet9, form->TabSheet7};
    const char* captions[] = {"Перечень товаров", "Категории товаров", "Валюты",
                              "Товары на складе", "Склады",            "Выручка",
                              "Заявки",           "Покупатели",        "Экспорт/Импорт"};
    ASSERT_EQ(pages.count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pages.tabText(i), u(captions[i])) << i;
        EXPECT_EQ(pages.page(i), sheets[i]) << i;
    }
    EXPECT_EQ(pages.currentIndex(), 0);
    // The tab strip is no stop for the Tab key, which keeps the focus moving among the controls of
    // a page.
    EXPECT_EQ(pages.focusPolicy(), Qt::NoFocus);
}

// One click on the status bar's button, on any tab, shows the reports of the bound store.
TEST_F(MainFormTest, TheReportsOpenFromTheStatusBarOnEveryTab) {
    // A bound window is needed here, since the report shown at the end must have rows.
    TForm1& form = boundForm();
    EXPECT_TRUE(form.StatusBar->isAncestorOf(form.ReportsButton));
    EXPECT_EQ(shownCaption(form.ReportsButton), u("Отчёты…"));
    EXPECT_EQ(form.StatusBar->height(), 19);
    EXPECT_FALSE(form.Reports->isVisible());
    // Index 5 is the takings tab. The button sits in the status bar, outside the pages, and so
    // must stay visible after the turn.
    form.PageControl1->setCurrentIndex(5);
    ASSERT_TRUE(form.ReportsButton->isVisible());
    form.ReportsButton->click();
    EXPECT_TRUE(form.Reports->isVisible());
    EXPECT_TRUE(form.Reports->isWindow());
    // Stops the test before the rows are read if the click has shown the window without running a
    // report.
    ASSERT_NE(form.Reports->Result().def, nullptr);
    EXPECT_FALSE(form.Reports->Result().rows.empty());
    form.Reports->close();
}

TEST_F(MainFormTest, AllTabCaptionsReadableAtTheStartSize) {
    auto form = makeForm();
    EXPECT_EQ(form->size(), QSize(595, 400));
    const PageControl& pages = *form->PageControl1;
    // The pages and the status bar share the height: 381 + 19 = 400.
    EXPECT_EQ(pages.size(), QSize(595, 381));
    EXPECT_EQ(form->StatusBar->height(), 19);
    EXPECT_EQ(pages.pageRect().width(), 587);
    // The height of the tab strip follows the font, so the page may be up to 6 pixels off, while
    // its width is exact.
    EXPECT_NEAR(pages.pageRect().height(), 335, 6);

    const QFontMetrics fm(pages.font());
    for (int i = 0; i < pages.count(); ++i) {
        const QRect r = pages.tabRect(i);
        EXPECT_TRUE(pages.rect().contains(r)) << pages.tabText(i).toStdString();
        EXPECT_GE(r.width(), fm.horizontalAdvance(pages.tabText(i))) << pages.tabText(i).toStdString();
        EXPECT_GE(r.height(), fm.height());
        // Each pair of tabs is compared once. The test looks at whole rectangles, so it holds
        // whether the captions stand in one row or in several.
        for (int j = 0; j < i; ++j) EXPECT_FALSE(r.intersects(pages.tabRect(j)));
    }
}

TEST_F(MainFormTest, ExportImportTab) {
    // No store is bound, yet every button of the tab is clicked below. The command handlers have
    // to cope with that and raise no error.
    auto form = makeForm();
    form->PageControl1->setCurrentPage(form->TabSheet7);

    EXPECT_EQ(form->GroupBox1->title(), u("Импортирование базы данных из формата Palm"));
    EXPECT_EQ(form->GroupBox2->title(), u("Экспортирование базы данных в формат Palm"));
    EXPECT_EQ(form->GroupBox1->geometry(), QRect(0, 0, 587, 113));
    EXPECT_EQ(form->GroupBox2->geometry(), QRect(0, 113, 587, 113));
    // The two group boxes take 113 pixels each, and the hint text gets whatever is left below 226.
    EXPECT_EQ(form->Memo1->geometry(), QRect(0, 226, 587, form->TabSheet7->height() - 226));
    EXPECT_EQ(form->Label1->text(), u("Путь:"));
    EXPECT_EQ(form->Label2->text(), u("Путь:"));
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 24));

    EXPECT_EQ(form->ImportPath->parentWidget(), form->GroupBox1);
    EXPECT_EQ(form->ExportPath->parentWidget(), form->GroupBox2);
    EXPECT_EQ(form->ImportPath->geometry(), QRect(8, 40, 361, 21));
    EXPECT_EQ(form->ExportPath->geometry(), QRect(8, 40, 361, 21));
    EXPECT_TRUE(form->ImportPath->text().isEmpty());
    EXPECT_TRUE(form->ExportPath->text().isEmpty());

    struct Button {
        PictureButton* button;
        const char* caption;
        QRect geometry;
        PictureButton::GlyphSide side;
    };
    using Side = PictureButton::GlyphSide;
    for (const Button& b : {Button{form->ImportBrowseButton, "", {376, 40, 25, 25}, Side::Left},
                            Button{form->ImportButton, "Импортировать", {8, 72, 137, 25}, Side::Left},
                            Button{form->ClearAllTables, "Просто очистить все таблицы", {160, 72, 193, 25},
                                   Side::Left},
                            Button{form->ExportBrowseButton, "", {376, 40, 25, 25}, Side::Left},
                            Button{form->ExportButton, "Экспортировать", {8, 72, 137, 25}, Side::Right}}) {
        SCOPED_TRACE(b.button->objectName().toStdString());
        // The caption is compared as shown, because the button's own text also carries the mark of
        // its Alt letter.
        EXPECT_EQ(shownCaption(b.button), u(b.caption));
        expectPlacedAndWhole(b.button, b.geometry);
        EXPECT_EQ(b.button->glyph().size(), QSize(16, 16));
        EXPECT_EQ(b.button->glyphSide(), b.side);
        // Clicked inside the loop, so the geometry of later buttons is checked after the earlier
        // commands have run.
        QTest::mouseClick(b.button, Qt::LeftButton);  // runs its command handler
    }

    const QStringList hint = form->Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(hint.size(), 6);
    EXPECT_EQ(hint[0], u("Для удобства настройте пути в вашу директорию Hotsync'а."));
    EXPECT_EQ(hint[2], u("C:\\Palm\\desktop\\ВашеИмя\\Backup"));
    EXPECT_EQ(hint[4], u("C:\\Palm\\desktop\\ВашеИмя\\Install"));
    EXPECT_TRUE(hint[5].endsWith(u("инсталлируйте базы на устройство вручную.")));
    EXPECT_TRUE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // At least one of the clicked commands must have left a message in the status bar, while the
    // fake dialogs saw no error.
    EXPECT_FALSE(form->StatusBar->SimpleText().isEmpty());
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(MainFormTest, FilterPanelsStartOff) {
    auto form = makeForm();
    EXPECT_EQ(form->Panel1->height(), 33);
    EXPECT_EQ(form->Panel2->height(), 33);
    EXPECT_EQ(form->Panel3->height(), 33);
    EXPECT_EQ(form->Panel4->height(), 57);

    struct Check {
        QCheckBox* box;
        const char* caption;
        QRect geometry;
    };
    for (const Check& c : {
             Check{form->ProductsCategoryCheck, "Фильтровать по категории:", {8, 8, 169, 17}},
             Check{form->StoresStateStoreCheck, "Склад:", {8, 8, 57, 17}},
             Check{form->StoresStateCategoryCheck, "Категория:", {288, 8, 81, 17}},
             Check{form->ReqPosStoreCheck, "Склад:", {8, 8, 57, 17}},
             Check{form->ReqPosCurrencyCheck, "Валюта:", {248, 8, 65, 17}},
             Check{form->FromCheck, "От:", {368, 8, 41, 17}},
             Check{form->ToCheck, "До:", {480, 8, 41, 17}},
             Check{form->RequestsCustomerCheck, "Покупатель:", {8, 8, 89, 17}},
             Check{form->RFromCheck, "От:", {368, 8, 41, 17}},
             Check{form->RToCheck, "До:", {480, 8, 41, 17}},
             Check{form->ClosedFilter, "Показывать только:", {8, 32, 121, 17}},
             Check{form->ClosedCheck, "закрытые", {136, 32, 81, 17}},
             Check{form->ReqPosByRequest, "Фильтровать выручку по выбранной заявке", {328, 32, 257, 17}},
         }) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // No filter is on at the start, so each table shows its rows unfiltered until the user
        // ticks a box.
        EXPECT_FALSE(c.box->isChecked());
        EXPECT_EQ(shownCaption(c.box), u(c.caption));
        expectPlacedAndWhole(c.box, c.geometry);
    }

    // The dates are filled in although their boxes are unticked, so ticking one applies a ready
    // limit at once.
    for (DateEdit* from : {form->FromEdit, form->RFromEdit}) EXPECT_EQ(from->Text(), "01.01.2001");
    for (DateEdit* to : {form->ToEdit, form->RToEdit}) EXPECT_EQ(to->Text(), "01.01.2002");
    for (DateEdit* edit : {form->FromEdit, form->RFromEdit}) expectPlacedAndWhole(edit, {408, 8, 65, 21});
    for (DateEdit* edit : {form->ToEdit, form->RToEdit}) expectPlacedAndWhole(edit, {520, 8, 65, 21});
    // Nothing overlaps its neighbour on the right.
    EXPECT_LE(form->ProductsCategoryCheck->geometry().right(), form->ProductsCategoryGrid->x());
    // QRect::right() is the last pixel inside, x + width - 1. In the designed layout ClosedFilter
    // ends at 128 and its neighbour starts at 136, which leaves 7 pixels for a wider font.
    EXPECT_LE(form->ClosedFilter->geometry().right(), form->ClosedCheck->x());
    EXPECT_LE(form->FromEdit->geometry().right(), form->ToCheck->x());
    // The tightest fit in the row: 520 + 65 - 1 = 584 against a limit of 587 - 2 = 585.
    EXPECT_LE(form->ToEdit->geometry().right(), form->PageControl1->pageRect().width() - 2);

    struct Picker {
        DBGrid* grid;
        QRect geometry;
        int nameWidth;
    };
    for (const Picker& p : {Picker{form->ProductsCategoryGrid, {184, 8, 241, 20}, 200},
                            Picker{form->StoresStateStoreGrid, {72, 8, 193, 20}, 180},
                            Picker{form->StoresStateCategoryGrid, {376, 8, 193, 20}, 180},
                            Picker{form->ReqPosStoreGrid, {72, 8, 161, 20}, 180},
                            Picker{form->ReqPosCurrencyGrid, {312, 8, 41, 20}, 40},
                            Picker{form->RequestsCustomerGrid, {96, 8, 217, 20}, 200}}) {
        SCOPED_TRACE(p.grid->objectName().toStdString());
        EXPECT_EQ(p.grid->geometry(), p.geometry);
        // The options are compared whole, so any extra flag fails. Without titles, an indicator or
        // editing, a grid 20 pixels high serves as a picker of one row.
        EXPECT_EQ(p.grid->options(), unsigned(dgRowSelect | dgConfirmDelete | dgCancelOnExit));
    }
}

// Without the window font a wider stand-in shows every caption whole: the controls grow into the
// room beside them or set their letters closer.
TEST_F(MainFormTest, AStandInFontIsFittedIn) {
    // Drops the fonts loaded by the application for the whole process, so the window built next
    // has to fall back to another one. The last two lines of the test undo this.
    QFontDatabase::removeAllApplicationFonts();
    if (windowFontAvailable()) GTEST_SKIP() << kWindowFontFamily << " is installed for the whole system";
    auto form = makeForm();
    bool fitted = false;
    for (QAbstractButton* w : form->findChildren<QAbstractButton*>()) {
        // Other buttons, such as those of the navigators, are not part of the fitting checked
        // here.
        if (!qobject_cast<QCheckBox*>(w) && !dynamic_cast<PictureButton*>(w)) continue;
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_NE(QFontInfo(w->font()).family(), QLatin1String(kWindowFontFamily));
        EXPECT_LE(w->sizeHint().width(), w->width() + 1);
        // One caption with changed letter spacing is enough, since others may have found room by
        // growing to the right.
        fitted = fitted || w->font().letterSpacing() != 0;
    }
    EXPECT_TRUE(fitted) << "some caption needed closer letters";
    EXPECT_LE(form->ClosedFilter->geometry().right(), form->ClosedCheck->x());
    // Later tests choose between exact and loose geometry by this font, so it has to be loaded
    // again and made the application font before the test ends.
    EXPECT_TRUE(loadWindowFont());
    QApplication::setFont(windowFont());  // the application font found again, as at start
}

TEST_F(MainFormTest, TableTabsStackPanelGridNotesAndNavigator) {
    auto form = makeForm();
    struct Tab {
        QWidget* sheet;
        DBGrid* grid;
        QLabel* notesLabel;
        DBMemo* notes;
        DBNavigator* navigator;
        const char* notesCaption;
    };
    // A null label and memo mark a tab without notes, where the grid reaches down to the
    // navigator. The numbers do not always match: TabSheet8 goes with DBGrid10 and TabSheet9 with
    // DBGrid7.
    for (const Tab& t : {
             Tab{form->TabSheet1, form->DBGrid1, form->Label3, form->DBMemo1, form->DBNavigator1,
                 "Примечания к товару:"},
             Tab{form->TabSheet2, form->DBGrid2, nullptr, nullptr, form->DBNavigator2, nullptr},
             Tab{form->TabSheet3, form->DBGrid3, nullptr, nullptr, form->DBNavigator3, nullptr},
             Tab{form->TabSheet4, form->DBGrid4, nullptr, nullptr, form->DBNavigator4, nullptr},
             Tab{form->TabSheet5, form->DBGrid5, form->Label4, form->DBMemo2, form->DBNavigator5,
                 "Примечания к складу (адрес, партнёр и т.п.):"},
             Tab{form->TabSheet6, form->DBGrid6, nullptr, nullptr, form->DBNavigator6, nullptr},
             Tab{form->TabSheet8, form->DBGrid10, form->Label6, form->DBMemo4, form->DBNavigator8,
                 "Примечания к заявке:"},
             Tab{form->TabSheet9, form->DBGrid7, form->Label5, form->DBMemo3, form->DBNavigator7,
                 "Примечания к покупателю (адрес, контакты и т.п.):"},
         }) {
        SCOPED_TRACE(t.sheet->objectName().toStdString());
        // Turned to first, so that the page is shown and laid out before its parts are measured.
        form->PageControl1->setCurrentPage(t.sheet);
        const int h = t.sheet->height();
        EXPECT_EQ(t.sheet->width(), 587);
        EXPECT_EQ(t.navigator->geometry(), QRect(0, h - 25, 587, 25));
        // Worked out from the bottom up. On a page 335 high the grid ends at 310, or at 212 when
        // the memo of 85 and its label of 13 lie between.
        int gridBottom = h - 25;
        if (t.notes) {
            EXPECT_EQ(t.notesLabel->text(), u(t.notesCaption));
            EXPECT_EQ(t.notes->geometry(), QRect(0, h - 25 - 85, 587, 85));
            EXPECT_EQ(t.notesLabel->geometry(), QRect(0, h - 25 - 85 - 13, 587, 13));
            EXPECT_EQ(t.notes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            gridBottom -= 85 + 13;
        }
        // QRect::bottom() is the last row of pixels inside the grid, so one is added to get the
        // edge where the next control begins.
        EXPECT_EQ(t.grid->geometry().bottom() + 1, gridBottom);
        EXPECT_EQ(t.grid->width(), 587);
    }
}

TEST_F(MainFormTest, GridOptionsAndColumns) {
    auto form = makeForm();
    const unsigned editable = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColumnResize |
                              dgColLines | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;
    // Read-only grids lose both editing flags and select whole rows; the rest, dgTabs included,
    // stays the same.
    const unsigned readOnly = (editable & ~(dgEditing | dgAlwaysShowEditor)) | dgRowSelect;
    for (DBGrid* g : {form->DBGrid1, form->DBGrid2, form->DBGrid3, form->DBGrid4, form->DBGrid5, form->DBGrid7})
        EXPECT_EQ(g->options(), editable) << g->objectName().toStdString();
    for (DBGrid* g : {form->DBGrid6, form->DBGrid10})
        EXPECT_EQ(g->options(), readOnly) << g->objectName().toStdString();

    struct Col {
        const char* field;
        const char* title;
        int width, dropDownRows;
        bool readOnly;
    };
    auto expectColumns = [](DBGrid* grid, std::vector<Col> cols) {
        SCOPED_TRACE(grid->objectName().toStdString());
        // Fatal, because the loop indexes both lists by the same number. It leaves the lambda
        // only, so the remaining grids are still checked.
        ASSERT_EQ(grid->tableModel()->columnCount(), static_cast<int>(cols.size()));
        for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
            const GridColumn& c = grid->tableModel()->column(i);
            EXPECT_EQ(c.field, QLatin1String(cols[i].field));
            EXPECT_EQ(c.title, u(cols[i].title));
            EXPECT_EQ(c.width, cols[i].width);
            EXPECT_EQ(c.dropDownRows, cols[i].dropDownRows);
            EXPECT_EQ(c.readOnly, cols[i].readOnly);
        }
    };
    // A dropDownRows of 0 leaves the length of the list to the default, as for the currency, while
    // the category asks for 20.
    expectColumns(form->DBGrid1, {{"NAME", "Наименование", 250, 0, false},
                                  {"Category1Name", "Категория", 120, 20, false},
                                  {"PRICE1", "Цена", -1, 0, false},
                                  {"PRICE2", "Себестоимость", -1, 0, false},
                                  {"Currency1Name", "Валюта", 50, 0, false}});
    // The last four columns show facts about the product, not the stock row, and are read-only.
    // That leaves the product and the store as the lookups a user can change here.
    expectColumns(form->DBGrid4, {{"ProductName", "Наименование", 250, 30, false},
                                  {"StoreName", "Склад", 150, 15, false},
                                  {"QTY", "Количество", -1, 0, false},
                                  {"ProductCategoryName", "Категория", 100, 20, true},
                                  {"ProductPrice1", "Цена", -1, 0, true},
                                  {"ProductPrice2", "Себестоимость", -1, 0, true},
                                  {"ProductCurrency", "Валюта", 50, 0, true}});
    expectColumns(form->DBGrid10, {{"FCLOSED", "Закрыта", -1, 0, false},
                                   {"DATE", "Дата", 45, 0, false},
                                   {"CustomerName", "Покупатель", 150, 0, false},
                                   {"REALCOST", "Стоимость", -1, 0, false},
                                   {"COST", "Со скидкой", -1, 0, false},
                                   {"PROFIT", "Прибыль", -1, 0, false},
                                   {"CurrencyName", "Валюта", 50, 0, false},
                                   {"DISCOUNTPERCENT", "скидка,%", -1, 0, false}});
    expectColumns(form->DBGrid7, {{"NAME", "Название покупателя", 300, 0, false}});
}

// In the window font the grids show their designed columns whole: tab 1's five side by side.
TEST_F(MainFormTest, ProductColumnsFitTheirGridInTheWindowFont) {
    if (!windowFontAvailable()) GTEST_SKIP() << "no " << kWindowFontFamily << " on this system";
    TForm1& form = boundForm();
    form.PageControl1->setCurrentPage(form.TabSheet1);
    DBGrid& grid = *form.DBGrid1;
    EXPECT_EQ(QFontInfo(grid.font()).family(), QLatin1String(kWindowFontFamily));
    int columns = 0;
    for (int c = 0; c < grid.tableModel()->columnCount(); ++c) columns += grid.columnWidth(c);
    // Three columns take a fixed 250 + 120 + 50 = 420 pixels, and the two prices must fit into
    // what the viewport has left.
    EXPECT_LE(columns, grid.viewport()->width());
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
}

TEST_F(MainFormTest, NavigatorsShowTheirButtonsAndHints) {
    auto form = makeForm();
    // Indexed by the button's enum value, so the texts must stay in the order of NavigateBtn, from
    // nbFirst to nbRefresh.
    const char* hints[] = {"Первая запись", "Предыдущая запись", "Следующая запись", "Последняя запись",
                           "Добавить",      "Удалить",           "Редактировать",    "Запомнить",
                           "Отменить",      "Обновить"};
    for (DBNavigator* n : {form->DBNavigator1, form->DBNavigator2, form->DBNavigator3, form->DBNavigator4,
                           form->DBNavigator5, form->DBNavigator6, form->DBNavigator8, form->DBNavigator7}) {
        SCOPED_TRACE(n->objectName().toStdString());
        // These two serve the read-only grids, DBGrid6 and DBGrid10.
        const bool browseOnly = n == form->DBNavigator6 || n == form->DBNavigator8;
        EXPECT_EQ(n->focusPolicy(), Qt::TabFocus);  // one Tab stop; its buttons take no focus
        for (int b = nbFirst; b <= nbRefresh; ++b) {
            QAbstractButton* button = n->button(static_cast<NavigateBtn>(b));
            EXPECT_EQ(button->toolTip(), u(hints[b]));
            // A browse-only navigator keeps the four moves, delete and refresh, and hides insert,
            // edit, post and cancel.
            const bool shown = !browseOnly || b <= nbLast || b == nbDelete || b == nbRefresh;
            // isVisibleTo asks about the button within its navigator, so the answer also holds for
            // navigators on pages that are not showing.
            EXPECT_EQ(button->isVisibleTo(n), shown) << b;
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << b;
        }
    }
}

// Focus order of one tab as the user meets it: turning to the tab from another one puts the
// focus on its first control, and the Tab key then visits the named controls in this order.
std::vector<std::string> focusOrder(TForm1& form, QWidget* sheet, const std::vector<QWidget*>& named) {
    // The starting point must lie on another tab, or setting the page would change nothing. The
    // memo of TabSheet7 serves for every sheet but TabSheet7 itself, which is entered from
    // DBGrid2.
    QWidget* elsewhere = sheet == form.TabSheet7 ? static_cast<QWidget*>(form.DBGrid2) : form.Memo1;
    form.PageControl1->setCurrentPage(elsewhere == form.Memo1 ? form.TabSheet7 : form.TabSheet2);
    elsewhere->setFocus();
    form.PageControl1->setCurrentPage(sheet);

    // Maps an inner widget, such as the open editor of a grid, to the named control around it, so
    // that both count as one stop.
    auto owner = [&](QWidget* w) -> QWidget* {
        for (QWidget* n : named)
            if (w == n || n->isAncestorOf(w)) return n;
        return nullptr;
    };
    std::vector<std::string> order;
    // Asks the window for its own focus widget, which is known even while the window is not the
    // active one.
    QWidget* start = form.focusWidget();
    // An empty order makes the comparison in the caller fail, so focus landing outside the sheet
    // is reported and not passed over.
    if (!start || !sheet->isAncestorOf(start)) return order;
    QWidget* w = start;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // start. Controls of the other pages are met on the way and dropped because they are not
    // visible.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            QWidget* n = owner(w);
            // A stop that nobody named is kept with "?" after its name, so an unexpected control
            // shows up in the failure and is not lost.
            const std::string name = (n ? n->objectName() : w->objectName() + "?").toStdString();
            // Neighbouring widgets of one control are folded into a single entry; a control met
            // again after another one is listed twice and fails the test.
            if (order.empty() || order.back() != name) order.push_back(name);
        }
        w = w->nextInFocusChain();
    } while (w != start);
    return order;
}

std::vector<std::string> names(const std::vector<QWidget*>& widgets) {
    std::vector<std::string> out;
    for (QWidget* w : widgets) out.push_back(w->objectName().toStdString());
    return out;
}

TEST_F(MainFormTest, FocusOrderPerTab) {
    // Both windows stay open until TearDown, each on a store of its own.
    for (const store::BuildTraits* traits : {&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()}) {
        SCOPED_TRACE(traits->programName);
        TForm1* f = &boundForm(*traits);
        std::vector<std::pair<QWidget*, std::vector<QWidget*>>> tabs = {
            {f->TabSheet1, {f->DBGrid1, f->DBNavigator1, f->DBMemo1, f->ProductsCategoryCheck,
                            f->ProductsCategoryGrid, f->ChangePricesButton}},
            {f->TabSheet2, {f->DBGrid2, f->DBNavigator2}},
            {f->TabSheet3, {f->DBGrid3, f->DBNavigator3}},
            {f->TabSheet4, {f->DBGrid4, f->DBNavigator4, f->StoresStateStoreCheck, f->StoresStateStoreGrid,
                            f->StoresStateCategoryCheck, f->StoresStateCategoryGrid}},
            {f->TabSheet5, {f->DBGrid5, f->DBNavigator5, f->DBMemo2}},
            {f->TabSheet6, {f->DBGrid6, f->DBNavigator6, f->ReqPosStoreCheck, f->ReqPosStoreGrid,
                            f->ReqPosCurrencyCheck, f->ReqPosCurrencyGrid, f->FromCheck, f->FromEdit,
                            f->ToCheck, f->ToEdit}},
            {f->TabSheet9, {f->DBGrid7, f->DBMemo3, f->DBNavigator7}},
            {f->TabSheet7, {f->ImportPath, f->ImportBrowseButton, f->ImportButton, f->ClearAllTables, f->RestoreButton,
                            f->ImportChangesButton, f->ExportPath, f->ExportBrowseButton, f->ExportButton, f->Memo1}},
        };
        const std::vector<QWidget*> panel4 = {f->RequestsCustomerCheck, f->RequestsCustomerGrid, f->RFromCheck,
                                              f->RFromEdit,  f->RToCheck,      f->RToEdit,
                                              f->ClosedFilter, f->ClosedCheck, f->ReqPosByRequest};
        std::vector<QWidget*> requests = {f->DBGrid10, f->DBMemo4, f->DBNavigator8};
        // The builds differ on this tab alone: KD visits the filter panel after the grid, memo and
        // navigator, and Sunduk before them.
        if (traits->isKD())
            requests.insert(requests.end(), panel4.begin(), panel4.end());
        else
            requests.insert(requests.begin(), panel4.begin(), panel4.end());
        tabs.push_back({f->TabSheet8, requests});

        // Taken by reference and not const, since the shared last stop is added to each list here.
        for (auto& [sheet, expected] : tabs) {
            SCOPED_TRACE(sheet->objectName().toStdString());
            expected.push_back(f->ReportsButton);  // the last stop of every tab
            EXPECT_EQ(focusOrder(*f, sheet, expected), names(expected));
        }
    }
}

TEST_F(MainFormTest, StartsWithTheFocusOnTheProductsGrid) {
    auto form = makeForm();
    form->activateWindow();
    // The application has no focus widget until the window is active, so the test has to wait
    // before it asks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QWidget* focus = QApplication::focusWidget();
    // The focus may be on the grid or on the cell editor inside it, which is always shown while
    // the grid edits.
    EXPECT_TRUE(focus == form->DBGrid1 || form->DBGrid1->isAncestorOf(focus));
}

TEST_F(MainFormTest, FoldersComeBackAfterCloseAndReopen) {
    // The space at the end is deliberate: folders must come back exactly as typed, not trimmed.
    const QString import = u("C:\\Palm\\desktop\\Моё Имя\\Backup ");
    const QString exportFolder = u("/home/user/Palm Install");
    {
        // The block destroys the first window before the next is built, so the folders can only
        // come back through the file.
        auto form = makeForm();
        EXPECT_TRUE(form->ImportPath->text().isEmpty());
        form->ImportPath->setText(import);
        form->ExportPath->setText(exportFolder);
        EXPECT_TRUE(form->close());
    }
    // One folder to a line, import first, each ended by CR LF, and in UTF-8 so that the Cyrillic
    // name survives.
    EXPECT_EQ(settingsFile(), (import + "\r\n" + exportFolder + "\r\n").toUtf8());
    {
        auto form = makeForm();
        EXPECT_EQ(form->ImportPath->text(), import);
        EXPECT_EQ(form->ExportPath->text(), exportFolder);
        form->ImportPath->clear();
        form->close();
    }
    // An emptied import folder still leaves its blank line. Without it the export folder would
    // move up and be read as the import one.
    EXPECT_EQ(settingsFile(), ("\r\n" + exportFolder + "\r\n").toUtf8());
    auto form = makeForm();
    EXPECT_TRUE(form->ImportPath->text().isEmpty());
    EXPECT_EQ(form->ExportPath->text(), exportFolder);
}

TEST_F(MainFormTest, AnOlderProgramsSettingsComeBackWholeAndAsTheyWere) {
    // Windows-1251 "C:\Palm\ВашеИмя\Backup" and a folder longer than an edit box holds by default.
    const QByteArray longFolder(40000, 'f');
    // Each hex escape is ended by the backslash that follows it; a plain hex digit straight after
    // one would be read as part of it.
    const QByteArray older = "C:\\Palm\\\xC2\xE0\xF8\xE5\xC8\xEC\xFF\\Backup\r\n" + longFolder + "\r\n";
    {
        QFile f(dir.filePath(kSettingsFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    auto form = makeForm();
    EXPECT_EQ(form->ImportPath->text(), u("C:\\Palm\\ВашеИмя\\Backup"));
    // A QLineEdit holds 32767 characters unless told otherwise, so a folder of 40000 would be cut
    // short without a higher limit.
    EXPECT_EQ(form->ExportPath->text().size(), longFolder.size());
    EXPECT_TRUE(form->close());
    // Folders that were not changed go back byte for byte, in the old encoding and not in the
    // UTF-8 used for newly typed ones.
    EXPECT_EQ(settingsFile(), older);
}

TEST_F(MainFormTest, SettingsFileOfTheWorkingFolderOnly) {
    ASSERT_TRUE(writeSettings(dir.filePath(kSettingsFileName), {"in", "out"}));
    QTemporaryDir other;
    // The file with "in" and "out" now lies outside the working folder. The window must neither
    // read it when it opens nor write to it when it closes.
    QDir::setCurrent(other.path());
    auto form = makeForm();
    EXPECT_TRUE(form->ImportPath->text().isEmpty());
    form->ImportPath->setText("elsewhere");
    form->close();
    EXPECT_EQ(readSettings(dir.filePath(kSettingsFileName)).importFolder, "in");
    EXPECT_EQ(readSettings(other.filePath(kSettingsFileName)).importFolder, "elsewhere");
}

TEST_F(MainFormTest, UnwritableSettingsCloseSilently) {
    // A folder that bears the file's name makes the write fail on any system, without changing
    // permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir(kSettingsFileName));  // no file can be written there
    auto form = makeForm();
    form->ImportPath->setText("x");
    // A failed save must not keep the window open, and the two checks below show that the user is
    // not told of it either.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_TRUE(fake.boxes.empty());
}

}  // namespace
}  // namespace ui
