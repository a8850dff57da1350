/*
 * Declares the effect's clips on the host descriptor from the definition's inputs.
 * createInputClips walks the inputs in order, calls createClip for each, then defines an RGBA
 * "Output" clip; inputIsMask decides which inputs are flagged as masks. Exceptions from the
 * support library are caught and logged and become nullptr or false, so none of them reaches the
 * caller.
 */
#include "plugin/XMLInputManager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/Logger.h"

bool inputIsMask(const InputDefinition& input)
{
    // isMask has three states: 1 forces a mask, -1 means unset and falls through to the name test,
    // and any other value means not a mask.
    if (input.isMask == 1) {
        return true;
    }
    if (input.isMask != -1) {
        return false;
    }
    // Lowercasing goes through unsigned char so that tolower stays defined for bytes above 127;
    // "AlphaMatte" and "MASK_in" both count as masks.
    std::string lowered = input.name;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find("mask") != std::string::npos || lowered.find("matte") != std::string::npos;
}

XMLInputManager::XMLInputManager()
{
    Logger::getInstance().log(LOG_DEBUG, "XMLInputManager::constructor");
}

OFX::ClipDescriptor* XMLInputManager::createClip(const InputDefinition& input, OFX::ImageEffectDescriptor& desc)
{
    Logger& log = Logger::getInstance();
    try {
        OFX::ClipDescriptor* clip = desc.defineClip(input.name);
        if (clip == nullptr) {
            log.log(LOG_DEBUG, "XMLInputManager: ERROR - defineClip returned null for '%s'", input.name.c_str());
            return nullptr;
        }
        // Every input takes RGBA only, with tiles and without temporal access; only optionality
        // and the mask flag vary with the definition.
        clip->addSupportedComponent(OFX::ePixelComponentRGBA);
        clip->setTemporalClipAccess(false);
        clip->setSupportsTiles(true);
        clip->setOptional(input.optional);
        if (inputIsMask(input)) {
            clip->setIsMask(true);
        }
        return clip;
    } catch (const std::exception& error) {
        log.log(LOG_DEBUG, "XMLInputManager: EXCEPTION in createClip for '%s': %s", input.name.c_str(),
                error.what());
    } catch (...) {
        log.log(LOG_DEBUG, "XMLInputManager: UNKNOWN EXCEPTION in createClip for '%s'", input.name.c_str());
    }
    return nullptr;
}

bool XMLInputManager::createInputClips(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc)
{
    Logger& log = Logger::getInstance();
    try {
        const std::vector<InputDefinition>& inputs = def.getInputs();
        log.log(LOG_DEBUG, "[DEBUG] XMLInputManager: Creating %d input clips from XML", static_cast<int>(inputs.size()));
        for (const InputDefinition& input : inputs) {
            // Stops at the first refused input, so Output is never defined after a partial set of
            // inputs.
            if (createClip(input, desc) == nullptr) {
                log.log(LOG_DEBUG, "XMLInputManager: ERROR - createClip returned null for '%s'", input.name.c_str());
                return false;
            }
        }
        OFX::ClipDescriptor* output = desc.defineClip("Output");
        if (output == nullptr) {
            log.log(LOG_DEBUG, "XMLInputManager: ERROR - output clip creation returned null");
            return false;
        }
        // Output gets the same RGBA and tile settings as the inputs, but no temporal-access
        // setting.
        output->addSupportedComponent(OFX::ePixelComponentRGBA);
        output->setSupportsTiles(true);
        log.log(LOG_INFO, "\u2713 XML clips created successfully!");
        return true;
    } catch (const std::exception& error) {
        log.log(LOG_DEBUG, "XMLInputManager: EXCEPTION in createInputs: %s", error.what());
    } catch (...) {
        log.log(LOG_DEBUG, "XMLInputManager: UNKNOWN EXCEPTION in createInputs");
    }
    return false;
}
