// The keyboard layer on small windows of its own: which letters captions get, and where Ctrl+Tab
// goes from a control that takes Tab itself.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "TestApp.h"
#include "ui/Keyboard.h"
#include "ui/PageControl.h"

namespace ui {
namespace {

using test::u;

struct TwoPages : test::WithApp {
    TwoPages() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pages);
        for (QWidget*& page : page_) {
            page = new QWidget;
            pages->addPage(page, u("Страница"));
        }
        layout->addWidget(outside);
    }
    QPushButton* button(int page, const char* caption) { return new QPushButton(u(caption), page_[page]); }
    QWidget window;
    PageControl* pages = new PageControl(&window);
    QWidget* page_[2] = {};
    QPushButton* outside = new QPushButton(u("Отчёты…"), &window);
};

TEST(Accelerators, FirstFreeLetterWordInitialsFirstPagesApartAndMarksKept) {
    TwoPages w;
    QPushButton* importButton = w.button(0, "Импортировать");
    QPushButton* clear = w.button(0, "Просто очистить все таблицы");
    QPushButton* again = w.button(0, "Импорт заново");
    QPushButton* marked = w.button(0, "&Удалить");
    QPushButton* symbols = w.button(0, "…");
    QCheckBox* otherPage = new QCheckBox(u("Импорт"), w.page_[1]);
    QCheckBox* from = new QCheckBox(u("От:"), w.page_[1]);
    QPushButton* taken = w.button(1, "Удалить");
    assignAccelerators(&w.window);
    EXPECT_EQ(w.outside->text(), u("&Отчёты…"));  // shown with every page: its letter first
    EXPECT_EQ(importButton->text(), u("&Импортировать"));
    EXPECT_EQ(clear->text(), u("&Просто очистить все таблицы"));
    EXPECT_EQ(again->text(), u("Импорт &заново"));  // the next word's initial
    EXPECT_EQ(marked->text(), u("&Удалить"));       // kept as it was
    EXPECT_EQ(symbols->text(), u("…"));              // no letter to give
    EXPECT_EQ(otherPage->text(), u("&Импорт"));     // another page may use И again
    EXPECT_EQ(from->text(), u("О&т:"));              // О belongs to the button outside the pages
    EXPECT_EQ(taken->text(), u("&Удалить"));
    EXPECT_EQ(shownCaption(again), u("Импорт заново"));

    assignAccelerators(&w.window);  // once more, as every show does: nothing moves
    EXPECT_EQ(again->text(), u("Импорт &заново"));
}

TEST(ControlKeys, CtrlTabLeavesAGridThatTakesTabItself) {
    test::app();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* grid = new QTableWidget(3, 3, &window);
    grid->setTabKeyNavigation(true);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    installControlKeys(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    grid->setFocus();
    grid->setCurrentCell(1, 1);
    grid->setItem(1, 1, new QTableWidgetItem);
    grid->editItem(grid->item(1, 1));
    QApplication::processEvents();
    ASSERT_TRUE(grid->isAncestorOf(QApplication::focusWidget()));  // in the cell's editor
    EXPECT_EQ(controlOf(QApplication::focusWidget()), grid);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(controlOf(QApplication::focusWidget()), grid) << "Tab stays in the grid";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(controlOf(QApplication::focusWidget()), grid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(nextControl(before, false), after) << "round the window";
}

}  // namespace
}  // namespace ui
