// Built into a module that carries the C++ runtime inside (ORVIX_STATIC_RUNTIME). That runtime
// takes an arena for allocating exceptions when memory runs out (some 70 kB) as the module is
// loaded, and never frees it: a host that unloads and reloads the plug-in would lose that much
// on every cycle. The runtime's own release call hands it back when the module is unloaded.
namespace __gnu_cxx {
void __freeres();
}

namespace {

struct StaticRuntimeRelease {
    ~StaticRuntimeRelease() { __gnu_cxx::__freeres(); }
};

StaticRuntimeRelease releaseWhenUnloaded;

}  // namespace
