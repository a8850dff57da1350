// Loads a plug-in binary the plainest way a host can, and asks it for its plug-ins. On Windows:
// LoadLibraryW with the full path and no flags (what the OpenFX host-support library does), so
// only the standard DLL search applies: this program's own folder (which holds no DLL of ours),
// the system folders, the current folder (not the bundle's), PATH. A DLL the plug-in imported
// from its own folder would not be found there.
//   orvix_plain_load <plug-in binary>      exit status 0 when it loaded and has a plug-in
#include <cstdio>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using NumberOfPlugins = int (*)();

int check(NumberOfPlugins count) {
    if (count == nullptr) {
        std::fprintf(stderr, "no OfxGetNumberOfPlugins\n");
        return 1;
    }
    const int plugins = count();
    std::printf("%d plug-in(s)\n", plugins);
    return plugins > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvix_plain_load <plug-in binary>\n");
        return 2;
    }
    const std::filesystem::path binary = std::filesystem::absolute(argv[1]).make_preferred();
#if defined(_WIN32)
    HMODULE module = ::LoadLibraryW(binary.wstring().c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "LoadLibraryW(%s) failed: error %lu\n", binary.string().c_str(), ::GetLastError());
        return 1;
    }
    const int status = check(reinterpret_cast<NumberOfPlugins>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module, "OfxGetNumberOfPlugins"))));
    ::FreeLibrary(module);
#else
    void* module = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "dlopen failed: %s\n", ::dlerror());
        return 1;
    }
    const int status = check(reinterpret_cast<NumberOfPlugins>(::dlsym(module, "OfxGetNumberOfPlugins")));
    ::dlclose(module);
#endif
    return status;
}
