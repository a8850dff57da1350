#include "os/Os.h"

#include <windows.h>

#include "os/FileReplaceInjection.h"
#include "os/windows/WideText.h"

namespace orvix::os {

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash + 1);
}

bool fail(std::string* error, const char* step, DWORD code) {
    if (error) *error = std::string(step) + ": system error " + std::to_string(code);
    return false;
}

// An indexer, a virus scanner, a sync client or another host may hold the old preset or be
// scanning the new file for a moment; the move is refused with one of these until it lets go.
bool isBriefRefusal(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

// Waits between attempts, in milliseconds: about a second and a half in all, so a save on the
// host's main thread rides out a scan without ever holding the host for long.
constexpr DWORD kRetryDelays[] = {10, 20, 40, 80, 160, 300, 400, 500};

// Moves the finished temporary over the target. Throughout, the target keeps its old content.
bool moveIntoPlace(const std::string& temporary, const std::string& path, DWORD& code) {
    for (std::size_t attempt = 0;; ++attempt) {
        if (detail::injectedFailureAt(FileReplaceStep::Replace)) {
            code = ERROR_ACCESS_DENIED;
        } else if (MoveFileExW(systemPath(temporary).c_str(), systemPath(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        } else {
            code = GetLastError();
        }
        if (!isBriefRefusal(code) || attempt == sizeof kRetryDelays / sizeof kRetryDelays[0]) return false;
        Sleep(kRetryDelays[attempt]);
    }
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    if (systemPath(path).empty()) return fail(error, "create", ERROR_INVALID_NAME);
    const std::string folder = folderOf(path);
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = joinPath(folder, ".orvix-save-" + uniqueNameTag() + ".tmp");
        if (detail::injectedFailureAt(FileReplaceStep::Create)) return fail(error, "create", ERROR_ACCESS_DENIED);
        file = openSystemFile(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return fail(error, "create", GetLastError());
        }
    }
    if (file == INVALID_HANDLE_VALUE) return fail(error, "create", ERROR_FILE_EXISTS);

    DWORD code = 0;
    const char* failedStep = nullptr;
    std::size_t done = 0;
    if (detail::injectedFailureAt(FileReplaceStep::Write)) {
        failedStep = "write", code = ERROR_DISK_FULL;
    }
    while (failedStep == nullptr && done < bytes.size()) {
        const std::size_t chunk = bytes.size() - done > 0x40000000u ? 0x40000000u : bytes.size() - done;
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(chunk), &written, nullptr) || written == 0) {
            failedStep = "write", code = GetLastError();
        }
        done += written;
    }
    if (failedStep == nullptr) {
        if (detail::injectedFailureAt(FileReplaceStep::Flush)) {
            failedStep = "flush", code = ERROR_WRITE_FAULT;
        } else if (!FlushFileBuffers(file)) {
            failedStep = "flush", code = GetLastError();
        }
    }
    const bool closeFailedNow = !CloseHandle(file);
    if (failedStep == nullptr && (closeFailedNow || detail::injectedFailureAt(FileReplaceStep::Close))) {
        failedStep = "close", code = closeFailedNow ? GetLastError() : ERROR_WRITE_FAULT;
    }
    if (failedStep == nullptr && !moveIntoPlace(temporary, path, code)) failedStep = "replace";
    if (failedStep != nullptr) {
        DeleteFileW(systemPath(temporary).c_str());
        return fail(error, failedStep, code);
    }
    return true;
}

}  // namespace orvix::os
