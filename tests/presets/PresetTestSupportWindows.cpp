// The Windows side of the preset tests' environment and file-size helpers.
#include "PresetTestSupport.h"

#include <cstdlib>

namespace preset_test {

void setEnvVar(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
void unsetEnvVar(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

// Windows has no per-process file size limit.
FileSizeLimit::FileSizeLimit(unsigned long) {}
FileSizeLimit::~FileSizeLimit() {}

}  // namespace preset_test
