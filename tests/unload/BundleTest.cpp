// What the built bundle asks of the system that loads it.
#include <gtest/gtest.h>

#if defined(_WIN32)
TEST(Bundle, RunPathIsTheBundleFolderOnly) {
    GTEST_SKIP() << "run paths are an ELF notion; a Windows DLL has none (scripts/check_windows_bundle.sh "
                    "checks which DLLs the Windows bundle needs)";
}
#else
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

// The DT_RPATH and DT_RUNPATH entries of a loaded module.
std::vector<std::string> runPaths(void* module) {
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    const char* strings = nullptr;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry)
        if (entry->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
    std::vector<std::string> paths;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry)
        if ((entry->d_tag == DT_RPATH || entry->d_tag == DT_RUNPATH) && strings != nullptr)
            paths.emplace_back(strings + entry->d_un.d_val);
    return paths;
}

}  // namespace

// A run path into the build tree would let a bundle that lost its runtime pick one up from
// whatever build folder happens to exist on the machine.
TEST(Bundle, RunPathIsTheBundleFolderOnly) {
    void* module = ::dlopen(ORVIX_VEIL_BUNDLE, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    EXPECT_EQ(runPaths(module), std::vector<std::string> {"$ORIGIN"});
    ::dlclose(module);
}
#endif
