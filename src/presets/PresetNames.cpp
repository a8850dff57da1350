#include "presets/PresetNames.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "presets/PresetManager.h"

const char* const kLoadDefaultsOption = ">> Load Defaults <<";
const char* const kNoUserPresetsOption = "(no presets found)";
const char* const kNoFactoryPresetsAtDescribe = "(no factory presets)";
const char* const kNoFactoryPresetsOnInstance = "(no presets)";

namespace {

std::string upperAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isDeviceName(const std::string& name) {
    // Windows maps these to devices whatever the extension ("NUL.txt" is NUL too) and whatever
    // blanks stand before it ("NUL .txt", "con  .x").
    std::string stem = upperAscii(name.substr(0, name.find('.')));
    stem.erase(stem.find_last_not_of(' ') + 1);
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices) {
        if (stem == device) return true;
    }
    if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0) return false;
    const std::string number = stem.substr(3);
    // COM1-COM9 and LPT1-LPT9, and the superscript digits ¹ ² ³ that Windows counts as digits there.
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

// The texts the two preset choices show besides the names: a preset of that name would stand
// beside the header it copies, and a label picks the header instead of it.
bool isListLabel(const std::string& name) {
    for (const char* label : {kLoadDefaultsOption, kNoUserPresetsOption, kNoFactoryPresetsAtDescribe,
                              kNoFactoryPresetsOnInstance}) {
        if (name == label) return true;
    }
    const std::string prefix = "Select from ";
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t end = prefix.size();
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    if (end == prefix.size()) return false;
    const std::string rest = name.substr(end);
    return rest == " preset" || rest == " presets";
}

}  // namespace

std::string presetNameWithoutExtension(const std::string& typed) {
    return PresetManager::endsWith(typed, ".xml") ? typed.substr(0, typed.size() - 4) : typed;
}

std::string presetNameProblem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "'.' and '..' are not file names";
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "the name contains a control character";
        if (std::string("/\\:*?\"<>|").find(c) != std::string::npos) {
            return std::string("the name contains '") + c + "'";
        }
    }
    if (name.back() == '.' || name.back() == ' ') return "the name ends with a dot or a space";
    if (isDeviceName(name)) return "the name is reserved for a device on Windows";
    if (isListLabel(name)) return "the preset lists show that text as a label";
    return {};
}

std::vector<std::string> presetNamesFromListing(const std::vector<std::string>& entries) {
    std::vector<std::string> names;
    for (const std::string& entry : entries) {
        // A bare ".xml" names nothing a user could have saved; a file named like a label would
        // stand beside that label, indistinguishable from it.
        if (entry.size() <= 4 || !PresetManager::endsWith(entry, ".xml")) continue;
        std::string name = entry.substr(0, entry.size() - 4);
        if (!isListLabel(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string presetListHeader(std::size_t count) {
    char text[64];
    std::snprintf(text, sizeof text, "Select from %zu preset%s", count, count == 1 ? "" : "s");
    return text;
}
