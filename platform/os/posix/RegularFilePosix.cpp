/*
 * Opens a path only when it is a regular file, recording its size and modification time so a later
 * rewind can tell whether the file changed in between. open sorts failures into NotFound,
 * Unreadable and NotRegularFile; read retries after signals; rewindUnchanged compares the recorded
 * size and time with the file's current state before seeking back to the start.
 */
#include "os/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix::os {

namespace {

// Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
std::uint64_t modificationStamp(const struct stat& info) {
#if defined(__APPLE__)
    return static_cast<std::uint64_t>(info.st_mtimespec.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(info.st_mtimespec.tv_nsec);
#else
    return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
#endif
}

}  // namespace

RegularFile RegularFile::open(const std::string& path, FileReadStatus* status) {
    auto report = [status](FileReadStatus value) {
        if (status != nullptr) *status = value;
    };
    RegularFile file;
    if (path.empty()) {
        report(FileReadStatus::NotFound);
        return file;
    }
    // O_NONBLOCK: a FIFO with no writer would otherwise hold this thread until one appears.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENOTDIR, a path running through something that is not a folder, counts as not found just
        // like ENOENT.
        report(errno == ENOENT || errno == ENOTDIR ? FileReadStatus::NotFound : FileReadStatus::Unreadable);
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        report(FileReadStatus::Unreadable);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        report(FileReadStatus::NotRegularFile);
        return file;
    }
    // Once the handle is known to be a regular file, it goes back to blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.handle_ = fd;
    file.size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    file.modified_ = modificationStamp(info);
    report(FileReadStatus::Ok);
    return file;
}

// Returns the bytes read, 0 at end of file, or -1 on error or when closed; interrupted reads are
// retried.
std::int64_t RegularFile::read(void* buffer, std::size_t count) {
    if (handle_ == -1) return -1;
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, count);
        if (got >= 0) return static_cast<std::int64_t>(got);
        if (errno != EINTR) return -1;
    }
}

bool RegularFile::rewindUnchanged() {
    if (handle_ == -1) return false;
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) return false;
    const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    // A false result here leaves the read position where it was.
    if (size != size_ || modificationStamp(info) != modified_) return false;
    return ::lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0;
}

void RegularFile::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = 0;
    modified_ = 0;
}

}  // namespace orvix::os
