#pragma once
// Shared pieces of the instance tests: the plug-in log (redirected into a temporary folder for
// the whole test program), a stand-in URL opener that records what it was asked to open, and
// small helpers to load a bundle into the test host.

#include <memory>
#include <string>
#include <vector>

#include "host/TestHost.h"

namespace instancetest {

// The folder the plug-in's log goes to (ORVIX_PUBLIC_DIR) and the recorded URL file.
const std::string& scratchFolder();
std::string logPath(const std::string& effectId);
std::string openedUrlsPath();

// What was written to an effect's log since the watch was made. The log is only complete once
// the plug-in's log file is closed or flushed: read it after the host is gone, or rely on ERROR
// entries, which are flushed at once.
class LogWatch {
public:
    explicit LogWatch(std::string effectId);
    std::string text() const;
    bool contains(const std::string& fragment) const;
    int count(const std::string& fragment) const;

private:
    std::string path;
    std::size_t startOffset = 0;
};

// Makes the plug-in write its buffered log entries to disk. Hosts keep a plug-in loaded (ours
// too: the library cannot be unloaded), so its log is closed only at process exit; a malformed
// action makes the plug-in log an error entry, which flushes everything written before it.
void flushPluginLog(orvix::testhost::TestHost& host, orvix::testhost::EffectInstance& instance);

// Lines the stand-in URL opener has received so far (waits up to two seconds for `expected`).
std::vector<std::string> openedUrls(std::size_t expected = 0);
void clearOpenedUrls();

// A host with the bundle loaded and described.
std::unique_ptr<orvix::testhost::TestHost> loadedHost(const std::string& bundle,
                                                      const orvix::testhost::HostConfig& config);

// A render or identity request at one time, everything else as the host's defaults.
orvix::testhost::RenderRequest atTime(double time);

// A frame filled with one colour.
orvix::testhost::HostImage solidImage(int width, int height, float r, float g, float b, float a = 1.0f);

}  // namespace instancetest
