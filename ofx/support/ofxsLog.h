#pragma once
// The support layer's log hook. The plug-in routes these messages into its own
// log by installing a sink; until then they go to stderr.

// MinGW's C++ runtime formats with its own C99 printf (%zu and all); plain "printf" there would
// check against the Microsoft runtime's older rules instead.
#if defined(__MINGW32__)
#define OFXS_LOG_FORMAT(fmtIndex, firstArg) __attribute__((format(gnu_printf, fmtIndex, firstArg)))
#elif defined(__GNUC__)
#define OFXS_LOG_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define OFXS_LOG_FORMAT(fmtIndex, firstArg)
#endif

namespace OFX {
namespace Log {

enum Level { eLevelError = 0, eLevelInfo = 1, eLevelDebug = 2 };

using Sink = void (*)(int level, const char* message);

// Installs the sink; nullptr restores the stderr default. Safe from any thread.
void setSink(Sink sink) noexcept;
Sink getSink() noexcept;

// printf-style. Never throws: a message that cannot be formatted is dropped.
void error(const char* format, ...) noexcept OFXS_LOG_FORMAT(1, 2);
void info(const char* format, ...) noexcept OFXS_LOG_FORMAT(1, 2);
void debug(const char* format, ...) noexcept OFXS_LOG_FORMAT(1, 2);

}  // namespace Log
}  // namespace OFX
