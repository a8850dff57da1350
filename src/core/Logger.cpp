#include "core/Logger.h"

#include <cctype>
#include <cstdarg>
#include <new>
#include <string_view>
#include <vector>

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
    closeLocked();
    reopenPending = false;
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
    appendEntry(entryLevel, message);
    if (entryLevel == LOG_ERROR || pending.size() >= kPendingLimit) writePending();
}

bool Logger::takesEntry(int entryLevel) const {
    return entryLevel <= level.load(std::memory_order_relaxed) && (file.isOpen() || reopenPending);
}

void Logger::appendEntry(int entryLevel, std::string_view message) {
    pending += levelPrefix(entryLevel);
    appendEscaped(pending, message);
    pending.push_back('\n');
}

// Whole entries go out together in one system write: another process's entry may come before or
// after them in the shared file, never inside one.
void Logger::writePending() {
    if (pending.empty()) return;
    followCurrentLog();
    file.append(pending);
    pending.clear();
}

// Lock held, with entries pending.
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

// What is at the path may already hold another process's entries (it found the log moved away and
// began a new one), so the log is only ever appended to: a new session or a rotation moves the
// old log into the backups and continues in whatever is at the path then.
orvix::os::LogOpenFailure Logger::startFile() {
    if (orvix::os::isRegularFile(logPath)) moveCurrentLogToFirstBackup();
    orvix::os::LogOpenFailure failure = orvix::os::LogOpenFailure::None;
    openLogFile(&failure);
    return failure;
}

void Logger::writeSessionHeader() {
    const std::string shownName = escaped(effectName);
    pending += formatted("=== %s Plugin Session Started ===\n", shownName.c_str());
    writePending();
    const std::string now = sessionTime();
    pending += formatted("Session time: %s\n", now.c_str());
    pending += formatted("Log file: %s\n", escaped(logPath).c_str());
    pending += formatted("Max log size: %zu MB, backups: %d\n",
                         static_cast<std::size_t>(kMaxLogBytes / (1024 * 1024)), kBackupCount);
    writePending();
}

// The live log moves first, to a name of this rotation's own (another process may be rotating at
// the same moment), and the backups shift only once it has: while a log viewer, a virus scanner
// or a backup tool holds the log without letting it be moved, every attempt fails at that first
// step and every backup stays. Every move goes to a name nothing has, so no move ever replaces a
// file; the older backup first steps aside under a name of its own (it may be held open, idle, by
// a process that wrote it: Windows refuses to move anything over a file that is open), and is
// deleted only once the newer backup has taken its place. A backup that cannot move (held without
// delete sharing, or something other than a file in the way) stops the shift with every backup
// kept, and the log goes back where it was to be appended to, past its limit until a later check
// can rotate it. Another rotation finishing in between can take the first backup's name: the shift
// then runs again, as that rotation's would have.
bool Logger::moveCurrentLogToFirstBackup() {
    if (!orvix::os::isRegularFile(logPath)) return false;
    const std::string tag = orvix::os::uniqueNameTag();
    const std::string aside = logPath + ".rotating-" + tag;
    if (!orvix::os::moveToFreeName(logPath, aside)) return false;
    const std::string first = logPath + ".1";
    const std::string second = logPath + ".2";
    const std::string leaving = logPath + ".leaving-" + tag;
    for (int attempt = 0; attempt < kShiftAttempts; ++attempt) {
        // Anything but a folder leaves the older backup's place: a link planted there must not stop
        // every rotation to come.
        const bool secondLeft =
            orvix::os::isNonFolderEntry(second) && orvix::os::moveToFreeName(second, leaving);
        const bool firstThere = orvix::os::isNonFolderEntry(first) || orvix::os::isDirectory(first);
        if (firstThere && !orvix::os::moveToFreeName(first, second)) {
            if (secondLeft) orvix::os::moveToFreeName(leaving, second);
            break;
        }
        if (secondLeft) orvix::os::removeFile(leaving);
        if (orvix::os::moveToFreeName(aside, first)) return true;
    }
    // Back where it was, unless another process has begun a new log there meanwhile: then it stays
    // aside, whole, rather than take that log's place.
    orvix::os::moveToFreeName(aside, logPath);
    return false;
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
    openLogFile();
    if (file.isOpen()) writeSessionHeader();
}

void Logger::rotateIfNeeded() {
    if (++entryCount < kEntriesBetweenSizeChecks) return;
    entryCount = 0;
    if (!file.isOpen() || logPath.empty()) return;
    writePending();
    if (!file.isOpen()) return;
    // The current log's size, by its name: the file this process last wrote may be a backup by
    // now (another process rotated), and rotating on its size would push the fresh log into the
    // backups and lose the older one.
    const std::int64_t size = orvix::os::regularFileSize(logPath);
    if (size < 0 || size < kMaxLogBytes) return;
    pending += formatted("[INFO] === Log rotation triggered (size: %ld bytes) ===\n", static_cast<long>(size));
    closeLocked();
    const bool moved = moveCurrentLogToFirstBackup();
    openLogFile();
    if (!file.isOpen() || !moved) return;  // appending to the same file: no continuation header
    const std::string now = sessionTime();
    pending += formatted("=== %s Plugin Log Continued (rotation) ===\n", escaped(effectName).c_str());
    pending += formatted("Rotation time: %s\n", now.c_str());
    pending += formatted("Previous log backed up to: %s.1\n", escaped(logPath).c_str());
    writePending();
}
