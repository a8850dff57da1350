#include "os/SystemMemory.h"

#include <windows.h>

namespace orvix::os {

std::uint64_t availableMemoryBytes() {
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    // Every allocation is charged against the commit limit (memory plus page file).
    return status.ullAvailPageFile;
}

}  // namespace orvix::os
