#pragma once
// The plug-in's paths and texts are in the system code page; Windows' wide-character calls take
// them converted here.

#include <string>

namespace orvix::os {

// "" for an empty text or one the code page cannot convert.
std::wstring widen(const std::string& text);

}  // namespace orvix::os
