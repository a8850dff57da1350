/*
 * Turns a plug-in path into a loaded library and its entry points. resolveBinary maps a bundle
 * directory to the binary inside it, or a binary path to its enclosing bundle. open then checks
 * that the file exists, loads it with the platform loader and looks up three exported symbols, two
 * of which are required. The destructor unloads the library. Small platform helpers keep Windows
 * and POSIX loader calls behind one set of names.
 */
#include "host/PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <system_error>

namespace orvix::testhost {

namespace fs = std::filesystem;

namespace {
bool endsWith(const std::string& text, const std::string& tail) {
  // The size check comes first because the subtraction would otherwise wrap around when tail is
  // longer than text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Chosen at compile time; any build that is neither Windows nor aarch64 gets "Linux-x86-64".
const char* hostArchFolder() {
#if defined(_WIN32)
  return "Win64";
#elif defined(__aarch64__)
  return "Linux-aarch64";
#else
  return "Linux-x86-64";
#endif
}
#if defined(_WIN32)
// As a host loads a plug-in: the DLLs the bundle carries beside the binary are found there, with
// no search path set for them.
void* loadLibrary(const std::string& binary, std::string* why) {
  HMODULE module = LoadLibraryExA(binary.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) *why = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}
template <typename Fn>
Fn findSymbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* loadLibrary(const std::string& binary, std::string* why) {
  // Clears any earlier error, so the message read after a failed dlopen belongs to this call.
  dlerror();
  // RTLD_LOCAL keeps the plug-in's symbols from resolving against other plug-ins loaded later.
  // RTLD_NOW makes unresolved symbols fail here rather than at first call.
  void* handle = dlopen(binary.c_str(), RTLD_LOCAL | RTLD_NOW);
  if (!handle) {
    const char* reason = dlerror();
    *why = reason ? reason : "unknown error";
  }
  return handle;
}
template <typename Fn>
Fn findSymbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}
void closeLibrary(void* handle) { dlclose(handle); }
#endif
}  // namespace

std::string PluginLibrary::resolveBinary(const std::string& path, std::string* bundle) {
  std::error_code ec;
  fs::path p(path);
  if (fs::is_directory(p, ec)) {
    std::string dirName = p.filename().string();
    // A path with a trailing separator has an empty filename, so the name is taken from the parent
    // instead.
    if (dirName.empty()) dirName = p.parent_path().filename().string();
    if (bundle) *bundle = p.string();
    // 11 is the length of ".ofx.bundle". Example: "Blur.ofx.bundle" gives stem "Blur" and
    // preferred "Contents/<arch>/Blur.ofx".
    const std::string stem = endsWith(dirName, ".ofx.bundle") ? dirName.substr(0, dirName.size() - 11) : dirName;
    fs::path preferred = p / "Contents" / hostArchFolder() / (stem + ".ofx");
    if (fs::is_regular_file(preferred, ec)) return preferred.string();
    // Any .ofx under Contents/<arch>/.
    for (const auto& arch : fs::directory_iterator(p / "Contents", ec)) {
      if (!arch.is_directory()) continue;
      for (const auto& entry : fs::directory_iterator(arch.path(), ec))
        if (entry.path().extension() == ".ofx") return entry.path().string();
    }
    // When no .ofx is found, the preferred path is still returned, so open reports that path as
    // missing.
    return preferred.string();
  }
  if (bundle) {
    bundle->clear();
    // Walks up from a plain binary path to the nearest enclosing ".ofx.bundle", stopping at the
    // root. bundle stays empty if there is none.
    for (fs::path up = p.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path()) {
      if (endsWith(up.filename().string(), ".ofx.bundle")) {
        *bundle = up.string();
        break;
      }
    }
  }
  return p.string();
}

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<PluginLibrary> {
    if (error) *error = message;
    return nullptr;
  };
  std::string bundle;
  const std::string binary = resolveBinary(path, &bundle);
  std::error_code ec;
  if (!fs::is_regular_file(binary, ec)) return fail("no plug-in binary at " + binary);

  std::string why;
  void* handle = loadLibrary(binary, &why);
  if (!handle) return fail("cannot load " + binary + ": " + why);
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary);
  // The handle is stored before the symbol checks, so on failure lib is destroyed on return and
  // the destructor unloads the library.
  lib->handle_ = handle;
  lib->binaryPath_ = binary;
  lib->bundlePath_ = bundle;
  lib->getNumberOfPlugins = findSymbol<OfxGetNumberOfPluginsFn>(handle, "OfxGetNumberOfPlugins");
  lib->getPlugin = findSymbol<OfxGetPluginFn>(handle, "OfxGetPlugin");
  // May be null; callers must check it before use.
  lib->setHost = findSymbol<OfxSetHostFn>(handle, "OfxSetHost");
  if (!lib->getNumberOfPlugins || !lib->getPlugin)
    return fail(binary + " does not export OfxGetNumberOfPlugins and OfxGetPlugin");
  return lib;
}

PluginLibrary::~PluginLibrary() {
  if (handle_) closeLibrary(handle_);
}

}  // namespace orvix::testhost
