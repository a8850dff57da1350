#include "GpuTestSupport.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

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

int occurrences(const std::string& text, const std::string& fragment) {
    int found = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++found;
    return found;
}

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The file's identity, so a watch can tell its log from a newer one after a rotation.
#if defined(_WIN32)
// The C runtime's stat has no inode there: the volume's file index is the identity. The file is
// opened with every sharing mode, so a rotation by the plug-in meanwhile is never refused.
unsigned long long fileIdentity(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known ? (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}
#else
unsigned long long fileIdentity(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}
#endif

}  // namespace

LogWatch::LogWatch(std::string effectId)
    : effect(std::move(effectId)), startOffset(logText(effect).size()),
      startFile(fileIdentity(scratchFolder() + effect + "_plugin_log.txt")) {}

// Each load of a plug-in starts a new log session, which moves the current log to its backups:
// the watched file may now be ".1" or ".2", followed by the newer ones.
std::string LogWatch::text() const {
    const std::string current = scratchFolder() + effect + "_plugin_log.txt";
    const std::string files[] = {current, current + ".1", current + ".2"};
    std::string newer;
    for (const std::string& path : files) {
        const std::string all = readWhole(path);
        if (startFile != 0 && fileIdentity(path) == startFile) {
            return (all.size() >= startOffset ? all.substr(startOffset) : all) + newer;
        }
        newer = all + newer;
    }
    return readWhole(current);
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
