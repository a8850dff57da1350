#include "os/Os.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <windows.h>

namespace orvix::os {

namespace {
std::string withTrailingSeparator(std::string path) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path;
}
}  // namespace

char pathSeparator() { return '\\'; }

std::string getEnv(const std::string& name) {
    const DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (size == 0) return std::string();
    std::string value(size, '\0');
    const DWORD written = GetEnvironmentVariableA(name.c_str(), &value[0], size);
    value.resize(written);
    return value;
}

bool hasEnv(const std::string& name) {
    return GetEnvironmentVariableA(name.c_str(), nullptr, 0) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::string publicFolder() {
    const std::string overridden = getEnv("ORVIX_PUBLIC_DIR");
    if (!overridden.empty()) return withTrailingSeparator(overridden);
    return "C:\\Users\\Public\\";
}

std::string ofxPluginFolder() { return "C:\\Program Files\\Common Files\\OFX\\Plugins\\"; }

std::string appDataFolder() { return getEnv("APPDATA"); }

std::string fallbackDataFolder(std::string*) { return "C:\\"; }

bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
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
        CreateDirectoryA(partial.c_str(), nullptr);
    }
    return isDirectory(path);
}

std::vector<DirEntry> listDirectory(const std::string& dir) {
    std::vector<DirEntry> entries;
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(joinPath(dir, "*").c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(handle, &found));
    FindClose(handle);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

bool renameFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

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
