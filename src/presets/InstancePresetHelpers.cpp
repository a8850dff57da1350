/*
 * Answers the instance's preset code with folder paths and host parameter lookups that never
 * throw. A missing parameter, or one of another kind, gives null or empty text, and a refused
 * selection is only logged at debug level. This lets callers test pointers rather than catch
 * exceptions.
 */
#include "presets/InstancePresetHelpers.h"

#include "core/Logger.h"

namespace preset_detail {

std::string userFolder(const XMLEffectDefinition& definition) {
    return PresetManager::getUserPresetDirectory(definition.getShippedName());
}

std::string factoryFolder(const std::string& bundlePath, const std::string& effectFileStem) {
    return PresetManager::getFactoryPresetDirectory(bundlePath, effectFileStem);
}

OFX::ChoiceParam* hostChoice(OFX::ImageEffect& effect, const std::string& name) {
    try {
        // paramExists is checked first, so an absent name returns null without a fetch; a
        // parameter of another type makes the fetch throw, which also ends as null.
        return effect.paramExists(name) ? effect.fetchChoiceParam(name) : nullptr;
    } catch (const std::exception&) {
        return nullptr;  // not a choice on this host
    }
}

OFX::StringParam* hostString(OFX::ImageEffect& effect, const std::string& name) {
    try {
        return effect.paramExists(name) ? effect.fetchStringParam(name) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string optionText(OFX::ChoiceParam& choice, int index) {
    try {
        // An index outside 0..getNOptions()-1 gives empty text: with 3 options, index 3 or -1 both
        // yield "".
        return index >= 0 && index < choice.getNOptions() ? choice.getOption(index) : std::string();
    } catch (const std::exception&) {
        return std::string();
    }
}

void selectOption(OFX::ImageEffect& effect, const std::string& name, int index) {
    try {
        // A parameter the host lacks is skipped without a log; only a throwing lookup or setValue
        // reaches the debug message.
        if (OFX::ChoiceParam* choice = hostChoice(effect, name)) choice->setValue(index);
    } catch (const std::exception& error) {
        Logger::getInstance().debug("Could not select option %d of '%s': %s", index, name.c_str(), error.what());
    }
}

}  // namespace preset_detail
