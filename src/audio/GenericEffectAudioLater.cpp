// Interim bodies of the audio steps that belong to the stem lists and the routing evaluation;
// they keep the instance whole until those land (their files replace this one).

#include "render/GenericEffect.h"

#include "core/Logger.h"

void GenericEffect::rebuildStemDropdowns() {
    Logger::getInstance().debug("rebuildStemDropdowns: not available in this build");
}

void GenericEffect::applyDefaultStemPlaceholders() {
    Logger::getInstance().debug("applyDefaultStemPlaceholders: not available in this build");
}

void GenericEffect::evaluateAudioReactive(FrameParameterMap&, double) {}
