// "Изменить цены…" on the products tab: the real dialog filled in and answered, the prices in the
// store and the grid, and the way back through "Восстановить…".
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>

#include "PricesDialog.h"
#include "WindowTest.h"
#include "backups/Backups.h"
#include "testing/TestSupport.h"
#include "ui/Keyboard.h"
#include "ui/PictureButton.h"
#include "ui/StatusBar.h"
#include "ui/db/DBGrid.h"

namespace ui {
namespace {

using test::u;

// Answers the dialog by filling in its controls, then pressing Да or Нет as a user would.
struct PricesDialogs : test::FakeDialogs {
    // Runs while the dialog is open, before the label and preview are read, so it can also hold
    // expectations about the controls.
    std::function<void(PricesDialog&)> fill;
    bool pressYes = true;
    // Read after fill, so it follows the typed values; with unusable input it holds the dialog's
    // complaint instead of the question.
    QString count;          // the question the dialog asked
    // Appended to on each run and not cleared, so compare it only in a test that opens the dialog
    // once.
    QStringList preview;    // its preview's first row
    // The cast is to a reference, so any other dialog opened through here throws std::bad_cast
    // rather than being answered by mistake.
    int RunDialog(QDialog& dialog) override {
        auto& prices = dynamic_cast<PricesDialog&>(dialog);
        if (fill) fill(prices);
        count = prices.CountLabel->text();
        if (prices.PreviewList->topLevelItemCount() > 0)
            for (int c = 0; c < prices.PreviewList->columnCount(); ++c)
                preview << prices.PreviewList->topLevelItem(0)->text(c);
        QPushButton* button = pressYes ? prices.YesButton : prices.NoButton;
        // Qt ignores click() on a disabled button, so this case is reported as a rejection without
        // pressing anything.
        if (!button->isEnabled()) return QDialog::Rejected;
        button->click();
        return dialog.result();
    }
};

// Each test starts with the sample data, its own scripted answers and a dump of the store taken
// before anything is changed. Comparing with that dump later shows whether a change was fully
// undone or never made.
class PricesWindow : public test::WindowTest {
protected:
    void fill(store::TDM& dm) override { testing_support::fillSample(dm); }
    void SetUp() override {
        WindowTest::SetUp();
        setDialogs(&answers);
        before = testing_support::dumpAll(*dm);
    }
    void TearDown() override {
        // The window must stop using answers before this object goes: answers is a member here and
        // is destroyed ahead of the base class part.
        setDialogs(&dialogs);
        WindowTest::TearDown();
    }
    // Moves Products to the given row and leaves it there, so field reads that follow a call see
    // the same product.
    double price(std::int64_t id) {
        EXPECT_TRUE(dm->Products.Locate(id));
        return dm->ProductsPRICE1->AsFloat();
    }
    // The text the products grid shows in the price column of view row row.
    QString shownPrice(int row) {
        DBGrid* grid = form->DBGrid1;
        return grid->shownText(grid->model()->index(row, 2));
    }
    PricesDialogs answers;
    std::string before;
};

INSTANTIATE_TEST_SUITE_P(Builds, PricesWindow,
                         ::testing::Values(&store::BuildTraits::KD(), &store::BuildTraits::Sunduk()),
                         test::buildName);

TEST_P(PricesWindow, TheButtonAndTheMenuEntryLeaveTheDescribedControlsWhereTheyAre) {
    EXPECT_EQ(form->ChangePricesButton->parentWidget(), form->Panel1);
    EXPECT_EQ(shownCaption(form->ChangePricesButton), u("Изменить цены…"));
    EXPECT_EQ(form->ChangePricesButton->geometry(), QRect(440, 5, 137, 23));
    EXPECT_EQ(form->ProductsCategoryCheck->geometry(), QRect(8, 8, 169, 17));
    EXPECT_EQ(form->ProductsCategoryGrid->geometry(), QRect(184, 8, 241, 20));
    EXPECT_FALSE(form->ChangePricesButton->geometry().intersects(form->ProductsCategoryGrid->geometry()));
    // QRect::right() is the last pixel inside, 440 + 137 - 1 = 576, hence the comparison with
    // width - 1.
    EXPECT_LE(form->ChangePricesButton->geometry().right(), form->Panel1->width() - 1);
    // Tab from the category filter reaches the button next.
    QWidget* next = form->ProductsCategoryGrid->nextInFocusChain();
    // Skips widgets that Tab does not stop at, and the grid's own children, which come after it in
    // the focus chain.
    while (next && (!(next->focusPolicy() & Qt::TabFocus) || form->ProductsCategoryGrid->isAncestorOf(next)))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, form->ChangePricesButton);
    QStringList entries;
    for (QAction* a : form->DBGrid1->actions()) entries << a->text();
    EXPECT_TRUE(entries.contains(u("Изменить цены…"))) << entries.join(';').toStdString();
}

TEST_P(PricesWindow, YesChangesTheRowsTheFilterShowsAndRestoreUndoesIt) {
    // Category 1 is made current before the filter goes on, which leaves one product shown.
    dm->Categories.Locate(1);
    form->ProductsCategoryCheck->click();  // only the tea
    answers.fill = [](PricesDialog& d) {
        EXPECT_EQ(d.ShownRowsRadio->text(), u("показанных в таблице (с фильтром): 1"));
        // No mode radio is touched, so 60 is taken in the mode the dialog opens with, a
        // percentage.
        d.AmountEdit->setText(QStringLiteral("60"));
        d.RoundingBox->setCurrentIndex(5);  // до ,99
    };
    form->ChangePricesButton->click();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(answers.errors.empty()) << answers.errors.front().toStdString();
    EXPECT_EQ(answers.count, u("Изменить цены товаров: 1 из 1? Перед изменением таблицы сохранятся в резервной копии."));
    EXPECT_EQ(answers.preview, (QStringList{u("Чай зелёный"), u("12,5 → 19,99"), u("0,25"), u("руб")}));
    // 12,5 × 1,6 = 20 → 19,99, kept as the single nearest to it and shown as typed
    EXPECT_EQ(price(1), static_cast<double>(19.99f));
    EXPECT_EQ(shownPrice(0), u("19,99"));
    EXPECT_EQ(form->StatusBar->SimpleText(), u("Изменены цены товаров: 1 из 1"));
    // The second click takes the filter off again before the hidden product is looked up.
    form->ProductsCategoryCheck->click();
    EXPECT_EQ(price(2), 100.0);  // was hidden by the filter

    // The copy is listed in Russian and puts every price back.
    answers.row = 0;
    answers.answer = IDYES;
    form->RestoreButtonClick();
    // An assertion rather than an expectation, because the next line indexes the first entry.
    ASSERT_EQ(answers.offered.size(), 1u);
    EXPECT_EQ(answers.offered[0][1], u("изменение цен"));
    EXPECT_TRUE(answers.errors.empty());
    EXPECT_EQ(testing_support::dumpAll(*dm), before);
}

// Three attempts run against one store: a valid change answered with No, text that is not a
// number, and a sum that would make a price negative. The dump and the backup list are compared
// once at the end, so they cover all three.
TEST_P(PricesWindow, NoOrABadNumberChangesNothing) {
    answers.pressYes = false;
    answers.fill = [](PricesDialog& d) { d.AmountEdit->setText(QStringLiteral("10")); };
    form->ChangePricesButton->click();
    EXPECT_TRUE(answers.count.startsWith(u("Изменить цены товаров: 3 из 3?"))) << answers.count.toStdString();

    answers.pressYes = true;
    answers.fill = [](PricesDialog& d) {
        d.AmountEdit->setText(QStringLiteral("abc"));
        // With Yes disabled, RunDialog returns Rejected although pressYes is set.
        EXPECT_FALSE(d.YesButton->isEnabled());
    };
    form->ChangePricesButton->click();
    EXPECT_EQ(answers.count, u("Введите число, например 7,5"));

    answers.fill = [](PricesDialog& d) {
        d.AddRadio->setChecked(true);
        // Adding -50 to 12,5 would give -37,5.
        d.AmountEdit->setText(QStringLiteral("-50"));  // the tea would go below nothing
    };
    form->ChangePricesButton->click();
    EXPECT_TRUE(answers.count.contains(u("стала бы отрицательной"))) << answers.count.toStdString();
    EXPECT_TRUE(answers.errors.empty());
    EXPECT_EQ(testing_support::dumpAll(*dm), before);
    // A change that was not carried out must not leave a copy behind either.
    EXPECT_TRUE(backups::listBackups(*dm).empty());
}

TEST_P(PricesWindow, SelectedRowsIntoAnotherCurrency) {
    dm->Products.Locate(1);  // the grid's selection follows the current row
    test::settle();
    // The rest of the test relies on exactly this one product being selected, so it stops here
    // otherwise.
    ASSERT_EQ(form->SelectedProductIds(), std::vector<std::int64_t>{1});
    answers.fill = [](PricesDialog& d) {
        d.SelectedRowsRadio->setChecked(true);
        d.BothRadio->setChecked(true);
        d.CurrencyCheck->setChecked(true);
        // Found by its text, so the order of the currencies in the box does not matter.
        d.CurrencyBox->setCurrentIndex(d.CurrencyBox->findText(u("USD (курс 30,5)")));
    };
    form->ChangePricesButton->click();
    EXPECT_TRUE(answers.errors.empty());
    // Both amounts are divided by the rate and shown to two places: 0,25 ÷ 30,5 = 0,0082, which
    // becomes 0,01.
    EXPECT_EQ(answers.preview, (QStringList{u("Чай зелёный"), u("12,5 → 0,41"), u("0,25 → 0,01"), u("руб → USD")}));
    EXPECT_EQ(price(1), static_cast<double>(0.41f));  // 12,5 ÷ 30,5 = 0,4098…
    // Reads the current row, so it has to stay between price(1), which moved there, and price(3),
    // which moves away.
    EXPECT_EQ(dm->ProductsCURRENCY1_ID->AsInteger(), 1);
    // Product 3 was not selected and keeps its price.
    EXPECT_EQ(price(3), 7.125);
    EXPECT_EQ(form->DBGrid1->shownText(form->DBGrid1->model()->index(0, 4)), u("USD"));
}

TEST_P(PricesWindow, TheContextMenuEntryOpensTheDialogWithTheMarkup) {
    answers.fill = [](PricesDialog& d) {
        // Cost is chosen first on purpose: switching to the markup must then move the choice back
        // to the price and disable the cost.
        d.CostRadio->setChecked(true);
        d.MarkupRadio->setChecked(true);
        EXPECT_TRUE(d.PriceRadio->isChecked());  // the markup sets the price alone
        EXPECT_FALSE(d.CostRadio->isEnabled());
        d.AmountEdit->setText(QStringLiteral("100"));
        d.RoundingBox->setCurrentIndex(2);  // до 1
    };
    // Matched by object name, not caption. If no action matched, the dialog would not open and the
    // prices below would stay as they were.
    for (QAction* a : form->DBGrid1->actions())
        if (a->objectName() == QLatin1String("ChangePrices")) a->trigger();
    EXPECT_TRUE(answers.errors.empty());
    // An exact half goes up here; rounding halves to the even number would give 0, a difference
    // that 7,5 → 8 alone would not show.
    EXPECT_EQ(price(1), 1.0);    // 0,25 × 2 = 0,5 → 1
    EXPECT_EQ(price(2), 8.0);    // 3,75 × 2 = 7,5 → 8
    // The markup is worked out from the cost, so the old price of 7,125 is replaced by 0 × 2 = 0
    // and not kept.
    EXPECT_EQ(price(3), 0.0);    // no cost, no price
}

}  // namespace
}  // namespace ui
