/*
 * Installs a static recorder as the support layer's log sink while a capture lives, and clears the
 * shared entries when each capture is constructed. hasError scans those entries under a mutex for
 * an error-level message containing a fragment. Because the entries are shared and destruction
 * removes the sink, only one capture should be alive at a time.
 */
#pragma once
// Collects what the support layer logs while a test runs.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ofxsLog.h"

class LogCapture {
 public:
  LogCapture() {
    entries().clear();
    OFX::Log::setSink(&record);
  }
  ~LogCapture() { OFX::Log::setSink(nullptr); }

  static std::vector<std::pair<int, std::string>>& entries() {
    static std::vector<std::pair<int, std::string>> all;
    return all;
  }

  bool hasError(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex());
    for (const auto& [level, text] : entries())
      if (level == OFX::Log::eLevelError && text.find(fragment) != std::string::npos) return true;
    return false;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static void record(int level, const char* message) {
    std::lock_guard<std::mutex> lock(mutex());
    entries().emplace_back(level, message);
  }
};
