// The two preset choices filled from the preset folders at describe time.

#include "plugin/DescribeSeams.h"

#include "core/Logger.h"
#include "presets/PresetManager.h"
#include "presets/PresetNames.h"

namespace {

// The XML path's file name cut before its last '.' (whole when it has none).
std::string bundleNameOf(const std::string& xmlFilePath) {
    // Both '/' and '\\' count as separators, so Windows and POSIX paths split the same way.
    const std::size_t slash = xmlFilePath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? xmlFilePath : xmlFilePath.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // Only the last dot is cut: "/x/My.Effect.xml" gives "My.Effect", and "/x/Plain" stays
    // "Plain".
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

void prePopulatePresetChoices(OFX::ChoiceParamDescriptor& factoryChoice, OFX::ChoiceParamDescriptor& userChoice,
                              const std::string& effectName, const std::string& xmlFilePath,
                              const std::string& bundlePath) {
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "  prePopulatePresetChoices: START (effect='%s', xml='%s')", effectName.c_str(),
            xmlFilePath.c_str());
    try {
        // Options are cleared first so that a second describe pass rebuilds both lists instead of
        // appending to the entries of the first.
        factoryChoice.resetOptions();
        userChoice.resetOptions();

        // The factory folder comes from the bundle the host loaded, with the XML file's stem as
        // the fallback bundle name.
        const std::string factoryFolder = PresetManager::getFactoryPresetDirectory(bundlePath, bundleNameOf(xmlFilePath));
        log.log(LOG_INFO, "  prePopulatePresetChoices: scanning factory dir '%s'", factoryFolder.c_str());
        const std::vector<std::string> factoryEntries = PresetManager::listPresetFiles(factoryFolder);
        log.log(LOG_INFO, "  prePopulatePresetChoices: factory scan done (%zu files)", factoryEntries.size());
        const std::vector<std::string> factoryNames = presetNamesFromListing(factoryEntries);
        if (factoryNames.empty()) {
            // With no factory presets the choice holds one placeholder and is hidden from the
            // user.
            factoryChoice.appendOption(kNoFactoryPresetsAtDescribe);
            factoryChoice.setIsSecret(true);
        } else {
            // The header takes index 0, so factory names start at index 1: two presets give three
            // options.
            factoryChoice.appendOption(presetListHeader(factoryNames.size()));
            for (const std::string& name : factoryNames) factoryChoice.appendOption(name);
        }
        log.log(LOG_INFO, "  Pre-populated %zu factory presets at describe time", factoryNames.size());

        const std::string userFolder = PresetManager::getUserPresetDirectory(effectName);
        log.log(LOG_INFO, "  prePopulatePresetChoices: scanning user dir '%s'", userFolder.c_str());
        const std::vector<std::string> userEntries = PresetManager::listPresetFiles(userFolder);
        log.log(LOG_INFO, "  prePopulatePresetChoices: user scan done (%zu files)", userEntries.size());
        const std::vector<std::string> userNames = presetNamesFromListing(userEntries);
        if (userNames.empty()) {
            // The user choice always keeps the load-defaults entry at index 1, with or without
            // presets.
            userChoice.appendOption(kNoUserPresetsOption);
            userChoice.appendOption(kLoadDefaultsOption);
        } else {
            userChoice.appendOption(presetListHeader(userNames.size()));
            userChoice.appendOption(kLoadDefaultsOption);
            // User names start at index 2: three saved presets give five options (header,
            // defaults, three names).
            for (const std::string& name : userNames) userChoice.appendOption(name);
        }
        log.log(LOG_INFO, "  Pre-populated %zu user presets at describe time", userNames.size());
        log.log(LOG_INFO, "  prePopulatePresetChoices: DONE");
    } catch (const std::exception& error) {
        // Any failure is logged and swallowed so describe goes on; options appended before the
        // throw stay in place.
        log.log(LOG_ERROR, "  prePopulatePresetChoices: EXCEPTION: %s", error.what());
    } catch (...) {
        log.log(LOG_ERROR, "  prePopulatePresetChoices: UNKNOWN EXCEPTION");
    }
}
