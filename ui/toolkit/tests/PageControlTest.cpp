/*
 * Tests how a page control lays its tabs out in rows and how it turns pages by mouse and keyboard.
 * The fixture builds nine pages at a size too narrow for one row, each holding an edit box that
 * can take the focus. The tests then compare tab rectangles, row numbers and page visibility
 * before and after a resize, a click or a key.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "TestApp.h"
#include "ui/PageControl.h"

namespace ui {
namespace {

const char* const kCaptions[] = {"Перечень товаров", "Категории товаров", "Валюты",
                                 "Товары на складе", "Склады", "Выручка", "Заявки",
                                 "Покупатели", "Экспорт/Импорт"};

// Base classes are constructed before members, so WithApp is set up before the control, which is a
// widget.
class PageControlTest : public ::testing::Test, test::WithApp {
protected:
    void SetUp() override {
        test::app();
        // A fixed point size keeps the tab widths from following the desktop's font size.
        QFont f = control.font();
        f.setPointSize(8);
        control.setFont(f);
        for (const char* caption : kCaptions) {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLineEdit(page));
            control.addPage(page, QString::fromUtf8(caption));
        }
        control.resize(595, 381);
        control.show();
    }
    PageControl control;
};

TEST_F(PageControlTest, EveryCaptionFitsWithoutScrolling) {
    ASSERT_EQ(control.count(), 9);
    EXPECT_GE(control.rowCount(), 2);
    const QFontMetrics fm(control.font());
    for (int i = 0; i < control.count(); ++i) {
        SCOPED_TRACE(control.tabText(i).toStdString());
        const QRect r = control.tabRect(i);
        EXPECT_TRUE(control.rect().contains(r)) << r.x() << "," << r.y() << " " << r.width();
        EXPECT_GE(r.width(), fm.horizontalAdvance(control.tabText(i)) + 8);
        // Comparing with the earlier tabs alone covers every pair once.
        for (int j = 0; j < i; ++j) EXPECT_FALSE(r.intersects(control.tabRect(j)));
    }
}

TEST_F(PageControlTest, FitsOnOneRowWhenWide) {
    control.resize(1600, 381);
    EXPECT_EQ(control.rowCount(), 1);
}

TEST_F(PageControlTest, ClickTurnsToThePageAndItsRowMovesNextToThePage) {
    QSignalSpy changed(&control, &PageControl::currentChanged);
    const int last = control.count() - 1;
    const int bottomRow = control.rowCount() - 1;
    EXPECT_EQ(control.tabRow(0), bottomRow);
    // The last tab has to start in another row, or the check after the click would prove nothing
    // about rows moving.
    ASSERT_NE(control.tabRow(last), bottomRow);

    QTest::mouseClick(&control, Qt::LeftButton, {}, control.tabRect(last).center());
    EXPECT_EQ(control.currentIndex(), last);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(control.tabRow(last), bottomRow);
    EXPECT_TRUE(control.page(last)->isVisible());
    EXPECT_FALSE(control.page(0)->isVisible());
    EXPECT_LT(control.tabRect(last).bottom(), control.pageRect().top());
}

TEST_F(PageControlTest, CtrlPageDownTurnsPagesAndFocusFollows) {
    auto* edit = control.page(0)->findChild<QLineEdit*>();
    control.activateWindow();
    // Focus reaches a widget only in an active window, and the keys below are sent to whatever
    // holds it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(control.currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(control.currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    // Turning back from page 0 goes round to the last of the nine, index 8.
    EXPECT_EQ(control.currentIndex(), 8);
    EXPECT_TRUE(control.page(8)->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(PageControlTest, TakesNoFocus) { EXPECT_EQ(control.focusPolicy(), Qt::NoFocus); }

}  // namespace
}  // namespace ui
