// Interim bodies of the preset controls. They keep every control of the instance callable (and
// harmless) until the preset library provides the real ones.

#include "render/GenericEffect.h"

#include "core/Logger.h"

namespace {
void logNotAvailable(const char* operation) {
    Logger::getInstance().debug("%s: not available in this build", operation);
}
}  // namespace

void GenericEffect::probeAndHealChoices() {}
void GenericEffect::populatePresetNames() { logNotAvailable("populatePresetNames"); }
void GenericEffect::refreshPresetList() { logNotAvailable("refreshPresetList"); }
void GenericEffect::refreshFactoryPresetList() { logNotAvailable("refreshFactoryPresetList"); }
void GenericEffect::loadFactoryPreset() { logNotAvailable("loadFactoryPreset"); }
void GenericEffect::loadDefaults() { logNotAvailable("loadDefaults"); }
void GenericEffect::loadPreset() { logNotAvailable("loadPreset"); }
void GenericEffect::savePreset() { logNotAvailable("savePreset"); }
void GenericEffect::deletePreset() { logNotAvailable("deletePreset"); }
