#include "os/LogLock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvix::os {

namespace {

LogOpenFailure failureOf(int error) {
    if (error == EACCES || error == EPERM || error == EROFS) return LogOpenFailure::Denied;
    if (error == ELOOP || error == EISDIR || error == ENXIO) return LogOpenFailure::NotPlainFile;
    return LogOpenFailure::Other;
}

}  // namespace

bool LogLock::open(const std::string& path, LogOpenFailure* failure) {
    auto report = [failure](LogOpenFailure why) {
        if (failure != nullptr) *failure = why;
    };
    report(LogOpenFailure::None);
    close();
    // Read-only: any user the log folder lets in may lock a lock file another user created.
    // O_NONBLOCK: a planted pipe must not hang the host before it is refused.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        report(failureOf(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        report(LogOpenFailure::NotPlainFile);
        return false;
    }
    handle_ = fd;
    path_ = path;
    openedBy_ = ::getpid();
    return true;
}

bool LogLock::acquire(std::chrono::milliseconds wait) {
    if (handle_ == -1) return false;
    if (openedBy_ != ::getpid()) {
        // A forked child: the open file, and with it the lock, is its parent's too.
        ::close(static_cast<int>(handle_));
        handle_ = -1;
        held_ = false;
        const std::string path = path_;
        if (!open(path)) return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::microseconds pause {50};
    for (;;) {
        if (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(2));
    }
}

void LogLock::release() {
    if (!held_ || handle_ == -1) return;
    ::flock(static_cast<int>(handle_), LOCK_UN);
    held_ = false;
}

void LogLock::close() {
    release();
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    std::string().swap(path_);  // its memory too: the log lives in static storage across unloads
}

}  // namespace orvix::os
