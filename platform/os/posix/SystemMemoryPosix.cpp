/*
 * Estimates free memory as Linux's MemAvailable plus SwapFree from /proc/meminfo, in bytes; 0 when
 * the file or the MemAvailable line is missing.
 */
#include "os/SystemMemory.h"

#include <cstdio>
#include <cstring>

namespace orvix::os {

namespace {

// One "Name:   1234 kB" line of /proc/meminfo; false when the line is another one.
bool meminfoKilobytes(const char* line, const char* name, std::uint64_t& kilobytes) {
    const std::size_t length = std::strlen(name);
    // The ':' check keeps a name from matching a longer name that starts the same way.
    if (std::strncmp(line, name, length) != 0 || line[length] != ':') return false;
    unsigned long long value = 0;
    if (std::sscanf(line + length + 1, "%llu", &value) != 1) return false;
    kilobytes = value;
    return true;
}

}  // namespace

std::uint64_t availableMemoryBytes() {
    // The "e" in the mode opens the file close-on-exec.
    std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
    if (meminfo == nullptr) return 0;
    std::uint64_t available = 0, swapFree = 0;
    bool haveAvailable = false;
    char line[256];
    while (std::fgets(line, sizeof line, meminfo) != nullptr) {
        std::uint64_t kilobytes = 0;
        if (meminfoKilobytes(line, "MemAvailable", kilobytes)) {
            available = kilobytes;
            haveAvailable = true;
        } else if (meminfoKilobytes(line, "SwapFree", kilobytes)) {
            swapFree = kilobytes;
        }
    }
    std::fclose(meminfo);
    // For example MemAvailable 1000 kB and SwapFree 24 kB give 1024 × 1024 = 1048576 bytes.
    return haveAvailable ? (available + swapFree) * 1024u : 0;
}

}  // namespace orvix::os
