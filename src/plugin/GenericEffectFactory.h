#pragma once
// The one factory of the plug-in: holds the factory-side copy of the effect definition and the
// host profile found at describe, describes the effect to the host and makes its instances.

#include <map>
#include <string>

#include "definition/XMLEffectDefinition.h"
#include "ofxsImageEffect.h"
#include "ofxsImageEffectDescriptor.h"
#include "ofxsPluginFactory.h"
#include "plugin/HostCapabilities.h"

// Pages by name, shared by the layout and the framework's own pages during describe in context.
using PageMap = std::map<std::string, OFX::PageParamDescriptor*>;

class GenericEffectFactory : public OFX::PluginFactoryHelper<GenericEffectFactory> {
public:
    // Parses `definitionText` (the embedded XML); `xmlFilePath` names the effect and is never
    // opened. Throws std::runtime_error("Failed to parse embedded XML") when it does not parse.
    GenericEffectFactory(const std::string& xmlFilePath, const char* definitionText);

    // Unload releases the parsed definition, the render engine's page-locked buffers and the log
    // file, so a host that unloads the plug-in keeps nothing of it; a load after an unload parses
    // the definition and starts the log again.
    void load() override;
    void unload() override;
    void describe(OFX::ImageEffectDescriptor& desc) override;
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;

    // The audio-reactive controls; defined by the audio subsystem. `pages` is not used; `page`
    // receives every group and parameter, or is null in the page-less layout.
    void createAudioReactiveParameters(OFX::ImageEffectDescriptor& desc, const XMLEffectDefinition& def,
                                       PageMap& pages, OFX::PageParamDescriptor* page);

    XMLEffectDefinition definition;
    std::string xmlFilePath;
    std::string bundlePath;  // the plug-in file path the host reported at describe ("" when none)
    std::string pluginIdentifier;  // for describe's log
    HostCapabilities hostCapabilities;  // the profile found by describe; read by describe in context

private:
    void parseDefinition();

    const char* definitionText;
    bool released = false;
};

// Describe's steps, kept apart so each reads as the list of properties it sets.
void setupBasicProperties(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc);
void setupGPUSupport(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc);

// Whether the input-2 routing choice is offered: only on hosts that may cap auxiliary inputs,
// in the general context, when more than one auxiliary input (a synthesised Matte included)
// competes for the one extra input such a host connects.
bool needsAuxRoutingSelector(const XMLEffectDefinition& def, const HostCapabilities& profile,
                             OFX::ContextEnum context);

// The accumulation reset button and its hidden counter; `page` may be null.
void createResetAccumulationParams(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc,
                                   OFX::PageParamDescriptor* page);
