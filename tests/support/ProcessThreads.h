#pragma once
// The threads of the test's own process, the same question on Windows and POSIX.

#include <chrono>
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

// The threads of the process once those that were ended have gone, for a reading after threads
// were joined: a joined thread has finished, but the kernel may still list it for a moment (a
// join returns when the thread's last store is seen, before the system has removed it). Waits
// at most a few seconds for the count to come down to `expected`, then returns what it is.
inline std::size_t threadsInProcessOnceEnded(std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t count = threadsInProcess();
    while (count > expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadsInProcess();
    }
    return count;
}

}  // namespace testing_support
