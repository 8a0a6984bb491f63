#include "Program.h"

#include <memory>

#include "MainForm.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"
#include "ui/Toolkit.h"

namespace ui {

namespace {

std::filesystem::path defaultStoreLocation(const store::BuildTraits& traits) {
    if (traits.isKD()) return std::filesystem::current_path() / store::EmbeddedStore::kDefaultFile;
    return store::DataFolderStore::besideProgram();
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
    std::filesystem::path location;
    try {
        location = defaultStoreLocation(traits);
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
        if (whenShown) whenShown(*form);
        app.exec();
    } catch (...) {
        showCurrentException();
    }
    tearDown(form, dm);
    return 0;
}

}  // namespace ui
