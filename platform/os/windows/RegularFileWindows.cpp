/*
 * Opens a path for reading as a regular disk file, reads it in chunks and records its size and
 * last-write time from the moment it opened. open sorts each failure into not found, not a regular
 * file, or unreadable. read and rewindUnchanged act only on an open handle, where handle_ is not
 * -1. rewindUnchanged seeks back to the start only when the size and write time still match what
 * open recorded, so a second pass is made only over a file that looks unchanged. close resets all
 * three fields.
 */
#include "os/RegularFile.h"

#include <windows.h>
#include "os/windows/WideText.h"

namespace orvix::os {

RegularFile RegularFile::open(const std::string& path, FileReadStatus* status) {
    auto report = [status](FileReadStatus value) {
        if (status != nullptr) *status = value;
    };
    RegularFile file;
    const std::wstring wide = systemPath(path);
    // An empty wide path means the text was empty or not valid UTF-8; both are reported as not
    // found.
    if (wide.empty()) {
        report(FileReadStatus::NotFound);
        return file;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened; a pipe or a console device
    // opens but is not FILE_TYPE_DISK. Opening a named pipe never waits for its server.
    HANDLE handle = openSystemFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
            report(FileReadStatus::NotFound);
        } else {
            // Any other error is told apart by the attributes: a folder is not a regular file, and
            // anything else is unreadable.
            const DWORD attributes = GetFileAttributesW(wide.c_str());
            const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            report(folder ? FileReadStatus::NotRegularFile : FileReadStatus::Unreadable);
        }
        return file;
    }
    LARGE_INTEGER size {};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        report(FileReadStatus::NotRegularFile);
        return file;
    }
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    // The size is kept unsigned, and anything not above zero is stored as 0.
    file.size_ = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    FILETIME written {};
    if (GetFileTime(handle, nullptr, nullptr, &written)) {
        // The write time is packed into one 64-bit count. If GetFileTime fails, modified_ stays as
        // the fresh object had it.
        file.modified_ = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    }
    report(FileReadStatus::Ok);
    return file;
}

std::int64_t RegularFile::read(void* buffer, std::size_t count) {
    if (handle_ == -1) return -1;
    // ReadFile takes a DWORD count, so one call reads at most 0x40000000 bytes. Callers loop until
    // 0, since a result below count does not by itself mean the end.
    const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &got, nullptr)) return -1;
    return static_cast<std::int64_t>(got);
}

bool RegularFile::rewindUnchanged() {
    if (handle_ == -1) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER size {};
    FILETIME written {};
    if (!GetFileSizeEx(handle, &size) || !GetFileTime(handle, nullptr, nullptr, &written)) return false;
    const std::uint64_t stamp = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    const std::uint64_t bytes = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    // A change in either size or write time refuses the rewind and leaves the position where it
    // was.
    if (bytes != size_ || stamp != modified_) return false;
    LARGE_INTEGER start {};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) != 0;
}

void RegularFile::close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    size_ = 0;
    modified_ = 0;
}

}  // namespace orvix::os
