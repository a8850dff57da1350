#include "AudioTestSupport.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>

namespace audio_test {

void setEnv(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void unsetEnv(const std::string& name) {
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

long threadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    long count = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

bool makeFifo(const std::string&) {
    return false;
}

void releaseFifoReaders(const std::string&) {}

OneDescriptorLeft::OneDescriptorLeft() = default;
OneDescriptorLeft::~OneDescriptorLeft() = default;

}  // namespace audio_test
