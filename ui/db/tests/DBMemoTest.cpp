/*
 * Checks a memo widget bound to the NOTES field of the stores table, in both directions: row
 * moves, Cancel and Close must reach the widget, and keystrokes must reach the field. The fixture
 * fills two stores, one with notes and one without, so a move between them shows as text turning
 * empty. Tests drive the table through the data module or send keys to the memo, then compare the
 * two.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "TestSupport.h"
#include "ui/db/DBMemo.h"

namespace {

using store::Table;
using ui::DBMemo;

class DBMemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.addStore("Главный");
        fx.dm->StoresListNOTES->SetAsString("ул. Ленина, 1");
        fx.dm->StoresList.Post();
        fx.addStore("Дальний");
        fx.dm->StoresList.First();
        memo = new DBMemo(&window);
        memo->setGeometry(0, 0, 300, 85);
        memo->setDataSource(&fx.dm->SStoresList);
        ui::test::showActive(window);
    }
    void TearDown() override { memo->setDataSource(nullptr); }

    ui::test::StoreFixture fx;
    // Declared after fx, so the window and the memo it owns as a child are destroyed while the
    // data module still exists.
    QWidget window;
    DBMemo* memo = nullptr;
};

TEST_F(DBMemoTest, ShowsTheNotesOfTheCurrentRow) {
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ул. Ленина, 1"));
    EXPECT_FALSE(memo->isReadOnly());
    fx.dm->StoresList.Next();
    EXPECT_EQ(memo->toPlainText(), QString());
    fx.dm->StoresList.First();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ул. Ленина, 1"));
}

TEST_F(DBMemoTest, TypingEditsTheNotesField) {
    memo->setFocus();
    // Typed text lands at the cursor, which goes to the end first so that the text is appended to
    // the stored address.
    memo->moveCursor(QTextCursor::End);
    ui::test::typeText(memo, QStringLiteral(", склад 2"));
    EXPECT_EQ(fx.dm->StoresList.GetState(), Table::State::Edit);
    EXPECT_EQ(fx.dm->StoresListNOTES->AsString(), "ул. Ленина, 1, склад 2");
    fx.dm->StoresList.Next();  // a move posts it
    EXPECT_EQ(memo->toPlainText(), QString());
    fx.dm->StoresList.First();
    EXPECT_EQ(fx.dm->StoresListNOTES->AsString(), "ул. Ленина, 1, склад 2");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ул. Ленина, 1, склад 2"));
}

TEST_F(DBMemoTest, TabGoesOnToTheNextControl) {
    auto* before = new QLineEdit(&window);
    auto* after = new QLineEdit(&window);
    QWidget::setTabOrder(before, memo);
    QWidget::setTabOrder(memo, after);
    before->show();
    after->show();
    memo->setFocus();
    ui::test::settle();
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    // Qt text editors insert a tab character by default, so a focus change alone would not prove
    // that the key stayed out of the notes.
    EXPECT_EQ(fx.dm->StoresListNOTES->AsString(), "ул. Ленина, 1") << "no tab was typed";
}

TEST_F(DBMemoTest, CancelShowsTheStoredNotes) {
    memo->setFocus();
    ui::test::typeText(memo, QStringLiteral("Не то "));
    fx.dm->StoresList.Cancel();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ул. Ленина, 1"));
}

TEST_F(DBMemoTest, StaysStillInBatchMode) {
    fx.dm->StoresList.F_SetBatchMode(true);
    fx.dm->StoresList.Next();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ул. Ленина, 1"));
    // Leaving batch mode makes the memo catch up with the second row, which has no notes.
    fx.dm->StoresList.F_SetBatchMode(false);
    EXPECT_EQ(memo->toPlainText(), QString());
}

TEST_F(DBMemoTest, ReadOnlyWhileTheTableIsClosed) {
    fx.dm->StoresList.Close();
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), QString());
    // typeText sends events straight to the widget, so the read-only state itself must refuse the
    // x, whatever has the focus.
    ui::test::typeText(memo, QStringLiteral("x"));
    EXPECT_EQ(memo->toPlainText(), QString());
}

}  // namespace
