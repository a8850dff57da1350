#pragma once
// What the audio tests share: a scratch folder, a log to read back, the environment, the fake
// analysis program installed where the plug-in looks for the real one, and a look at processes,
// handles and threads (for the start-and-stop checks).

#include <cstdint>
#include <string>
#include <vector>

namespace audio_test {

// A fresh folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const;
    std::string path;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
// Grows the file at `path` to `size` bytes without writing them (sparse where the file system
// allows it). False, with the reason, when the file system takes no file that large (some cap
// files below 4 GiB); any other failure throws.
bool growSparse(const std::string& path, std::uint64_t size, std::string& refusal);

// A "ZPK1" container around `json` as the analysis program writes it: scrambled and compressed
// (mode 1), or stored (mode 0).
std::string packedSidecar(const std::string& json, int mode = 1);

void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);

// Starts a log session in `folder` at DEBUG; logText() flushes and reads the whole log.
void startLog(const std::string& folder, const std::string& session);
std::string logText();

// Sets APPDATA to `appData` and copies the fake analysis program to the plug-in's location under it.
void installFakeProgram(const std::string& appData);

// True when the process has ended (a zombie left to a parent that is not ours counts as ended).
bool processEnded(long pid);
// Open handles (file descriptors) of this process; -1 when unknown.
long openHandleCount();

// A FIFO at `path` (POSIX only: false elsewhere, and the caller skips).
bool makeFifo(const std::string& path);
// Lets whatever waits to open or read the FIFO go on: opens it for writing and closes it again.
void releaseFifoReaders(const std::string& path);

// While it lives, exactly one file descriptor of this process is free: a file can still be
// opened, a pipe (two descriptors) cannot. POSIX only: `active()` is false elsewhere.
class OneDescriptorLeft {
public:
    OneDescriptorLeft();
    ~OneDescriptorLeft();
    OneDescriptorLeft(const OneDescriptorLeft&) = delete;
    OneDescriptorLeft& operator=(const OneDescriptorLeft&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    bool limitLowered_ = false;
    unsigned long long savedLimit_ = 0;
    std::vector<int> fillers_;
};

}  // namespace audio_test
