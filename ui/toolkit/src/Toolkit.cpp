#include "ui/Toolkit.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "store/Errors.h"

namespace ui {

namespace {

QString& titleStorage() {
    static QString title;
    return title;
}

QWidget* modalOwner() { return QApplication::activeWindow(); }

class StandardDialogs : public Dialogs {
public:
    int MessageBox(const QString& text, const QString& caption, int flags) override {
        QMessageBox box(modalOwner());
        box.setWindowTitle(caption);
        box.setText(text);
        if (flags & MB_ICONERROR)
            box.setIcon(QMessageBox::Critical);
        else if (flags & MB_ICONQUESTION)
            box.setIcon(QMessageBox::Question);
        if ((flags & 0x0F) == MB_YESNO) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return IDOK;
    }

    void MessageBeep(int) override { QApplication::beep(); }

    void ShowError(const QString& message) override {
        QMessageBox box(QMessageBox::Critical, Application::Title(), errorBoxText(message),
                        QMessageBox::Ok, modalOwner());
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
};

Dialogs* installed = nullptr;

}  // namespace

Dialogs& dialogs() {
    static StandardDialogs standard;
    return installed ? *installed : standard;
}

void setDialogs(Dialogs* d) { installed = d; }

QString errorBoxText(const QString& message) {
    // Comparison by code unit, as the classic error display does: "!" and ")" stay, letters get a stop.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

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
        dialogs().ShowError(QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace ui
