/*
 * Windows versions of the fake program's OS calls: the lingering child is a fresh copy of this
 * executable started with --linger and the current standard handles, and open pipes cannot be
 * listed.
 */
#include "FakeProcess.h"

#include <windows.h>

#include <string>

namespace fake {

void sleepMs(int ms) {
    Sleep(static_cast<DWORD>(ms));
}

long currentProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

long startLingeringChild(int ms) {
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return -1;
    // The path is quoted so spaces in it survive; CreateProcessA needs a writable line, hence
    // data() of a non-const string.
    std::string commandLine = "\"" + std::string(self) + "\" --linger " + std::to_string(ms);
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = nullptr;
    // Our own output handle is inheritable (it was handed to us that way), so the copy holds it.
    SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION info {};
    // Inheritance (TRUE) is what passes the output and error handles to the copy.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        return -1;
    }
    // Only the id is returned, so both handles are closed; this does not end the copy.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<long>(info.dwProcessId);
}

std::string openPipes() {
    return "unknown";
}

bool replaceFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace fake
