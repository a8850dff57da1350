#pragma once
// Shared pieces of the preset tests: temporary folders, environment variables, whole files, and
// the plug-in log of the unit tests.

#include <string>
#include <vector>

namespace preset_test {

// A fresh folder under the system's temporary directory, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // `name` joined to the folder with the platform's separator.
    std::string file(const std::string& name) const;
    std::string path;
};

// Sets (or, with `unset`, removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value, bool unset = false);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string oldValue;
};
void setEnvVar(const std::string& name, const std::string& value);
void unsetEnvVar(const std::string& name);

std::string readFile(const std::string& path);  // "" when missing
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// Names in the folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);
// Makes every file write of this process fail beyond `bytes` until the scope ends; false when
// this system cannot (the test then skips).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    bool active() const { return applied; }

private:
    bool applied = false;
    unsigned long long previous = 0;
};

// The log of the unit tests: one session in a temporary folder at INFO level; text() is what was
// logged since the watch was made.
class UnitLog {
public:
    UnitLog();
    std::string text() const;
    bool contains(const std::string& fragment) const { return text().find(fragment) != std::string::npos; }

private:
    std::size_t start = 0;
};

}  // namespace preset_test
