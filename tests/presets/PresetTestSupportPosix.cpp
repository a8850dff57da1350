// The POSIX side of the preset tests' environment and file-size helpers.
#include "PresetTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace preset_test {

void setEnvVar(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unsetEnvVar(const std::string& name) { ::unsetenv(name.c_str()); }

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    previous = limit.rlim_cur;
    // A write past the limit then fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    applied = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!applied) return;
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previous);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace preset_test
