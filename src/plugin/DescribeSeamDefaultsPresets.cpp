// Preset lists when this build has no preset files: the lists of an empty preset folder, so the
// user sees why nothing can be chosen rather than an empty menu.
#include "plugin/DescribeSeams.h"

#include "core/Logger.h"

void prePopulatePresetChoices(OFX::ChoiceParamDescriptor& factoryChoice, OFX::ChoiceParamDescriptor& userChoice,
                              const std::string& effectName, const std::string& xmlFilePath)
{
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "  prePopulatePresetChoices: START (effect='%s', xml='%s')", effectName.c_str(),
            xmlFilePath.c_str());
    try {
        factoryChoice.resetOptions();
        userChoice.resetOptions();
        factoryChoice.appendOption("(no factory presets)");
        factoryChoice.setIsSecret(true);
        log.log(LOG_INFO, "  Pre-populated %zu factory presets at describe time", static_cast<std::size_t>(0));
        userChoice.appendOption("(no presets found)");
        userChoice.appendOption(">> Load Defaults <<");
        log.log(LOG_INFO, "  Pre-populated %zu user presets at describe time", static_cast<std::size_t>(0));
        log.log(LOG_INFO, "  prePopulatePresetChoices: DONE");
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "  prePopulatePresetChoices: EXCEPTION: %s", error.what());
    } catch (...) {
        log.log(LOG_ERROR, "  prePopulatePresetChoices: UNKNOWN EXCEPTION");
    }
}
