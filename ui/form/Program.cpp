#include "Program.h"

#include <QApplication>
#include <QDialog>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <QThread>
#include <QTimer>
#include <iostream>
#include <memory>

#include "MainForm.h"
#include "QuitSignals.h"
#include "StartOptions.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"

namespace ui {

namespace {

// Where the data lives, in the status bar at start until the user's first key or click (so it
// can be read before the work begins), or at most kDataLocationShownMs; then the usual line again.
class DataLocationNote : public QObject {
public:
    DataLocationNote(TForm1& form, const std::filesystem::path& location)
        : QObject(&form), form_(form), usual_(form.StatusBar->SimpleText()),
          told_(QString::fromUtf8("Данные: ") + QString::fromStdString(location.string())) {
        form.StatusBar->SetSimpleText(told_);
        QTimer::singleShot(kDataLocationShownMs, this, [this] { done(); });
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel: done(); break;
        default: break;
        }
        return false;
    }

private:
    void done() {
        qApp->removeEventFilter(this);
        if (form_.StatusBar->SimpleText() == told_) form_.StatusBar->SetSimpleText(usual_);
        deleteLater();
    }
    TForm1& form_;
    const QString usual_, told_;
};

void tellDataLocation(TForm1& form, const std::filesystem::path& location) { new DataLocationNote(form, location); }

// How an error of the close reaches the user: the error box, or where nobody may be there to
// answer one (a logout, a shutdown) standard error, which the session keeps in its log.
struct CloseErrors {
    const char* program;
    bool toLog = false;

    template <typename Fn> void guard(Fn&& fn) const {
        if (!toLog) {
            guarded(fn);
            return;
        }
        try {
            fn();
        } catch (const std::exception& e) {
            std::cerr << program << ": " << e.what() << std::endl;
        } catch (...) {
            std::cerr << program << ": unknown error" << std::endl;
        }
    }
};

// Data module first, then the window; an error closing the store is reported, not thrown.
void tearDown(std::unique_ptr<TForm1>& form, std::unique_ptr<store::TDM>& dm, const CloseErrors& errors) {
    // While the controls are still bound, so that an editor's unfinished text is stored too.
    if (form && dm && dm->IsOpen()) errors.guard([&] { dm->PostPendingRows(); });
    if (form) form->BindDataModule(nullptr);
    if (dm) {
        errors.guard([&] { dm->DMDestroy(); });
        dm.reset();
    }
    form.reset();
}

// A signal ends the program as closing its window does, from wherever the event loop is: an open
// menu or dialog is cancelled first (No, Cancel: the answers that change nothing), one each turn
// of the loop, until the program's own loop runs with nothing above it.
struct SignalledClose {
    TForm1* form = nullptr;
    bool requested = false;
    bool mainLoopRunning = false;

    void request() {
        if (requested || !form) return;
        requested = true;
        step();
    }
    void step() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
        } else if (mainLoopRunning && QThread::currentThread()->loopLevel() == 1) {
            form->close();  // writes the settings
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(0, form, [this] { step(); });
    }
};

}  // namespace

int runProgram(const store::BuildTraits& traits, int argc, char** argv) {
    const StartOptions options = parseStartOptions(traits, argc, argv);
    if (!options.error.empty()) {
        std::cerr << traits.programName << ": " << options.error << "\nTry '" << traits.programName
                  << " --help'.\n";
        return 2;
    }
    if (options.help || options.version) {
        std::cout << (options.help ? startHelp(traits) : startVersion(traits) + "\n");
        return 0;
    }
    std::error_code ec;
    if (options.userData) {
        // The settings file and DeskSundukKD's store are those of the working folder.
        const std::filesystem::path folder = userDataFolder();
        std::filesystem::create_directories(folder, ec);
        if (!ec) std::filesystem::current_path(folder, ec);
        if (ec) std::cerr << traits.programName << ": " << folder.string() << ": " << ec.message() << '\n';
    }
    std::filesystem::path location;
    try {
        location = storeLocationFor(traits, options, store::DataFolderStore::besideProgram().parent_path());
    } catch (...) {
        // No working folder: the store's own open reports the problem.
    }
    return runProgram(traits, location, argc, argv);
}

int runProgram(const store::BuildTraits& traits, const std::filesystem::path& storeLocation, int argc,
               char** argv, const std::function<void(TForm1&)>& whenShown) {
    Application app(argc, argv);
    Application::SetTitle(QString::fromUtf8(traits.title));

    std::unique_ptr<TForm1> form;
    std::unique_ptr<store::TDM> dm;
    CloseErrors closeErrors{traits.programName};
    SignalledClose signalled;
    // Held through the close below, so that a second signal cannot cut it short.
    const QuitSignals quitSignals([&] {
        signalled.request();
        closeErrors.toLog = signalled.requested;
    });
    // The session may end without another word to the program: what was typed is stored and the
    // settings written now, as a close does. The window stays, since the logout may be cancelled,
    // and so does a refused row with what was typed.
#if QT_CONFIG(sessionmanager)
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&](QSessionManager&) {
        if (!form) return;
        if (dm && dm->IsOpen()) CloseErrors{traits.programName, true}.guard([&] { dm->PostPendingRows(false); });
        form->FormClose();
    });
#endif
    try {
        form = std::make_unique<TForm1>(traits);
        signalled.form = form.get();
        dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, storeLocation));
        try {
            dm->DMCreate();
        } catch (...) {
            showCurrentException();
            // DeskSundukKD goes on with the tables unopened; DeskSunduk cannot work without them.
            if (!traits.isKD()) {
                tearDown(form, dm, closeErrors);
                signalled.form = nullptr;
                return 0;
            }
        }
        form->BindDataModule(dm.get());
        form->show();
        tellDataLocation(*form, storeLocation);
        if (whenShown) whenShown(*form);
        QTimer::singleShot(0, form.get(), [&] { signalled.mainLoopRunning = true; });
        app.exec();
    } catch (...) {
        showCurrentException();
    }
    tearDown(form, dm, closeErrors);  // a signal now cancels the close's error box and logs instead
    signalled.form = nullptr;
    return 0;
}

}  // namespace ui
