#pragma once
// Preset names: which typed names may become file names, which folder entries are presets, and
// the texts of the two preset choices.

#include <string>
#include <vector>

// A typed preset name with a trailing ".xml" dropped.
std::string presetNameWithoutExtension(const std::string& typed);

// Empty when `name` (already without ".xml") can be a preset file name in one folder on every
// system; otherwise why not. Refused: an empty name, a path separator or any of : * ? " < > |,
// control characters, "." and "..", a trailing dot or space, and Windows device names (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension), which would leave the preset folder
// or write to a device, and the labels the preset lists show ("(no presets found)", ">> Load
// Defaults <<", "Select from 2 presets", ...), which the name would stand beside.
std::string presetNameProblem(const std::string& name);

// The entries ending in ".xml" (case-sensitive) without it, sorted byte-wise; names equal to a
// label of the lists are left out.
std::vector<std::string> presetNamesFromListing(const std::vector<std::string>& entries);

// "Select from %zu preset%s": no plural s for exactly one.
std::string presetListHeader(std::size_t count);

extern const char* const kLoadDefaultsOption;          // ">> Load Defaults <<"
extern const char* const kNoUserPresetsOption;         // "(no presets found)"
extern const char* const kNoFactoryPresetsAtDescribe;  // "(no factory presets)"
extern const char* const kNoFactoryPresetsOnInstance;  // "(no presets)"
