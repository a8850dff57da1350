#include "os/LogFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include "os/windows/WideText.h"

namespace orvix::os {

namespace {

// The path itself, never the target of a link or junction planted there.
HANDLE openUnfollowed(const std::string& path, DWORD access, DWORD disposition) {
    return openSystemFile(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
}

bool isPlainSingleFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return false;
    const DWORD notPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    return (info.dwFileAttributes & notPlain) == 0 && info.nNumberOfLinks == 1;
}

// Empties the file behind `appending` through a handle of its own: the appending handle carries no
// right to write anywhere but at the end, and gains none for this.
bool truncateThrough(HANDLE appending) {
    HANDLE writer = ReOpenFile(appending, FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (writer == INVALID_HANDLE_VALUE) return false;
    const bool emptied = SetEndOfFile(writer) != 0;  // a fresh handle stands at offset 0
    CloseHandle(writer);
    return emptied;
}

}  // namespace

std::FILE* openRegularFileForAppend(const std::string& path, bool truncate) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: Windows then puts every write at the end of the
    // file as one step, so the host and its render processes (or two hosts) appending to the same
    // log never overwrite each other's entries. The C runtime's own append mode seeks and then
    // writes, which another process can slip between.
    // FILE_SHARE_DELETE: another process (a second host) may rotate the log while this one
    // writes to it; it then notices and continues in the new file.
    HANDLE handle = openUnfollowed(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!isPlainSingleFile(handle, info) || (truncate && !truncateThrough(handle))) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "ab");
    if (file == nullptr) {
        _close(fd);  // closes the handle too
        return nullptr;
    }
    std::fseek(file, 0, SEEK_END);
    return file;
}

bool isRegularFile(const std::string& path) {
    HANDLE handle = openUnfollowed(path, 0, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    CloseHandle(handle);
    return regular;
}

bool isSameFile(std::FILE* file, const std::string& path) {
    if (file == nullptr) return false;
    const HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION openInfo {};
    if (open == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(open, &openInfo)) return false;
    HANDLE named = openUnfollowed(path, 0, OPEN_EXISTING);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION namedInfo {};
    const bool same = GetFileInformationByHandle(named, &namedInfo) &&
                      namedInfo.dwVolumeSerialNumber == openInfo.dwVolumeSerialNumber &&
                      namedInfo.nFileIndexHigh == openInfo.nFileIndexHigh &&
                      namedInfo.nFileIndexLow == openInfo.nFileIndexLow;
    CloseHandle(named);
    return same;
}

}  // namespace orvix::os
