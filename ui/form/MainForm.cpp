/*
 * Builds the main window, which has eight table tabs and an export/import tab above a status bar,
 * and connects it to a data module. The constructor makes the pages first, because the focus
 * order, the filter and command connections, the find bar and the accelerators work on controls
 * that exist; saved settings then go into the finished boxes. Table controls get their data from
 * BindDataModule, which can be called again with another module or with null to detach them. The
 * folders, the encoding and the position of the reports window are read at the start and written
 * back on closing.
 */
#include "MainForm.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <vector>

#include "ButtonPictures.h"
#include "FindBar.h"
#include "ReportsWindow.h"
#include "Settings.h"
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

// Sizes at 96 dots per inch.
constexpr int kClientWidth = 595, kClientHeight = 400;  // inside a 603 x 427 frame
// Used just to centre the window. The window itself is sized by its client area, and the frame
// adds 8 to the width and 27 to the height.
constexpr int kFrameWidth = 603, kFrameHeight = 427;
constexpr int kStatusBarHeight = 19;
// The tall panel has room for a second row of controls: that row starts at 32 and, being 17 high,
// ends at 49, inside the 57.
constexpr int kPanelHeight = 33, kTallPanelHeight = 57;
constexpr int kNotesLabelHeight = 13, kNotesMemoHeight = 85;
constexpr int kNavigatorHeight = 25;
constexpr int kGroupBoxHeight = 113;

const char* const kCredits = "DeskSunduk: настольный спутник «Сундукона» для Palm OS";

const char* const kMemoHint[] = {
    "Для удобства настройте пути в вашу директорию Hotsync'а.",
    "Например для импорта:",
    "C:\\Palm\\desktop\\ВашеИмя\\Backup",
    "и для экспорта:",
    "C:\\Palm\\desktop\\ВашеИмя\\Install",
    "Тогда импортировать базы можно сразу после сеанса синхронизации, а экспортировать "
    "непосредственно перед синхронизацией. Если не получается, инсталлируйте базы на устройство "
    "вручную.",
};

constexpr unsigned kEditableGrid = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator |
                                   dgColumnResize | dgColLines | dgRowLines | dgTabs |
                                   dgConfirmDelete | dgCancelOnExit;
// Differs from the editable set by leaving out dgEditing and dgAlwaysShowEditor and adding
// dgRowSelect. Confirmation of deletes stays, because the navigator of a read-only page still
// offers the delete button.
constexpr unsigned kReadOnlyGrid = dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                                   dgTabs | dgConfirmDelete | dgCancelOnExit | dgRowSelect;
// Has no titles and no indicator, so that the 20 pixels of a picker's height are left for its row.
constexpr unsigned kPickerGrid = dgRowSelect | dgConfirmDelete | dgCancelOnExit;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// In the window font every control keeps its designed size. A stand-in font may be wider: then
// a control whose text does not fit grows into the free room beside it (up to `room` wide), and
// when that is not enough, its letters are set a little closer.
void fitText(QWidget* w, int room) {
    w->ensurePolished();  // measure as it will show
    // QFontInfo gives the family really in use, while the font itself would give the one asked
    // for.
    if (QFontInfo(w->font()).family() == QLatin1String(kWindowFontFamily)) return;
    if (w->sizeHint().width() <= w->width()) return;
    // The outer max keeps a control from shrinking when room is below its designed width. With
    // width 169, room 173 and a text needing 190, the control becomes 173 wide and the letters
    // have to make up the rest.
    w->resize(std::max(w->width(), std::min(w->sizeHint().width(), room)), w->height());
    QFont font = w->font();
    // Goes down by one percent at a time and measures again after each setFont, so the spacing is
    // no tighter than needed. It stops at 85 percent even if the text still does not fit.
    for (int spacing = 99; spacing >= 85 && w->sizeHint().width() > w->width(); --spacing) {
        font.setLetterSpacing(QFont::PercentageSpacing, spacing);
        w->setFont(font);
    }
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, const QRect& r, int room) {
    auto* box = named(new QCheckBox(text(caption), parent), name);
    // The style comes before fitText, because the size hint that fitText measures depends on it.
    box->setStyle(classicStyle());
    box->setGeometry(r);
    fitText(box, room);
    return box;
}

DateEdit* dateBox(QWidget* parent, const char* name, const char* value, const QRect& r, int room) {
    auto* box = named(new DateEdit(text(value), parent), name);
    box->setGeometry(r);
    fitText(box, room);
    return box;
}

// One row of the lookup table's names; its current row is what the filter uses.
DBGrid* pickerGrid(QWidget* parent, const char* name, const QRect& r, int nameWidth) {
    auto* grid = named(new DBGrid(parent), name);
    grid->setOptions(kPickerGrid);
    grid->setColumns({GridColumn{QStringLiteral("NAME"), QString(), nameWidth}});
    grid->setGeometry(r);
    return grid;
}

QLabel* label(QWidget* parent, const char* name, const char* caption) {
    return named(new QLabel(text(caption), parent), name);
}

QFrame* filterPanel(QWidget* parent, const char* name, int height) {
    auto* panel = named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setFixedHeight(height);
    return panel;
}

// What a table tab holds, top to bottom: filter panel, grid, notes label and memo, navigator.
struct TablePage {
    // Members stay null for the parts a page does not have. The widgets belong to their sheet
    // through Qt's parent links, so this struct may be dropped once the pointers are copied.
    QFrame* panel = nullptr;
    DBGrid* grid = nullptr;
    QLabel* notesLabel = nullptr;
    DBMemo* notes = nullptr;
    DBNavigator* navigator = nullptr;
};

// Filled by position in the brace lists of buildTablePages, so inserting or moving a member shifts
// the meaning of the values after it. A null panel or notes leaves those controls out; the panel's
// height, or the label's name and caption, are then not read.
struct TablePageDef {
    const char* sheet;
    const char* caption;
    const char* panel = nullptr;
    int panelHeight = kPanelHeight;
    const char* grid;
    bool readOnly = false;
    std::vector<GridColumn> columns;
    const char* notesLabel = nullptr;
    const char* notesCaption = nullptr;
    const char* notes = nullptr;
    const char* navigator;
};

// sheet refers to a member of the form and is set here, while the other controls come back in the
// result for the caller to store. Pages are added to the control in the order of the calls.
TablePage buildTablePage(PageControl* pages, QWidget*& sheet, const TablePageDef& def) {
    // Made inside the page control, so that its controls measure their texts in the window's font.
    sheet = named(new QWidget(pages), def.sheet);
    // Has to be a QVBoxLayout: the find bar looks for one in the sheet and places itself right
    // after the grid in it.
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TablePage page;
    if (def.panel) {
        page.panel = filterPanel(sheet, def.panel, def.panelHeight);
        layout->addWidget(page.panel);
    }
    page.grid = named(new DBGrid(sheet), def.grid);
    page.grid->setOptions(def.readOnly ? kReadOnlyGrid : kEditableGrid);
    page.grid->setColumns(def.columns);
    // The grid alone has a stretch factor, so it takes the height left by the parts of fixed
    // height and gives some up when the find bar opens.
    layout->addWidget(page.grid, 1);
    if (def.notes) {
        page.notesLabel = label(sheet, def.notesLabel, def.notesCaption);
        page.notesLabel->setFixedHeight(kNotesLabelHeight);
        layout->addWidget(page.notesLabel);
        page.notes = named(new DBMemo(sheet), def.notes);
        page.notes->setFixedHeight(kNotesMemoHeight);
        page.notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        layout->addWidget(page.notes);
    }
    page.navigator = named(new DBNavigator(sheet), def.navigator);
    page.navigator->setFixedHeight(kNavigatorHeight);
    // Rows of a read-only page can still be deleted and refreshed, so those buttons stay beside
    // the four for moving.
    if (def.readOnly)
        page.navigator->setVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbRefresh});
    layout->addWidget(page.navigator);

    pages->addPage(sheet, text(def.caption));
    return page;
}

GridColumn column(const char* field, const char* title, int width = -1, int dropDownRows = 0,
                  bool readOnly = false) {
    // Field names are taken as Latin-1 and titles as UTF-8, so Cyrillic text belongs in the title
    // only.
    return GridColumn{QLatin1String(field), text(title), width, dropDownRows, readOnly};
}

// The controls that take focus with the Tab key: w itself, or else its own such descendants.
void appendTabStops(QWidget* w, std::vector<QWidget*>& out) {
    // A widget that takes Tab itself ends the descent, so its inner widgets do not become stops of
    // their own. A container without Tab focus, such as a panel, is replaced by the stops found
    // inside it; child windows are skipped.
    if (w->focusPolicy() & Qt::TabFocus) {
        out.push_back(w);
        return;
    }
    for (QObject* child : w->children())
        if (auto* c = qobject_cast<QWidget*>(child); c && !c->isWindow()) appendTabStops(c, out);
}

}  // namespace

// traits is kept by address and read again whenever the focus order is set, so it must outlive the
// window.
TForm1::TForm1(const store::BuildTraits& traits, QWidget* parent) : QWidget(parent), traits_(&traits) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(text(traits.title));
    setFont(windowFont());  // the application's too; set here as well for a window made without it

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = named(new PageControl(this), "PageControl1");
    layout->addWidget(PageControl1, 1);
    StatusBar = named(new ui::StatusBar(this), "StatusBar");
    StatusBar->setFixedHeight(kStatusBarHeight);
    StatusBar->SetSimpleText(text(kCredits));
    layout->addWidget(StatusBar);

    // These steps depend on each other. The export/import page is made after the table pages so
    // that its tab comes last, and the reports button must exist before setFocusOrder, which ends
    // the Tab chain with it.
    buildTablePages();
    buildExportImportPage();
    buildReportsButton();
    setFocusOrder();
    connectFilters();
    connectCommands();
    connectSheets();
    connectPrices();
    // Needs the finished sheets and grids. It is made after the focus order was set, so its
    // controls enter the Tab chain when showEvent sets the order again.
    FindBar1 = new FindBar(*this);
    installControlKeys(this);
    assignAccelerators(this);
    assignAccelerators(Reports);
    PageControl1->setCurrentIndex(0);

    // resize() takes the client size while move() places the frame's corner, hence the two pairs
    // of sizes. On a free area of 1920 x 1040 the centre is (959, 519), and taking off (301, 213)
    // puts the corner at (658, 306).
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kFrameWidth / 2, kFrameHeight / 2));

    // The values go straight into the controls made above. The encoding is kept in a member so
    // that FormClose can write it back with the rest.
    const FolderSettings settings = readSettings(QLatin1String(kSettingsFileName));
    ImportPath->setText(settings.importFolder);
    ExportPath->setText(settings.exportFolder);
    FSettingsEncoding = settings.encoding;
    Reports->SetGeometryText(settings.reportsWindow);

    QStringList hint;
    for (const char* line : kMemoHint) hint << text(line);
    Memo1->setPlainText(hint.join(QLatin1Char('\n')));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    FRootFolder.clear();
    FChosenFolder.clear();
    FDialogTitle.clear();
    FStartFolder.clear();

    DBGrid1->setFocus();
}

// The module may live longer than the window, and its two callbacks capture this, so they must be
// removed before the window goes.
TForm1::~TForm1() { BindDataModule(nullptr); }

void TForm1::buildTablePages() {
    TablePage products = buildTablePage(
        PageControl1, TabSheet1,
        {"TabSheet1", "Перечень товаров", "Panel1", kPanelHeight, "DBGrid1", false,
         {column("NAME", "Наименование", 250), column("Category1Name", "Категория", 120, 20),
          column("PRICE1", "Цена"), column("PRICE2", "Себестоимость"),
          column("Currency1Name", "Валюта", 50)},
         "Label3", "Примечания к товару:", "DBMemo1", "DBNavigator1"});
    Panel1 = products.panel;
    DBGrid1 = products.grid;
    Label3 = products.notesLabel;
    DBMemo1 = products.notes;
    DBNavigator1 = products.navigator;
    // The last number is the width the box may grow to with a wider font: from 8 it can reach 181,
    // which still leaves 3 pixels before the grid at 184.
    ProductsCategoryCheck =
        checkBox(Panel1, "ProductsCategoryCheck", "Фильтровать по категории:", {8, 8, 169, 17}, 173);
    ProductsCategoryGrid = pickerGrid(Panel1, "ProductsCategoryGrid", {184, 8, 241, 20}, 200);

    TablePage categories = buildTablePage(
        PageControl1, TabSheet2,
        {"TabSheet2", "Категории товаров", nullptr, 0, "DBGrid2", false,
         {column("NAME", "Наименование", 300)}, nullptr, nullptr, nullptr, "DBNavigator2"});
    DBGrid2 = categories.grid;
    DBNavigator2 = categories.navigator;

    TablePage currencies = buildTablePage(
        PageControl1, TabSheet3,
        {"TabSheet3", "Валюты", nullptr, 0, "DBGrid3", false,
         {column("NAME", "Наименование", 150), column("RATE", "Курс")}, nullptr, nullptr, nullptr,
         "DBNavigator3"});
    DBGrid3 = currencies.grid;
    DBNavigator3 = currencies.navigator;

    TablePage stock = buildTablePage(
        PageControl1, TabSheet4,
        {"TabSheet4", "Товары на складе", "Panel2", kPanelHeight, "DBGrid4", false,
         {column("ProductName", "Наименование", 250, 30), column("StoreName", "Склад", 150, 15),
          column("QTY", "Количество"), column("ProductCategoryName", "Категория", 100, 20, true),
          column("ProductPrice1", "Цена", -1, 0, true),
          column("ProductPrice2", "Себестоимость", -1, 0, true),
          column("ProductCurrency", "Валюта", 50, 0, true)},
         nullptr, nullptr, nullptr, "DBNavigator4"});
    Panel2 = stock.panel;
    DBGrid4 = stock.grid;
    DBNavigator4 = stock.navigator;
    StoresStateStoreCheck = checkBox(Panel2, "StoresStateStoreCheck", "Склад:", {8, 8, 57, 17}, 61);
    StoresStateStoreGrid = pickerGrid(Panel2, "StoresStateStoreGrid", {72, 8, 193, 20}, 180);
    StoresStateCategoryCheck =
        checkBox(Panel2, "StoresStateCategoryCheck", "Категория:", {288, 8, 81, 17}, 85);
    StoresStateCategoryGrid = pickerGrid(Panel2, "StoresStateCategoryGrid", {376, 8, 193, 20}, 180);

    TablePage stores = buildTablePage(
        PageControl1, TabSheet5,
        {"TabSheet5", "Склады", nullptr, 0, "DBGrid5", false,
         {column("NAME", "Название склада", 300)}, "Label4",
         "Примечания к складу (адрес, партнёр и т.п.):", "DBMemo2", "DBNavigator5"});
    DBGrid5 = stores.grid;
    Label4 = stores.notesLabel;
    DBMemo2 = stores.notes;
    DBNavigator5 = stores.navigator;

    TablePage revenue = buildTablePage(
        PageControl1, TabSheet6,
        {"TabSheet6", "Выручка", "Panel3", kPanelHeight, "DBGrid6", true,
         {column("DATE", "Дата", 45), column("ProductName", "Наименование", 200),
          column("StoreName", "Склад", 100), column("QTY", "Количество"), column("COST", "Стоимость"),
          column("PROFIT", "Прибыль"), column("CurrencyName", "Валюта", 50)},
         nullptr, nullptr, nullptr, "DBNavigator6"});
    Panel3 = revenue.panel;
    DBGrid6 = revenue.grid;
    DBNavigator6 = revenue.navigator;
    ReqPosStoreCheck = checkBox(Panel3, "ReqPosStoreCheck", "Склад:", {8, 8, 57, 17}, 61);
    ReqPosStoreGrid = pickerGrid(Panel3, "ReqPosStoreGrid", {72, 8, 161, 20}, 180);
    // The room of 62 is below the designed width of 65, so this box never grows; with a wider font
    // its letters are set closer instead.
    ReqPosCurrencyCheck = checkBox(Panel3, "ReqPosCurrencyCheck", "Валюта:", {248, 8, 65, 17}, 62);
    ReqPosCurrencyGrid = pickerGrid(Panel3, "ReqPosCurrencyGrid", {312, 8, 41, 20}, 40);
    FromCheck = checkBox(Panel3, "FromCheck", "От:", {368, 8, 41, 17}, 39);
    FromEdit = dateBox(Panel3, "FromEdit", "01.01.2001", {408, 8, 65, 21}, 70);
    ToCheck = checkBox(Panel3, "ToCheck", "До:", {480, 8, 41, 17}, 39);
    // Ends at 585 in a window 595 wide. The room equals the designed width, so this box does not
    // grow either.
    ToEdit = dateBox(Panel3, "ToEdit", "01.01.2002", {520, 8, 65, 21}, 65);

    // The numbers in the names do not run together here: TabSheet8 holds DBGrid10, DBMemo4 and
    // DBNavigator8, and TabSheet9 below holds DBGrid7, DBMemo3 and DBNavigator7. Check the pairing
    // here before binding or connecting by number.
    TablePage requests = buildTablePage(
        PageControl1, TabSheet8,
        {"TabSheet8", "Заявки", "Panel4", kTallPanelHeight, "DBGrid10", true,
         {column("FCLOSED", "Закрыта"), column("DATE", "Дата", 45),
          column("CustomerName", "Покупатель", 150), column("REALCOST", "Стоимость"),
          column("COST", "Со скидкой"), column("PROFIT", "Прибыль"), column("CurrencyName", "Валюта", 50),
          column("DISCOUNTPERCENT", "скидка,%")},
         "Label6", "Примечания к заявке:", "DBMemo4", "DBNavigator8"});
    Panel4 = requests.panel;
    DBGrid10 = requests.grid;
    Label6 = requests.notesLabel;
    DBMemo4 = requests.notes;
    DBNavigator8 = requests.navigator;
    RequestsCustomerCheck =
        checkBox(Panel4, "RequestsCustomerCheck", "Покупатель:", {8, 8, 89, 17}, 87);
    RequestsCustomerGrid = pickerGrid(Panel4, "RequestsCustomerGrid", {96, 8, 217, 20}, 200);
    RFromCheck = checkBox(Panel4, "RFromCheck", "От:", {368, 8, 41, 17}, 39);
    RFromEdit = dateBox(Panel4, "RFromEdit", "01.01.2001", {408, 8, 65, 21}, 70);
    RToCheck = checkBox(Panel4, "RToCheck", "До:", {480, 8, 41, 17}, 39);
    RToEdit = dateBox(Panel4, "RToEdit", "01.01.2002", {520, 8, 65, 21}, 65);
    ClosedFilter = checkBox(Panel4, "ClosedFilter", "Показывать только:", {8, 32, 121, 17}, 127);
    ClosedCheck = checkBox(Panel4, "ClosedCheck", "закрытые", {136, 32, 81, 17}, 190);
    // Stands on the panel of the requests, although its caption speaks of filtering the revenue by
    // the selected request.
    ReqPosByRequest = checkBox(Panel4, "ReqPosByRequest", "Фильтровать выручку по выбранной заявке",
                               {328, 32, 257, 17}, 257);

    TablePage customers = buildTablePage(
        PageControl1, TabSheet9,
        {"TabSheet9", "Покупатели", nullptr, 0, "DBGrid7", false,
         {column("NAME", "Название покупателя", 300)}, "Label5",
         "Примечания к покупателю (адрес, контакты и т.п.):", "DBMemo3", "DBNavigator7"});
    DBGrid7 = customers.grid;
    Label5 = customers.notesLabel;
    DBMemo3 = customers.notes;
    DBNavigator7 = customers.navigator;
}

void TForm1::buildExportImportPage() {
    TabSheet7 = named(new QWidget(PageControl1), "TabSheet7");
    // The find bar needs a QVBoxLayout here too; having no grid to follow on this sheet, it goes
    // in as the last item.
    auto* layout = new QVBoxLayout(TabSheet7);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto pathBox = [](QGroupBox* group, const char* name) {
        auto* edit = named(new QLineEdit(group), name);
        edit->setGeometry(8, 40, 361, 21);
        // A remembered folder comes back whole, however long (the box would cut it at 32767).
        edit->setMaxLength(std::numeric_limits<int>::max());
        return edit;
    };
    auto button = [](QGroupBox* group, const char* name, const char* caption, const QPixmap& picture,
                     PictureButton::GlyphSide side, const QRect& r, int room) {
        auto* b = named(new PictureButton(text(caption), picture, side, group), name);
        // The geometry comes first, because fitText compares the text with the width the button
        // already has.
        b->setGeometry(r);
        fitText(b, room);
        return b;
    };
    using Side = PictureButton::GlyphSide;

    GroupBox1 = named(new QGroupBox(text("Импортирование базы данных из формата Palm"), TabSheet7),
                      "GroupBox1");
    GroupBox1->setFixedHeight(kGroupBoxHeight);
    Label1 = label(GroupBox1, "Label1", "Путь:");
    Label1->move(8, 24);
    ImportPath = pathBox(GroupBox1, "ImportPath");
    ImportBrowseButton = button(GroupBox1, "ImportBrowseButton", "", folderTreePicture(), Side::Left,
                                {376, 40, 25, 25}, 25);
    ImportButton = button(GroupBox1, "ImportButton", "Импортировать", handPointingRightPicture(),
                          Side::Left, {8, 72, 137, 25}, 148);
    ClearAllTables = button(GroupBox1, "ClearAllTables", "Просто очистить все таблицы",
                            blankSheetPicture(), Side::Left, {160, 72, 193, 25}, 300);
    RestoreButton = button(GroupBox1, "RestoreButton", "Восстановить…", QPixmap(), Side::Left,
                           {368, 72, 105, 25}, 200);
    // Right of the restore button as the font left it, inside the tab.
    const int changesLeft = std::max(480, RestoreButton->geometry().right() + 8);
    // At its designed width the restore button's right edge is 368 + 105 - 1 = 472, which gives
    // 480. Had it grown to 130, the edge would be 497, this button would start at 505, and its
    // width would drop from 105 to 587 - 505 = 82. Both the width and the room end at 587.
    ImportChangesButton = button(GroupBox1, "ImportChangesButton", "Что изменится…", QPixmap(), Side::Left,
                                 {changesLeft, 72, std::min(105, 587 - changesLeft), 25}, 587 - changesLeft);
    layout->addWidget(GroupBox1);

    GroupBox2 = named(new QGroupBox(text("Экспортирование базы данных в формат Palm"), TabSheet7),
                      "GroupBox2");
    GroupBox2->setFixedHeight(kGroupBoxHeight);
    Label2 = label(GroupBox2, "Label2", "Путь:");
    Label2->move(8, 24);
    ExportPath = pathBox(GroupBox2, "ExportPath");
    ExportBrowseButton = button(GroupBox2, "ExportBrowseButton", "", folderTreePicture(), Side::Left,
                                {376, 40, 25, 25}, 25);
    ExportButton = button(GroupBox2, "ExportButton", "Экспортировать", handPointingRightPicture(),
                          Side::Right, {8, 72, 137, 25}, 148);
    layout->addWidget(GroupBox2);

    Memo1 = named(new QPlainTextEdit(TabSheet7), "Memo1");
    Memo1->setReadOnly(true);
    // Comes after setReadOnly(), which sets these flags itself and would undo the choice made
    // here. The text can thus be selected with the keyboard as well as the mouse.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab focus is what lets appendTabStops take the memo into the focus order.
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1);

    PageControl1->addPage(TabSheet7, text("Экспорт/Импорт"));
}

void TForm1::buildReportsButton() {
    // In the status bar, so that it is one click away on every tab and the tabs stay as they are.
    ReportsButton = named(new QToolButton(StatusBar), "ReportsButton");
    ReportsButton->setText(text("Отчёты…"));
    // Reached by Tab as the last control of every tab, and by Ctrl+R from anywhere; a click
    // leaves the focus where it was.
    ReportsButton->setFocusPolicy(Qt::TabFocus);
    auto* reportsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // The key goes through click(), so it does the same as the mouse and does nothing while the
    // button is disabled.
    connect(reportsKey, &QShortcut::activated, ReportsButton, &QToolButton::click);
    ReportsButton->setFixedHeight(kStatusBarHeight - 2);
    StatusBar->addPermanentWidget(ReportsButton);
    Reports = new ReportsWindow(this);
    // With a parent but this flag, it is a window of its own that is still deleted with the form.
    // Its window() is then not the form, which keeps its controls out of the form's Tab chain.
    Reports->setWindowFlag(Qt::Window);
    installControlKeys(Reports);
    connect(ReportsButton, &QToolButton::clicked, this, [this] {
        // show() changes nothing when the window is already open behind another one; raise() and
        // activateWindow() bring it to the front and ask for the focus.
        Reports->show();
        Reports->raise();
        Reports->activateWindow();
    });
}

void TForm1::setFocusOrder() {
    // The one place where the order depends on the build: on the requests tab the filter panel
    // comes before the grid, or after the navigator when isKD() is true.
    const bool panelFirstOnRequests = !traits_->isKD();
    std::vector<QWidget*> requests;
    if (panelFirstOnRequests)
        requests = {Panel4, DBGrid10, DBMemo4, DBNavigator8};
    else
        requests = {DBGrid10, DBMemo4, DBNavigator8, Panel4};

    // The order within a tab is what counts. The tabs are regrouped by page below, so the sequence
    // of the add() calls does not decide which tab comes first.
    std::vector<QWidget*> order;
    auto add = [&order](std::initializer_list<QWidget*> controls) {
        for (QWidget* w : controls) appendTabStops(w, order);
    };
    add({DBGrid1, DBNavigator1, DBMemo1, ProductsCategoryCheck, ProductsCategoryGrid});
    add({DBGrid2, DBNavigator2});
    add({DBGrid3, DBNavigator3});
    add({DBGrid4, DBNavigator4, StoresStateStoreCheck, StoresStateStoreGrid, StoresStateCategoryCheck,
         StoresStateCategoryGrid});
    add({DBGrid5, DBNavigator5, DBMemo2});
    add({DBGrid6, DBNavigator6, ReqPosStoreCheck, ReqPosStoreGrid, ReqPosCurrencyCheck,
         ReqPosCurrencyGrid, FromCheck, FromEdit, ToCheck, ToEdit});
    // Panel4's own order; the panel itself takes no focus.
    const std::initializer_list<QWidget*> panel4 = {RequestsCustomerCheck, RequestsCustomerGrid,
                                                    RFromCheck,  RFromEdit, RToCheck, RToEdit,
                                                    ClosedFilter, ClosedCheck, ReqPosByRequest};
    for (QWidget* w : requests) {
        // Panel4 is just a marker for where its controls go. They are added from the list above,
        // so their Tab order does not hang on the order in which they were created.
        if (w == Panel4)
            add(panel4);
        else
            appendTabStops(w, order);
    }
    add({DBGrid7, DBMemo3, DBNavigator7});
    add({ImportPath, ImportBrowseButton, ImportButton, ClearAllTables, RestoreButton, ImportChangesButton, ExportPath,
         ExportBrowseButton,
         ExportButton, Memo1});

    // Controls not named above (later features') join the end of their tab's run, those outside
    // the tabs come after; the reports button ends the run of every tab.
    auto joins = [&](QWidget* w) {
        // The window() test leaves out controls in child windows, such as the reports window. The
        // search through order prevents a control that is named above from being added twice.
        return w->window() == this && w != ReportsButton && controlOf(w) == w && (w->focusPolicy() & Qt::TabFocus) &&
               std::find(order.begin(), order.end(), w) == order.end();
    };
    std::vector<QWidget*> chain;
    // Builds one run per tab, named controls first and the others after them. Tab skips controls
    // that are not visible, so a single chain serves all tabs: from the last stop of the shown tab
    // it passes over the hidden ones to the reports button.
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget* page = PageControl1->page(i);
        for (QWidget* w : order)
            if (page->isAncestorOf(w)) chain.push_back(w);
        for (QWidget* w : page->findChildren<QWidget*>())
            if (joins(w)) chain.push_back(w);
    }
    // Goes over the whole window, tabs included, so chain is searched as well to leave out what
    // the loop above has already added.
    for (QWidget* w : findChildren<QWidget*>())
        if (joins(w) && std::find(chain.begin(), chain.end(), w) == chain.end()) chain.push_back(w);
    chain.push_back(ReportsButton);
    // setTabOrder puts the second widget right after the first, so the pairs must be linked from
    // front to back: for A, B, C first A-B, then B-C. Writing i + 1 < size avoids subtracting from
    // an unsigned size.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

// Can run many times, for instance after the window was minimised. The chain is rebuilt from the
// start each time, so repeated runs do not add entries to it.
void TForm1::showEvent(QShowEvent* event) {
    // Once more for controls made after the window (by features that build on it).
    setFocusOrder();
    assignAccelerators(this);
    QWidget::showEvent(event);
}

void TForm1::BindDataModule(store::TDM* dm) {
    // The old module must stop calling into this window before it is replaced. The module is not
    // owned here, but dm_ is used at this point, so it has to be alive until the next call or the
    // destructor.
    if (dm_) {
        dm_->ProductsCategoryCheckOn = nullptr;
        dm_->StoresStateStoreCheckOn = nullptr;
    }
    dm_ = dm;
    // Turns a member of the module into the address of its data source, or into null when there is
    // no module. The same calls below therefore serve both to attach and to detach.
    auto source = [dm](store::DataSource store::TDM::*member) -> store::DataSource* {
        return dm ? &(dm->*member) : nullptr;
    };
    using DM = store::TDM;

    DBGrid1->setDataSource(source(&DM::SProducts));
    DBNavigator1->setDataSource(source(&DM::SProducts));
    DBMemo1->setDataSource(source(&DM::SProducts));

    // The two pickers use the same source as the grid of the categories tab, so they share its
    // current row: choosing a category in one place chooses it in the others.
    for (DBGrid* g : {DBGrid2, ProductsCategoryGrid, StoresStateCategoryGrid})
        g->setDataSource(source(&DM::SCategories));
    DBNavigator2->setDataSource(source(&DM::SCategories));

    for (DBGrid* g : {DBGrid3, ReqPosCurrencyGrid}) g->setDataSource(source(&DM::SCurrencies));
    DBNavigator3->setDataSource(source(&DM::SCurrencies));

    DBGrid4->setDataSource(source(&DM::SStoresState));
    DBNavigator4->setDataSource(source(&DM::SStoresState));

    // The stores grid and the pickers on the stock and revenue panels share one source in the same
    // way.
    for (DBGrid* g : {DBGrid5, StoresStateStoreGrid, ReqPosStoreGrid})
        g->setDataSource(source(&DM::SStoresList));
    DBNavigator5->setDataSource(source(&DM::SStoresList));
    DBMemo2->setDataSource(source(&DM::SStoresList));

    DBGrid6->setDataSource(source(&DM::SReqPos));
    DBNavigator6->setDataSource(source(&DM::SReqPos));

    DBGrid10->setDataSource(source(&DM::SRequests));
    DBNavigator8->setDataSource(source(&DM::SRequests));
    DBMemo4->setDataSource(source(&DM::SRequests));

    for (DBGrid* g : {DBGrid7, RequestsCustomerGrid}) g->setDataSource(source(&DM::SCustomers));
    DBNavigator7->setDataSource(source(&DM::SCustomers));
    DBMemo3->setDataSource(source(&DM::SCustomers));

    if (dm) {
        // These callbacks read the check boxes at the moment of the call, so the module sees their
        // present state. They capture this, which is why rebinding and the destructor clear them.
        dm->ProductsCategoryCheckOn = [this] { return ProductsCategoryCheck->isChecked(); };
        dm->StoresStateStoreCheckOn = [this] { return StoresStateStoreCheck->isChecked(); };
    }
    bindFilters(dm);  // Filters: follow the picker rows of dm
    // The reports window is given the store itself, not a data source. Null takes it away again,
    // so the window does not keep the store of a module that was detached.
    Reports->setStore(dm ? &dm->store() : nullptr);
}

void TForm1::FormClose() {
    // Takes the paths as they stand in the boxes, so a folder that was typed but never used for an
    // import or export is remembered too.
    writeSettings(QLatin1String(kSettingsFileName),
                  {ImportPath->text(), ExportPath->text(), FSettingsEncoding, Reports->GeometryText()});
}

// Settings are written first, while the controls still exist, and the close is then accepted
// without asking the user.
void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

}  // namespace ui
