#pragma once
// Every text the plug-in holds is UTF-8 (OpenFX hands paths over in UTF-8, and the log and preset
// files are UTF-8); every Windows call takes UTF-16. Texts cross between the two here, never
// through the system's ANSI code page, which lacks most of the world's characters.

#include <string>
#include <windows.h>

namespace orvix::os {

// `text` (UTF-8) in UTF-16. "" for an empty text or one that is not valid UTF-8.
std::wstring widen(const std::string& text);

// `wide` in UTF-8. False, with `narrow` empty, for a broken UTF-16 sequence (a lone surrogate,
// which NTFS names may hold): such a path could never be opened again through its UTF-8 form.
bool narrowExactly(const std::wstring& wide, std::string& narrow);
// The same in the Windows code page numbered `codePage`.
bool narrowExactly(const std::wstring& wide, unsigned codePage, std::string& narrow);

// `path` (UTF-8) as handed to a Windows file call. An absolute path too long for the plain form
// (MAX_PATH less room for a file name) takes the long form ("\\?\C:\..." or "\\?\UNC\server\..."),
// which Windows accepts up to 32,767 characters whether or not the host is long-path aware.
// "" when `path` is empty or not valid UTF-8.
std::wstring systemPath(const std::string& path);

// Opens a file for the plug-in. A path may name a pipe (\\.\pipe\..., or \\server\pipe\... from a
// project file); its server then learns who the user is but can never act as the user.
HANDLE openSystemFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);

namespace detail {
using CreateFileCall = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
// Test hook: the system call openSystemFile makes (CreateFileW; null restores it). Wine ignores
// how far a pipe's server may act as the client, so tests look at the call itself.
void setCreateFileCall(CreateFileCall call);
}  // namespace detail

}  // namespace orvix::os
