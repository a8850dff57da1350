// Retired instructions of every thread of this process (the stand-in's pool included), where the
// machine gives hardware counters (Linux perf events; virtual machines often have none).
#pragma once

#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

class InstructionCounter {
public:
    // Opens one counter per thread running now: create it after the pool has its threads.
    InstructionCounter() {
#if defined(__linux__)
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr) return;
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            perf_event_attr attr;
            std::memset(&attr, 0, sizeof attr);
            attr.size = sizeof attr;
            attr.type = PERF_TYPE_HARDWARE;
            attr.config = PERF_COUNT_HW_INSTRUCTIONS;
            attr.disabled = 1;
            attr.exclude_kernel = 1;
            attr.exclude_hv = 1;
            const long fd = syscall(SYS_perf_event_open, &attr, std::atoi(entry->d_name), -1, -1, 0);
            if (fd < 0) {
                failed_ = true;
                break;
            }
            fds_.push_back(static_cast<int>(fd));
        }
        closedir(tasks);
#endif
    }
    ~InstructionCounter() {
#if defined(__linux__)
        for (int fd : fds_) close(fd);
#endif
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool available() const { return !failed_ && !fds_.empty(); }

    void start() {
#if defined(__linux__)
        for (int fd : fds_) {
            ioctl(fd, PERF_EVENT_IOC_RESET, 0);
            ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
        }
#endif
    }

    // Instructions since start(), all threads together.
    std::uint64_t stop() {
        std::uint64_t total = 0;
#if defined(__linux__)
        for (int fd : fds_) {
            ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
            std::uint64_t count = 0;
            if (read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) total += count;
        }
#endif
        return total;
    }

private:
    std::vector<int> fds_;
    bool failed_ = false;
};
