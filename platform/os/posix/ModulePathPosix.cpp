/*
 * Asks dladdr which loaded file holds this function; returns its path, or empty.
 */
#include "os/ModulePath.h"

#include <dlfcn.h>

namespace orvix::os {

std::string thisModulePath() {
    Dl_info info {};
    if (::dladdr(reinterpret_cast<const void*>(&thisModulePath), &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

}  // namespace orvix::os
