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
#include "ui/Toolkit.h"

namespace ui::test {

// Records every box and answers questions with a set button.
struct FakeDialogs : Dialogs {
    struct Box {
        QString text, caption;
        int flags;
    };
    int answer = IDYES;
    std::vector<Box> boxes;
    std::vector<QString> errors;

    FakeDialogs() { setDialogs(this); }
    ~FakeDialogs() override { setDialogs(nullptr); }
    int MessageBox(const QString& text, const QString& caption, int flags) override {
        boxes.push_back({text, caption, flags});
        return (flags & 0x0F) == MB_YESNO ? answer : IDOK;
    }
    void MessageBeep(int) override {}
    void ShowError(const QString& message) override { errors.push_back(message); }
    std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// A data module on an embedded store in a fresh folder.
struct StoreFixture {
    QTemporaryDir dir;
    std::unique_ptr<store::TDM> dm;

    explicit StoreFixture(const store::BuildTraits& traits = store::BuildTraits::KD()) { open(traits); }

    void open(const store::BuildTraits& traits = store::BuildTraits::KD()) {
        const std::string path = (traits.isKD() ? dir.filePath("Sundukon14.mdb") : dir.filePath("Data")).toStdString();
        dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, path));
        dm->DMCreate();
    }

    std::int32_t addCategory(const std::string& name) {
        dm->Categories.Insert();
        dm->CategoriesNAME->SetAsString(name);
        dm->Categories.Post();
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
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    QApplication::processEvents();
}

// Types text of any script (QTest's own key clicks know only ASCII).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace ui::test
