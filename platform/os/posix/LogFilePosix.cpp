#include "os/LogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix::os {

std::FILE* openRegularFileForAppend(const std::string& path, bool truncate) {
    // O_NONBLOCK: opening a planted pipe with no reader must not hang the host; it is refused
    // below and the flag cleared for the regular file that remains.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    const int flags = usable ? ::fcntl(fd, F_GETFL) : -1;
    if (!usable || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "ab");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    std::fseek(file, 0, SEEK_END);  // so the size check sees the file's size from the start
    return file;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isSameFile(std::FILE* file, const std::string& path) {
    if (file == nullptr) return false;
    struct stat open {};
    struct stat named {};
    if (::fstat(::fileno(file), &open) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace orvix::os
