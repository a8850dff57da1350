#include "core/Logger.h"

#include <cctype>
#include <cstdarg>
#include <vector>

#include "os/Os.h"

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

// Formats a whole message of any length; the caller's arguments are only read here, outside
// the log's lock.
std::string formatMessage(const char* format, va_list args) {
    if (format == nullptr) return std::string();
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return std::string();
    if (static_cast<std::size_t>(needed) < sizeof small) return std::string(small, static_cast<std::size_t>(needed));
    std::vector<char> large(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return std::string(large.data(), static_cast<std::size_t>(needed));
}

std::string sessionTime() { return orvix::os::localTimeString("%Y-%m-%d %H:%M:%S"); }

}  // namespace

// Closes the log at process exit. The Logger itself is never destroyed, so entries logged by
// static objects torn down later find no open file and are dropped instead of touching a dead
// object.
struct LoggerLifetime {
    LoggerLifetime() { Logger::getInstance(); }
    ~LoggerLifetime() { Logger::getInstance().closeAtExit(); }
};

namespace {
LoggerLifetime loggerLifetime;
}

Logger& Logger::getInstance() {
    static Logger* const instance = new Logger();
    return *instance;
}

Logger::Logger() = default;

Logger::~Logger() { closeAtExit(); }

void Logger::closeAtExit() {
    log(LOG_INFO, "=== Logger Destroyed ===");
    std::lock_guard<std::mutex> guard(lock);
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

void Logger::log(int entryLevel, const char* format, ...) {
    if (entryLevel > level.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, format);
    try {
        const std::string message = formatMessage(format, args);
        writeEntry(entryLevel, message);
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
        const std::string message = formatMessage(format, args);
        writeEntry(LOG_DEBUG, message);
    } catch (...) {
    }
    va_end(args);
}

void Logger::writeEntry(int entryLevel, const std::string& message) {
    std::lock_guard<std::mutex> guard(lock);
    if (entryLevel > level.load(std::memory_order_relaxed) || file == nullptr) return;
    rotateIfNeeded();
    if (file == nullptr) return;  // the rotation could not reopen the log: drop the entry
    std::fputs(levelPrefix(entryLevel), file);
    std::fwrite(message.data(), 1, message.size(), file);
    std::fputc('\n', file);
    if (entryLevel == LOG_ERROR) std::fflush(file);
}

void Logger::flush() {
    std::lock_guard<std::mutex> guard(lock);
    if (file != nullptr) std::fflush(file);
}

void Logger::setLevel(LogLevel newLevel) {
    std::lock_guard<std::mutex> guard(lock);
    level.store(newLevel, std::memory_order_relaxed);
    if (file != nullptr) {
        std::fprintf(file, "Debug level: %s\n", levelName(newLevel));
        std::fflush(file);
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
    if (file != nullptr) {
        std::fprintf(file, "[INFO] === Switching to new effect: %s ===\n", name.c_str());
        std::fflush(file);
        std::fclose(file);
        file = nullptr;
    }
    logPath = orvix::os::publicFolder() + name + "_plugin_log.txt";
    shiftBackups();
    bool truncate = true;
    if (orvix::os::fileExists(logPath)) truncate = moveCurrentLogToFirstBackup();
    openLogFile(truncate);
    if (file == nullptr) return;
    std::fprintf(file, "=== %s Plugin Session Started ===\n", effectName.c_str());
    std::fflush(file);
    const std::string now = sessionTime();
    std::fprintf(file, "Session time: %s\n", now.c_str());
    std::fprintf(file, "Log file: %s\n", logPath.c_str());
    std::fprintf(file, "Max log size: %zu MB, backups: %d\n",
                 static_cast<std::size_t>(kMaxLogBytes / (1024 * 1024)), kBackupCount);
    std::fflush(file);
}

void Logger::shiftBackups() {
    const std::string first = logPath + ".1";
    const std::string second = logPath + ".2";
    orvix::os::removeFile(second);
    orvix::os::renameFile(first, second);
}

bool Logger::moveCurrentLogToFirstBackup() {
    const std::string first = logPath + ".1";
    orvix::os::removeFile(first);
    return orvix::os::renameFile(logPath, first);
}

void Logger::openLogFile(bool truncate) {
    // When the current log could not be moved aside (another process holds it, or something is in
    // the way of its backup), appending keeps the previous session's entries instead of wiping them.
    file = std::fopen(logPath.c_str(), truncate ? "wb" : "ab");
}

void Logger::rotateIfNeeded() {
    if (++entryCount < kEntriesBetweenSizeChecks) return;
    entryCount = 0;
    if (file == nullptr || logPath.empty()) return;
    const long position = std::ftell(file);
    if (position < 0 || position < kMaxLogBytes) return;
    std::fprintf(file, "[INFO] === Log rotation triggered (size: %ld bytes) ===\n", position);
    std::fflush(file);
    std::fclose(file);
    file = nullptr;
    shiftBackups();
    const bool moved = moveCurrentLogToFirstBackup();
    openLogFile(moved);
    if (file == nullptr || !moved) return;  // appending to the same file: no continuation header
    const std::string now = sessionTime();
    std::fprintf(file, "=== %s Plugin Log Continued (rotation) ===\n", effectName.c_str());
    std::fprintf(file, "Rotation time: %s\n", now.c_str());
    std::fprintf(file, "Previous log backed up to: %s.1\n", logPath.c_str());
    std::fflush(file);
}
