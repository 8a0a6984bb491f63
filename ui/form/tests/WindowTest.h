#pragma once
// The real window bound to a data module over a store of its own, in a working folder of its own,
// once for each build.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "MainForm.h"
#include "TestApp.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"

namespace ui::test {

inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Text of any script into w, one character at a time, as a keyboard types it (QTest's key clicks
// know only ASCII).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
    settle();
}

class WindowTest : public ::testing::TestWithParam<const store::BuildTraits*> {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const store::BuildTraits& t = traits();
        const std::string location = dir.filePath(t.isKD() ? "Sundukon14.mdb" : "Data").toStdString();
        dm = std::make_unique<store::TDM>(t, store::makeStore(t, location));
        dm->DMCreate();
        fill(*dm);
        form = std::make_unique<TForm1>(t);
        form->show();
        form->BindDataModule(dm.get());
        settle();
    }
    void TearDown() override {
        form.reset();  // unbound before the data module goes
        dm.reset();
        QDir::setCurrent(previous);
    }
    virtual void fill(store::TDM& dm) = 0;  // the rows the tests work on

    const store::BuildTraits& traits() const { return *GetParam(); }

    ScopedFakeDialogs dialogs;
    QTemporaryDir dir;
    QString previous;
    std::unique_ptr<store::TDM> dm;
    std::unique_ptr<TForm1> form;
};

inline std::string buildName(const ::testing::TestParamInfo<const store::BuildTraits*>& info) {
    return info.param->programName;
}

}  // namespace ui::test
