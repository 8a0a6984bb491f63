/*
 * Checks the toolkit's error handling, its standard dialogs and its window font against one shared
 * application object. Exceptions thrown inside handlers are observed through a recording dialogs
 * object, while the standard boxes are really opened and answered. A standard dialog blocks its
 * caller in a nested event loop, so the test queues a zero-delay timer first; the timer runs
 * inside that loop, reads the open dialog and closes it, and only then does the call return for
 * checking. The application and the installed dialogs are global to the process, so fixtures set
 * the dialogs they need before each test.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFontInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QMenu>
#include <QTreeWidget>
#include <QHeaderView>
#include <QScrollBar>
#include <stdexcept>

#include "TestApp.h"
#include "store/Errors.h"

namespace ui {
namespace {

// One row of the table: the message given to errorBoxText, the text expected back, and a name that
// becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct ErrorTextCase {
    const char* name;
    QString message;
    QString shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorTextCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ErrorTextCase& c, std::ostream* os) { *os << c.name; }

class ErrorBoxText : public ::testing::TestWithParam<ErrorTextCase> {};

// The stop depends on how the last character compares with '.', code 0x2E. In "code 42" the last
// character '2' is 0x32, which is greater, so a stop is added; '!' (0x21), ')' (0x29) and the
// blank (0x20) are smaller and leave the text as it is. A final '.' is not doubled, and an empty
// message stays empty.
TEST_P(ErrorBoxText, AppendsFullStopAfterCharactersThatSortAfterIt) {
    EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    ::testing::Values(
        ErrorTextCase{"Letter", "abc", "abc."},
        ErrorTextCase{"FullStop", "abc.", "abc."},
        ErrorTextCase{"Exclamation", "abc!", "abc!"},
        ErrorTextCase{"Cyrillic", QString::fromUtf8("Таблица занята"), QString::fromUtf8("Таблица занята.")},
        ErrorTextCase{"Digit", "code 42", "code 42."},
        ErrorTextCase{"ClosingBracket", "(locked)", "(locked)"},
        ErrorTextCase{"Blank", "abc ", "abc "},
        ErrorTextCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The fake is a member, so it is installed before SetUp runs and removed when the fixture is
// destroyed. Each test therefore starts with empty lists of boxes and errors.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
    test::ScopedFakeDialogs fake;
};

// The title belongs to the application shared by the whole program, so the earlier one is put back
// at the end.
TEST_F(ApplicationTest, TitleIsKept) {
    const QString before = Application::Title();
    Application::SetTitle(QString::fromUtf8("Конвертер для Сундукона"));
    EXPECT_EQ(Application::Title(), QString::fromUtf8("Конвертер для Сундукона"));
    Application::SetTitle(before);
}

// The exception has to be caught between the button's signal and this test; if it escaped
// mouseClick, the test would end there. The recorded text has no full stop because the fake stores
// the message exactly as ShowError receives it.
TEST_F(ApplicationTest, ErrorFromHandlerIsShownAndTheProgramGoesOn) {
    QPushButton button("go");
    button.resize(60, 24);
    button.show();
    int runs = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++runs;
        // Only the first click throws, so the second one shows whether the same button and handler
        // still work after an error.
        if (runs == 1) throw store::StoreError("Таблица занята");
    });

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(fake.errors[0], QString::fromUtf8("Таблица занята"));

    // The button still works, and a second click runs the handler without an error.
    QTest::mouseClick(&button, Qt::LeftButton);
    // Two runs with still one error prove that the second click reached the handler and reported
    // nothing. The button must not be left looking pressed either.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(fake.errors.size(), 1u);
    EXPECT_FALSE(button.isDown());
}

// store::Abort ends an operation without telling the user, unlike StoreError, so no error may be
// recorded.
TEST_F(ApplicationTest, AbortFromHandlerIsSilent) {
    QPushButton button("go");
    button.show();
    QObject::connect(&button, &QPushButton::clicked, [] { throw store::Abort(); });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(fake.errors.empty());
}

// The result tells only whether the function finished; what is shown depends on the exception. Of
// the three throwing calls, the runtime_error and the plain int are each reported and the Abort is
// not, which gives two errors. The int carries no message, so only the first text is compared.
TEST_F(ApplicationTest, GuardedReportsAndReturnsFalse) {
    EXPECT_TRUE(guarded([] {}));
    EXPECT_FALSE(guarded([] { throw std::runtime_error("disk full"); }));
    EXPECT_FALSE(guarded([] { throw store::Abort(); }));
    EXPECT_FALSE(guarded([] { throw 42; }));
    ASSERT_EQ(fake.errors.size(), 2u);
    EXPECT_EQ(fake.errors[0], "disk full");
}

// The standard boxes, answered by a timer that reads and presses the box shown.
class StandardDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        // Null puts the standard dialogs back in place, so the calls below open real boxes
        // whatever was installed before.
        setDialogs(nullptr);
    }

    // A copy of what a box showed, taken while it was open, so that tests can check it after the
    // modal call has returned.
    struct Seen {
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QStringList buttonTexts;  // as shown, without the mnemonic marks
        int width = 0;
    };

    static QStringList texts(const QList<QAbstractButton*>& buttons) {
        QStringList out;
        for (const QAbstractButton* b : buttons) out << QString(b->text()).remove(QLatin1Char('&'));
        return out;
    }

    // Presses `press` on the next message box and records what it showed.
    void answerNextBox(QMessageBox::StandardButton press) {
        // Must be queued before the call that opens the box, since that call does not return until
        // the box is answered. The failed assertion leaves only this lambda, not the test.
        QTimer::singleShot(0, [this, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen.text = box->text();
            seen.caption = box->windowTitle();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            if (auto* b = box->defaultButton()) seen.defaultButton = box->standardButton(b);
            seen.buttonTexts = texts(box->buttons());
            seen.width = box->width();
            // Pressed last: the click ends the box, so everything has to be read before it.
            box->button(press)->click();
        });
    }
    Seen seen;
};

TEST_F(StandardDialogsTest, YesNoQuestionDefaultsToYesAndReturnsTheButton) {
    answerNextBox(QMessageBox::Yes);
    EXPECT_EQ(dialogs().MessageBox("Удалить?", "Ошибка", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
    EXPECT_EQ(seen.caption, QString::fromUtf8("Ошибка"));

    answerNextBox(QMessageBox::No);
    EXPECT_EQ(dialogs().MessageBox("Удалить?", "Ошибка", MB_YESNO | MB_ICONQUESTION), IDNO);
}

// Follows two rounds of one question. The first timer presses the details button, which runs the
// callback and brings the question back; the callback has by then queued the answer No for that
// second showing.
TEST_F(StandardDialogsTest, AQuestionWithDetailsShowsThemAndAsksAgain) {
    int shown = 0;
    // The details button first, then No.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
        for (QAbstractButton* b : box->buttons())
            if (QString(b->text()).remove(QLatin1Char('&')) == QString::fromUtf8("Что изменится…")) b->click();
    });
    // Runs between the two showings, so the answer queued here meets the repeated question and not
    // the first one.
    auto show = [&] {
        ++shown;
        answerNextBox(QMessageBox::No);
    };
    EXPECT_EQ(dialogs().AskWithDetails(nullptr, QString::fromUtf8("Продолжить?"), QString::fromUtf8("Подтверждение"),
                                       QString::fromUtf8("Что изменится…"), show),
              IDNO);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen.text, QString::fromUtf8("Продолжить?"));
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);
    EXPECT_TRUE(seen.buttonTexts.contains(QString::fromUtf8("Что изменится…")));

    // Answering at once returns without calling the callback, so the count stays at 1.
    answerNextBox(QMessageBox::Yes);
    EXPECT_EQ(dialogs().AskWithDetails(nullptr, QString::fromUtf8("Продолжить?"), QString::fromUtf8("Подтверждение"),
                                       QString::fromUtf8("Что изменится…"), [&] { ++shown; }),
              IDYES);
    EXPECT_EQ(shown, 1);
}

TEST_F(StandardDialogsTest, AQuestionMayDefaultToNoAndAWarningHasItsIcon) {
    answerNextBox(QMessageBox::No);
    // MB_DEFBUTTON2 moves the default to the second button, which is No in a Yes/No box.
    EXPECT_EQ(dialogs().MessageBox("Продолжить?", "Подтверждение", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);

    answerNextBox(QMessageBox::Ok);
    EXPECT_EQ(dialogs().MessageBox("Файл не сжат", "Предупреждение", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(StandardDialogsTest, ErrorBoxHasTitleIconAndStop) {
    // ShowError takes no caption; the box gets it from the application title, so that is set
    // first.
    Application::SetTitle(QString::fromUtf8("Конвертер для \"Сундукон\""));
    answerNextBox(QMessageBox::Ok);
    dialogs().ShowError(QString::fromUtf8("Файл не найден"));
    EXPECT_EQ(seen.text, QString::fromUtf8("Файл не найден."));
    EXPECT_EQ(seen.caption, QString::fromUtf8("Конвертер для \"Сундукон\""));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    answerNextBox(QMessageBox::Ok);
    EXPECT_EQ(dialogs().MessageBox("Не могу открыть файл", "Ошибка", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.text, QString::fromUtf8("Не могу открыть файл"));  // message boxes add nothing
}

// A short question under a long title: the box is wide enough for a bold title beside the window
// manager's buttons.
TEST_F(StandardDialogsTest, ABoxIsWideEnoughForItsTitle) {
    const QString title = QString::fromUtf8("Конвертер баз данных для \"Сундукон\"");
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Measured in bold because a title bar may draw its text so, which is usually wider than the
    // regular face. The checks then ask for 3 * 20 = 60 pixels beyond this width.
    const int titleText = QFontMetrics(bold).horizontalAdvance(title);
    answerNextBox(QMessageBox::No);
    dialogs().MessageBox(QString::fromUtf8("Удалить запись?"), title, MB_YESNO | MB_ICONQUESTION);
    EXPECT_GE(seen.width, titleText + 3 * 20);
    // The second half repeats the check for an error box, whose title comes from the application
    // and whose text is shorter still.
    Application::SetTitle(title);
    answerNextBox(QMessageBox::Ok);
    dialogs().ShowError(QString::fromUtf8("Нет"));
    EXPECT_GE(seen.width, titleText + 3 * 20);
}

// The restore list's columns show whole, titles included, without a horizontal scroll bar.
TEST_F(StandardDialogsTest, ARowListShowsEveryColumnWhole) {
    const QStringList headers{QString::fromUtf8("Дата"), QString::fromUtf8("Команда"),
                              QString::fromUtf8("Строк в таблицах")};
    const std::vector<QStringList> rows = {
        {QStringLiteral("20.12.2026 14:05:09"), QString::fromUtf8("загрузка из файла"),
         QString::fromUtf8("товары 125, категории 30, валюты 4, на складе 240, склады 3, выручка 910, "
                           "заявки 87, покупатели 12")}};
    // Set only after the timer's checks have run to the end. An assertion that fails inside the
    // lambda returns early and leaves it false, so the test cannot pass without having looked at
    // the list.
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        for (int c = 0; c < headers.size(); ++c) {
            // A column must hold the wider of its cell and its title, each measured in the font
            // that draws it. In the last column the long cell decides.
            const int text = std::max(list->fontMetrics().horizontalAdvance(rows[0][c]),
                                      list->header()->fontMetrics().horizontalAdvance(headers[c]));
            EXPECT_GE(list->header()->sectionSize(c), text) << c;
        }
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        checked = true;
        // Closing without a choice ends the modal call, which then returns nullopt.
        dialog->close();
    });
    EXPECT_EQ(dialogs().ChooseRow(nullptr, QString::fromUtf8("Восстановление из резервной копии"), headers, rows),
              std::nullopt);
    EXPECT_TRUE(checked);
}

TEST_F(StandardDialogsTest, BoxesAndTheFolderChooserSpeakRussian) {
    ASSERT_TRUE(test::app().HasRussianTranslation());
    answerNextBox(QMessageBox::No);
    dialogs().MessageBox(QString::fromUtf8("Удалить запись?"), "DeskSunduk", MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(seen.buttonTexts, QStringList({QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));

    QStringList chooserButtons;
    QString chooserTitle;
    // The chooser can be inspected only if it is Qt's own QFileDialog; a native one would not be
    // found as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        chooserTitle = chooser->windowTitle();
        if (auto* buttons = chooser->findChild<QDialogButtonBox*>()) chooserButtons = texts(buttons->buttons());
        chooser->reject();
    });
    EXPECT_EQ(dialogs().ChooseFolder(nullptr, QString::fromUtf8("Выберите каталог"), QString()), std::nullopt);
    EXPECT_EQ(chooserTitle, QString::fromUtf8("Выберите каталог"));
    EXPECT_EQ(chooserButtons, QStringList({QString::fromUtf8("Выбрать"), QString::fromUtf8("Отмена")}));
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // The third argument is the disambiguation that forms part of the lookup key. When no
    // translation is found, translate returns the source text "Folder", so the Russian word shows
    // that Qt's own texts are translated too.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
              QString::fromUtf8("Папка"));
}

TEST(WindowFont, LoadedFromTheSystemsWineFonts) {
    test::app();
    ASSERT_TRUE(windowFontAvailable());
    QFont font{QLatin1String(kWindowFontFamily)};
    font.setPointSize(8);
    // QFontInfo describes the font actually matched, whereas QFont would just repeat the requested
    // family even if another had been substituted.
    const QFontInfo shown(font);
    EXPECT_EQ(shown.family(), QLatin1String(kWindowFontFamily));
    // At 96 dots per inch 8 points are 8 * 96 / 72, about 10.7 pixels; the height is larger
    // because it covers ascent and descent.
    EXPECT_EQ(QFontMetrics(font).height(), 13);  // the classic 8-point cell at 96 dots per inch
}

// Lists, menus, tooltips, boxes and file dialogs are set in the window's font, not the desktop's.
TEST(WindowFont, IsTheFontOfEveryKindOfWidget) {
    test::app();
    ASSERT_TRUE(windowFontAvailable());
    QComboBox list;
    list.addItem(QStringLiteral("a"));
    QMenu menu;
    QMessageBox box;
    QFileDialog chooser;
    QTreeWidget tree;
    const std::vector<std::pair<const char*, QWidget*>> widgets = {
        {"combo box", &list}, {"its list", list.view()}, {"menu", &menu}, {"message box", &box},
        {"file dialog", &chooser}, {"tree", &tree}, {"tree header", tree.header()}};
    for (const auto& [what, w] : widgets) {
        // These widgets are never shown, so polishing is forced here; otherwise their fonts might
        // not be final when read.
        w->ensurePolished();
        const QFontInfo shown(w->font());
        EXPECT_EQ(shown.family(), QLatin1String(kWindowFontFamily)) << what;
        EXPECT_EQ(w->font().pointSize(), 8) << what;
    }
    // Asks for the font registered per class name, which also covers kinds that have no instance
    // above, such as the tooltip label.
    for (const char* kind : {"QTipLabel", "QMenu", "QMessageBox", "QComboMenuItem", "QHeaderView"}) {
        EXPECT_EQ(QFontInfo(QApplication::font(kind)).family(), QLatin1String(kWindowFontFamily)) << kind;
        EXPECT_EQ(QApplication::font(kind).pointSize(), 8) << kind;
    }
}

}  // namespace
}  // namespace ui
