/*
 * Builds the plug-in's factory from definition text embedded in the binary, parsing it once at
 * construction and again on a load that follows an unload. Parsing also applies the definition's
 * debug level to the logger and registers the definition under its name in the
 * EffectDefinitionRegistry. Unload removes that registration and resets the definition and host
 * profile, so load does work only when an unload came before it. Instances are made by
 * createGenericEffect from the XML path and the bundle path that describe recorded.
 */
#include "plugin/GenericEffectFactory.h"

#include <stdexcept>

#include "core/Logger.h"
#include "definition/EffectDefinitionRegistry.h"
#include "plugin/CudaRuntimeRelease.h"
#include "plugin/InstanceFactory.h"
#include "plugin/PluginIdentifier.h"

GenericEffectFactory::GenericEffectFactory(const std::string& xmlFilePath, const char* definitionText)
    : OFX::PluginFactoryHelper<GenericEffectFactory>(buildPluginIdentifier(xmlFilePath), 1, 0),
      xmlFilePath(xmlFilePath),
      definitionText(definitionText)
{
    Logger::getInstance().log(LOG_DEBUG, "GenericEffectFactory::constructor started");
    parseDefinition();
    Logger::getInstance().log(LOG_DEBUG, "GenericEffectFactory::constructor finishing");
}

void GenericEffectFactory::parseDefinition()
{
    Logger& log = Logger::getInstance();
    // A failed parse throws from the constructor on first use, or from load after an unload, so
    // the factory never runs with an unparsed definition.
    if (!definition.parseFromEmbeddedXML(definitionText)) {
        throw std::runtime_error("Failed to parse embedded XML");
    }
    log.log(LOG_INFO, "Loaded XML from embedded binary (release build)");

    const std::string debugLevel = definition.getDebugLevel();
    // An empty level or "none" leaves the logger at its current level.
    if (!debugLevel.empty() && debugLevel != "none") {
        log.setLevelFromString(debugLevel);
        log.log(LOG_INFO, "Debug level set from XML: %s", debugLevel.c_str());
    }

    pluginIdentifier = buildPluginIdentifier(this->xmlFilePath);
    // The registry is given the address of this member, which is why unload unregisters it before
    // the definition is replaced.
    EffectDefinitionRegistry::registerDefinition(definition.getName(), &definition);
    log.log(LOG_DEBUG, "Registered XML definition for '%s' with EffectDefinitionRegistry",
            definition.getName().c_str());
}

void GenericEffectFactory::load()
{
    if (!released) return;
    // The host loads the plug-in again without having unmapped it: start over as on first use.
    const std::string effectId = pluginIdentifier.substr(buildPluginIdentifier("").size());
    Logger& log = Logger::getInstance();
    // Resets the level before parseDefinition, which may then change it again from the XML.
    log.setLevel(LOG_INFO);
    log.startSession(effectId);
    parseDefinition();
    hostCapabilities = HostCapabilities();
    released = false;
}

void GenericEffectFactory::unload()
{
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "Plug-in unloaded: releasing the effect definition, pinned host buffers and the log file");
    // Unregistered while the definition still has its name, because the reset on the next line
    // clears it.
    EffectDefinitionRegistry::unregisterDefinition(definition.getName(), &definition);
    definition = XMLEffectDefinition();
    hostCapabilities = HostCapabilities();
    releaseRenderResources();
    releaseCudaRuntime();
    released = true;
    // The log file is closed last, so the release steps before it can still write to it.
    log.closeFile();
}

OFX::ImageEffect* GenericEffectFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum /*context*/)
{
    Logger& log = Logger::getInstance();
    log.log(LOG_DEBUG, "GenericEffectFactory::createInstance called");
    log.log(LOG_DEBUG, "  Factory XML file: %s", xmlFilePath.c_str());
    return createGenericEffect(handle, xmlFilePath, bundlePath);
}
