/*
 * Finds the file path of the module holding this code, as UTF-8 with forward slashes, or returns
 * an empty string on any failure.
 */
#include "os/ModulePath.h"

#include <windows.h>

#include <vector>

#include "os/windows/WideText.h"

namespace orvix::os {

std::string thisModulePath() {
    HMODULE module = nullptr;
    // The function's own address picks out this module, and the unchanged reference count means no
    // FreeLibrary is owed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&thisModulePath), &module)) {
        return "";
    }
    // Long paths may exceed MAX_PATH: grow until the name fits.
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return "";
        if (length < name.size()) {
            std::string path;
            if (!narrowExactly(std::wstring(name.data(), length), path)) return "";
            for (char& c : path) {
                if (c == '\\') c = '/';
            }
            return path;
        }
        // The capacity doubles from MAX_PATH (260) up to 33280 characters, and once it is past
        // 32768 the function gives up.
        if (name.size() >= 32768) return "";
        name.resize(name.size() * 2);
    }
}

}  // namespace orvix::os
