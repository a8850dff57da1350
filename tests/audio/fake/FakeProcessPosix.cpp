/*
 * POSIX versions of the fake program's OS calls: a forked child that lingers holding the inherited
 * output, pipes listed from /proc, and a rename that replaces the result.
 */
#include "FakeProcess.h"

#include <cstdio>

#include <chrono>
#include <thread>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace fake {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long currentProcessId() {
    return static_cast<long>(::getpid());
}

long startLingeringChild(int ms) {
    const pid_t pid = ::fork();
    // Only the child sees 0; _exit ends it without running exit handlers or flushing stdio buffers
    // copied from the parent.
    if (pid == 0) {
        // Holds the inherited standard output and error open, like a helper the program started.
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        ::_exit(0);
    }
    // The parent gets the child's id, or -1 when fork fails.
    return static_cast<long>(pid);
}

std::string openPipes() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return "unknown";
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminator, so the target is taken by its returned length, at most 255
        // bytes.
        const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
        if (size > 0 && std::string(target, static_cast<std::size_t>(size)).rfind("pipe:", 0) == 0) {
            list += std::string(entry->d_name) + " " + std::string(target, static_cast<std::size_t>(size)) + "\n";
        }
    }
    ::closedir(dir);
    return list;
}

bool replaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace fake
