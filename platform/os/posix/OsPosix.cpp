/*
 * POSIX versions of the small operating-system helpers: environment lookup, where public, plug-in
 * and data folders live, file and folder tests, folder creation and listing, renaming, removal,
 * local time text and thread ids. Folder choices take an environment value first and a fixed
 * default or derived path after it. The fallback data folder is given only when the private-folder
 * checks accept the account's home.
 */
#include "os/Os.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/posix/PrivateFolder.h"

namespace orvix::os {

namespace {
// Adds '/' only when missing, so "/a" and "/a/" both give "/a/"; an empty path stays empty rather
// than becoming the root.
std::string withTrailingSeparator(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}
}  // namespace

char pathSeparator() { return '/'; }

// Process id plus a per-process counter, e.g. "4242-0" then "4242-1": calls in one process never
// repeat, and processes running at the same time differ by their ids.
std::string uniqueNameTag() {
    static std::atomic<std::uint64_t> counter {0};
    return std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

std::string getEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

bool hasEnv(const std::string& name) { return std::getenv(name.c_str()) != nullptr; }

std::string publicFolder() {
    const std::string overridden = getEnv("ORVIX_PUBLIC_DIR");
    if (!overridden.empty()) return withTrailingSeparator(overridden);
    return "/var/tmp/";
}

std::string ofxPluginFolder() { return "/usr/OFX/Plugins/"; }

// Tries APPDATA, then XDG_CONFIG_HOME, then HOME joined with ".config"; empty when none of them is
// set.
std::string appDataFolder() {
    std::string folder = getEnv("APPDATA");
    if (folder.empty()) folder = getEnv("XDG_CONFIG_HOME");
    if (folder.empty()) {
        const std::string home = getEnv("HOME");
        if (!home.empty()) folder = joinPath(home, ".config");
    }
    return folder;
}

std::string fallbackDataFolder(std::string* problem) {
    // A folder under /var/tmp (or any other shared place) is one another user can make first,
    // or make a link to a folder of theirs: the user's own home from the user database is used
    // instead, and only when nobody else can change it.
    const std::string home = posix::accountHomeFolder();
    const std::string why = home.empty() ? std::string("this user has no home folder") : posix::privateFolderProblem(home);
    if (!why.empty()) {
        if (problem != nullptr) *problem = why;
        return std::string();
    }
    return joinPath(home, ".config");
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates each missing level in turn: for "/a/b" the loop tries "/a" and then "/a/b", skipping the
// empty prefix before a leading '/'. EEXIST is tolerated because another process may create a
// level first. The final isDirectory check decides the result, so a file standing in the way gives
// false.
bool createDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || isDirectory(partial)) continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return isDirectory(path);
}

// Entries come back sorted by name because readdir gives no fixed order; each is tested with stat,
// so a link to a folder counts as a folder.
std::vector<DirEntry> listDirectory(const std::string& dir) {
    std::vector<DirEntry> entries;
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) return entries;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({name, isDirectory(joinPath(dir, name))});
    }
    ::closedir(handle);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

bool renameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::string localTimeString(const char* strftimeFormat) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    // The formatted time must fit in 79 characters plus the terminator.
    char buffer[80] = {0};
    std::strftime(buffer, sizeof buffer, strftimeFormat, &local);
    return buffer;
}

// Gives pthread_self() as a number for logs.
unsigned long currentThreadId() { return static_cast<unsigned long>(::pthread_self()); }

}  // namespace orvix::os
