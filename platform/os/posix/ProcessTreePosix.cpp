#include "os/ProcessTree.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvix::os {

namespace {

using Clock = std::chrono::steady_clock;

// How long the output may stay open after the child itself has exited: a process it left behind
// that still holds the pipe is then terminated, so the reader is never held by it. One that left
// the group cannot be reached; the output counts as ended a little later all the same.
constexpr auto kLingerAfterExit = std::chrono::milliseconds(300);
constexpr auto kGiveUpAfterExit = std::chrono::milliseconds(1300);
constexpr int kPollMs = 50;

// The child leads a process group of its own, so the whole tree is signalled at once. The child
// is reaped only under `reapMutex`, after its group has been signalled: while it is a zombie its
// id cannot be reused, so a group kill can never reach an unrelated process.
class PosixProcessTree final : public ProcessTree {
public:
    PosixProcessTree(pid_t pid, int readFd) : pid_(pid), readFd_(readFd) {}

    ~PosixProcessTree() override {
        terminateTree();
        int ignored = 0;
        wait(-1, ignored);
        closeOutput();
    }

    std::size_t read(char* buffer, std::size_t size) override {
        if (readFd_ < 0 || size == 0) return 0;
        Clock::time_point exitSeen {};
        bool lingerKilled = false;
        for (;;) {
            pollfd entry {readFd_, POLLIN, 0};
            const int ready = ::poll(&entry, 1, kPollMs);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return 0;
            }
            if (ready > 0) {
                const ssize_t got = ::read(readFd_, buffer, size);
                if (got > 0) return static_cast<std::size_t>(got);
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return 0;
            }
            if (!childHasExited()) continue;
            const Clock::time_point now = Clock::now();
            if (exitSeen == Clock::time_point {}) {
                exitSeen = now;
            } else if (now - exitSeen >= kGiveUpAfterExit) {
                return 0;
            } else if (!lingerKilled && now - exitSeen >= kLingerAfterExit) {
                signalGroup();
                lingerKilled = true;
            }
        }
    }

    void terminateTree() override {
        std::lock_guard<std::mutex> lock(reapMutex_);
        if (reaped_) return;
        terminated_ = true;
        signalGroupLocked();
    }

    bool wait(int timeoutMs, int& exitCode) override {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(reapMutex_);
                if (!reaped_ && childHasExitedLocked()) reapLocked();
                if (reaped_) {
                    exitCode = exitCode_;
                    return true;
                }
            }
            if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void closeOutput() override {
        if (readFd_ >= 0) ::close(readFd_);
        readFd_ = -1;
    }

    long processId() const override { return static_cast<long>(pid_); }

private:
    bool childHasExited() {
        std::lock_guard<std::mutex> lock(reapMutex_);
        return reaped_ || childHasExitedLocked();
    }

    // Looks without reaping, so the id stays ours.
    bool childHasExitedLocked() {
        siginfo_t info {};
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        return info.si_pid == pid_;
    }

    void signalGroup() {
        std::lock_guard<std::mutex> lock(reapMutex_);
        if (!reaped_) signalGroupLocked();
    }

    void signalGroupLocked() {
        if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    }

    void reapLocked() {
        // What the child left behind in its group ends with it.
        ::kill(-pid_, SIGKILL);
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result == pid_ && WIFEXITED(status)) {
            exitCode_ = WEXITSTATUS(status);
        } else if (result == pid_ && WIFSIGNALED(status)) {
            exitCode_ = terminated_ ? 1 : 128 + WTERMSIG(status);
        } else {
            exitCode_ = -1;
        }
        reaped_ = true;
    }

    const pid_t pid_;
    int readFd_;
    std::mutex reapMutex_;
    bool reaped_ = false;      // reapMutex_
    bool terminated_ = false;  // reapMutex_
    int exitCode_ = -1;        // reapMutex_
};

}  // namespace

std::unique_ptr<ProcessTree> ProcessTree::start(const ProcessCommand& command, ProcessStartError& error) {
    error = ProcessStartError {};
    int fds[2];
    // Close-on-exec from the start: no program started anywhere in this process inherits either
    // end, except this child, which gets the write end as its output through dup2.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int cause = errno;
        error.kind = ProcessStartFailure::Pipe;
        error.systemError = static_cast<unsigned long>(cause);
        error.message = std::string("pipe failed: ") + std::strerror(cause);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        error.kind = ProcessStartFailure::Process;
        error.systemError = static_cast<unsigned long>(rc);
        error.message = "cannot start " + command.program + ": " + std::strerror(rc);
        return nullptr;
    }
    return std::make_unique<PosixProcessTree>(pid, fds[0]);
}

}  // namespace orvix::os
