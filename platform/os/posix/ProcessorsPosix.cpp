/*
 * Counts the processors this process may run on: on Linux its affinity set, with a set made larger
 * until sched_getaffinity accepts its size; elsewhere, or when that fails, std::thread's hardware
 * count; never below 1.
 */
#include "os/Processors.h"

#include <errno.h>
#include <sched.h>

#include <thread>

namespace orvix::os {

int usableProcessorCount() {
#if defined(__linux__)
    // A fixed cpu_set_t holds 1024 processors; machines beyond that need a larger set.
    for (int capacity = 1024; capacity <= (1 << 20); capacity *= 2) {
        cpu_set_t* set = CPU_ALLOC(capacity);
        if (set == nullptr) break;
        const size_t size = CPU_ALLOC_SIZE(capacity);
        CPU_ZERO_S(size, set);
        const int status = ::sched_getaffinity(0, size, set);
        const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (status == 0) return count > 0 ? count : 1;
        // EINVAL means the set is too small for the kernel's mask, so capacity doubles: 1024,
        // 2048, … up to 1048576.
        if (errno != EINVAL) break;
    }
#endif
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : static_cast<int>(hardware);
}

}  // namespace orvix::os
