#include "os/windows/WideText.h"

#include <windows.h>

namespace orvix::os {

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], count);
    return wide;
}

bool narrowExactly(const std::wstring& wide, std::string& narrow) { return narrowExactly(wide, GetACP(), narrow); }

bool narrowExactly(const std::wstring& wide, unsigned codePage, std::string& narrow) {
    narrow.clear();
    if (wide.empty()) return true;
    // UTF-8 (a system code page since Windows 10 1903) holds every character, and Windows refuses
    // the substitution flag and the substitution report for it: there only a broken sequence (a
    // lone surrogate, which NTFS names may hold) fails, and it must fail rather than turn into
    // U+FFFD. Every other code page reports a character it lacks as a substitution.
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

}  // namespace orvix::os
