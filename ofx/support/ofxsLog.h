#pragma once
// The support layer's log hook. The plug-in routes these messages into its own
// log by installing a sink; until then they go to stderr.

namespace OFX {
namespace Log {

enum Level { eLevelError = 0, eLevelInfo = 1, eLevelDebug = 2 };

using Sink = void (*)(int level, const char* message);

// Installs the sink; nullptr restores the stderr default. Safe from any thread.
void setSink(Sink sink) noexcept;
Sink getSink() noexcept;

// printf-style. Never throws: a message that cannot be formatted is dropped.
void error(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void info(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void debug(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace Log
}  // namespace OFX
