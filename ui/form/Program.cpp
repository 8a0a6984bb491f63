#include "Program.h"

#include <QTimer>
#include <iostream>
#include <memory>

#include "MainForm.h"
#include "StartOptions.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"
#include "ui/StatusBar.h"
#include "ui/Toolkit.h"

namespace ui {

namespace {

// Where the data lives, in the status bar for a moment at start, then the usual line again.
void tellDataLocation(TForm1& form, const std::filesystem::path& location) {
    const QString usual = form.StatusBar->SimpleText();
    const QString told = QString::fromUtf8("Данные: ") + QString::fromStdString(location.string());
    form.StatusBar->SetSimpleText(told);
    QTimer::singleShot(kDataLocationShownMs, &form, [&form, usual, told] {
        if (form.StatusBar->SimpleText() == told) form.StatusBar->SetSimpleText(usual);
    });
}

// Data module first, then the window; an error closing the store is shown, not thrown.
void tearDown(std::unique_ptr<TForm1>& form, std::unique_ptr<store::TDM>& dm) {
    // While the controls are still bound, so that an editor's unfinished text is stored too.
    if (form && dm && dm->IsOpen()) guarded([&] { dm->PostPendingRows(); });
    if (form) form->BindDataModule(nullptr);
    if (dm) {
        guarded([&] { dm->DMDestroy(); });
        dm.reset();
    }
    form.reset();
}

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
    try {
        form = std::make_unique<TForm1>(traits);
        dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, storeLocation));
        try {
            dm->DMCreate();
        } catch (...) {
            showCurrentException();
            // DeskSundukKD goes on with the tables unopened; DeskSunduk cannot work without them.
            if (!traits.isKD()) {
                tearDown(form, dm);
                return 0;
            }
        }
        form->BindDataModule(dm.get());
        form->show();
        tellDataLocation(*form, storeLocation);
        if (whenShown) whenShown(*form);
        app.exec();
    } catch (...) {
        showCurrentException();
    }
    tearDown(form, dm);
    return 0;
}

}  // namespace ui
