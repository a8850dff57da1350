#include "FakeProcess.h"

#include <chrono>
#include <thread>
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
    if (pid == 0) {
        // Holds the inherited standard output and error open, like a helper the program started.
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        ::_exit(0);
    }
    return static_cast<long>(pid);
}

}  // namespace fake
