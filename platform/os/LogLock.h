#pragma once
// The one lock that every process writing a log shares: an advisory lock on a small file beside
// the log (flock on POSIX, LockFileEx on Windows). The system lets go of it when the holder's
// handle closes, so a process that dies holding it never stops the others. The lock file is
// opened like the log (never through a link, only a plain file) and only ever read, never
// written. Nothing here throws.

#include <chrono>
#include <cstdint>
#include <string>

#include "os/LogFile.h"

namespace orvix::os {

class LogLock {
public:
    LogLock() = default;
    ~LogLock() { close(); }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

    // Opens (creating it when absent) the lock file at `path`, closing the one open before. False,
    // with `failure` (when given) saying why, when anything but a plain file is there or it cannot
    // be opened.
    bool open(const std::string& path, LogOpenFailure* failure = nullptr);
    bool isOpen() const { return handle_ != -1; }
    // Takes the lock, trying again for at most `wait` while another process holds it. False when
    // it was not had in that time (or cannot be had at all). On POSIX a process forked from the one
    // that opened the file opens it again first: the lock belongs to the open file, which a fork
    // shares.
    bool acquire(std::chrono::milliseconds wait);
    void release();
    void close();

private:
    std::intptr_t handle_ = -1;
    bool held_ = false;
    std::string path_;
    long long openedBy_ = 0;  // the process that opened it
};

// Holds a log's lock for one scope when it could be had within `wait`.
class LogLockHold {
public:
    LogLockHold(LogLock& lock, std::chrono::milliseconds wait) : lock_(lock), held_(lock.acquire(wait)) {}
    ~LogLockHold() {
        if (held_) lock_.release();
    }
    LogLockHold(const LogLockHold&) = delete;
    LogLockHold& operator=(const LogLockHold&) = delete;
    bool held() const { return held_; }

private:
    LogLock& lock_;
    bool held_;
};

}  // namespace orvix::os
