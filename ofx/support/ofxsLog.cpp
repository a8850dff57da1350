#include "ofxsLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace OFX {
namespace Log {
namespace {

void stderrSink(int level, const char* message) {
  static const char* const kNames[] = {"ERROR", "INFO", "DEBUG"};
  const char* name = (level >= 0 && level <= 2) ? kNames[level] : "LOG";
  std::fprintf(stderr, "[OFX %s] %s\n", name, message);
}

std::atomic<Sink>& currentSink() {
  static std::atomic<Sink> sink{&stderrSink};
  return sink;
}

void emit(int level, const char* format, va_list args) noexcept {
  // Fixed storage: logging happens inside exception handlers, including
  // out-of-memory ones, so it must not allocate.
  char buffer[2048];
  const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
  if (written < 0) return;
  if (static_cast<std::size_t>(written) >= sizeof(buffer)) {
    // A message cut for length says so, so a reader never takes it for the whole message.
    static const char kCutMarker[] = " [... message cut]";
    std::memcpy(buffer + sizeof(buffer) - sizeof(kCutMarker), kCutMarker, sizeof(kCutMarker));
  }
  Sink sink = currentSink().load(std::memory_order_acquire);
  try {
    sink(level, buffer);
  } catch (...) {
    // A throwing sink must not take the host down with it.
  }
}

}  // namespace

void setSink(Sink sink) noexcept { currentSink().store(sink != nullptr ? sink : &stderrSink, std::memory_order_release); }

Sink getSink() noexcept { return currentSink().load(std::memory_order_acquire); }

void error(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  emit(eLevelError, format, args);
  va_end(args);
}

void info(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  emit(eLevelInfo, format, args);
  va_end(args);
}

void debug(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  emit(eLevelDebug, format, args);
  va_end(args);
}

}  // namespace Log
}  // namespace OFX
