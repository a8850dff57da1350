#include "os/Os.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <windows.h>
#include <shlobj.h>

#include "os/windows/WideText.h"

namespace orvix::os {

std::string uniqueNameTag() {
    static std::atomic<std::uint64_t> counter {0};
    return std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

namespace {
std::string withTrailingSeparator(std::string path) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path;
}
}  // namespace

char pathSeparator() { return '\\'; }

std::string getEnv(const std::string& name) {
    const std::wstring wideName = widen(name);
    if (wideName.empty()) return std::string();
    // The value may change between the two calls: ask again until it fits.
    std::wstring value;
    for (DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0); size != 0;) {
        value.assign(size, L'\0');
        const DWORD written = GetEnvironmentVariableW(wideName.c_str(), &value[0], size);
        if (written < size) {
            value.resize(written);
            break;
        }
        size = written;
    }
    std::string narrow;
    return narrowExactly(value, narrow) ? narrow : std::string();
}

bool hasEnv(const std::string& name) {
    const std::wstring wideName = widen(name);
    if (wideName.empty()) return false;
    return GetEnvironmentVariableW(wideName.c_str(), nullptr, 0) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::string publicFolder() {
    const std::string overridden = getEnv("ORVIX_PUBLIC_DIR");
    if (!overridden.empty()) return withTrailingSeparator(overridden);
    return "C:\\Users\\Public\\";
}

std::string ofxPluginFolder() { return "C:\\Program Files\\Common Files\\OFX\\Plugins\\"; }

// %APPDATA%, else the user's roaming folder as the shell knows it: never a folder that every
// user of the machine shares.
std::string appDataFolder() {
    const std::string fromEnvironment = getEnv("APPDATA");
    if (!fromEnvironment.empty()) return fromEnvironment;
    PWSTR known = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known)) &&
        known != nullptr && !narrowExactly(known, folder)) {
        folder.clear();
    }
    CoTaskMemFree(known);
    return folder;
}

std::string fallbackDataFolder(std::string*) { return "C:\\"; }

bool fileExists(const std::string& path) {
    const std::wstring wide = systemPath(path);
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    const std::wstring wide = systemPath(path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool createDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    // Every prefix is tried and a failure only means that one was not made: network and
    // long-form paths begin with prefixes that can never be folders ("\\server", "\\?",
    // "\\?\C:"), and stopping there would leave the folders after them uncreated. Whether the
    // whole path exists at the end is the answer.
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find_first_of("\\/", pos + 1);
        const std::string partial = path.substr(0, pos);
        if (partial.empty() || partial.back() == ':' || isDirectory(partial)) continue;
        const std::wstring wide = systemPath(partial);
        if (!wide.empty()) CreateDirectoryW(wide.c_str(), nullptr);
    }
    return isDirectory(path);
}

std::vector<DirEntry> listDirectory(const std::string& dir) {
    std::vector<DirEntry> entries;
    const std::wstring pattern = systemPath(joinPath(dir, "*"));
    if (pattern.empty()) return entries;
    WIN32_FIND_DATAW found;
    HANDLE handle = FindFirstFileW(pattern.c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return entries;
    do {
        std::string name;
        // A name with a broken UTF-16 sequence has no UTF-8 form to open it by again: left out.
        if (!narrowExactly(found.cFileName, name) || name.empty() || name == "." || name == "..") continue;
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(handle, &found));
    FindClose(handle);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

bool renameFile(const std::string& from, const std::string& to) {
    const std::wstring wideFrom = systemPath(from);
    const std::wstring wideTo = systemPath(to);
    if (wideFrom.empty() || wideTo.empty()) return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const std::string& path) {
    const std::wstring wide = systemPath(path);
    return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

std::string localTimeString(const char* strftimeFormat) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_s(&local, &now);
    char buffer[80] = {0};
    std::strftime(buffer, sizeof buffer, strftimeFormat, &local);
    return buffer;
}

unsigned long currentThreadId() { return static_cast<unsigned long>(GetCurrentThreadId()); }

}  // namespace orvix::os
