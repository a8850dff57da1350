// The support library's registration hook: starts the log and hands over the plug-in's one
// factory for the effect embedded in this bundle.
#include "core/Logger.h"
#include "ofxsLog.h"
#include "ofxsPluginFactory.h"
#include "plugin/EmbeddedEffect.h"
#include "plugin/GenericEffectFactory.h"
#include "plugin/PluginIdentifier.h"

namespace {

// Created once, never destroyed: hosts may call into the plug-in until the process ends.
GenericEffectFactory* processFactory = nullptr;

void routeSupportMessage(int level, const char* message)
{
    Logger::getInstance().log(level, "%s", message != nullptr ? message : "");
}

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids)
{
    OFX::Log::setSink(&routeSupportMessage);

    const std::string effectId = unquotedEffectId(EmbeddedEffect::effectId());
    Logger& log = Logger::getInstance();
    log.setLevel(LOG_INFO);
    log.startSession(effectId);
    log.log(LOG_INFO, "Creating factory for effect: %s", effectId.c_str());
    log.log(LOG_INFO, "XML path: %s", EmbeddedEffect::xmlPath());

    if (processFactory == nullptr) {
        processFactory = new GenericEffectFactory(EmbeddedEffect::xmlPath(), EmbeddedEffect::definitionText());
    }
    ids.push_back(processFactory);
}
