#include "core/Logger.h"

#include <cctype>
#include <cstdarg>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "core/LogRotation.h"
#include "os/LogFile.h"
#include "os/Os.h"
#include "os/ProcessExit.h"

namespace {

const char* levelPrefix(int level) {
    if (level == LOG_ERROR) return "[ERROR] ";
    if (level == LOG_INFO) return "[INFO] ";
    return "[DEBUG] ";
}

const char* levelName(int level) {
    if (level == LOG_DEBUG) return "DEBUG";
    if (level == LOG_INFO) return "INFO";
    return "ERROR";
}

// Formats a whole message of any length and hands it to `write`; the caller's arguments are only
// read here, outside the log's lock. Messages under 512 bytes stay on the stack, so logging on
// the render path does not allocate.
template <class Write>
void formatAndWrite(const char* format, va_list args, Write write) {
    if (format == nullptr) return write(std::string_view());
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return write(std::string_view());
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return write(std::string_view(small, static_cast<std::size_t>(needed)));
    }
    std::vector<char> large(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    write(std::string_view(large.data(), static_cast<std::size_t>(needed)));
}

std::string formatMessage(const char* format, va_list args) {
    std::string text;
    formatAndWrite(format, args, [&](std::string_view message) { text.assign(message.data(), message.size()); });
    return text;
}

std::string sessionTime() { return orvix::os::localTimeString("%Y-%m-%d %H:%M:%S"); }

// Pending entries are written out once they reach the size of a stdio buffer, so a crash costs
// no more of the log than stdio buffering would.
constexpr std::size_t kPendingLimit = BUFSIZ;
// How much may wait while the log cannot be had.
constexpr std::size_t kHeldBackLimit = 256 * 1024;

// Every control character is written as a visible escape, so that a message (which may carry
// names a host or a file supplied) can never end its line early or forge another entry.
void appendEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 0xf]);
        }
    }
}

std::string escaped(const std::string& text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

std::string formatted(const char* format, ...) ORVIX_PRINTF_FORMAT(1, 2);
std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatMessage(format, args);
    va_end(args);
    return text;
}

template <class T>
void releaseMemory(T& value) {
    T().swap(value);
}

}  // namespace

// Closes the log at process exit (or when the plug-in's module is unloaded). The Logger itself
// is never destroyed, so entries logged by static objects torn down later find no open file and
// are dropped instead of touching a dead object.
struct LoggerLifetime {
    LoggerLifetime() { Logger::getInstance(); }
    ~LoggerLifetime() { Logger::getInstance().closeAtExit(); }
};

namespace {
LoggerLifetime loggerLifetime;
}

Logger& Logger::getInstance() {
    // Built in static storage rather than on the heap: the module may be unloaded and loaded
    // again within one process, and a heap object would be lost each time.
    alignas(Logger) static unsigned char storage[sizeof(Logger)];
    static Logger* const instance = new (storage) Logger();
    return *instance;
}

Logger::Logger() = default;

Logger::~Logger() { closeAtExit(); }

void Logger::closeAtExit() {
    if (!orvix::os::processIsEnding()) {
        log(LOG_INFO, "=== Logger Destroyed ===");
        closeFile();
        return;
    }
    // The process is ending and its other threads were stopped wherever they were, perhaps in
    // here: what the log holds goes out only when nobody holds its lock, and nothing waits for it.
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    if (takesEntry(LOG_INFO) && file.isOpen()) appendEntry(LOG_INFO, "=== Logger Destroyed ===");
    closeLocked();
    reopenPending = false;
}

void Logger::closeFile() {
    std::lock_guard<std::mutex> guard(lock);
    lockWasBusy = false;
    closeLocked();
    logLock.close();
    reopenPending = false;
    lostEntries = 0;
    releaseMemory(pending);
    releaseMemory(logPath);
    effectName = "UnknownEffect";
    entryCount = 0;
}

void Logger::closeLocked() {
    writePending();
    file.close();
}

void Logger::log(int entryLevel, const char* format, ...) {
    if (entryLevel > level.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, format);
    try {
        formatAndWrite(format, args, [&](std::string_view message) { writeEntry(entryLevel, message); });
    } catch (...) {
        // Out of memory or a failing lock: the entry is lost, the caller carries on.
    }
    va_end(args);
}

void Logger::debug(const char* format, ...) {
    if (LOG_DEBUG > level.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, format);
    try {
        formatAndWrite(format, args, [&](std::string_view message) { writeEntry(LOG_DEBUG, message); });
    } catch (...) {
    }
    va_end(args);
}

void Logger::writeEntry(int entryLevel, std::string_view message) {
    std::lock_guard<std::mutex> guard(lock);
    if (!takesEntry(entryLevel)) return;
    if (!file.isOpen()) reopenIfDue();
    if (!file.isOpen()) return;  // not to be had yet: the entry is dropped
    rotateIfNeeded();
    if (!file.isOpen()) return;  // the rotation could not reopen the log: drop the entry
    if (lostEntries > 0) writePending();  // room for this entry, if the log takes what is held back
    appendEntry(entryLevel, message);
    if (entryLevel == LOG_ERROR || pending.size() >= kPendingLimit) writePending();
}

bool Logger::takesEntry(int entryLevel) const {
    return entryLevel <= level.load(std::memory_order_relaxed) && (file.isOpen() || reopenPending);
}

// While the log cannot be had (another process holds its lock, the disk is full) entries wait, up
// to kHeldBackLimit; those that come after are counted, and said lost where they would have been.
void Logger::appendEntry(int entryLevel, std::string_view message) {
    if (lostEntries > 0 || (!pending.empty() && pending.size() + message.size() > kHeldBackLimit)) {
        ++lostEntries;
        return;
    }
    pending += levelPrefix(entryLevel);
    appendEscaped(pending, message);
    pending.push_back('\n');
}

// The lock is waited for at most kLockWait; once a wait has run out (a process stopped while it
// held the lock), later tries wait only kBusyLockWait until one has it again. Each try still
// waits a little: a writer that did not would fill what may wait at once and lose the rest.
bool Logger::takeLogLock(orvix::os::LogLockHold& hold) {
    lockWasBusy = !hold.held();
    return hold.held();
}

std::chrono::milliseconds Logger::lockWait() const {
    if (orvix::os::processIsEnding()) return std::chrono::milliseconds(0);
    return lockWasBusy ? kBusyLockWait : kLockWait;
}

// Whole entries go out together in one system write, under the log's lock: another process's
// entry may come before or after them in the shared file, never inside one. When the lock is busy
// they stay pending for a later entry.
void Logger::writePending() {
    if (pending.empty() && lostEntries == 0) return;
    if (!file.isOpen()) return;
    orvix::os::LogLockHold hold(logLock, lockWait());
    if (!takeLogLock(hold)) return;
    writePendingHoldingLogLock();
}

bool Logger::writePendingHoldingLogLock() {
    if (pending.empty() && lostEntries == 0) return true;
    followCurrentLog();
    std::string lostNote;
    if (lostEntries > 0) {
        lostNote = pending;
        lostNote += formatted("[ERROR] === %d log entries lost: the log could not be written ===\n", lostEntries);
    }
    // A write that fails is cut back, and what was pending waits for the next try.
    if (!file.appendLines(lostEntries > 0 ? std::string_view(lostNote) : std::string_view(pending))) return false;
    pending.clear();
    lostEntries = 0;
    return true;
}

// Both locks held.
void Logger::followCurrentLog() {
    if (!file.isOpen() || logPath.empty() || file.isFileAt(logPath)) return;
    // Another process started a session (or rotated) and moved this file aside: continue in the
    // log that is current now, so that no entry goes into a backup about to be deleted.
    orvix::os::AppendOnlyFile current = orvix::os::AppendOnlyFile::open(logPath);
    if (!current.isOpen()) return;  // no current log to be had: better the old file than nothing
    file = std::move(current);
    pending.insert(0, formatted("=== %s Plugin Log Continued (the log was rotated by another process) ===\n",
                                escaped(effectName).c_str()));
}

void Logger::flush() {
    std::lock_guard<std::mutex> guard(lock);
    lockWasBusy = false;  // asked for: worth a wait
    writePending();
}

void Logger::setLevel(LogLevel newLevel) {
    std::lock_guard<std::mutex> guard(lock);
    level.store(newLevel, std::memory_order_relaxed);
    if (file.isOpen()) {
        pending += "Debug level: ";
        pending += levelName(newLevel);
        pending += "\n";
        writePending();
    }
}

void Logger::setLevelFromString(const std::string& levelText) {
    std::string lower = levelText;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    LogLevel parsed = LOG_ERROR;
    if (lower == "debug") parsed = LOG_DEBUG;
    else if (lower == "info") parsed = LOG_INFO;
    std::lock_guard<std::mutex> guard(lock);
    level.store(parsed, std::memory_order_relaxed);
}

LogLevel Logger::getLevel() const { return static_cast<LogLevel>(level.load(std::memory_order_relaxed)); }

std::string Logger::getLogPath() const {
    std::lock_guard<std::mutex> guard(lock);
    return logPath;
}

void Logger::startSession(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    effectName = name;
    entryCount = 0;
    if (file.isOpen()) {
        pending += formatted("[INFO] === Switching to new effect: %s ===\n", escaped(name).c_str());
        closeLocked();
    }
    pending.clear();
    lostEntries = 0;
    const std::string fileName = name + "_plugin_log.txt";
    logPath = orvix::os::publicFolder() + fileName;
    const orvix::os::LogOpenFailure failure = startFile();
    // The shared log belongs to another user (a file in the shared folder is its creator's), who
    // does not let this one write it: this user's processes keep a log of their own instead.
    const std::string ownFolder = orvix::os::userLogFolder();
    if (failure == orvix::os::LogOpenFailure::Denied && !ownFolder.empty() &&
        orvix::os::createDirectories(ownFolder)) {
        logPath = orvix::os::joinPath(ownFolder, fileName);
        startFile();
    }
    if (file.isOpen()) writeSessionHeader();
}

// What is at the path may already hold another process's entries, so the log is only ever
// appended to: a session start moves the old log into the backups, under the log's lock, and
// continues in a new one. When the lock is busy the session starts in the log as it is.
orvix::os::LogOpenFailure Logger::startFile() {
    file.close();
    orvix::os::LogOpenFailure failure = orvix::os::LogOpenFailure::None;
    if (!logLock.open(logPath + ".lock", &failure)) {
        reopenPending = true;
        lastOpenAttempt = std::chrono::steady_clock::now();
        return failure;
    }
    orvix::os::LogLockHold hold(logLock, lockWait());
    if (takeLogLock(hold)) moveLogIntoBackups(logPath, false, pushedOutKeeper());
    openLogFile(&failure);
    return failure;
}

std::function<void(const std::string&)> Logger::pushedOutKeeper() const {
    if (pushedOutFolder.empty()) return nullptr;
    return [this](const std::string& path) { keepPushedOutForTests(path); };
}

void Logger::writeSessionHeader() {
    const std::string shownName = escaped(effectName);
    pending += formatted("=== %s Plugin Session Started ===\n", shownName.c_str());
    const std::string now = sessionTime();
    pending += formatted("Session time: %s\n", now.c_str());
    pending += formatted("Log file: %s\n", escaped(logPath).c_str());
    pending += formatted("Max log size: %zu MB, backups: %d\n",
                         static_cast<std::size_t>(kMaxLogBytes / (1024 * 1024)), kBackupCount);
    writePending();
}

void Logger::keepPushedOutForTests(const std::string& path) const {
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    std::filesystem::create_hard_link(
        path, std::filesystem::path(pushedOutFolder) / (orvix::os::uniqueNameTag() + "-" + std::to_string(size)),
        ignored);
}

void Logger::openLogFile(orvix::os::LogOpenFailure* failure) {
    file = orvix::os::AppendOnlyFile::open(logPath, failure);
    reopenPending = !file.isOpen();
    lastOpenAttempt = std::chrono::steady_clock::now();
}

// A log that could not be opened (a viewer denying write sharing for a while) is tried again, at
// most once every kReopenInterval so that a log never to be had costs the entries little.
void Logger::reopenIfDue() {
    if (!reopenPending || logPath.empty()) return;
    if (std::chrono::steady_clock::now() - lastOpenAttempt < kReopenInterval) return;
    if (!logLock.isOpen() && !logLock.open(logPath + ".lock")) {
        lastOpenAttempt = std::chrono::steady_clock::now();
        return;
    }
    openLogFile();
    if (file.isOpen()) writeSessionHeader();
}

// Measuring the log and moving it are one step under the log's lock, so the size is the current
// log's: a process whose file another process rotated away follows into the fresh log first and
// never rotates it for the old one's size. A busy lock puts the check off to the next entry.
void Logger::rotateIfNeeded() {
    if (++entryCount < kEntriesBetweenSizeChecks) return;
    if (!file.isOpen() || logPath.empty()) return;
    orvix::os::LogLockHold hold(logLock, lockWait());
    if (!takeLogLock(hold)) {
        entryCount = kEntriesBetweenSizeChecks - 1;
        return;
    }
    entryCount = 0;
    followCurrentLog();
    if (!writePendingHoldingLogLock() || !file.isFileAt(logPath)) return;
    const std::int64_t size = file.size();
    if (size < maxLogBytes) return;
    pending += formatted("[INFO] === Log rotation triggered (size: %lld bytes) ===\n", static_cast<long long>(size));
    if (!writePendingHoldingLogLock()) return;
    file.close();
    const LogBackup backup = moveLogIntoBackups(logPath, true, pushedOutKeeper());
    openLogFile();
    if (!file.isOpen() || backup == LogBackup::Stayed) return;  // appending to the same file: no continuation header
    const std::string now = sessionTime();
    pending += formatted("=== %s Plugin Log Continued (rotation) ===\n", escaped(effectName).c_str());
    pending += formatted("Rotation time: %s\n", now.c_str());
    if (backup == LogBackup::Deleted) {
        pending += "Previous log deleted: both backups' names are taken by what the plug-in cannot move\n";
    } else {
        pending += formatted("Previous log backed up to: %s%s\n", escaped(logPath).c_str(),
                             backup == LogBackup::First ? ".1" : ".2");
    }
    writePendingHoldingLogLock();
}
