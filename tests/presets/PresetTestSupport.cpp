/*
 * Provides the shared helpers of the preset tests: temporary folders removed when the object dies,
 * environment variables restored at the end of a scope, whole-file reads and writes, and sorted
 * folder listings. UnitLog starts a single logger session per process, writing into a temporary
 * folder that is never removed. Each UnitLog records the log file's size when it is made, so
 * text() returns only the entries written after that point.
 */
#include "PresetTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/Logger.h"
#include "os/Os.h"

namespace preset_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<unsigned> counter {0};
    std::mt19937_64 random(static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    // Up to 100 tries, stopping at the first folder created; create_directory reports false for a
    // name that already exists, so a clash just tries again, and if every try fails path stays
    // empty.
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() /
                                   ("orvix_presets_" + std::to_string(random() % 1000000000ull) + "_" +
                                    std::to_string(counter.fetch_add(1)));
        std::error_code error;
        if (fs::create_directory(candidate, error)) path = candidate.string();
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // An empty path means no folder was made, so there is nothing to remove.
    if (!path.empty()) fs::remove_all(path, ignored);
}

std::string TempDir::file(const std::string& name) const { return orvix::os::joinPath(path, name); }

ScopedEnv::ScopedEnv(std::string variable, const std::string& value, bool unset) : name(std::move(variable)) {
    // Whether the variable existed is taken before it is changed, so the destructor can unset a
    // variable that was absent rather than leave it set to an empty value.
    hadValue = orvix::os::hasEnv(name);
    oldValue = orvix::os::getEnv(name);
    if (unset) {
        unsetEnvVar(name);
    } else {
        setEnvVar(name, value);
    }
}

ScopedEnv::~ScopedEnv() {
    if (hadValue) {
        setEnvVar(name, oldValue);
    } else {
        unsetEnvVar(name);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, so the iterators meet at once and the result is "".
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // If the folder cannot be opened, the error code is set and the loop adds nothing, so the
    // result is empty.
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string unitLogFolder() {
    static TempDir* folder = new TempDir();  // lives as long as the log that writes into it
    return folder->path;
}

}  // namespace

UnitLog::UnitLog() {
    // The static initializer runs only on the first UnitLog of the process, so the log folder and
    // the session are set up once.
    static const bool started = [] {
        setEnvVar("ORVIX_PUBLIC_DIR", unitLogFolder());
        Logger::getInstance().startSession("preset_unit");
        return true;
    }();
    (void)started;
    Logger::getInstance().setLevel(LOG_INFO);
    Logger::getInstance().flush();
    // The earlier flush makes the size include every entry so far, so only later entries count.
    start = readFile(Logger::getInstance().getLogPath()).size();
}

std::string UnitLog::text() const {
    Logger::getInstance().flush();
    const std::string all = readFile(Logger::getInstance().getLogPath());
    // If the file is now shorter than start, the whole file is returned rather than calling substr
    // past its end.
    return all.size() >= start ? all.substr(start) : all;
}

}  // namespace preset_test
