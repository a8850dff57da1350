/*
 * Checks a folder with lstat, so a link is reported rather than followed, and looks up the
 * effective user's home through getpwuid_r with a buffer that grows as needed.
 */
#include "os/posix/PrivateFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvix::os::posix {

std::string privateFolderProblem(const std::string& path) {
    if (path.empty()) return "no folder was named";
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return path + " cannot be used (" + std::strerror(errno) + ")";
    if (S_ISLNK(info.st_mode)) return path + " is a link";
    if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
    if (info.st_uid != ::geteuid()) {
        return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    }
    // Only write bits are tested: group or others may still read the folder.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + " may be written by other users";
    return std::string();
}

std::string accountHomeFolder() {
    // sysconf may give -1 for no fixed limit, so 16384 bytes is the starting size. On ERANGE the
    // buffer doubles up to 1 MiB (16384, 32768, … 1048576); an ERANGE at that size is returned as
    // no home.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    for (;;) {
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::string();
        return found->pw_dir;
    }
}

}  // namespace orvix::os::posix
