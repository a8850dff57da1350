#pragma once
// Small helpers shared by the plug-in tests: a private log folder and reading text back.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TestEnvironment.h"

namespace plugin_test {

// A fresh folder under the temporary directory, removed with its content.
class ScratchFolder : public testing_support::TempFolder {
public:
    ScratchFolder() : TempFolder("orvix_plugin_test_") {}
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace plugin_test
