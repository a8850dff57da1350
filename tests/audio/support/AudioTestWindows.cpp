/*
 * Windows side of the test support: the environment changes through _putenv_s, a process counts as
 * ended once a zero wait on it is signalled, and handles are counted by the system. makeFifo
 * always returns false and OneDescriptorLeft never becomes active.
 */
#include "AudioTestSupport.h"

#include <windows.h>

#include <cstdlib>

namespace audio_test {

void setEnv(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void unsetEnv(const std::string& name) {
    // An empty value removes the variable.
    _putenv_s(name.c_str(), "");
}

bool processEnded(long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

long openHandleCount() {
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<long>(count) : -1;
}

bool makeFifo(const std::string&) {
    return false;
}

void releaseFifoReaders(const std::string&) {}

OneDescriptorLeft::OneDescriptorLeft() = default;
OneDescriptorLeft::~OneDescriptorLeft() = default;

}  // namespace audio_test
