#pragma once
// The plug-in's one log file, kept for support. Process-wide; nothing here throws or reports a
// failure to its caller. Entries are plain text lines with a level prefix; the file is named
// after the effect, rotated at 2 MiB (checked every 100th written entry) with two backups.
//
// The log lives in a folder every user may write to and is shared by every process that loads
// the plug-in, so: the path is never followed (a link or anything but a plain file there is
// treated as an unwritable log), and each entry is exactly one line (control characters in a
// message are written escaped). The processes take turns through one lock, on a small file beside
// the log (`<log>.lock`), which the system lets go of when a process dies: each block of whole
// entries goes out in one system write under it, after the writer has made sure its file is the
// current log (following a rotation by another process), and each rotation (measure, move the
// backups, reopen) is one step under it. A write begins on a line of its own and a write that
// fails is cut back and tried again later. The lock is waited for only briefly: while another
// process holds it, entries wait for a later one (bounded; what cannot wait is said lost). The
// log is never emptied (what is at its path may hold another process's entries). A shared log
// that belongs to another user, who does not let this one write it, gives way to a log of this
// user's own. A log that cannot be opened is tried again at a later entry.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "os/LogFile.h"
#include "os/LogLock.h"

// MinGW's C++ runtime formats with its own C99 printf (%zu and all); plain "printf" there would
// check against the Microsoft runtime's older rules instead.
#if defined(__MINGW32__)
#define ORVIX_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(gnu_printf, fmtIndex, firstArg)))
#elif defined(__GNUC__) || defined(__clang__)
#define ORVIX_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define ORVIX_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

// Highest level that is written: an entry of level L is written when L <= the current level.
enum LogLevel : int {
    LOG_ERROR = 0,
    LOG_INFO = 1,
    LOG_DEBUG = 2,
};

class Logger {
public:
    static Logger& getInstance();

    // printf-style entry at `level`. ERROR entries are flushed at once.
    void log(int level, const char* format, ...) ORVIX_PRINTF_FORMAT(3, 4);
    // A DEBUG entry; never flushed.
    void debug(const char* format, ...) ORVIX_PRINTF_FORMAT(2, 3);
    void flush();

    // Writes "Debug level: <LEVEL>" when a file is open.
    void setLevel(LogLevel level);
    // "debug" -> DEBUG, "info" -> INFO (any case); every other text -> ERROR. Writes nothing.
    void setLevelFromString(const std::string& levelText);
    LogLevel getLevel() const;

    // Starts the log of an effect: the previous file (if any) gets a closing line, the backups
    // shift (.1 newer, .2 older) and a new file starts with the session header.
    void startSession(const std::string& effectName);

    // Full path of the log file of the session ("" before the first session): the shared one, or
    // the user's own when the shared one belongs to another user.
    std::string getLogPath() const;

    // Writes what is pending, closes the file and frees what the log holds (for the plug-in's
    // unload). Entries are dropped until the next session starts.
    void closeFile();

    static constexpr long kMaxLogBytes = 2L * 1024 * 1024;
    static constexpr int kBackupCount = 2;
    static constexpr int kEntriesBetweenSizeChecks = 100;
    // How long an entry waits for another process to let go of the log's lock before it is left
    // pending for a later entry.
    static constexpr std::chrono::milliseconds kLockWait {100};
    // The same once a wait has run out, until the lock is had again.
    static constexpr std::chrono::milliseconds kBusyLockWait {10};
    // How often a log that could not be opened is tried again, at the entries that come.
    static constexpr std::chrono::milliseconds kReopenInterval {1000};

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();
    ~Logger();
    friend struct LoggerLifetime;
    friend struct LoggerTestAccess;  // lets tests hold the lock as a stopped thread would

    void writeEntry(int level, std::string_view message);
    bool takesEntry(int level) const;            // lock held: a session logs and the level logs it
    void appendEntry(int level, std::string_view message);  // lock held: adds it to what is pending
    void rotateIfNeeded();                       // lock held
    orvix::os::LogOpenFailure startFile();       // lock held: the old log into the backups, the log opened
    void openLogFile(orvix::os::LogOpenFailure* failure = nullptr);  // lock held: appends, never empties
    void reopenIfDue();                          // lock held
    void writeSessionHeader();                   // lock held
    void writePending();                         // lock held: takes the log's lock for the write
    bool writePendingHoldingLogLock();           // both locks held
    void followCurrentLog();                     // both locks held
    bool takeLogLock(orvix::os::LogLockHold& hold);  // lock held: notes whether the wait ran out
    std::chrono::milliseconds lockWait() const;
    std::function<void(const std::string&)> pushedOutKeeper() const;
    void closeLocked();                          // lock held
    void closeAtExit();

    orvix::os::AppendOnlyFile file;
    orvix::os::LogLock logLock;                  // beside the log; shared with every other process
    std::string effectName = "UnknownEffect";
    std::string logPath;
    // The size past which the log rotates: kMaxLogBytes, smaller only in tests.
    std::int64_t maxLogBytes = kMaxLogBytes;
    // Tests only: where each backup pushed out of the log keeps a second name, with its size when
    // it left in that name, so that a test can tell entries pushed out from entries lost.
    std::string pushedOutFolder;
    void keepPushedOutForTests(const std::string& path) const;
    std::atomic<int> level {LOG_ERROR};          // written under the lock, read lock-free to skip formatting
    mutable std::mutex lock;
    int entryCount = 0;
    // Entries not yet in the file. Kept here rather than in the stdio buffer so that they are
    // written into whichever file is the current log when they go out, never into one that
    // another process has rotated away (and perhaps deleted) meanwhile.
    std::string pending;
    // A session is on but its file could not be opened (a viewer denying write sharing, a full
    // disk): the open is tried again at an entry at least kReopenInterval after the last try.
    bool reopenPending = false;
    // Entries dropped since the last write, because the log could not be had for too long.
    int lostEntries = 0;
    // The last wait for the log's lock ran out: later tries wait less until one has it.
    bool lockWasBusy = false;
    std::chrono::steady_clock::time_point lastOpenAttempt {};
};
