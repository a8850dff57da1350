#include "AudioTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>

namespace audio_test {

void setEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}

bool processEnded(long pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
    // Still in the table: a zombie whose parent is not us (a reparented grandchild, whose new
    // parent may be slow to reap) has ended all the same. A zombie of ours has not: we leaked it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 >= text.size() || text[close + 2] != 'Z') return false;
    const long parent = std::strtol(text.c_str() + close + 4, nullptr, 10);
    return parent != static_cast<long>(::getpid());
}

namespace {
long countEntries(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return -1;
    long count = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}
}  // namespace

long openHandleCount() {
    return countEntries("/proc/self/fd");
}

long threadCount() {
    return countEntries("/proc/self/task");
}

}  // namespace audio_test
