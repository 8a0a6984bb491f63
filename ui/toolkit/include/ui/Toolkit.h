#pragma once
#include <QApplication>
#include <QString>
#include <optional>

#include "convert/CommandUi.h"

class QWidget;

namespace ui {

// Message box flags and answers: the commands' own, one set for the whole program.
using convert::IDNO;
using convert::IDOK;
using convert::IDYES;
using convert::MB_ICONERROR;
using convert::MB_ICONQUESTION;
using convert::MB_OK;
using convert::MB_YESNO;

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
};

Dialogs& dialogs();
// Installs d (not owned) in place of the real dialogs; nullptr restores them.
void setDialogs(Dialogs* d);

// The message with a full stop appended when its last character sorts after the full stop.
QString errorBoxText(const QString& message);

// The application object: its Title captions error boxes; errors escaping an event handler are
// shown in the standard error box and the program goes on (a silent Abort shows nothing).
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    static QString Title();
    static void SetTitle(const QString& title);
    bool notify(QObject* receiver, QEvent* event) override;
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
