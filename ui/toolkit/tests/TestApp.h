#pragma once
#include <QDialog>
#include <QPrinter>
#include <QString>
#include <optional>
#include <vector>

#include "ui/Toolkit.h"

namespace ui::test {

// A QString of a UTF-8 literal, for the Russian texts the tests compare.
inline QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// One application object per test program, made on first use (the test listing makes none).
inline Application& app() {
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new Application(argc, argv);  // lives until exit, as in the program
    return *instance;
}

// A base for fixtures whose members are widgets: the application comes first.
struct WithApp {
    WithApp() { app(); }
};

// Records every box and answers questions with a set button.
class FakeDialogs : public Dialogs {
public:
    struct Box {
        QString text, caption;
        int flags;
    };
    int answer = IDYES;
    std::vector<Box> boxes;
    std::vector<QString> errors;
    int beeps = 0;
    std::optional<QString> folder;
    std::optional<QString> printToFile;  // ChoosePrinter prints into this PDF file; nullopt cancels

    int MessageBox(const QString& text, const QString& caption, int flags) override {
        boxes.push_back({text, caption, flags});
        return (flags & 0x0F) == MB_YESNO ? answer : IDOK;
    }
    void MessageBeep(int) override { ++beeps; }
    void ShowError(const QString& message) override { errors.push_back(message); }
    std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override {
        return folder;
    }
    // File dialogs answer with saveFile / openFile and remember what they were opened with.
    std::optional<QString> saveFile, openFile;
    QString fileTitle, fileStart, fileFilters;
    std::optional<QString> ChooseSaveFile(QWidget*, const QString& title, const QString& suggested,
                                          const QString& filters) override {
        fileTitle = title, fileStart = suggested, fileFilters = filters;
        return saveFile;
    }
    std::optional<QString> ChooseOpenFile(QWidget*, const QString& title, const QString& start,
                                          const QString& filters) override {
        fileTitle = title, fileStart = start, fileFilters = filters;
        return openFile;
    }
    // The rows offered by the last ChooseRow; it answers with row.
    std::vector<QStringList> offered;
    std::optional<int> row;
    std::optional<int> ChooseRow(QWidget*, const QString&, const QStringList&,
                                 const std::vector<QStringList>& rows) override {
        offered = rows;
        return row;
    }
    // A dialog of the program's own is cancelled unasked (a real one would wait for a user); its
    // title is noted.
    std::vector<QString> ranDialogs;
    int RunDialog(QDialog& dialog) override {
        ranDialogs.push_back(dialog.windowTitle());
        return QDialog::Rejected;
    }
    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
        if (!printToFile) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*printToFile);
        return true;
    }
};

// Installs a FakeDialogs for the life of the object.
struct ScopedFakeDialogs : FakeDialogs {
    ScopedFakeDialogs() { setDialogs(this); }
    ~ScopedFakeDialogs() override { setDialogs(nullptr); }
};

}  // namespace ui::test
