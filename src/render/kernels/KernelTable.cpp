// The kernels this plug-in can run, by the name a definition gives them.
#include <cstddef>
#include <string>

#include "render/kernels/KernelLaunch.h"

namespace {

const KernelTableEntry kKernelTable[] = {
    {"orvix_main", &call_orvix_main_kernel_Pass},
};

// A definition names its kernel by source file; the same name serves the CUDA and Metal files.
std::string kernelBaseName(const std::string& kernelFileName) {
    std::string name = kernelFileName;
    const std::size_t cu = name.find(".cu");
    if (cu != std::string::npos) name.erase(cu);
    const std::size_t metal = name.find(".metal");
    if (metal != std::string::npos) name.erase(metal);
    return name;
}

}  // namespace

KernelLauncher findKernelFunction(const std::string& kernelFileName) {
    const std::string name = kernelBaseName(kernelFileName);
    for (const KernelTableEntry& entry : kKernelTable) {
        if (name == entry.name) return entry.launcher;
    }
    return nullptr;
}
