#pragma once
// What tests need from the machine, the same on Windows and POSIX: environment variables that the
// code under test reads, and fresh temporary folders.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace testing_support {

// Sets a variable for this process: both the C runtime's copy (std::getenv) and, on Windows, the
// process environment that GetEnvironmentVariable and child processes see.
inline void setEnv(const std::string& name, const std::string& value) {
#if defined(_WIN32)
    // An empty value would remove the variable there; tests that need "set but empty" are POSIX-only.
    _putenv((name + "=" + value).c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unsetEnv(const std::string& name) {
#if defined(_WIN32)
    _putenv((name + "=").c_str());
#else
    ::unsetenv(name.c_str());
#endif
}

// Sets a variable for one scope and restores what was there before.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        const char* old = std::getenv(name_.c_str());
        had_ = old != nullptr;
        if (had_) old_ = old;
        setEnv(name_, value);
    }
    ~ScopedEnv() {
        if (had_)
            setEnv(name_, old_);
        else
            unsetEnv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// A fresh folder under the system's temporary directory, removed with everything in it. `path`
// has no trailing separator; file() joins with the platform's own separator.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "orvix_test_") {
        namespace fs = std::filesystem;
        static std::atomic<unsigned> counter{0};
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        std::random_device seed;
        std::mt19937_64 random(seed() ^ static_cast<unsigned long long>(
                                            std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const fs::path candidate =
                base / (prefix + std::to_string(random() % 1000000007ull) + "_" + std::to_string(counter++));
            if (fs::create_directory(candidate, ec)) path = candidate.string();
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return (std::filesystem::path(path) / name).string(); }
    std::string path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

}  // namespace testing_support
