// Times the controls of a products tab (grid, notes, navigator, category picker) over 32767 rows:
// binding and first paint, scrolling to the end, moving the current row. Run by hand (offscreen is fine): ui_db_grid_timing [rows [picture.png]]
// With a picture file name it also saves what the window shows at the end.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"
#include "ui/Toolkit.h"
#include "ui/db/DBGrid.h"
#include "ui/db/DBMemo.h"
#include "ui/db/DBNavigator.h"

namespace {

// The products and stock grids share these options; dgAlwaysShowEditor means that moving the
// current row can also involve an editor, which is then part of the timings.
constexpr unsigned kEditable = ui::dgEditing | ui::dgAlwaysShowEditor | ui::dgTitles | ui::dgIndicator |
                               ui::dgColumnResize | ui::dgColLines | ui::dgRowLines | ui::dgTabs |
                               ui::dgConfirmDelete | ui::dgCancelOnExit;

// Loads everything in one transaction, with batch mode on for the module and for both tables, and
// undoes the switches in reverse order after the commit.
void fill(store::TDM& dm, int rows) {
    dm.FBatchMode = true;
    dm.Categories.F_SetBatchMode(true);
    dm.Products.F_SetBatchMode(true);
    dm.StartTransaction();
    for (int i = 1; i <= 20; ++i) {
        dm.Categories.Append();
        dm.CategoriesID->SetAsInteger(i);
        dm.CategoriesNAME->SetAsString("Категория " + std::to_string(i));
        dm.Categories.Post();
    }
    for (int i = 1; i <= rows; ++i) {
        dm.Products.Append();
        dm.ProductsID->SetAsInteger(i);
        dm.ProductsNAME->SetAsString("Товар номер " + std::to_string(i));
        // Keeps the category within the IDs 1 to 20 added above: row 1 gets category 2, row 20
        // gets category 1.
        dm.ProductsCATEGORY1_ID->SetAsInteger(i % 20 + 1);
        dm.ProductsPRICE1->SetAsFloat(i * 0.25);
        dm.ProductsPRICE2->SetAsFloat(i * 0.2);
        dm.ProductsCURRENCY1_ID->SetAsInteger(-1);
        // The default count of 32767 is 7 * 4681, so the last row has a note for the memo to show.
        if (i % 7 == 0) dm.ProductsNOTES->SetAsString("Примечание к товару " + std::to_string(i));
        dm.Products.Post();
    }
    dm.Commit();
    dm.Products.F_SetBatchMode(false);
    dm.Categories.F_SetBatchMode(false);
    dm.FBatchMode = false;
    // Appending moves the current row, so it is put back on the first one before any control is
    // bound.
    dm.Products.First();
}

// Returns the milliseconds since the last reading and restarts the clock, so successive calls time
// successive steps. Work that should stay out of a figure needs a t.restart() after it.
double ms(QElapsedTimer& t) {
    const double v = static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    return v;
}

// Pending events are handled first, so that queued layout and editor work is done. Then repaint()
// draws at once, whereas update() would only queue a request that could be merged with others.
void paint(ui::DBGrid& grid) {
    QApplication::processEvents();
    grid.viewport()->repaint();
    grid.verticalHeader()->viewport()->repaint();
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is built, so it has to be set before
    // that. A platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 32767;

    // Declared before the data module, so it is destroyed after it: the store is gone by the time
    // its directory is removed.
    QTemporaryDir dir;
    const store::BuildTraits& traits = store::BuildTraits::KD();
    store::TDM dm(traits, store::makeStore(traits, dir.filePath("Sundukon14.mdb").toStdString()));
    dm.DMCreate();
    QElapsedTimer t;
    t.start();
    fill(dm, rows);
    std::printf("rows: %d (filled in %.0f ms)\n", rows, ms(t));

    QWidget window;
    window.resize(595, 400);
    auto* grid = new ui::DBGrid(&window);
    grid->setGeometry(0, 30, 587, 200);
    grid->setOptions(kEditable);
    grid->setColumns({{"NAME", "Наименование", 250},
                      {"Category1Name", "Категория", 120, 20},
                      {"PRICE1", "Цена"},
                      {"PRICE2", "Себестоимость"},
                      {"Currency1Name", "Валюта", 50}});
    auto* picker = new ui::DBGrid(&window);
    picker->setGeometry(184, 5, 241, 20);
    picker->setOptions(ui::dgRowSelect | ui::dgConfirmDelete | ui::dgCancelOnExit);
    picker->setColumns({{"NAME", "", 200}});
    // Bound before the clock is restarted, so the picker is not part of the "bind and show"
    // figure.
    picker->setDataSource(&dm.SCategories);
    auto* notes = new ui::DBMemo(&window);
    notes->setGeometry(0, 290, 587, 85);
    auto* navigator = new ui::DBNavigator(&window);
    navigator->setGeometry(0, 375, 587, 25);
    window.show();
    QApplication::setActiveWindow(&window);  // focus, and so the always-shown editor
    QApplication::processEvents();

    t.restart();
    grid->setDataSource(&dm.SProducts);
    notes->setDataSource(&dm.SProducts);
    navigator->setDataSource(&dm.SProducts);
    paint(*grid);
    std::printf("bind and show:             %8.2f ms\n", ms(t));

    grid->scrollToBottom();
    paint(*grid);
    std::printf("scroll to the end:         %8.2f ms\n", ms(t));

    // Going back to the top first makes the next move cover the full length again. The figure
    // therefore includes both directions and two paints.
    grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    paint(*grid);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    paint(*grid);
    std::printf("scroll bar to the end:     %8.2f ms\n", ms(t));

    // From here the table moves and the grid has to follow it.
    dm.Products.Last();
    paint(*grid);
    std::printf("table to its last row:     %8.2f ms\n", ms(t));

    dm.Products.First();
    paint(*grid);
    std::printf("table to its first row:    %8.2f ms\n", ms(t));

    // The opposite direction: the grid's current cell moves and the table must follow. The printed
    // RecNo shows whether it did.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(rows / 2, 0), QItemSelectionModel::ClearAndSelect);
    paint(*grid);
    std::printf("grid to the middle row:    %8.2f ms (table at %d)\n", ms(t), dm.Products.RecNo());

    constexpr int kSteps = 200;
    // This loop and the next make 400 moves from the middle row, so it takes at least some 800
    // rows for each move to have a row to go to.
    for (int i = 0; i < kSteps; ++i) {
        dm.Products.Next();
        paint(*grid);
    }
    std::printf("one row down (mean of %d): %8.3f ms\n", kSteps, ms(t) / kSteps);

    // The same moves without painting or event handling; the grid is still bound, so its own
    // reaction to each move is included. The two loops below time event handling and painting
    // separately, to show where the cost of one row down goes.
    for (int i = 0; i < kSteps; ++i) dm.Products.Next();
    std::printf("moves unpainted (mean):    %8.3f ms\n", ms(t) / kSteps);
    for (int i = 0; i < kSteps; ++i) QApplication::processEvents();
    std::printf("processEvents (mean):      %8.3f ms\n", ms(t) / kSteps);
    for (int i = 0; i < kSteps; ++i) paint(*grid);
    std::printf("repaint alone (mean):      %8.3f ms\n", ms(t) / kSteps);

    dm.Products.Refresh();
    paint(*grid);
    std::printf("refresh:                   %8.2f ms\n", ms(t));

    // The product drop-down of a stock row lists every product.
    dm.StoresState.Append();
    // IDs equal row numbers, so this picks a product near the end, 32762 of 32767. It needs more
    // than five rows to name an existing product.
    dm.StoresStatePRODUCT_ID->SetAsInteger(rows - 5);
    dm.StoresState.Post();
    auto* stock = new ui::DBGrid(&window);
    stock->setGeometry(0, 235, 587, 50);
    stock->setOptions(kEditable);
    stock->setColumns({{"ProductName", "Наименование", 250, 30}, {"QTY", "Количество"}});
    stock->setDataSource(&dm.SStoresState);
    stock->show();
    // Painted before the clock restarts, which leaves the cost of creating this grid out of the
    // editor's figure.
    paint(*stock);
    t.restart();
    stock->setFocus();
    // The editor is shown by a step the grid schedules, not directly by the focus change, so
    // events are processed twice before looking for it.
    QApplication::processEvents();
    QApplication::processEvents();
    // The cast gives null if there is no editor or if it is not a combo box; the report then says
    // "no editor" and the list timings are skipped.
    auto* list = qobject_cast<QComboBox*>(stock->indexWidget(stock->currentIndex()));
    std::printf("product drop-down editor:  %8.2f ms (%s, %d names)\n", ms(t),
                list ? qPrintable(list->currentText()) : "no editor", list ? list->count() : 0);
    if (list) {
        list->showPopup();
        QApplication::processEvents();
        std::printf("its list opened:           %8.2f ms\n", ms(t));
        list->hidePopup();
        // Typing chooses by the first letters; a letter no name starts with reads every name.
        for (const char* letter : {"Т", "Ж"}) {
            t.restart();
            // The letter travels as the event's text, with key code 0. sendEvent delivers it
            // directly to the combo box, so the search has run when the call returns.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(letter));
            QApplication::sendEvent(list, &press);
            QApplication::processEvents();
            std::printf("typing \"%s\":                %8.2f ms (%s)\n", letter, ms(t), qPrintable(list->currentText()));
        }
    }
    // Unbound and deleted here so that the stock grid takes no part in the picture or the last
    // timing.
    stock->setDataSource(nullptr);
    delete stock;
    grid->setFocus();

    if (argc > 2) {
        // Moves the category picker to another record so that the picture shows it there; the two
        // rounds of events let the editor appear before the window is grabbed.
        dm.Categories.SetRecNo(3);
        grid->setFocus();
        QApplication::processEvents();
        QApplication::processEvents();
        window.grab().save(QString::fromLocal8Bit(argv[2]));
    }
    // With all four controls unbound, the last loop times the table by itself. Comparing it with
    // "moves unpainted" shows what the bound controls add to each move.
    grid->setDataSource(nullptr);
    notes->setDataSource(nullptr);
    navigator->setDataSource(nullptr);
    picker->setDataSource(nullptr);
    t.restart();
    for (int i = 0; i < kSteps; ++i) dm.Products.Next();
    std::printf("table alone, one row down: %8.3f ms\n", ms(t) / kSteps);
    return 0;
}
