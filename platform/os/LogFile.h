#pragma once
// Opening a log file in a folder every user may write to. Anyone can plant a link, a pipe or a
// hard link at a well-known log path, so the path is never followed: only a regular file with a
// single name is opened, and anything else at the path is refused like an unwritable file.
// Several processes append to one log at once, so every append is one system write at the file's
// end: another process's entry can land before or after it, never inside it. What sits at the
// log's path may hold another process's entries, so a log is never emptied, and files are moved
// only onto names nothing has: one move never destroys another. The processes take turns through
// the log's lock (os/LogLock.h), which makes the checks below and the write that follows one step.
// Nothing here throws.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvix::os {

// Why a log could not be opened.
enum class LogOpenFailure {
    None,
    NotPlainFile,  // a link, a folder, a device, a pipe or a file with more than one name is there
    Denied,        // the file belongs to someone who does not let this user write it
    Other,         // anything else: a missing folder, a sharing violation, ...
};

// A log file open for appending; closed when destroyed.
class AppendOnlyFile {
public:
    AppendOnlyFile() = default;
    ~AppendOnlyFile() { close(); }
    AppendOnlyFile(AppendOnlyFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    AppendOnlyFile& operator=(AppendOnlyFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = -1;
        }
        return *this;
    }
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Opens (creating it when absent) the regular file at `path` for appending, without following
    // a link at the last component (POSIX O_NOFOLLOW; Windows refuses reparse points); what the
    // file holds stays. Not open, with `failure` (when given) saying why, when the path holds
    // anything but a plain file or the file cannot be opened. On Windows the handle lets other
    // processes read, write, move and delete the file while it is open.
    static AppendOnlyFile open(const std::string& path, LogOpenFailure* failure = nullptr);

    bool isOpen() const { return handle_ != -1; }
    // Writes `bytes` at the end of the file with one system write (a write the system cuts short,
    // on a full disk, goes on with the rest). False when it failed.
    bool append(std::string_view bytes);
    // For a writer that holds the log's lock, so that nobody else writes meanwhile: appends `bytes`
    // on a line of its own (a line end goes first when the file does not end with one: a writer
    // killed in the middle of a write left part of a line) in one system write. A write that fails
    // or is cut short (a full disk) is cut back to where it began, so no part of it stays. False
    // when it failed.
    bool appendLines(std::string_view bytes);
    // The size of the open file; -1 when it cannot be read.
    std::int64_t size() const;
    // True when `path` (not followed) names this very file. False when the file was renamed or
    // deleted since it was opened, or something else now sits at the path.
    bool isFileAt(const std::string& path) const;
    void close();
    // The file descriptor or Windows HANDLE (tests look at how it was opened).
    std::intptr_t nativeHandle() const { return handle_; }

private:
    // The platform's halves of appendLines: whether the file's last byte (before `size`) is a line
    // end (true for an empty or unreadable file), and cutting the file back to `size` bytes.
    bool endsWithLineEnd(std::int64_t size) const;
    void cutBackTo(std::int64_t size);

    std::intptr_t handle_ = -1;
};

// True when `path` itself (not a link's target) is a regular file.
bool isRegularFile(const std::string& path);

// True when something other than a folder is at `path` itself: a file, or a link, a pipe... (never
// followed). What a rotation may move aside and delete.
bool isNonFolderEntry(const std::string& path);

// The size in bytes of the regular file at `path` (not followed); -1 when there is none.
std::int64_t regularFileSize(const std::string& path);

// Moves the file (or whatever else) at `from`, never following a link, to `to` only when nothing
// is at `to`: false, with both left as they were, when something is there or the move fails. On
// Windows a file that other processes hold open moves as long as each of them lets it be deleted
// (as AppendOnlyFile does).
bool moveToFreeName(const std::string& from, const std::string& to);

// Deletes what is at `path` itself (a file, a link, anything but a folder). On Windows it first
// moves to a name of its own beside it (`<path>.leaving-<process>-<n>`) and is deleted there: a
// file that other processes hold open (sharing delete) keeps its name until the last of them
// closes it, and must not keep the name it leaves. False when it is still at `path`.
bool discardFile(const std::string& path);

// True when something holds the file at `path` open without letting it be moved (Windows: a log
// viewer, a virus scanner or a backup tool without delete sharing). Never on POSIX.
bool isHeldAgainstMoving(const std::string& path);

// The folder of a log of the user's own, for when the shared log belongs to another user who does
// not let this one write it. POSIX: $XDG_STATE_HOME/devezuzedi/, else ~/.local/state/devezuzedi/.
// Windows: devezuzedi\ in the user's local application data (%LOCALAPPDATA%, else that folder as
// the shell knows it). "" when none is known. Ends with a separator.
std::string userLogFolder();

namespace detail {
// How many system writes AppendOnlyFile::append has made in this process (tests).
std::uint64_t appendWriteCount();
}  // namespace detail

}  // namespace orvix::os
