#include "os/windows/WideText.h"

#include <atomic>

namespace orvix::os {

namespace {
std::atomic<detail::CreateFileCall> createFileCall {&CreateFileW};
}  // namespace

void detail::setCreateFileCall(CreateFileCall call) { createFileCall.store(call != nullptr ? call : &CreateFileW); }

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], count) != count) {
        return std::wstring();
    }
    return wide;
}

bool narrowExactly(const std::wstring& wide, std::string& narrow) { return narrowExactly(wide, CP_UTF8, narrow); }

bool narrowExactly(const std::wstring& wide, unsigned codePage, std::string& narrow) {
    narrow.clear();
    if (wide.empty()) return true;
    // UTF-8 holds every character, and Windows refuses the substitution flag and the substitution
    // report for it: there only a broken sequence (a lone surrogate, which NTFS names may hold)
    // fails, and it must fail rather than turn into U+FFFD. Every other code page reports a
    // character it lacks as a substitution.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL substituted = FALSE;
    BOOL* const report = utf8 ? nullptr : &substituted;
    const int size = static_cast<int>(wide.size());
    const int count = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, report);
    if (count <= 0 || substituted) return false;
    std::string converted(static_cast<std::size_t>(count), '\0');
    if (WideCharToMultiByte(codePage, flags, wide.data(), size, &converted[0], count, nullptr, report) != count ||
        substituted) {
        return false;
    }
    narrow = std::move(converted);
    return true;
}

namespace {

bool isSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:\..." or "\\server\share\..." (either slash); not "\\?\..." or "\\.\...", which the system
// takes as they stand.
bool isDrivePath(const std::wstring& path) {
    return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && isSlash(path[2]);
}
bool isNetworkPath(const std::wstring& path) {
    return path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]) && path[2] != L'?' && path[2] != L'.' &&
           !isSlash(path[2]);
}

// Room for the file names CreateDirectory insists on leaving under MAX_PATH.
constexpr std::size_t kLongPathFrom = MAX_PATH - 12;

}  // namespace

std::wstring systemPath(const std::string& path) {
    std::wstring wide = widen(path);
    if (wide.size() < kLongPathFrom || !(isDrivePath(wide) || isNetworkPath(wide))) return wide;
    // The long form is taken literally: slashes, "." and ".." are resolved first, as the system
    // would have for the plain path.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (written == 0 || written >= size) return wide;
    full.resize(written);
    if (isDrivePath(full)) return L"\\\\?\\" + full;
    if (isNetworkPath(full)) return L"\\\\?\\UNC\\" + full.substr(2);
    return wide;
}

HANDLE openSystemFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    const std::wstring wide = systemPath(path);
    if (wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // Identification only: a pipe's server may learn who opened it but never act as the user.
    return createFileCall.load()(wide.c_str(), access, share, nullptr, disposition,
                                 flags | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

}  // namespace orvix::os
