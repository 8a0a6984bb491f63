// The real window worked by keys alone, in both builds: from the start every control of every
// tab is reached, shows that it has the focus, and does its work; every caption answers its
// Alt+letter. The controls are found, not named, so that later ones are walked too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "Fixture.h"
#include "MainForm.h"
#include "ReportsWindow.h"
#include "TestApp.h"
#include "WindowTest.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "testing/TestSupport.h"
#include "ui/Keyboard.h"
#include "ui/PageControl.h"
#include "ui/db/DBGrid.h"
#include "ui/db/DBNavigator.h"

namespace ui {
namespace {

using test::settle;

QWidget* focused() { return controlOf(QApplication::focusWidget()); }

std::string nameOf(const QWidget* w) {
    return w ? (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString())
             : std::string("nothing");
}

void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
    settle();
}

// Tab where the control lets it go on; Ctrl+Tab out of one that takes Tab itself.
bool takesTabItself(const QWidget* w) {
    if (auto* view = qobject_cast<const QAbstractItemView*>(w)) return view->tabKeyNavigation();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(w)) return !text->tabChangesFocus();
    return false;
}

class KeyboardWindow : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        activate();
        dialogs.answer = IDNO;  // a command that asks changes nothing
    }
    void fill(store::TDM& d) override { test::fillFixture(d, 4); }

    void activate() {
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        (void)QTest::qWaitForWindowActive(form.get());
        settle();
    }

    // What a tab holds that takes the keyboard: its own controls and the status bar's button.
    std::vector<QWidget*> controlsOf(QWidget* page) const {
        std::vector<QWidget*> out;
        for (QWidget* w : page->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && controlOf(w) == w)
                out.push_back(w);
        out.push_back(form->ReportsButton);
        return out;
    }

    // The control's picture with and without the focus differ: its frame shows.
    void expectFocusShows(QWidget* w) {
        const QImage withFocus = w->grab().toImage();
        form->setFocus();  // the window itself: nothing of the page
        settle();
        const QImage without = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_NE(withFocus, without) << nameOf(w) << " shows no focus";
    }

    // Does the control's work by keys and checks that it was done; the data stay as they were.
    void use(QWidget* w) {
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            const bool was = box->isChecked();
            press(Qt::Key_Space);
            EXPECT_NE(box->isChecked(), was) << nameOf(w);
            press(Qt::Key_Space);
            EXPECT_EQ(box->isChecked(), was) << nameOf(w);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            press(Qt::Key_Space);
            EXPECT_EQ(clicked.count(), 1) << nameOf(w);
            if (form->Reports->isVisible()) {
                form->Reports->close();
                activate();
            }
        } else if (auto* navigator = qobject_cast<DBNavigator*>(w)) {
            store::Table& t = navigator->dataSource()->DataSet();
            t.Last();
            press(Qt::Key_Space);  // on its first button
            EXPECT_EQ(t.RecNo(), 0) << nameOf(w);
        } else if (auto* grid = qobject_cast<DBGrid*>(w)) {
            store::Table& t = grid->dataSource()->DataSet();
            t.First();
            settle();
            press(Qt::Key_Down);
            EXPECT_EQ(t.RecNo(), 1) << nameOf(w);
            press(Qt::Key_Up);
            EXPECT_EQ(t.RecNo(), 0) << nameOf(w);
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            const QString was = line->text();
            press(Qt::Key_End);
            if (line->inputMask().isEmpty()) {
                press(Qt::Key_1);
                EXPECT_EQ(line->text(), was + QLatin1Char('1')) << nameOf(w);
                press(Qt::Key_Backspace);
            } else {  // a date box: its last figure rubbed out and typed again
                press(Qt::Key_Backspace);
                EXPECT_NE(line->text(), was) << nameOf(w);
                press(was.back().unicode());
            }
            EXPECT_EQ(line->text(), was) << nameOf(w);
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            press(Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(text->textCursor().position(), text->document()->characterCount() - 1) << nameOf(w);
            if (!text->isReadOnly()) {
                const QString was = text->toPlainText();
                press(Qt::Key_1);
                EXPECT_EQ(text->toPlainText(), was + QLatin1Char('1')) << nameOf(w);
                press(Qt::Key_Backspace);
                EXPECT_EQ(text->toPlainText(), was) << nameOf(w);
            }
        } else {
            ADD_FAILURE() << nameOf(w) << ": a control this test does not know how to use";
        }
        if (focused() != w) w->setFocus(Qt::TabFocusReason);
        settle();
    }
};

INSTANTIATE_TEST_SUITE_P(Builds, KeyboardWindow,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         test::buildName);

TEST_P(KeyboardWindow, EveryControlOfEveryTabIsReachedSeenAndUsedByKeys) {
    const std::string before = testing_support::dumpAll(*dm);
    PageControl* pages = form->PageControl1;
    ASSERT_EQ(pages->currentIndex(), 0);
    ASSERT_EQ(focused(), form->DBGrid1);  // where the window starts
    for (int page = 0; page < pages->count(); ++page) {
        SCOPED_TRACE(pages->tabText(page).toStdString());
        if (page > 0) {
            press(Qt::Key_PageDown, Qt::ControlModifier);
            ASSERT_EQ(pages->currentIndex(), page);
        }
        const std::vector<QWidget*> expected = controlsOf(pages->currentPage());
        QWidget* first = focused();
        ASSERT_TRUE(pages->currentPage()->isAncestorOf(first)) << nameOf(first);
        std::vector<QWidget*> reached;
        for (QWidget* w = first; reached.size() <= expected.size();) {
            reached.push_back(w);
            expectFocusShows(w);
            use(w);
            if (takesTabItself(w)) press(Qt::Key_Tab, Qt::ControlModifier);
            else press(Qt::Key_Tab);
            if (focused() == first) break;
            w = focused();
        }
        EXPECT_EQ(QSet<QWidget*>(reached.begin(), reached.end()), QSet<QWidget*>(expected.begin(), expected.end()));
        EXPECT_EQ(reached.size(), expected.size()) << "each once in a round";
        EXPECT_EQ(reached.back(), form->ReportsButton) << "the last stop of every tab";

        // Back through the round by Ctrl+Shift+Tab, grids included.
        for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
            press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(focused(), *it) << nameOf(focused());
        }
    }
    press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 0) << "round to the first tab";
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), pages->count() - 1);
    EXPECT_EQ(testing_support::dumpAll(*dm), before);
    // What the buttons' commands said on the way (no folder given, nothing to restore, clear all?)
    // they said in Russian.
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    EXPECT_FALSE(dialogs.boxes.empty());
    for (const auto& box : dialogs.boxes)
        EXPECT_FALSE(latinWord.match(box.text + box.caption).hasMatch()) << box.text.toStdString();
    for (const QString& error : dialogs.errors) EXPECT_FALSE(latinWord.match(error).hasMatch()) << error.toStdString();
}

TEST_P(KeyboardWindow, EveryCaptionAnswersItsOwnAltLetter) {
    PageControl* pages = form->PageControl1;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        settle();
        SCOPED_TRACE(pages->tabText(page).toStdString());
        std::vector<QAbstractButton*> captions;
        for (QWidget* w : controlsOf(pages->currentPage()))
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) captions.push_back(b);
        ASSERT_FALSE(captions.empty());
        QSet<QKeySequence> keys;
        for (QAbstractButton* b : captions) {
            const QKeySequence k = QKeySequence::mnemonic(b->text());
            ASSERT_FALSE(k.isEmpty()) << nameOf(b) << " has no accelerator";
            EXPECT_FALSE(keys.contains(k)) << nameOf(b) << " shares " << k.toString().toStdString();
            keys.insert(k);
            QSignalSpy clicked(b, &QAbstractButton::clicked);
            const QKeyCombination combination = k[0];
            // With its text, as a Russian keyboard sends it (keyClick knows Latin letters only).
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), combination.key(),
                                QString(QChar(combination.key())).toLower(), combination.keyboardModifiers());
            settle();
            QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 1000);
            if (auto* box = qobject_cast<QCheckBox*>(b)) box->click();  // as it was
            if (form->Reports->isVisible()) {
                form->Reports->close();
                activate();
            }
        }
    }
    // The reports open by Ctrl+R from anywhere too.
    pages->setCurrentIndex(0);
    form->DBGrid1->setFocus();
    settle();
    press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(form->Reports->isVisible());
    form->Reports->close();
}

}  // namespace
}  // namespace ui
