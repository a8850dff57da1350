// Preset folders and their listing.

#include "presets/PresetManager.h"

#include <algorithm>

#include "core/Logger.h"
#include "os/Os.h"

namespace {

std::string inBundle(const std::string& bundleFolder) {
    const std::string sep(1, orvix::os::pathSeparator());
    // Presets sit in Contents/Resources/presets inside the bundle folder, joined with the platform
    // separator.
    return bundleFolder + sep + "Contents" + sep + "Resources" + sep + "presets";
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Parameters named here are left out of presets: the preset controls themselves, the audio file
// and status, Blend and show_overlays.
const std::vector<std::string> presetExcludedParameters = {
    "audio_file",  "audio_status",   "preset_list",     "factory_preset_list", "preset_name", "save_preset",
    "load_preset", "delete_preset",  "refresh_presets", "Blend",               "show_overlays",
};

bool isPresetExcludedParameter(const std::string& name) {
    // An exact, case-sensitive match against the list.
    return std::find(presetExcludedParameters.begin(), presetExcludedParameters.end(), name) !=
           presetExcludedParameters.end();
}

std::string PresetManager::getFactoryPresetDirectory(const std::string& bundleName) {
    return inBundle(orvix::os::ofxPluginFolder() + bundleName + ".ofx.bundle");
}

std::string PresetManager::getFactoryPresetDirectory(const std::string& bundlePath, const std::string& bundleName) {
    // Hosts report the bundle folder; some report the binary inside it. Either way the presets
    // are those of the bundle that was loaded, wherever it was installed.
    static const std::string marker = ".ofx.bundle";
    // Searches backward for ".ofx.bundle" and accepts only a match that ends the path or is
    // followed by a separator. "/a/Foo.ofx.bundle/Contents/Linux-x86-64/Foo.ofx" gives
    // "/a/Foo.ofx.bundle", while a match followed by other characters is skipped for an earlier
    // one. The at > 0 test keeps at - 1 from wrapping.
    for (std::size_t at = bundlePath.rfind(marker); at != std::string::npos && at > 0;
         at = bundlePath.rfind(marker, at - 1)) {
        const std::size_t end = at + marker.size();
        if (end == bundlePath.size() || isSeparator(bundlePath[end])) return inBundle(bundlePath.substr(0, end));
    }
    // With no bundle marker in the reported path, the folder is built under the OFX plug-in folder
    // from the bundle name.
    return getFactoryPresetDirectory(bundleName);
}

std::string PresetManager::getUserPresetDirectory(const std::string& effectName) {
    std::string base = orvix::os::appDataFolder();
    if (base.empty()) {
        std::string problem;
        // A second source is tried only when the first gives an empty path. If both are empty, ""
        // is returned after logging the reason.
        base = orvix::os::fallbackDataFolder(&problem);
        if (base.empty()) {
            Logger::getInstance().log(LOG_ERROR,
                                      "No folder for user presets: APPDATA, XDG_CONFIG_HOME and HOME are unset, and %s "
                                      "- user presets are neither listed nor saved",
                                      problem.c_str());
            return std::string();
        }
    }
    const std::string sep(1, orvix::os::pathSeparator());
    // The result is base/devezuzedi/presets/<effect name>, so each effect has its own user folder.
    return base + sep + "devezuzedi" + sep + "presets" + sep + effectName;
}

std::vector<std::string> PresetManager::listPresetFiles(const std::string& folder) {
    std::vector<std::string> names;
    // Only entry names are kept, unfiltered and in the order listDirectory returns them.
    for (const orvix::os::DirEntry& entry : orvix::os::listDirectory(folder)) names.push_back(entry.name);
    return names;
}

bool PresetManager::endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first so that text.size() - suffix.size() cannot wrap when the suffix is
    // longer.
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> PresetManager::splitString(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // "a,,b," splits into "a", "", "b": an empty middle piece is kept, but no piece follows a
    // trailing delimiter, and empty text gives no pieces.
    while (start < text.size()) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool PresetManager::createDirectories(const std::string& folder) {
    if (folder.empty()) return false;
    // Success also requires the path to be a directory afterwards, so a plain file already at that
    // path gives false.
    return orvix::os::createDirectories(folder) && orvix::os::isDirectory(folder);
}
