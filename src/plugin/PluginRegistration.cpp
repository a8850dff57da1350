// The support library's registration hook: starts the log and hands over the plug-in's one
// factory for the effect embedded in this bundle.
#include <memory>

#include "core/Logger.h"
#include "ofxsLog.h"
#include "os/ModulePath.h"
#include "ofxsPluginFactory.h"
#include "plugin/EmbeddedEffect.h"
#include "plugin/GenericEffectFactory.h"
#include "plugin/PluginIdentifier.h"

namespace {

// Created once and kept while the module is mapped: hosts may call into the plug-in until they
// unload it. The unload action releases what it holds; the object itself goes with the module,
// so a host that loads and unloads the plug-in many times loses nothing.
std::unique_ptr<GenericEffectFactory>& processFactory()
{
    static std::unique_ptr<GenericEffectFactory> factory;
    return factory;
}

void routeSupportMessage(int level, const char* message)
{
    Logger::getInstance().log(level, "%s", message != nullptr ? message : "");
}

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids)
{
    OFX::Log::setSink(&routeSupportMessage);

    const std::string effectId = unquotedEffectId(EmbeddedEffect::effectId());
    const std::string xmlPath = bundleXmlPath(orvix::os::thisModulePath(), effectId);
    Logger& log = Logger::getInstance();
    log.setLevel(LOG_INFO);
    log.startSession(effectId);
    log.log(LOG_INFO, "Creating factory for effect: %s", effectId.c_str());
    log.log(LOG_INFO, "XML path: %s", xmlPath.c_str());

    std::unique_ptr<GenericEffectFactory>& factory = processFactory();
    if (!factory) {
        factory = std::make_unique<GenericEffectFactory>(xmlPath, EmbeddedEffect::definitionText());
    }
    ids.push_back(factory.get());
}
