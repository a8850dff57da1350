#include "GpuTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "orvix_cuda_standin_controls.h"
#include "support/TestEnvironment.h"

namespace gputest {

namespace {

constexpr unsigned char kPaddingMarker = 0xAB;

std::string makeScratchFolder() {
    // Lives as long as the program: the plug-in's log stays open in it.
    static testing_support::TempFolder made("orvix_render_gpu_tests_");
    const std::string folder = (std::filesystem::path(made.path) / "").string();
    testing_support::setEnv("ORVIX_PUBLIC_DIR", folder.c_str());
    testing_support::setEnv("APPDATA", folder.c_str());
    return folder;
}

// The environment must be in place before any plug-in is loaded.
const std::string& folderAtStartup = scratchFolder();

}  // namespace

const std::string& scratchFolder() {
    static const std::string folder = makeScratchFolder();
    return folder;
}

std::string logText(const std::string& effectId) {
    std::ifstream file(scratchFolder() + effectId + "_plugin_log.txt", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

LogWatch::LogWatch(std::string effectId) : effect(std::move(effectId)), startOffset(logText(effect).size()) {}

std::string LogWatch::text() const {
    const std::string all = logText(effect);
    return all.size() >= startOffset ? all.substr(startOffset) : all;
}

HostFrame::HostFrame(int width, int height, int padding)
    : width_(width), height_(height), rowBytes_(width * 16 + padding),
      bytes_(static_cast<std::size_t>(rowBytes_) * static_cast<std::size_t>(height), kPaddingMarker) {
    fill(Pixel {});
}

Pixel& HostFrame::at(int x, int y) {
    return *reinterpret_cast<Pixel*>(bytes_.data() + static_cast<std::size_t>(y) * rowBytes_ + static_cast<std::size_t>(x) * 16);
}

const Pixel& HostFrame::at(int x, int y) const {
    return *reinterpret_cast<const Pixel*>(bytes_.data() + static_cast<std::size_t>(y) * rowBytes_ +
                                           static_cast<std::size_t>(x) * 16);
}

void HostFrame::fill(const Pixel& pixel) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) at(x, y) = pixel;
}

bool HostFrame::paddingUntouched() const {
    for (int y = 0; y < height_; ++y) {
        const unsigned char* row = bytes_.data() + static_cast<std::size_t>(y) * rowBytes_;
        for (int i = width_ * 16; i < rowBytes_; ++i)
            if (row[i] != kPaddingMarker) return false;
    }
    return true;
}

std::size_t liveObjects() { return cudaStandin::liveAllocations(); }

}  // namespace gputest
