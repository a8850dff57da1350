#pragma once
// The file side of presets: where the factory and user preset folders are, what they hold, and
// reading and writing one preset file. Stateless free functions that know nothing of the host;
// the effect instance and the describe-time choice lists decide what goes in and out. Nothing
// here throws: failures are logged and reported by the result.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ParamValue.h"

class PresetReport;
class XMLEffectDefinition;

// A preset in memory: parameter name to value, walked in byte order of the names.
using PresetValueMap = std::map<std::string, ParamValue>;

// Names never written as values outside the definition and never collected from the host.
extern const std::vector<std::string> presetExcludedParameters;
bool isPresetExcludedParameter(const std::string& name);

class PresetManager {
public:
    // The folder of presets shipped inside the bundle named `bundleName` in the system's OpenFX
    // plug-in folder.
    static std::string getFactoryPresetDirectory(const std::string& bundleName);
    // The factory folder of the bundle the host actually loaded: `bundlePath` is what the host
    // reports as the plug-in's file path (the ".ofx.bundle" folder, or a file inside it). Falls
    // back to getFactoryPresetDirectory(bundleName) when the host reported no usable path.
    static std::string getFactoryPresetDirectory(const std::string& bundlePath, const std::string& bundleName);
    // The user's preset folder of the effect with that (shipped) name; "" (after an ERROR) when
    // this user has no folder of their own to keep it in.
    static std::string getUserPresetDirectory(const std::string& effectName);

    // Names of the folder's entries (files and folders alike, never "." or ".."); empty when the
    // folder cannot be read.
    static std::vector<std::string> listPresetFiles(const std::string& folder);
    static bool endsWith(const std::string& text, const std::string& suffix);
    // Pieces between delimiters; empty pieces are kept except after a trailing delimiter.
    static std::vector<std::string> splitString(const std::string& text, char delimiter);
    // Creates the folder with its missing parents; true when it exists afterwards.
    static bool createDirectories(const std::string& folder);

    // Larger preset files are refused unread: a real one holds a few kilobytes.
    static constexpr std::uint64_t kMaxPresetFileBytes = 16ull * 1024 * 1024;

    // An empty map when the file is not a regular file of at most kMaxPresetFileBytes, cannot be
    // read or is not a preset; `effectName` and `version` are only assigned when the file has a
    // <meta> element. Why the file or a value in it was not read goes to `report` (always to the
    // log): an ERROR for the file, a WARNING naming the parameter and the value for a value.
    static PresetValueMap loadPresetFile(const std::string& path, std::string& effectName, std::string& version,
                                         PresetReport* report = nullptr);
    static PresetValueMap parsePresetXML(const std::string& xmlText, std::string& effectName, std::string& version,
                                         PresetReport* report = nullptr);
    // The whole preset file as text (the declaration, <meta> with the current local time, and
    // the parameters of `values` as the definition declares them).
    static std::string buildPresetXML(const std::string& effectName, const std::string& version,
                                      const PresetValueMap& values, const XMLEffectDefinition& definition);
    // Writes the file so that an existing one is replaced whole or not at all. Why it was not
    // written goes to `report` (always to the log).
    static bool savePresetFile(const std::string& path, const std::string& effectName, const std::string& version,
                               const PresetValueMap& values, const XMLEffectDefinition& definition,
                               PresetReport* report = nullptr);
};
