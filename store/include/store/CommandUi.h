#pragma once
#include <string>

namespace store {

// Message box flags and answers, with their usual values; the window toolkit uses these too.
constexpr int MB_OK = 0x00;
constexpr int MB_YESNO = 0x04;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONMASK = 0xF0;
constexpr int MB_DEFBUTTON2 = 0x100;  // the second button (No) is the default
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What a command shows while it runs. The window shows it in its status bar and message boxes,
// the converter writes it to standard error; tests record it.
class CommandUi {
public:
    virtual ~CommandUi() = default;
    virtual void SetStatus(const std::string& text) = 0;
    // Modal box; returns the answer (IDOK, IDYES, IDNO).
    virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
    virtual void MessageBeep(int type) = 0;
    // Why the file step whose error box was just shown failed, in the container's words. The
    // window's box keeps to the step's own text, so it ignores this.
    virtual void StepFailureReason(const std::string& reason) {}
};

}  // namespace store
