/*
 * Replaces a file's content on POSIX by writing a fresh temporary beside it, syncing and closing
 * it, then renaming it over the target. Before each step the test-injection hook is asked whether
 * that step should fail. The first failing step is the one reported, and the temporary is unlinked
 * before returning.
 */
#include "os/Os.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/FileReplaceInjection.h"

namespace orvix::os {

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // A path like "/log" has its folder at the root rather than an empty string; a bare name uses
    // ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Always false, so callers return its result directly.
bool fail(std::string* error, const char* step, int code) {
    if (error) *error = std::string(step) + ": " + std::strerror(code);
    return false;
}

// Writes everything, riding out short writes and interruptions.
bool writeAll(int fd, const std::string& bytes, int& code) {
    // Each short write advances `done`; EINTR retries the same range without counting.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            code = errno;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string folder = folderOf(path);
    std::string temporary;
    int fd = -1;
    // O_EXCL refuses a name already taken; up to 16 fresh tags are tried before giving up with
    // EEXIST, and any other open error ends at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = joinPath(folder, ".orvix-save-" + uniqueNameTag() + ".tmp");
        if (detail::injectedFailureAt(FileReplaceStep::Create)) return fail(error, "create", EACCES);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(error, "create", errno);
    }
    if (fd < 0) return fail(error, "create", EEXIST);

    int code = 0;
    const char* failedStep = nullptr;
    if (detail::injectedFailureAt(FileReplaceStep::Write)) {
        failedStep = "write", code = ENOSPC;
    } else if (!writeAll(fd, bytes, code)) {
        failedStep = "write";
    } else if (detail::injectedFailureAt(FileReplaceStep::Flush)) {
        failedStep = "flush", code = EIO;
    } else if (::fsync(fd) != 0) {
        failedStep = "flush", code = errno;
    }
    // A close can report a write that failed late (network and quota-limited file systems).
    const bool closeFailedNow = ::close(fd) != 0;
    if (failedStep == nullptr && (closeFailedNow || detail::injectedFailureAt(FileReplaceStep::Close))) {
        failedStep = "close", code = closeFailedNow ? errno : EIO;
    }
    if (failedStep == nullptr) {
        if (detail::injectedFailureAt(FileReplaceStep::Replace)) {
            failedStep = "replace", code = EACCES;
        } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
            failedStep = "replace", code = errno;
        }
    }
    if (failedStep != nullptr) {
        ::unlink(temporary.c_str());
        return fail(error, failedStep, code);
    }
    // The new name must reach the disk too; failing that is no reason to report the save failed.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace orvix::os
