#include "os/LogFile.h"

#include <atomic>
#include <windows.h>
#include <shlobj.h>

#include "os/Os.h"
#include "os/windows/WideText.h"

namespace orvix::os {

namespace {

std::atomic<std::uint64_t> appendWrites {0};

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

HANDLE asHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

void AppendOnlyFile::close() {
    if (handle_ != -1) CloseHandle(asHandle(handle_));
    handle_ = -1;
}

AppendOnlyFile AppendOnlyFile::open(const std::string& path, LogOpenFailure* failure) {
    auto report = [failure](LogOpenFailure why) {
        if (failure != nullptr) *failure = why;
    };
    report(LogOpenFailure::None);
    AppendOnlyFile file;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: Windows then puts every write at the end of the
    // file as one step, so the host and its render processes (or two hosts) appending to the same
    // log never overwrite each other's entries. The C runtime's own append mode seeks and then
    // writes, which another process can slip between.
    // FILE_SHARE_DELETE: another process (a second host) may rotate the log while this one
    // writes to it, or holds it idle as a backup; it then notices and continues in the new file.
    // FILE_READ_DATA: a writer looks at the last byte to begin on a line of its own.
    HANDLE handle =
        openUnfollowed(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        report(GetLastError() == ERROR_ACCESS_DENIED ? LogOpenFailure::Denied : LogOpenFailure::Other);
        return file;
    }
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    BY_HANDLE_FILE_INFORMATION info {};
    if (!isPlainSingleFile(handle, info)) {
        file.close();
        report(LogOpenFailure::NotPlainFile);
    }
    return file;
}

bool AppendOnlyFile::append(std::string_view bytes) {
    if (handle_ == -1) return false;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        appendWrites.fetch_add(1, std::memory_order_relaxed);
        if (!WriteFile(asHandle(handle_), data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        left -= written;
    }
    return true;
}

bool AppendOnlyFile::endsWithLineEnd(std::int64_t size) const {
    if (size <= 0) return true;
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(size - 1) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size - 1) >> 32);
    char last = '\n';
    DWORD read = 0;
    if (!ReadFile(asHandle(handle_), &last, 1, &read, &at) || read != 1) return true;
    return last == '\n';
}

void AppendOnlyFile::cutBackTo(std::int64_t size) {
    // The append handle may not move the file's end; a second handle on the same file may, for
    // this once.
    HANDLE cutter =
        ReOpenFile(asHandle(handle_), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (cutter == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER end {};
    end.QuadPart = size;
    if (SetFilePointerEx(cutter, end, nullptr, FILE_BEGIN)) SetEndOfFile(cutter);
    CloseHandle(cutter);
}

std::int64_t AppendOnlyFile::size() const {
    LARGE_INTEGER bytes {};
    if (handle_ == -1 || !GetFileSizeEx(asHandle(handle_), &bytes)) return -1;
    return static_cast<std::int64_t>(bytes.QuadPart);
}

bool AppendOnlyFile::isFileAt(const std::string& path) const {
    if (handle_ == -1) return false;
    BY_HANDLE_FILE_INFORMATION openInfo {};
    if (!GetFileInformationByHandle(asHandle(handle_), &openInfo)) return false;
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

bool isRegularFile(const std::string& path) { return regularFileSize(path) >= 0; }

// A link to a folder is a folder here: only RemoveDirectory would take it away.
bool isNonFolderEntry(const std::string& path) {
    const std::wstring wide = systemPath(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t regularFileSize(const std::string& path) {
    HANDLE handle = openUnfollowed(path, 0, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    CloseHandle(handle);
    if (!regular) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

// Without MOVEFILE_REPLACE_EXISTING the move is refused when anything has the target's name. A
// link or junction is moved itself, never its target.
bool moveToFreeName(const std::string& from, const std::string& to) {
    const std::wstring wideFrom = systemPath(from);
    const std::wstring wideTo = systemPath(to);
    return !wideFrom.empty() && !wideTo.empty() && MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0) != 0;
}

bool discardFile(const std::string& path) {
    if (!isNonFolderEntry(path)) return false;
    const std::string leaving = path + ".leaving-" + uniqueNameTag();
    if (!moveToFreeName(path, leaving)) return false;
    const std::wstring wide = systemPath(leaving);
    if (!wide.empty() && DeleteFileW(wide.c_str())) return true;
    moveToFreeName(leaving, path);  // undeletable (read-only): back where it was
    return false;
}

bool isHeldAgainstMoving(const std::string& path) {
    HANDLE handle = openSystemFile(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The local (not roaming) application data: a log has no business following the user around.
std::string userLogFolder() {
    std::string local = getEnv("LOCALAPPDATA");
    const bool absolute = local.size() >= 3 && local[1] == ':' && (local[2] == '\\' || local[2] == '/');
    if (!absolute && local.rfind("\\\\", 0) != 0) {
        local.clear();
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known)) &&
            known != nullptr && !narrowExactly(known, local)) {
            local.clear();
        }
        CoTaskMemFree(known);
    }
    if (local.empty()) return std::string();
    return joinPath(local, "devezuzedi\\");
}

namespace detail {
std::uint64_t appendWriteCount() { return appendWrites.load(std::memory_order_relaxed); }
}  // namespace detail

}  // namespace orvix::os
