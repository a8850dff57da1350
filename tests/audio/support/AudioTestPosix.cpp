#include "AudioTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

bool makeFifo(const std::string& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

void releaseFifoReaders(const std::string& path) {
    // Succeeds only while a reader is there; its open returns, and our close ends its read.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

OneDescriptorLeft::OneDescriptorLeft() {
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // A low limit keeps the filling short; it stays above every descriptor already open.
    long highest = -1;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') highest = std::max(highest, std::strtol(entry->d_name, nullptr, 10));
        }
        ::closedir(dir);
    }
    if (highest < 0) return;
    rlimit lowered = limit;
    lowered.rlim_cur = static_cast<rlim_t>(highest + 64);
    if (lowered.rlim_cur > limit.rlim_cur || ::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
    savedLimit_ = static_cast<unsigned long long>(limit.rlim_cur);
    limitLowered_ = true;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        fillers_.push_back(fd);
    }
    if (errno != EMFILE || fillers_.empty()) return;
    ::close(fillers_.back());
    fillers_.pop_back();
    active_ = true;
}

OneDescriptorLeft::~OneDescriptorLeft() {
    for (const int fd : fillers_) ::close(fd);
    if (limitLowered_) {
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(savedLimit_);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace audio_test
