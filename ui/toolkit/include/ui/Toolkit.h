#pragma once
#include <QApplication>
#include <QString>
#include <optional>

class QWidget;

namespace ui {

// Message box flags and answers, with their usual values.
constexpr int MB_OK = 0x00;
constexpr int MB_YESNO = 0x04;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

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
