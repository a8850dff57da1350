#pragma once
// The plug-in's one log file, kept for support. Process-wide; nothing here throws or reports a
// failure to its caller. Entries are plain text lines with a level prefix; the file is named
// after the effect, rotated at 2 MiB (checked every 100th written entry) with two backups.
//
// The log lives in a folder every user may write to and is shared by every process that loads
// the plug-in, so: the path is never followed (a link or anything but a plain file there is
// treated as an unwritable log), each entry is exactly one line (control characters in a message
// are written escaped) and goes out whole in one system write, a process whose file was rotated
// away by another one continues in the current log before it writes again, and the size that
// decides a rotation is the current log's. The log is never emptied (what is at its path may hold
// another process's entries), and a rotation moves files only onto names nothing has, so another
// process's rotation cannot take its files, nor an idle process's handle on a backup stall it.
// A shared log that belongs to another user, who does not let this one write it, gives way to a
// log of this user's own. A log that cannot be opened is tried again at a later entry.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "os/LogFile.h"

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
    // How often one rotation shifts the backups again when another rotation took the first
    // backup's name in between.
    static constexpr int kShiftAttempts = 3;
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
    bool moveCurrentLogToFirstBackup();          // lock held
    orvix::os::LogOpenFailure startFile();       // lock held: the old log into the backups, the log opened
    void openLogFile(orvix::os::LogOpenFailure* failure = nullptr);  // lock held: appends, never empties
    void reopenIfDue();                          // lock held
    void writeSessionHeader();                   // lock held
    void writePending();                         // lock held
    void followCurrentLog();                     // lock held
    void closeLocked();                          // lock held
    void closeAtExit();

    orvix::os::AppendOnlyFile file;
    std::string effectName = "UnknownEffect";
    std::string logPath;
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
    std::chrono::steady_clock::time_point lastOpenAttempt {};
};
