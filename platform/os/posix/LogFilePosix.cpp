/*
 * POSIX side of the log files: opening a log for appending without following links or blocking,
 * appending with retries, reading the last byte and the size, cutting a tail back, comparing the
 * open file with what a path names, and helpers that move or discard entries. An atomic counter
 * tallies each write call append makes, read through detail::appendWriteCount.
 */
#include "os/LogFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Os.h"

namespace orvix::os {

namespace {

std::atomic<std::uint64_t> appendWrites {0};

void closeDescriptor(std::intptr_t& handle) {
    if (handle != -1) ::close(static_cast<int>(handle));
    handle = -1;
}

// ELOOP is what O_NOFOLLOW gives for a link at the path; it, EISDIR and ENXIO read as
// NotPlainFile, any unlisted errno as Other.
LogOpenFailure failureOf(int error) {
    if (error == EACCES || error == EPERM || error == EROFS) return LogOpenFailure::Denied;
    if (error == ELOOP || error == EISDIR || error == ENXIO) return LogOpenFailure::NotPlainFile;
    return LogOpenFailure::Other;
}

}  // namespace

void AppendOnlyFile::close() { closeDescriptor(handle_); }

AppendOnlyFile AppendOnlyFile::open(const std::string& path, LogOpenFailure* failure) {
    auto report = [failure](LogOpenFailure why) {
        if (failure != nullptr) *failure = why;
    };
    // Reset first, so a caller's leftover value never survives a successful open.
    report(LogOpenFailure::None);
    AppendOnlyFile file;
    // O_NONBLOCK: opening a planted pipe with no reader must not hang the host; it is refused
    // below and the flag cleared for the regular file that remains. Read as well as append: a
    // writer looks at the last byte to begin on a line of its own.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        report(failureOf(errno));
        return file;
    }
    file.handle_ = fd;
    struct stat info {};
    // A link count other than 1 is refused too: a file with a second hard link is reachable under
    // another name.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        file.close();
        report(LogOpenFailure::NotPlainFile);
        return file;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // A failure clearing O_NONBLOCK closes the file but still returns it, now unopened, with
    // Other.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        file.close();
        report(LogOpenFailure::Other);
    }
    return file;
}

bool AppendOnlyFile::append(std::string_view bytes) {
    if (handle_ == -1) return false;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        appendWrites.fetch_add(1, std::memory_order_relaxed);
        const ssize_t written = ::write(static_cast<int>(handle_), data, left);
        if (written < 0 && errno == EINTR) continue;
        // A zero-byte write also counts as failure, so the loop cannot spin without progress.
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AppendOnlyFile::endsWithLineEnd(std::int64_t size) const {
    char last = '\n';
    // A failed read of the last byte answers true, as does an empty file, so no extra line break
    // is written for either.
    if (size > 0 && ::pread(static_cast<int>(handle_), &last, 1, static_cast<off_t>(size - 1)) != 1) return true;
    return last == '\n';
}

void AppendOnlyFile::cutBackTo(std::int64_t size) {
    // Only EINTR retries; any other failure ends the loop with nothing reported.
    while (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0 && errno == EINTR) {
    }
}

std::int64_t AppendOnlyFile::size() const {
    struct stat info {};
    if (handle_ == -1 || ::fstat(static_cast<int>(handle_), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool AppendOnlyFile::isFileAt(const std::string& path) const {
    if (handle_ == -1) return false;
    struct stat open {};
    struct stat named {};
    // lstat compares a link at the path by its own inode, so a link never matches the open file;
    // same device and inode means the path still names this file.
    if (::fstat(static_cast<int>(handle_), &open) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isNonFolderEntry(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::int64_t regularFileSize(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool moveToFreeName(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE refuses an existing target; only EINVAL or ENOSYS, where the flag is
    // unsupported, fall through to link and unlink.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot refuse to replace in the move itself: a second name, which is
    // refused when the target exists, then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// isNonFolderEntry keeps unlink off folders; a link is removed itself, not its target.
bool discardFile(const std::string& path) { return isNonFolderEntry(path) && ::unlink(path.c_str()) == 0; }

bool isHeldAgainstMoving(const std::string&) { return false; }

std::string userLogFolder() {
    std::string state = getEnv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME or HOME is ignored. Example: HOME=/home/a and no state variable
    // give /home/a/.local/state/devezuzedi/.
    if (state.empty() || state.front() != '/') {
        const std::string home = getEnv("HOME");
        if (home.empty() || home.front() != '/') return std::string();
        state = joinPath(home, ".local/state");
    }
    return joinPath(state, "devezuzedi/");
}

namespace detail {
std::uint64_t appendWriteCount() { return appendWrites.load(std::memory_order_relaxed); }
}  // namespace detail

}  // namespace orvix::os
