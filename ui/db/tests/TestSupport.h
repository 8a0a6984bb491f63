/*
 * Gives the widget tests a data module on a temporary store, and helpers that imitate a user's
 * window, typing and event loop. A test builds StoreFixture, adds rows and binds a widget to a
 * data source of dm; it calls showActive before it relies on focus. A QApplication must exist
 * before the widget helpers are used.
 */
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"
#include "TestApp.h"
#include "ui/Toolkit.h"

namespace ui::test {

// A data module on an embedded store in a fresh folder.
struct StoreFixture {
    // Declared before dm, so the data module is destroyed first and the folder is removed after
    // it.
    QTemporaryDir dir;
    std::unique_ptr<store::TDM> dm;

    explicit StoreFixture(const store::BuildTraits& traits = store::BuildTraits::KD()) { open(traits); }

    void open(const store::BuildTraits& traits = store::BuildTraits::KD()) {
        const std::string path = (traits.isKD() ? dir.filePath("Sundukon14.mdb") : dir.filePath("Data")).toStdString();
        // A repeated call destroys the earlier module, and with it the data sources that widgets
        // may still point to.
        dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, path));
        dm->DMCreate();
    }

    std::int32_t addCategory(const std::string& name) {
        dm->Categories.Insert();
        dm->CategoriesNAME->SetAsString(name);
        dm->Categories.Post();
        // Post leaves the new row current, so the ID read here is that row's.
        return dm->CategoriesID->AsInteger();
    }
    std::int32_t addStore(const std::string& name) {
        dm->StoresList.Insert();
        dm->StoresListNAME->SetAsString(name);
        dm->StoresList.Post();
        return dm->StoresListID->AsInteger();
    }
    std::int32_t addProduct(const std::string& name, std::int32_t category = 0, double price = 0) {
        dm->Products.Insert();
        dm->ProductsNAME->SetAsString(name);
        dm->ProductsCATEGORY1_ID->SetAsInteger(category);
        dm->ProductsPRICE1->SetAsFloat(price);
        dm->Products.Post();
        return dm->ProductsID->AsInteger();
    }
};

// A top-level window made active, so that focus works as it does for the user.
inline void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    // activateWindow merely asks the window system, so the window is also set active directly;
    // without an active window QApplication::focusWidget returns null.
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    QApplication::processEvents();
}

// Types text of any script (QTest's own key clicks know only ASCII).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        // Key code 0 leaves it to the event's text to carry the character. sendEvent delivers at
        // once and to w, whether or not it has the focus.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

inline void settle() {
    // Handlers may post further events, so several passes are made.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace ui::test
