/*
 * Starts child programs with posix_spawnp and reads their output line by line through a pipe, and
 * opens web addresses through an external opener started detached. A PosixChildProcess owns the
 * child's id and the pipe's read end; its destructor kills and reaps the child so none outlives
 * the object as a zombie. waitMutex_ lets one thread at a time reap, while the atomic reaped_ lets
 * terminate skip an already reaped id without taking that lock.
 */
#include "os/Os.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace orvix::os {

namespace {

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, int readFd) : pid_(pid), readFd_(readFd) {}
    ~PosixChildProcess() override {
        terminate();
        wait();
        if (readFd_ >= 0) ::close(readFd_);
    }

    // Returns one line per call from pending_, reading 4096-byte chunks until a newline appears:
    // output "a\r\nb" gives "a", then "b" once the pipe ends. False only when the pipe has ended
    // or failed with nothing pending.
    bool readLine(std::string& line) override {
        line.clear();
        for (;;) {
            const std::size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            char chunk[4096];
            const ssize_t got = ::read(readFd_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (pending_.empty()) return false;
                line.swap(pending_);
                pending_.clear();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            pending_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Never blocks: another thread may be waiting for the process at the same time.
    void terminate() override {
        if (!reaped_.load()) ::kill(pid_, SIGKILL);
    }

    // Blocks until the child ends; later calls return the stored code. A child killed by a signal,
    // or a failed waitpid, gives -1.
    int wait() override {
        std::lock_guard<std::mutex> lock(waitMutex_);
        if (reaped_.load()) return exitCode_;
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, 0);
        } while (result < 0 && errno == EINTR);
        exitCode_ = (result == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
        reaped_.store(true);
        return exitCode_;
    }

private:
    pid_t pid_;
    int readFd_;
    std::string pending_;
    std::mutex waitMutex_;
    std::atomic<bool> reaped_{false};
    int exitCode_ = -1;
};

}  // namespace

// The pipe's write end becomes the child's stdout, and its stderr too unless StdoutOnly sends
// stderr to /dev/null; stdin reads /dev/null, so the child never waits for input.
std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  std::string* error, ChildOutput output) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of other programs; dup2 in the file actions gives this child
    // its own copy without the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = std::string("pipe failed: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (output == ChildOutput::StdoutOnly) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp returns an error number rather than setting errno, hence strerror(rc).
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        if (error) *error = "cannot start " + program + ": " + std::strerror(rc);
        return nullptr;
    }
    return std::make_unique<PosixChildProcess>(pid, fds[0]);
}

namespace {

// The program's full path, searched on PATH like a shell would; "" when not found.
std::string resolveProgram(const std::string& program) {
    // A name with a '/' is taken as a path and only tested for execute permission. Otherwise each
    // PATH entry is tried in order, an empty entry meaning the current folder: "/usr/bin::/bin"
    // tries /usr/bin, . and /bin. An empty PATH tries only ".".
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
    const std::string path = getEnv("PATH");
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find(':', begin), path.size());
        const std::string dir = end > begin ? path.substr(begin, end - begin) : std::string(".");
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return "";
}

void sleepMilliseconds(long ms) {
    // Splits ms into seconds and nanoseconds, e.g. 2500 gives {2, 500000000}; on EINTR nanosleep
    // leaves the time still to sleep in pause, so the full wait is kept.
    timespec pause {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}  // namespace

// The opener runs detached, in a session of its own with no terminal and no pipe to us: a browser
// that xdg-open starts in the foreground must never hold the host's thread until it is closed. An
// intermediate process waits a short while for the opener's verdict and then leaves it to init,
// so no zombie is left either way. Only async-signal-safe calls run between fork and exec.
bool openURL(const std::string& url, std::string* failure) {
    const auto failed = [failure](const std::string& why) {
        if (failure != nullptr) *failure = why;
        return false;
    };
    if (url.empty()) return failed("no address");
    std::string opener = getEnv("ORVIX_URL_OPENER");
    if (opener.empty()) opener = "xdg-open";
    // Resolved before forking so the opener can be started with execve, which does no PATH search.
    const std::string programPath = resolveProgram(opener);
    if (programPath.empty()) {
        return failed(opener.find('/') != std::string::npos
                          ? "the program " + opener + " that opens web addresses is missing or not executable"
                          : "no program \"" + opener + "\" on the PATH to open web addresses with (it comes with the "
                            "desktop's xdg-utils)");
    }

    std::vector<char*> argv = {const_cast<char*>(opener.c_str()), const_cast<char*>(url.c_str()), nullptr};
    int verdict[2];
    if (::pipe2(verdict, O_CLOEXEC) != 0) return failed("cannot start " + opener + ": " + std::strerror(errno));
    // Opened before forking so that after fork the opener only needs dup2.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        const int error = errno;
        ::close(verdict[0]);
        ::close(verdict[1]);
        return failed("cannot start " + opener + ": " + std::strerror(error));
    }
    constexpr long kVerdictWaitMs = 2000;
    constexpr long kPollMs = 20;

    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        const pid_t openerPid = ::fork();
        if (openerPid == 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            ::execve(programPath.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        // The loop polls every 20 ms for up to 2000 ms, at most 100 tries. An opener that exits
        // with 0 in that time, or is still running, gives 0; any other exit gives 1.
        unsigned char result = openerPid < 0 ? 1 : 0;  // still running after the wait counts as opened
        for (long waited = 0; openerPid > 0 && waited < kVerdictWaitMs; waited += kPollMs) {
            int status = 0;
            if (::waitpid(openerPid, &status, WNOHANG) == openerPid) {
                result = (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : 1;
                break;
            }
            sleepMilliseconds(kPollMs);
        }
        // One byte is written: 0 for opened, 1 for failed.
        ssize_t ignored = ::write(verdict[1], &result, 1);
        (void)ignored;
        ::_exit(0);
    }
    ::close(devNull);
    ::close(verdict[1]);
    if (middle < 0) {
        const int error = errno;
        ::close(verdict[0]);
        return failed("cannot start " + opener + ": " + std::strerror(error));
    }
    unsigned char result = 1;
    ssize_t got;
    do {
        got = ::read(verdict[0], &result, 1);
    } while (got < 0 && errno == EINTR);
    ::close(verdict[0]);
    int status = 0;
    // Reaps the middle process, which exits right after writing its byte.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // No byte read counts as a failure, as does any byte other than 0.
    if (got == 1 && result == 0) return true;
    return failed(opener + " could not open the address (it failed or could not be started)");
}

}  // namespace orvix::os
