#pragma once
#include <csignal>
#include <functional>
#include <iterator>
#include <memory>

class QSocketNotifier;

namespace ui {

// Turns SIGTERM, SIGHUP and SIGINT (a logout or shutdown, the terminal closed, Ctrl+C) into a call
// of onSignal from the event loop, for as long as the object lives; the handlers that were there
// before come back when it goes. A signal the program was started to ignore (nohup) stays
// ignored. The handler itself only writes a byte to a pipe, the one thing a handler may safely do;
// several signals before the loop reads them are one call. One object at a time.
class QuitSignals {
public:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void()> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[std::size(kSignals)] = {};
    bool caught_[std::size(kSignals)] = {};
};

}  // namespace ui
