#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

// A child process that runs work and stops where work calls its argument, holding what it holds
// there (locks, a transaction half written) until kill() ends it with SIGKILL: what a crash or a
// kill -9 leaves behind. Fork only from a test that runs no other threads and has no store open.
class StoppedChild {
public:
    using Work = std::function<void(const std::function<void()>& stopHere)>;

    explicit StoppedChild(const Work& work) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int told = fds[1];
            try {
                work([told] {
                    const char stopped = 1;
                    if (write(told, &stopped, 1) == 1)
                        for (;;) pause();
                    _exit(2);
                });
            } catch (...) {
            }
            _exit(1);  // ended without reaching its stop
        }
        close(fds[1]);
        char stopped = 0;
        ssize_t n;
        do n = read(fds[0], &stopped, 1);
        while (n < 0 && errno == EINTR);
        stopped_ = pid_ > 0 && n == 1;
        close(fds[0]);
    }
    ~StoppedChild() { kill(); }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    // False when the child could not start or ended before its stop.
    bool stopped() const { return stopped_; }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};
