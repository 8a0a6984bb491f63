/*
 * Checks the small controls one at a time: check box, edit box, date box, status bar and picture
 * button. Signal spies count how often a change is reported, so that setting a value again can be
 * told from a real change. Input goes through QTest's simulated keys and clicks, as a user's
 * would, while the setters stand for changes made by code.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "TestApp.h"
#include "ui/DateEdit.h"
#include "ui/PictureButton.h"
#include "ui/StatusBar.h"

namespace ui {
namespace {

class ControlsTest : public ::testing::Test {
protected:
    // Runs before each test body, since Qt widgets cannot be constructed without an application
    // object.
    void SetUp() override { test::app(); }
};

// The filters mirror check boxes and date boxes into each other and rely on a handler not
// running when code sets the value a control already has.
TEST_F(ControlsTest, CheckBoxToggledRunsOnlyOnRealChanges) {
    QCheckBox box("Склад:");
    box.show();
    QSignalSpy toggled(&box, &QCheckBox::toggled);

    box.setChecked(false);
    EXPECT_EQ(toggled.count(), 0);
    box.setChecked(true);
    EXPECT_EQ(toggled.count(), 1);
    box.setChecked(true);
    EXPECT_EQ(toggled.count(), 1);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_FALSE(box.isChecked());
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_EQ(toggled.count(), 3);
    EXPECT_TRUE(box.isChecked());
}

TEST_F(ControlsTest, EditBoxTextChangedRunsOnlyOnRealChanges) {
    QLineEdit edit;
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    edit.setText("C:\\Palm");
    edit.setText("C:\\Palm");
    EXPECT_EQ(changed.count(), 1);
    edit.setText("");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ControlsTest, DateBoxKeepsSeparatorsAndBlanks) {
    DateEdit edit;
    // An empty date still has its full ten characters: blanks for the digits and both dots in
    // place.
    EXPECT_EQ(edit.Text(), "  .  .    ");
    EXPECT_EQ(edit.maxLength(), DateEdit::kMaxLength);

    edit.SetText("01.01.2001");
    EXPECT_EQ(edit.Text(), "01.01.2001");

    edit.SetText("1");
    EXPECT_EQ(edit.Text(), "1 .  .    ");

    edit.SetText("09.08.2001 and more");
    EXPECT_EQ(edit.Text(), "09.08.2001");
}

TEST_F(ControlsTest, DateBoxTakesOnlyDigitsFromTheKeyboard) {
    DateEdit edit;
    edit.show();
    edit.setFocus();
    edit.setCursorPosition(0);
    // The letters are dropped without using up a place, so 3 and 1 land side by side as the day.
    QTest::keyClicks(&edit, "3x1a");
    EXPECT_EQ(edit.Text(), "31.  .    ");
    // No dots are typed: the digits pass over the separators, 12 going to the month and 2002 to
    // the year.
    QTest::keyClicks(&edit, "122002");
    EXPECT_EQ(edit.Text(), "31.12.2002");
    QTest::keyClicks(&edit, "7");
    EXPECT_EQ(edit.Text(), "31.12.2002");  // ten characters at most
}

TEST_F(ControlsTest, DateBoxChangeRunsOnRealChangesByCodeOrUser) {
    DateEdit edit("01.01.2001");
    edit.show();
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    edit.SetText("01.01.2001");
    EXPECT_EQ(changed.count(), 0);
    edit.SetText("01.01.2002");
    EXPECT_EQ(changed.count(), 1);

    edit.setFocus();
    // Position 9 is before the last digit of the year. The typed 5 replaces the 2 there instead of
    // being inserted, and this counts as one change.
    edit.setCursorPosition(9);
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.Text(), "01.01.2005");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ControlsTest, StatusBarTextStaysUntilSetAgain) {
    StatusBar bar;
    bar.show();
    bar.SetSimpleText("Экспортирую товары...");
    EXPECT_EQ(bar.SimpleText(), QString::fromUtf8("Экспортирую товары..."));
    // A temporary message hides the bar's ordinary widgets while it shows; the panel's own text
    // must come through that unchanged.
    bar.showMessage("status tip");
    bar.clearMessage();
    EXPECT_EQ(bar.SimpleText(), QString::fromUtf8("Экспортирую товары..."));
}

TEST_F(ControlsTest, PictureButtonGreysItsPictureWhenDisabled) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    PictureButton button("Импортировать", red, PictureButton::GlyphSide::Left);
    button.resize(137, 25);
    button.show();
    const QImage grey = PictureButton::greyed(red).toImage();
    // Any pixel will do, as the picture is one plain colour. Equal red, green and blue mean that
    // no colour is left.
    const QRgb pixel = grey.pixel(3, 3);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));

    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    button.setEnabled(false);
    // Without a grab the disabled branch of paintEvent might not run before the test ends.
    button.grab();  // paints the disabled state
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace ui
