#include "ui/Toolkit.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "store/Errors.h"

namespace ui {

namespace {

QString& titleStorage() {
    static QString title;
    return title;
}

QWidget* modalOwner() { return QApplication::activeWindow(); }

// A message box is as wide as its text and buttons, and the window manager cuts a longer title
// short ("Конвер…ндукон"): the box is widened so that its title shows whole.
void widenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

class StandardDialogs : public Dialogs {
public:
    int MessageBox(const QString& text, const QString& caption, int flags) override {
        QMessageBox box(modalOwner());
        box.setWindowTitle(caption);
        box.setText(text);
        switch (flags & MB_ICONMASK) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        default: break;
        }
        if ((flags & 0x0F) == MB_YESNO) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton((flags & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
            widenForTitle(box);  // last: the box lays itself out anew when its icon is set
            return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
        }
        box.setStandardButtons(QMessageBox::Ok);
        widenForTitle(box);
        box.exec();
        return IDOK;
    }

    void MessageBeep(int) override { QApplication::beep(); }

    void ShowError(const QString& message) override {
        QMessageBox box(QMessageBox::Critical, Application::Title(), errorBoxText(message),
                        QMessageBox::Ok, modalOwner());
        widenForTitle(box);
        box.exec();
    }

    std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                        const QString& startFolder) override {
        const QString start =
            !startFolder.isEmpty() && QDir(startFolder).exists() ? startFolder : QString();
        const QString chosen =
            QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
        if (chosen.isEmpty()) return std::nullopt;
        return QDir::toNativeSeparators(chosen);
    }

    std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                                          const QString& filters) override {
        QFileDialog dialog(owner, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters.split(QStringLiteral(";;")));
        dialog.selectFile(suggested);
        // A name typed without an extension gets the one of the filter chosen: "(*.xlsx)" gives xlsx.
        auto suffixOf = [](const QString& filter) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
            return m.hasMatch() ? m.captured(1) : QString();
        };
        dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return QDir::toNativeSeparators(dialog.selectedFiles().front());
    }

    std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& title, const QString& startFolder,
                                          const QString& filters) override {
        const QString chosen = QFileDialog::getOpenFileName(owner, title, startFolder, filters);
        if (chosen.isEmpty()) return std::nullopt;
        return QDir::toNativeSeparators(chosen);
    }

    std::optional<int> ChooseRow(QWidget* owner, const QString& title, const QStringList& headers,
                                 const std::vector<QStringList>& rows) override {
        QDialog dialog(owner);
        dialog.setWindowTitle(title);
        auto* list = new QTreeWidget(&dialog);
        list->setRootIsDecorated(false);
        list->setHeaderLabels(headers);
        for (const QStringList& row : rows) list->addTopLevelItem(new QTreeWidgetItem(row));
        for (int c = 0; c < headers.size(); ++c) list->resizeColumnToContents(c);
        if (!rows.empty()) list->setCurrentItem(list->topLevelItem(0));
        // Every column whole, its title too, as far as the screen allows.
        int columns = 0;
        for (int c = 0; c < headers.size(); ++c) columns += list->header()->sectionSize(c);
        const int listWidth = columns + 2 * list->frameWidth() +
                              list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 4;
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(list);
        layout->addWidget(buttons);
        const QMargins margins = layout->contentsMargins();
        int width = std::max({560, listWidth + margins.left() + margins.right(), titleBarWidth(title)});
        if (const QScreen* screen = (owner ? owner->screen() : QGuiApplication::primaryScreen()))
            width = std::min(width, screen->availableGeometry().width() - 40);
        dialog.resize(width, 320);
        if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return std::nullopt;
        return list->indexOfTopLevelItem(list->currentItem());
    }

    int AskWithDetails(QWidget* owner, const QString& text, const QString& caption, const QString& details,
                       const std::function<void()>& showDetails) override {
        for (;;) {
            QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
            box.setDefaultButton(QMessageBox::No);
            QPushButton* more = box.addButton(details, QMessageBox::ActionRole);
            box.exec();
            if (box.clickedButton() != more) return box.clickedButton() == box.button(QMessageBox::Yes) ? IDYES : IDNO;
            showDetails();
        }
    }

    bool ChoosePrinter(QWidget* owner, QPrinter& printer) override {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    }
};

Dialogs* installed = nullptr;

// Where Debian's fonts-wine puts the font, under each of the system's data folders.
constexpr const char* kWindowFontFile = "wine/fonts/ms_sans_serif.ttf";

bool holdsFocus(const QWidget* w) {
    const QWidget* focus = QApplication::focusWidget();
    return w && focus && (w == focus || w->isAncestorOf(focus));
}

// The classic dotted frame, in the text colour.
void drawFocusFrame(const QRect& r, const QPalette& palette, QPainter* painter) {
    if (r.width() < 2 || r.height() < 2) return;
    painter->save();
    QPen pen(palette.color(QPalette::WindowText), 1, Qt::DotLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->restore();
}

class ClassicStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight: return 13;
        case PM_CheckBoxLabelSpacing: return 3;
        case PM_HeaderMargin: return 2;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    // A focus frame on every control whatever moved the focus there, as on the classic desktop:
    // the platform style draws one only after a key has moved the focus.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            drawFocusFrame(option->rect.intersected(widget ? widget->rect() : option->rect), option->palette,
                           painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    // A grid, a memo or a list has no focus frame of its own: its frame shows the focus, also while
    // an editor inside it (a cell's) holds it.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_ShapedFrame && holdsFocus(widget) && qobject_cast<const QAbstractScrollArea*>(widget))
            drawFocusFrame(option->rect.adjusted(1, 1, -1, -1), option->palette, painter);
    }
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        QRect r = QProxyStyle::subElementRect(element, option, widget);
        // The check box's frame goes round its caption inside the control, where it is seen.
        if (element == SE_CheckBoxFocusRect || element == SE_RadioButtonFocusRect)
            r = r.intersected(option->rect.adjusted(0, 0, -1, -1));
        return r;
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        if (type != CT_CheckBox) return QProxyStyle::sizeFromContents(type, option, contents, widget);
        const int box = pixelMetric(PM_IndicatorWidth, option, widget);
        return {box + pixelMetric(PM_CheckBoxLabelSpacing, option, widget) + contents.width(),
                std::max(contents.height(), pixelMetric(PM_IndicatorHeight, option, widget))};
    }
};

// The folder chooser's type column asks under a name that Debian's Russian translation of Qt 6
// does not know yet.
class FileTypeTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> kTexts[] = {
            {"Folder", "Папка"}, {"File", "Файл"}, {"Drive", "Диск"}, {"Unknown", "Неизвестный"}};
        for (const auto& [english, russian] : kTexts)
            if (qstrcmp(source, english) == 0) return QString::fromUtf8(russian);
        return {};
    }
    bool isEmpty() const override { return false; }
};

QTranslator* loadRussianTranslation(QObject* owner) {
    auto* translator = new QTranslator(owner);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
        QCoreApplication::installTranslator(new FileTypeTranslator(owner));  // asked before the other
        return translator;
    }
    delete translator;
    return nullptr;
}

}  // namespace

bool windowFontAvailable() {
    QFont font{QLatin1String(kWindowFontFamily)};
    font.setPointSize(8);
    return QFontInfo(font).family().compare(QLatin1String(kWindowFontFamily), Qt::CaseInsensitive) == 0;
}

QFont windowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies({QLatin1String(kWindowFontFamily), font.family()});  // a stand-in when missing
    font.setPointSize(8);
    return font;
}

bool loadWindowFont() {
    if (windowFontAvailable()) return true;  // installed where fontconfig sees it
    for (const QString& file : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                         QLatin1String(kWindowFontFile)))
        if (QFontDatabase::addApplicationFont(file) >= 0) return windowFontAvailable();
    return false;
}

QStyle* classicStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new ClassicStyle;
        style->setParent(QCoreApplication::instance());  // outlives every window that uses it
    }
    return style;
}


int Dialogs::RunDialog(QDialog& dialog) { return dialog.exec(); }

Dialogs& dialogs() {
    static StandardDialogs standard;
    return installed ? *installed : standard;
}

void setDialogs(Dialogs* d) { installed = d; }

int titleBarWidth(const QString& title) {
    // Window managers set titles in the desktop's font, bold and often a little larger, beside an
    // icon and three buttons; measured so on a desktop with openbox.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    return QFontMetrics(font).horizontalAdvance(title) + 5 * 24 + 16;
}

QString errorBoxText(const QString& message) {
    // Comparison by code unit, as the classic error display does: "!" and ")" stay, letters get a stop.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // A Russian program on any desktop: dates and sizes in the folder chooser read as in Russia.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    russian_ = loadRussianTranslation(this);
    loadWindowFont();
    // One font for everything the program shows: the grids' and captions' as the window is laid
    // out in, and so also the lists, menus, tooltips, boxes, file dialogs and the reports window,
    // which would otherwise each take the desktop's. Setting it for all replaces the per-kind fonts.
    QApplication::setFont(windowFont());
    QApplication::setStyle(classicStyle());  // focus frames on every control
    // The frame of a grid or memo shows whether the focus is inside it, also in a cell's editor,
    // which takes the focus without the grid hearing of it.
    connect(this, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
        for (QWidget* w : {old, now})
            for (; w && !w->isWindow(); w = w->parentWidget())
                if (qobject_cast<QAbstractScrollArea*>(w)) w->update();
    });
}

QString Application::Title() { return titleStorage(); }

void Application::SetTitle(const QString& title) { titleStorage() = title; }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        return showCurrentException();
    }
}

bool showCurrentException() {
    try {
        throw;
    } catch (const store::Abort&) {
        // A refused deletion: cancelled without a word.
    } catch (const std::exception& e) {
        dialogs().ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs().ShowError(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

}  // namespace ui
