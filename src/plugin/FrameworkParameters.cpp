/*
 * Defines the framework's controls that sit beside each effect's own parameters at describe time:
 * preset choices with save, delete and refresh buttons, the blend slider and overlay toggle, aux
 * input routing, alpha and matte options, and the accumulation reset. Every define call goes
 * through required(), so a name that cannot be defined logs an error and throws rather than
 * leaving a partial description. Groups come from defineFrameworkGroup and are attached to a page
 * only when one is passed. Host capability flags on the factory decide which optional controls
 * appear.
 */
#include "plugin/FrameworkParameters.h"

#include <algorithm>
#include <stdexcept>

#include "core/Logger.h"
#include "plugin/DescribeSeams.h"

namespace {

// A framework name that a definition parameter of another kind already took: the framework
// control cannot exist, which breaks the effect's own controls, so describe in context fails.
template <class D>
D& required(D* descriptor, const std::string& name)
{
    if (descriptor == nullptr) {
        Logger::getInstance().log(LOG_ERROR, "Framework parameter '%s' clashes with an effect parameter of that name",
                                  name.c_str());
        // Logs before throwing, so the message reaches the log whatever the caller does with the
        // exception.
        throw std::runtime_error("Framework parameter '" + name + "' clashes with an effect parameter");
    }
    return *descriptor;
}

// Uses the same text for the short, medium and long label variants.
void labelAll(OFX::ParamDescriptor& param, const std::string& label) { param.setLabels(label, label, label); }

OFX::PushButtonParamDescriptor& defineButton(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                             const std::string& label, const std::string& hint,
                                             OFX::GroupParamDescriptor& group)
{
    OFX::PushButtonParamDescriptor& button = required(desc.definePushButtonParam(name), name);
    labelAll(button, label);
    button.setHint(hint);
    button.setParent(group);
    return button;
}

// A preset choice placed in a group. With a null placeholder it starts with no options, and
// prePopulatePresetChoices fills it later.
OFX::ChoiceParamDescriptor& definePresetChoice(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                               const std::string& label, const std::string& hint,
                                               const char* legacyPlaceholder, OFX::GroupParamDescriptor& group)
{
    OFX::ChoiceParamDescriptor& choice = required(desc.defineChoiceParam(name), name);
    labelAll(choice, label);
    choice.setHint(hint);
    if (legacyPlaceholder != nullptr) {
        choice.appendOption(legacyPlaceholder);
    }
    // Index 0 is the default in both layouts, whether or not an option exists yet.
    choice.setDefault(0);
    choice.setParent(group);
    return choice;
}

// Delete, the "preset_name" text field and Save all go into the group passed in; both layouts
// reuse them under the same names.
void defineSavePresetControls(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group)
{
    defineButton(desc, "delete_preset", "Delete", "Delete the selected preset", group);
    OFX::StringParamDescriptor& presetName = required(desc.defineStringParam("preset_name"), "preset_name");
    labelAll(presetName, "Save As");
    presetName.setHint("Enter name for new preset (e.g., frosted_glass)");
    presetName.setDefault("");
    presetName.setParent(group);
    defineButton(desc, "save_preset", "Save", "Save current parameters with the given name", group);
}

const char* const kHelpLabel = "Tutorials & Documentation";
const char* const kHelpHint = "View tutorials, guides, and documentation for this effect";

}  // namespace

// Returns the address of a descriptor that required() has checked, so callers dereference it
// without a null test. A null page leaves the group unattached to any page.
OFX::GroupParamDescriptor* defineFrameworkGroup(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                const std::string& label, bool open, const std::string& hint,
                                                OFX::PageParamDescriptor* page)
{
    OFX::GroupParamDescriptor& group = required(desc.defineGroupParam(name), name);
    labelAll(group, label);
    group.setOpen(open);
    group.setHint(hint);
    if (page != nullptr) {
        page->addChild(group);
    }
    return &group;
}

// For example, "Matte_Key" becomes "Matte Key".
std::string inputRoutingLabel(const std::string& inputName)
{
    std::string label = inputName;
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

// Used by the layout without pages: one top-level group holding the preset choices, each starting
// with a placeholder option, plus the save controls and a help button.
void createLegacyPresetsHelp(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc)
{
    OFX::GroupParamDescriptor& group =
        *defineFrameworkGroup(desc, "presetsHelp", "Presets & Help", false,
                              "Save and load effect presets, access documentation", nullptr);
    OFX::ChoiceParamDescriptor& factoryChoice =
        definePresetChoice(desc, "factory_preset_list", "Factory Presets",
                           "Select a factory preset to apply it immediately", "(no factory presets)", group);
    OFX::ChoiceParamDescriptor& userChoice =
        definePresetChoice(desc, "preset_list", "My Presets", "Select a user preset to apply it immediately",
                           "(no presets found)", group);
    // The shipped name and bundle path let the factory presets come from this bundle's folder, as
    // the header describes.
    prePopulatePresetChoices(factoryChoice, userChoice, factory.definition.getShippedName(), factory.xmlFilePath,
                             factory.bundlePath);
    defineSavePresetControls(desc, group);
    // The Refresh button is added only for hosts whose capabilities lack preset pre-population.
    if (!factory.hostCapabilities.presetPrePop) {
        defineButton(desc, "refresh_presets", "Refresh", "Rebuild the preset and stem dropdowns if they appear empty",
                     group);
    }
    defineButton(desc, "tutorialsButton", kHelpLabel, kHelpHint, group);
    Logger::getInstance().log(LOG_INFO, "\u2713 Presets & Help section added");
}

// Used by the pages layout: separate factory and user groups on the Settings page, with no
// placeholder options. The save controls go under the user group.
void createSettingsPresetGroups(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc,
                                OFX::PageParamDescriptor& settings)
{
    Logger& log = Logger::getInstance();
    OFX::GroupParamDescriptor& factoryGroup = *defineFrameworkGroup(
        desc, "factoryPresets", "Factory Presets", false, "Select a factory preset to apply", &settings);
    OFX::ChoiceParamDescriptor& factoryChoice =
        definePresetChoice(desc, "factory_preset_list", "Factory Presets",
                           "Select a factory preset to apply it immediately", nullptr, factoryGroup);
    log.log(LOG_INFO, "\u2713 Factory Presets added to Settings page");

    OFX::GroupParamDescriptor& userGroup = *defineFrameworkGroup(
        desc, "myPresets", "My Presets", false, "Save, load, and manage your own presets", &settings);
    OFX::ChoiceParamDescriptor& userChoice = definePresetChoice(
        desc, "preset_list", "My Presets", "Select a user preset to apply it immediately", nullptr, userGroup);
    prePopulatePresetChoices(factoryChoice, userChoice, factory.definition.getShippedName(), factory.xmlFilePath,
                             factory.bundlePath);
    defineSavePresetControls(desc, userGroup);
    log.log(LOG_INFO, "\u2713 My Presets added to Settings page");
}

// With pages, the group is "blendHelpGroup" on the settings page and gets a "getHelp" button.
// Otherwise it is a top-level "Global Blend" group. The "Blend" parameter has the same name in
// both.
void createBlendControls(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc, FrameworkLayout layout,
                         OFX::PageParamDescriptor* settings)
{
    Logger& log = Logger::getInstance();
    const bool pages = layout == FrameworkLayout::Pages;
    OFX::GroupParamDescriptor& group =
        pages ? *defineFrameworkGroup(desc, "blendHelpGroup", "Blend & Help", true, "Global blend and documentation",
                                      settings)
              : *defineFrameworkGroup(desc, "Global Blend", "Global Blend", true,
                                      "Blend the effect with the original image", nullptr);

    OFX::DoubleParamDescriptor& blend = required(desc.defineDoubleParam("Blend"), "Blend");
    labelAll(blend, "Blend");
    blend.setHint("Amount of effect to apply (0.0 = original image, 1.0 = full effect)");
    blend.setDefault(1.0);
    // Both the hard and display ranges are 0..1, in steps of 0.01.
    blend.setRange(0.0, 1.0);
    blend.setDisplayRange(0.0, 1.0);
    blend.setIncrement(0.01);
    blend.setParent(group);

    if (pages) {
        defineButton(desc, "getHelp", kHelpLabel, kHelpHint, group);
    }
    if (!pages) {
        log.log(LOG_INFO, "\u2713 Global Blend parameter added");
    }
    // "show_overlays" exists only when the host capability asks for it, and it starts on.
    if (factory.hostCapabilities.showOverlaysToggle) {
        OFX::BooleanParamDescriptor& toggle = required(desc.defineBooleanParam("show_overlays"), "show_overlays");
        labelAll(toggle, "Show Overlays");
        toggle.setHint("Show or hide interactive overlays in the viewport");
        toggle.setDefault(true);
        toggle.setParent(group);
        log.log(LOG_INFO, pages ? "\u2713 Show Overlays toggle added to Settings page" : "\u2713 Show Overlays toggle added");
    }
    if (pages) {
        log.log(LOG_INFO, "\u2713 Blend & Help added to Settings page");
    }
}

// The option list is "None", then each input after the first, then "Matte Input" when a matte is
// synthesized. With inputs Source, Matte_Key and Depth, the options are None, Matte Key and Depth,
// and default 1 selects Matte Key.
void createAuxRoutingSelector(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc, bool synthesizeMatte)
{
    OFX::GroupParamDescriptor& group = *defineFrameworkGroup(
        desc, "_grp_aux_routing", "Resolve Color Page: Input 2 Routing", false,
        "Color page has only 1 extra input (Input 2). In Fusion, use the default.", nullptr);
    OFX::ChoiceParamDescriptor& choice = required(desc.defineChoiceParam("_aux_input2_feeds"), "_aux_input2_feeds");
    labelAll(choice, "Use Input 2 As");
    choice.setHint("'None' = all aux inputs off. In Fusion, use the default.");
    choice.appendOption("None");
    const std::vector<InputDefinition>& inputs = def.getInputs();
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        choice.appendOption(inputRoutingLabel(inputs[i].name));
    }
    if (synthesizeMatte) {
        choice.appendOption("Matte Input");
    }
    choice.setDefault(1);
    choice.setParent(group);
    // Guards the size_t subtraction when there are no inputs.
    const std::size_t auxInputs = inputs.empty() ? 0 : inputs.size() - 1;
    Logger::getInstance().log(LOG_INFO, "\u2713 Aux routing selector added (%zu aux inputs)", auxInputs);
}

void createAlphaMatteGroup(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page, bool withAlphaSource,
                           bool withPremultiply, bool auxRoutingOffered)
{
    OFX::GroupParamDescriptor& group = *defineFrameworkGroup(desc, "_grp_alpha_matte", "Alpha / Matte", false,
                                                             "What is used as alpha, and how it's output.", page);
    if (withAlphaSource) {
        // Options are defined in this order, so their indices 0..3 follow it, and the default 0 is
        // Auto.
        OFX::ChoiceParamDescriptor& source = required(desc.defineChoiceParam("_alpha_source"), "_alpha_source");
        labelAll(source, "Alpha Source");
        source.setHint(auxRoutingOffered
                           ? "Matte = the Matte input. Color page: also set 'Use Input 2 As' to Matte Input."
                           : "Matte = the Matte input (Input 2 on the Color page).");
        source.appendOption("Auto");
        source.appendOption("Source's Embedded Alpha");
        source.appendOption("Matte Input's Luminance");
        source.appendOption("Opaque (Alpha = 1)");
        source.setDefault(0);
        source.setAnimates(false);
        source.setParent(group);
    }
    // Premultiply starts off and does not animate.
    if (withPremultiply) {
        OFX::BooleanParamDescriptor& premultiply =
            required(desc.defineBooleanParam("_premultiply_output"), "_premultiply_output");
        labelAll(premultiply, "Premultiply Output");
        premultiply.setHint("ON for merge-node workflows.");
        premultiply.setDefault(false);
        premultiply.setAnimates(false);
        premultiply.setParent(group);
    }
}

// True only on hosts that may cap aux inputs, in the general context, and when more than one aux
// candidate exists. Source plus Depth with matte synthesis and no input named "Matte" gives 1 + 1
// = 2, so true. Source plus Matte gives 1 + 0 = 1, so false.
bool needsAuxRoutingSelector(const XMLEffectDefinition& def, const HostCapabilities& profile,
                             OFX::ContextEnum context)
{
    if (!profile.mayCapAuxInputs || context != OFX::eContextGeneral) {
        return false;
    }
    const std::vector<InputDefinition>& inputs = def.getInputs();
    const int auxCount = inputs.empty() ? 0 : static_cast<int>(inputs.size()) - 1;
    const bool hasMatteInput = std::any_of(inputs.begin(), inputs.end(),
                                           [](const InputDefinition& input) { return input.name == "Matte"; });
    const int extra = (profile.synthesizeMatteClip && !hasMatteInput) ? 1 : 0;
    return auxCount + extra > 1;
}

// Adds the Reset Accumulation button and a hidden, disabled, non-animating integer
// "_flush_cache_counter" ranging over 0..999999. Both are added to the page when one is given.
void createResetAccumulationParams(GenericEffectFactory& /*factory*/, OFX::ImageEffectDescriptor& desc,
                                   OFX::PageParamDescriptor* page)
{
    OFX::PushButtonParamDescriptor& reset = required(desc.definePushButtonParam("flush_cache"), "flush_cache");
    labelAll(reset, "Reset Accumulation");
    reset.setHint("Reset accumulated state. Useful after scrubbing on hosts that fill the cache with non-monotonic "
                  "frame ranges, which breaks accumulation/feedback effects.");
    if (page != nullptr) {
        page->addChild(reset);
    }

    OFX::IntParamDescriptor& counter =
        required(desc.defineIntParam("_flush_cache_counter"), "_flush_cache_counter");
    // The counter's label is a single space.
    labelAll(counter, " ");
    counter.setRange(0, 999999);
    counter.setDefault(0);
    counter.setAnimates(false);
    counter.setIsSecret(true);
    counter.setEnabled(false);
    if (page != nullptr) {
        page->addChild(counter);
    }
    Logger::getInstance().log(LOG_INFO, "\u2713 Reset Accumulation control added (accumulation buffers present)");
}
