#pragma once
// The threads of the test's own process, the same question on Windows and POSIX.

#include <cstddef>
#include <filesystem>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#endif

namespace testing_support {

inline std::size_t threadsInProcess() {
    // ThreadSanitizer starts a thread of its own with the process's first new thread: start one
    // here first, so that every reading counts it and a difference counts only the code's threads.
    static const bool helpersStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)helpersStarted;
#if defined(_WIN32)
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    ::CloseHandle(snapshot);
    return count;
#else
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task"); it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count;
#endif
}

}  // namespace testing_support
