/*
 * Drives a bar of navigation buttons with mouse and key events and checks the stores table behind
 * it, along with the enabled state that the table's position and edit state give back to the
 * buttons. Three stores sit at record numbers 0 to 2, with the first one current, before the
 * navigator is bound and the window shown. Where a test can raise a confirmation or an error, fake
 * dialogs record it and give the answer, so no box waits for a user.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "TestSupport.h"
#include "ui/db/DBNavigator.h"

namespace {

using store::Table;
using ui::DBNavigator;
using ui::NavigateBtn;

class DBNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.addStore("Главный");
        fx.addStore("Дальний");
        fx.addStore("Новый");
        fx.dm->StoresList.First();
        nav = new DBNavigator(&window);
        nav->setGeometry(0, 0, 300, 25);
        nav->setDataSource(&fx.dm->SStoresList);
        ui::test::showActive(window);
    }
    // Unbinds while the navigator and the data module are both alive; the window deletes its child
    // later.
    void TearDown() override { nav->setDataSource(nullptr); }
    bool on(NavigateBtn b) const { return nav->button(b)->isEnabled(); }
    // Clicks as the user would: Qt ignores a click on a disabled button, so a press also depends
    // on the enabled state. Settling afterwards lets queued updates run before the caller checks
    // the table.
    void press(NavigateBtn b) {
        QTest::mouseClick(nav->button(b), Qt::LeftButton);
        ui::test::settle();
    }

    ui::test::StoreFixture fx;
    QWidget window;
    DBNavigator* nav = nullptr;
};

TEST_F(DBNavigatorTest, CarriesTheTenHints) {
    const std::vector<std::pair<NavigateBtn, const char*>> hints = {
        {ui::nbFirst, "Первая запись"}, {ui::nbPrior, "Предыдущая запись"}, {ui::nbNext, "Следующая запись"},
        {ui::nbLast, "Последняя запись"}, {ui::nbInsert, "Добавить"}, {ui::nbDelete, "Удалить"},
        {ui::nbEdit, "Редактировать"}, {ui::nbPost, "Запомнить"}, {ui::nbCancel, "Отменить"},
        {ui::nbRefresh, "Обновить"},
    };
    for (const auto& [b, hint] : hints) {
        EXPECT_EQ(nav->button(b)->toolTip(), QString::fromUtf8(hint)) << hint;
        // isVisible is true only when the parent window is shown as well, which SetUp has seen to.
        EXPECT_TRUE(nav->button(b)->isVisible()) << hint;
        EXPECT_FALSE(nav->button(b)->icon().isNull()) << hint;
    }
}

TEST_F(DBNavigatorTest, MovesAndEnablesLikeTheClassicNavigator) {
    EXPECT_FALSE(on(ui::nbFirst));
    EXPECT_FALSE(on(ui::nbPrior));
    EXPECT_TRUE(on(ui::nbNext));
    EXPECT_TRUE(on(ui::nbLast));
    EXPECT_TRUE(on(ui::nbEdit));
    EXPECT_FALSE(on(ui::nbPost));
    EXPECT_FALSE(on(ui::nbCancel));
    // From record 0 the clicks go Next to 1, Last to 2, Prior to 1 and First to 0. On an end row,
    // the buttons that lead further that way are off.
    press(ui::nbNext);
    EXPECT_EQ(fx.dm->StoresList.RecNo(), 1);
    EXPECT_TRUE(on(ui::nbFirst));
    press(ui::nbLast);
    EXPECT_EQ(fx.dm->StoresList.RecNo(), 2);
    EXPECT_FALSE(on(ui::nbNext));
    EXPECT_FALSE(on(ui::nbLast));
    press(ui::nbPrior);
    EXPECT_EQ(fx.dm->StoresList.RecNo(), 1);
    press(ui::nbFirst);
    EXPECT_EQ(fx.dm->StoresList.RecNo(), 0);

    press(ui::nbEdit);
    EXPECT_EQ(fx.dm->StoresList.GetState(), Table::State::Edit);
    EXPECT_FALSE(on(ui::nbEdit));
    EXPECT_TRUE(on(ui::nbPost));
    EXPECT_TRUE(on(ui::nbCancel));
    // The same change is made twice: Cancel must bring back the old name, while after Post the new
    // one must survive, also through a refresh.
    fx.dm->StoresListNAME->SetAsString("Центральный");
    press(ui::nbCancel);
    EXPECT_EQ(fx.dm->StoresListNAME->AsString(), "Главный");
    press(ui::nbEdit);
    fx.dm->StoresListNAME->SetAsString("Центральный");
    press(ui::nbPost);
    EXPECT_EQ(fx.dm->StoresList.GetState(), Table::State::Browse);
    press(ui::nbRefresh);
    EXPECT_EQ(fx.dm->StoresListNAME->AsString(), "Центральный");
}

TEST_F(DBNavigatorTest, InsertsAndDeletesAfterConfirmation) {
    ui::test::ScopedFakeDialogs dialogs;
    press(ui::nbInsert);
    EXPECT_EQ(fx.dm->StoresList.GetState(), Table::State::Insert);
    // SetUp added three rows, and the ID is already 4 while this row is unposted, so it is given
    // on insertion and not by Post.
    EXPECT_EQ(fx.dm->StoresListID->AsInteger(), 4) << "the data module's new-row handler ran";
    fx.dm->StoresListNAME->SetAsString("Склад 4");
    press(ui::nbPost);
    EXPECT_EQ(fx.dm->StoresList.RecordCount(), 4);

    dialogs.answer = ui::IDNO;
    press(ui::nbDelete);
    // One box so far means that inserting and posting asked nothing. ASSERT ends the test on a
    // mismatch, since boxes[0] is read next.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Удалить запись?"));
    EXPECT_EQ(dialogs.boxes[0].flags, ui::MB_YESNO | ui::MB_ICONQUESTION);
    EXPECT_EQ(fx.dm->StoresList.RecordCount(), 4);
    dialogs.answer = ui::IDYES;
    press(ui::nbDelete);
    EXPECT_EQ(fx.dm->StoresList.RecordCount(), 3);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(DBNavigatorTest, ShowsOnlyTheButtonsAsked) {
    nav->setVisibleButtons({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast, ui::nbDelete, ui::nbRefresh});
    for (NavigateBtn b : {ui::nbInsert, ui::nbEdit, ui::nbPost, ui::nbCancel})
        EXPECT_TRUE(nav->button(b)->isHidden()) << b;
    for (NavigateBtn b : {ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast, ui::nbDelete, ui::nbRefresh})
        EXPECT_FALSE(nav->button(b)->isHidden()) << b;
}

TEST_F(DBNavigatorTest, AClosedTableDisablesEverything) {
    fx.dm->StoresList.Close();
    // The cast needs button values that run from 0 to kButtonCount - 1 without gaps.
    for (int i = 0; i < DBNavigator::kButtonCount; ++i)
        EXPECT_FALSE(on(static_cast<NavigateBtn>(i))) << i;
    nav->setDataSource(nullptr);
    EXPECT_FALSE(on(ui::nbRefresh));
}

TEST_F(DBNavigatorTest, TableErrorsGoToTheErrorBox) {
    ui::test::ScopedFakeDialogs dialogs;
    fx.dm->StoresList.Close();
    // Called directly because the closed table disables the button, so a mouse click would not get
    // through to the table.
    nav->BtnClick(ui::nbNext);
    ASSERT_EQ(dialogs.errors.size(), 1u);
}

TEST_F(DBNavigatorTest, IsOneTabStopWhoseArrowKeysGoFromButtonToButton) {
    auto* before = new QLineEdit(&window);
    auto* after = new QLineEdit(&window);
    QWidget::setTabOrder(before, nav);
    QWidget::setTabOrder(nav, after);
    nav->setVisibleButtons({ui::nbFirst, ui::nbPrior, ui::nbNext, ui::nbLast, ui::nbDelete, ui::nbRefresh});
    before->show();
    after->show();
    before->setFocus();
    ui::test::settle();
    // Without a focus policy of their own, the buttons can't become separate tab stops or take the
    // focus on a click.
    for (QAbstractButton* b : nav->findChildren<QAbstractButton*>()) EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);

    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), nav);
    EXPECT_EQ(nav->FocusedButton(), ui::nbFirst);

    // Left at the first button stays; Right passes over the hidden insert button, stops at the end.
    const std::vector<std::pair<Qt::Key, NavigateBtn>> steps = {
        {Qt::Key_Left, ui::nbFirst}, {Qt::Key_Right, ui::nbPrior}, {Qt::Key_Right, ui::nbNext},
        {Qt::Key_Right, ui::nbLast}, {Qt::Key_Right, ui::nbDelete}, {Qt::Key_Right, ui::nbRefresh},
        {Qt::Key_Right, ui::nbRefresh}, {Qt::Key_Left, ui::nbDelete}, {Qt::Key_Left, ui::nbLast}};
    // The table is at record 0, where First and Prior are disabled, yet the mark rests on both:
    // hidden buttons are skipped, disabled ones are not.
    for (const auto& [key, expected] : steps) {
        QTest::keyClick(nav, key);
        EXPECT_EQ(nav->FocusedButton(), expected);
        EXPECT_EQ(QApplication::focusWidget(), nav);
    }

    // Space presses the marked button: Last, then Prior; a disabled one (Next at the end) does nothing.
    QTest::keyClick(nav, Qt::Key_Space);
    EXPECT_EQ(fx.dm->StoresList.RecNo(), 2);
    QTest::keyClick(nav, Qt::Key_Left);
    QTest::keyClick(nav, Qt::Key_Space);
    EXPECT_EQ(fx.dm->StoresList.RecNo(), 2);
    // The mark can also be set from code; Space then acts on it and takes the table from record 2
    // to 1.
    nav->setFocusedButton(ui::nbPrior);
    QTest::keyClick(nav, Qt::Key_Space);
    EXPECT_EQ(fx.dm->StoresList.RecNo(), 1);

    QTest::keyClick(nav, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), nav);
    EXPECT_EQ(nav->FocusedButton(), ui::nbPrior) << "the mark stays where the user left it";
}

}  // namespace
