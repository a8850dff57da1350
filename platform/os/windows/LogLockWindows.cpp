/*
 * Serializes writers of one log through an exclusive lock on a separate lock file. open creates or
 * opens the file and keeps its handle and path. acquire then polls for the lock until a deadline,
 * release gives it up, and close does both before dropping the handle.
 */
#include "os/LogLock.h"

#include <algorithm>
#include <thread>
#include <windows.h>

#include "os/windows/WideText.h"

namespace orvix::os {

namespace {

HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool LogLock::open(const std::string& path, LogOpenFailure* failure) {
    auto report = [failure](LogOpenFailure why) {
        if (failure != nullptr) *failure = why;
    };
    report(LogOpenFailure::None);
    // Reopening first gives up any lock and handle left from an earlier open.
    close();
    // Read access is all LockFileEx needs; every sharing is allowed, so that a viewer or a scanner
    // opening the lock file never keeps a host from its log.
    HANDLE handle = openSystemFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        report(GetLastError() == ERROR_ACCESS_DENIED ? LogOpenFailure::Denied : LogOpenFailure::Other);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    const DWORD notPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    // A link, folder or device at the path is refused and its handle closed, so a stored handle is
    // always on a plain disk file.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & notPlain) != 0) {
        CloseHandle(handle);
        report(LogOpenFailure::NotPlainFile);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    path_ = path;
    return true;
}

bool LogLock::acquire(std::chrono::milliseconds wait) {
    if (handle_ == -1) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::microseconds pause {50};
    for (;;) {
        OVERLAPPED first {};
        // Only byte 0 is locked. LOCKFILE_FAIL_IMMEDIATELY reports a lock held elsewhere as
        // ERROR_LOCK_VIOLATION instead of blocking.
        if (LockFileEx(asHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
            held_ = true;
            return true;
        }
        // Only contention is retried, and any other error fails at once. A zero wait still makes
        // one attempt.
        if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        // The pause doubles from 50 µs (50, 100, ... 1600), then stays at 2 ms per try until the
        // deadline.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(2));
    }
}

void LogLock::release() {
    if (!held_ || handle_ == -1) return;
    OVERLAPPED first {};
    UnlockFileEx(asHandle(handle_), 0, 1, 0, &first);
    held_ = false;
}

void LogLock::close() {
    release();
    if (handle_ != -1) CloseHandle(asHandle(handle_));
    handle_ = -1;
    std::string().swap(path_);  // its memory too: the log lives in static storage across unloads
}

}  // namespace orvix::os
