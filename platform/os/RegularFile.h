#pragma once
// Reading a file from a path that a user or a file named. Such a path may hold anything: a FIFO
// that nobody writes (a plain open would wait for a writer forever), a device that never ends
// (/dev/zero), a folder. Every such read goes through here: the open never blocks, only a regular
// file is accepted (links are followed: a link to a regular file is one), and a whole-file read
// stops at a limit the caller gives. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvix::os {

enum class FileReadStatus {
    Ok,
    NotFound,        // nothing at the path
    NotRegularFile,  // a FIFO, a device, a folder, a socket
    TooLarge,        // over the caller's limit
    Unreadable,      // permission denied, or a read failed
};

// A short English phrase for log lines ("not a regular file", ...).
const char* describe(FileReadStatus status);

// A regular file opened for reading; closed when destroyed.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens `path` without blocking and keeps it open only when it is a regular file
    // (POSIX: O_NONBLOCK, then fstat; Windows: GetFileType is FILE_TYPE_DISK).
    static RegularFile open(const std::string& path, FileReadStatus* status);

    bool isOpen() const;
    // The size when the file was opened (it may change while it is read).
    std::uint64_t size() const { return size_; }
    // Reads up to `count` bytes: the number read, 0 at the end, -1 on an error.
    std::int64_t read(void* buffer, std::size_t count);
    // Goes back to the first byte, for another reading of the same open file. False when the
    // file changed since it was opened (its size or modification time) or cannot go back: a
    // second reading would then not see what the first saw.
    bool rewindUnchanged();

private:
    void close();

    std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
    std::uint64_t size_ = 0;
    std::uint64_t modified_ = 0;  // the modification time when opened, in the system's own units
};

// Reads the whole regular file at `path` into `content` when it holds at most `maxBytes` bytes
// (a file that grows past the limit while it is read counts as too large). On any status but Ok,
// `content` is empty.
FileReadStatus readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& content);

// True when `path` names a regular file that this process can open for reading.
bool isReadableRegularFile(const std::string& path);

}  // namespace orvix::os
