#pragma once
// Shared pieces of the GPU render path tests: a scratch folder for the plug-in log (set up
// before any plug-in loads), a plain float4 frame in host memory with padded rows and marked
// padding, and a guard that checks the stand-in device holds no more objects at its end than
// at its start.

#include <cstdint>
#include <string>
#include <vector>

namespace gputest {

const std::string& scratchFolder();
// Everything the plug-in `effectId` has written to its log so far.
std::string logText(const std::string& effectId);
// How often `fragment` stands in `text`, overlapping ones included.
int occurrences(const std::string& text, const std::string& fragment);

// What the plug-in `effectId` writes to its log from now on, across the new sessions (and so
// rotations) that loading the plug-in again starts.
class LogWatch {
public:
    explicit LogWatch(std::string effectId);
    std::string text() const;

private:
    std::string effect;
    std::size_t startOffset = 0;
    unsigned long long startFile = 0;  // identity of the log file when the watch began; 0: none
};

struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

// width x height float4 rows, `padding` extra bytes after each row filled with a marker.
class HostFrame {
public:
    HostFrame(int width, int height, int padding = 0);
    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return rowBytes_; }
    void* data() { return bytes_.data(); }
    const void* data() const { return bytes_.data(); }
    std::size_t byteSize() const { return bytes_.size(); }
    Pixel& at(int x, int y);
    const Pixel& at(int x, int y) const;
    void fill(const Pixel& pixel);
    bool paddingUntouched() const;

private:
    int width_;
    int height_;
    int rowBytes_;
    std::vector<unsigned char> bytes_;
};

// Live stand-in objects now; compare later with `leakFree`.
std::size_t liveObjects();

}  // namespace gputest
