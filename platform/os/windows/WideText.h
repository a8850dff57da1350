#pragma once
// The plug-in's paths and texts are in the system code page; Windows' wide-character calls take
// them converted here, and give back what is converted here.

#include <string>

namespace orvix::os {

// "" for an empty text or one the code page cannot convert.
std::wstring widen(const std::string& text);

// `wide` in the system code page. False, with `narrow` empty, when `wide` holds a character that
// page lacks (or a broken UTF-16 sequence): such a path could never be opened again through it.
bool narrowExactly(const std::wstring& wide, std::string& narrow);
// The same in the Windows code page numbered `codePage`.
bool narrowExactly(const std::wstring& wide, unsigned codePage, std::string& narrow);

}  // namespace orvix::os
