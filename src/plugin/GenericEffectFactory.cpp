#include "plugin/GenericEffectFactory.h"

#include <stdexcept>

#include "core/Logger.h"
#include "definition/EffectDefinitionRegistry.h"
#include "plugin/InstanceFactory.h"
#include "plugin/PluginIdentifier.h"

GenericEffectFactory::GenericEffectFactory(const std::string& xmlFilePath, const char* definitionText)
    : OFX::PluginFactoryHelper<GenericEffectFactory>(buildPluginIdentifier(xmlFilePath), 1, 0),
      xmlFilePath(xmlFilePath)
{
    Logger& log = Logger::getInstance();
    log.log(LOG_DEBUG, "GenericEffectFactory::constructor started");
    if (!definition.parseFromEmbeddedXML(definitionText)) {
        throw std::runtime_error("Failed to parse embedded XML");
    }
    log.log(LOG_INFO, "Loaded XML from embedded binary (release build)");

    const std::string debugLevel = definition.getDebugLevel();
    if (!debugLevel.empty() && debugLevel != "none") {
        log.setLevelFromString(debugLevel);
        log.log(LOG_INFO, "Debug level set from XML: %s", debugLevel.c_str());
    }

    pluginIdentifier = buildPluginIdentifier(this->xmlFilePath);
    EffectDefinitionRegistry::registerDefinition(definition.getName(), &definition);
    log.log(LOG_DEBUG, "Registered XML definition for '%s' with EffectDefinitionRegistry",
            definition.getName().c_str());
    log.log(LOG_DEBUG, "GenericEffectFactory::constructor finishing");
}

OFX::ImageEffect* GenericEffectFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum /*context*/)
{
    Logger& log = Logger::getInstance();
    log.log(LOG_DEBUG, "GenericEffectFactory::createInstance called");
    log.log(LOG_DEBUG, "  Factory XML file: %s", xmlFilePath.c_str());
    return createGenericEffect(handle, xmlFilePath, bundlePath);
}
