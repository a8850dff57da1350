#include "os/Processors.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace orvix::os {

int usableProcessorCount() {
    // The mask covers the processor group the process runs in, which is all a process that has
    // not asked for more may use.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : static_cast<int>(hardware);
}

}  // namespace orvix::os
