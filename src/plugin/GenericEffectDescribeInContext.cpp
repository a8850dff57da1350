// Describe in context: the clips of the context, the definition's parameters and layout, and the
// framework's own controls, on pages for hosts that show them or in the page-less layout.
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/Logger.h"
#include "plugin/FrameworkParameters.h"
#include "plugin/GenericEffectFactory.h"
#include "plugin/XMLInputManager.h"
#include "plugin/XMLParameterManager.h"

namespace {

// Turns a null from defineClip into an exception, so callers can set properties through the
// returned reference without checking for null.
OFX::ClipDescriptor& defineRequiredClip(OFX::ImageEffectDescriptor& desc, const std::string& name)
{
    OFX::ClipDescriptor* clip = desc.defineClip(name);
    if (clip == nullptr) {
        Logger::getInstance().log(LOG_ERROR, "The host refused the clip '%s'", name.c_str());
        throw std::runtime_error("The host refused the clip '" + name + "'");
    }
    return *clip;
}

// The transition context ignores the definition's inputs: it always defines SourceFrom, SourceTo
// and Output as RGBA without tiles, plus a "Transition" value in 0..1 that the host drives.
void defineTransitionClipsAndParameter(OFX::ImageEffectDescriptor& desc)
{
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "Creating TRANSITION clips (SourceFrom, SourceTo)");
    for (const char* name : {"SourceFrom", "SourceTo", "Output"}) {
        OFX::ClipDescriptor& clip = defineRequiredClip(desc, name);
        clip.addSupportedComponent(OFX::ePixelComponentRGBA);
        clip.setSupportsTiles(false);
    }
    log.log(LOG_INFO, "TRANSITION clips created (SourceFrom, SourceTo, Output)");

    // A null return is read as a clash with a parameter of the same name, and the context is then
    // refused.
    OFX::DoubleParamDescriptor* transition = desc.defineDoubleParam("Transition");
    if (transition == nullptr) {
        log.log(LOG_ERROR, "The host's 'Transition' parameter clashes with an effect parameter of that name");
        throw std::runtime_error("The 'Transition' parameter clashes with an effect parameter");
    }
    transition->setLabels("Transition", "Transition", "Transition");
    transition->setHint("Transition progress (controlled by host)");
    transition->setDefault(0.0);
    transition->setRange(0.0, 1.0);
    transition->setDisplayRange(0.0, 1.0);
    transition->setDoubleType(OFX::eDoubleTypeScale);
    log.log(LOG_INFO, "TRANSITION parameter defined (Transition)");
}

void defineDefinitionClips(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc, bool synthesizeMatte)
{
    Logger& log = Logger::getInstance();
    XMLInputManager inputManager;
    if (!inputManager.createInputClips(def, desc)) {
        // Fixed stand-in clips would let the host connect inputs the instance never looks for,
        // and the effect would render without them: refuse the context instead.
        log.log(LOG_ERROR, "XML clips failed: the host refused the clips of '%s'; this context cannot be offered",
                def.getName().c_str());
        throw std::runtime_error("Failed to define the input clips of the effect");
    }
    log.log(LOG_INFO, "XML clips created successfully!");
    if (synthesizeMatte) {
        // synthesizeMatte is only true when the definition has no input named "Matte", so this
        // clip cannot clash with one of the definition's clips. Being optional, it lets the effect
        // render with nothing connected.
        OFX::ClipDescriptor& matte = defineRequiredClip(desc, "Matte");
        matte.addSupportedComponent(OFX::ePixelComponentRGBA);
        matte.setTemporalClipAccess(false);
        matte.setSupportsTiles(true);
        matte.setOptional(true);
        log.log(LOG_INFO, "Synthesized Matte clip defined");
    }
}

// Records the page in `pages`, where a page of the same name already in the map is replaced; a
// null return throws rather than leaving a page the later steps cannot use.
OFX::PageParamDescriptor& definePage(OFX::ImageEffectDescriptor& desc, PageMap& pages, const std::string& name)
{
    OFX::PageParamDescriptor* page = desc.definePageParam(name);
    if (page == nullptr) {
        Logger::getInstance().log(LOG_ERROR, "Page '%s' clashes with an effect parameter of that name", name.c_str());
        throw std::runtime_error("Page '" + name + "' clashes with an effect parameter");
    }
    page->setLabels(name, name, name);
    pages[name] = page;
    return *page;
}

}  // namespace

void GenericEffectFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context)
{
    Logger& log = Logger::getInstance();
    try {
        log.log(LOG_DEBUG, "GenericEffectFactory::describeInContext called, context=%d", static_cast<int>(context));
        const HostCapabilities& profile = hostCapabilities;
        const std::vector<InputDefinition>& inputs = definition.getInputs();
        // A Matte input is recognised only by the exact name "Matte".
        const bool hasMatteInput = std::any_of(inputs.begin(), inputs.end(),
                                               [](const InputDefinition& input) { return input.name == "Matte"; });
        // Example: on a profile with synthesizeMatteClip, a general context whose inputs are only
        // "Source" gives true; the filter context, or a definition that already declares "Matte",
        // gives false.
        const bool synthesizeMatte =
            profile.synthesizeMatteClip && context == OFX::eContextGeneral && !hasMatteInput;

        if (context == OFX::eContextTransition) {
            defineTransitionClipsAndParameter(desc);
        } else {
            defineDefinitionClips(definition, desc, synthesizeMatte);
        }

        // This changes the factory's own definition, so a later context finds the pages already
        // there and does not synthesise them again.
        if (profile.pages && definition.pages.empty()) {
            definition.synthesizeDefaultPages();
        }
        // The last log branch is reached only when the definition has pages of its own and the
        // host cannot show them.
        const bool usePages = !definition.pages.empty() && profile.pages;
        if (usePages) {
            log.log(LOG_INFO, "Using page layout for %s (%zu pages)", profile.profileName.c_str(),
                    definition.pages.size());
        } else if (definition.pages.empty() || profile.pages) {
            log.log(LOG_INFO, "Using legacy single-page layout");
        } else {
            log.log(LOG_INFO, "%s does not support pages \u2014 using legacy layout", profile.profileName.c_str());
        }

        // An effect's own premultiply_output parameter suppresses the framework's premultiply
        // control in both layouts.
        const bool hasOwnPremultiply = definition.hasParameter("premultiply_output");
        const bool hasAudioSlots = definition.audioReactive.slots > 0;
        const bool hasAccumulation = !definition.accumulationBuffers.empty();
        PageMap pages;
        XMLParameterManager parameterManager;

        // In the page layout the definition's pages are defined first, then "Audio" when there are
        // audio slots, and "Settings" last, which takes the presets, accumulation reset, blend and
        // premultiply controls.
        if (usePages) {
            log.log(LOG_INFO, "  Pages will be created inline by createAndOrganizeWithPages()");
            if (!parameterManager.createAndOrganizeWithPages(definition, desc, pages)) {
                throw std::runtime_error("Failed to create and organize parameters with pages");
            }
            log.log(LOG_INFO, "\u2713 XML effect parameters created and organized on user pages");
            if (hasAudioSlots) {
                OFX::PageParamDescriptor& audio = definePage(desc, pages, "Audio");
                createAudioReactiveParameters(desc, definition, pages, &audio);
            }
            OFX::PageParamDescriptor& settings = definePage(desc, pages, "Settings");
            log.log(LOG_INFO, "  Created auto 'Settings' page");
            createSettingsPresetGroups(*this, desc, settings);
            if (hasAccumulation) {
                createResetAccumulationParams(*this, desc, &settings);
            }
            createBlendControls(*this, desc, FrameworkLayout::Pages, &settings);
            if (!hasOwnPremultiply && context != OFX::eContextTransition) {
                // On pages only Premultiply Output is added: no alpha source and no input-2
                // routing, even when a Matte clip was synthesised.
                createAlphaMatteGroup(desc, &settings, false, true, false);
                log.log(LOG_INFO, "\u2713 Alpha/Matte (Premultiply Output) added to Settings page");
            }
        } else {
            // In the page-less layout, the presets, help and accumulation reset are defined before
            // the definition's parameters, and the blend controls come last.
            createLegacyPresetsHelp(*this, desc);
            if (hasAccumulation) {
                createResetAccumulationParams(*this, desc, nullptr);
            }
            if (!parameterManager.createParameters(definition, desc, pages)) {
                throw std::runtime_error("Failed to create parameters from XML");
            }
            if (!parameterManager.organizeUI(definition, desc, pages)) {
                throw std::runtime_error("Failed to organize UI from XML");
            }
            log.log(LOG_INFO, "\u2713 XML effect parameters added");
            if (hasAudioSlots) {
                createAudioReactiveParameters(desc, definition, pages, nullptr);
            }
            const bool auxRouting = needsAuxRoutingSelector(definition, profile, context);
            if (auxRouting) {
                createAuxRoutingSelector(definition, desc, synthesizeMatte);
            }
            const bool withPremultiply = !hasOwnPremultiply && context != OFX::eContextTransition;
            // Example: a general context with a synthesised Matte and the effect's own
            // premultiply_output gives a group with only the alpha source; a filter context
            // without its own premultiply_output gives only Premultiply Output; a transition
            // without a Matte gives no group.
            if (synthesizeMatte || withPremultiply) {
                createAlphaMatteGroup(desc, nullptr, synthesizeMatte, !hasOwnPremultiply, auxRouting);
            }
            createBlendControls(*this, desc, FrameworkLayout::Legacy, nullptr);
        }

        log.log(LOG_INFO, "\u2713 XML parameters created successfully");
        log.log(LOG_INFO, "GenericEffectFactory::describeInContext completed successfully");
        log.flush();
    } catch (const std::exception& error) {
        log.log(LOG_DEBUG, "\u2717 GenericEffectFactory::describeInContext failed: %s", error.what());
        log.flush();
        throw;
    }
}
