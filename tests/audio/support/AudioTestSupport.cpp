#include "AudioTestSupport.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/AnalysisProgram.h"
#include "core/Logger.h"

namespace fs = std::filesystem;

namespace audio_test {

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter {0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() /
                            ("orvix_audio_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    fs::create_directories(folder);
    path = folder.string();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string ScratchFolder::file(const std::string& name) const {
    return (fs::path(path) / name).string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

void startLog(const std::string& folder, const std::string& session) {
    std::string withSeparator = (fs::path(folder) / "").string();
    setEnv("ORVIX_PUBLIC_DIR", withSeparator);
    Logger::getInstance().startSession(session);
    Logger::getInstance().setLevel(LOG_DEBUG);
}

std::string logText() {
    Logger::getInstance().flush();
    return readFile(Logger::getInstance().getLogPath());
}

void installFakeProgram(const std::string& appData) {
    setEnv("APPDATA", appData);
    const fs::path target = analysisProgramLocation();
    fs::create_directories(target.parent_path());
    fs::copy_file(FAKE_ANALYSIS_PROGRAM, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace audio_test
