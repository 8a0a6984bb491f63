#pragma once
#include <QApplication>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "store/CommandUi.h"

class QDialog;
class QPrinter;
class QStyle;
class QTranslator;
class QWidget;

namespace ui {

// Message box flags and answers: the commands' own, one set for the whole program.
using store::IDNO;
using store::IDOK;
using store::IDYES;
using store::MB_DEFBUTTON2;
using store::MB_ICONERROR;
using store::MB_ICONMASK;
using store::MB_ICONQUESTION;
using store::MB_ICONWARNING;
using store::MB_OK;
using store::MB_YESNO;

// Everything modal that the program shows; tests install their own to answer and record.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int MessageBox(const QString& text, const QString& caption, int flags) = 0;
    virtual void MessageBeep(int type) = 0;
    // Standard error box: errorBoxText(message), the application title as caption, error icon, OK.
    virtual void ShowError(const QString& message) = 0;
    // Directory chooser opening at startFolder when it exists; nullopt when cancelled.
    virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                                const QString& startFolder) = 0;
    // The platform's file dialogs. filters as QFileDialog takes them ("Книга Excel (*.xlsx);;...");
    // saving starts at suggested (a folder and name), adds the chosen filter's extension to a
    // name typed without one and asks before replacing a file. nullopt when cancelled.
    virtual std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                                                  const QString& filters) = 0;
    virtual std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& title,
                                                  const QString& startFolder, const QString& filters) = 0;
    // A list to pick one row from (each row its column texts under headers); the row's index,
    // nullopt when cancelled.
    virtual std::optional<int> ChooseRow(QWidget* owner, const QString& title, const QStringList& headers,
                                         const std::vector<QStringList>& rows) = 0;
    // A question answered Yes or No, No the default, with a button `details` that calls
    // showDetails and asks again. A front end without it asks the plain question.
    virtual int AskWithDetails(QWidget* owner, const QString& text, const QString& caption, const QString& details,
                               const std::function<void()>& showDetails) {
        return MessageBox(text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    // The print dialog over printer, which it sets up; false when cancelled.
    virtual bool ChoosePrinter(QWidget* owner, QPrinter& printer) = 0;
    // Runs a dialog of the program's own modally; its result (QDialog::Accepted or Rejected).
    // Tests fill in the real dialog's controls instead and answer.
    virtual int RunDialog(QDialog& dialog);
};

Dialogs& dialogs();
// Installs d (not owned) in place of the real dialogs; nullptr restores them.
void setDialogs(Dialogs* d);

// How wide a window must be for the window manager to show its title whole.
int titleBarWidth(const QString& title);

// The message with a full stop appended when its last character sorts after the full stop.
QString errorBoxText(const QString& message);

// The family the window is laid out in, 8 points. Debian ships a free one in fonts-wine, in a
// folder that fontconfig does not scan, so the application object loads it from there.
inline constexpr const char* kWindowFontFamily = "MS Sans Serif";
// True when a font asking for kWindowFontFamily gets it rather than a stand-in.
bool windowFontAvailable();
// Loads it from the system's data folders unless it is there already; true when available then.
bool loadWindowFont();
// The application font: kWindowFontFamily at 8 points, the desktop's family where it is missing.
QFont windowFont();

// The platform's style with the classic metrics the designed sizes allow for: a 13-pixel check
// box with its caption 3 pixels after it and no margin beyond the text, and column titles 2 pixels
// from their edges. Owned by the application object; set it on the controls that need it.
QStyle* classicStyle();

// The application object: its Title captions error boxes; errors escaping an event handler are
// shown in the standard error box and the program goes on (a silent Abort shows nothing).
// Made, it has loaded the window font and Qt's own Russian texts (buttons of the standard boxes,
// the folder chooser) when the system has them; without them the program still runs.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    static QString Title();
    static void SetTitle(const QString& title);
    bool notify(QObject* receiver, QEvent* event) override;
    // Whether Qt's Russian translation was found and installed.
    bool HasRussianTranslation() const { return russian_ != nullptr; }

private:
    QTranslator* russian_ = nullptr;  // owned by the application object
};

// Runs fn and shows any error it raises in the standard error box; true when it succeeded.
template <typename Fn> bool guarded(Fn&& fn);
bool showCurrentException();  // call inside catch(...): shows it, false

template <typename Fn> bool guarded(Fn&& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        return showCurrentException();
    }
}

}  // namespace ui
