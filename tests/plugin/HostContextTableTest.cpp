// Which framework controls and clips each host gets in each context, and the plug-in properties
// that follow from the definition.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/HostCore.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"
#include "plugin/DescribeFixture.h"
#include "plugin/PluginTestSupport.h"

using namespace describe_test;
using plugin_test::contains;

namespace {

// Linear search that tests presence only, so the order of names does not matter.
bool has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One expected outcome per host profile and context. Each bool says whether the named framework
// control or clip must be present.
struct HostContextRow {
    const char* host;
    const char* context;
    bool pages;           // page layout: "Settings", "getHelp" instead of "tutorialsButton"
    bool refreshButton;   // hosts that do not keep preset options filled
    // Whether show_overlays is present; it is true only on the flame rows.
    bool overlayToggle;
    bool matteClip;       // synthesised in the general context
    // Whether the _alpha_source choice is present.
    bool alphaSource;
    // Whether both _aux_input2_feeds and its _grp_aux_routing group are present.
    bool auxRouting;
    // Whether _premultiply_output is present. Together with alphaSource, it decides whether
    // _grp_alpha_matte exists.
    bool premultiply;
};

// Transition rows describe the shipped effect, the others the filter test effect (three inputs,
// none named Matte, accumulation buffers).
const HostContextRow kRows[] = {
    // host      context      pages  refresh toggle matte  alpha  aux    premult
    {"resolve", kTransition, false, true, false, false, false, false, false},
    {"resolve", kFilter, false, true, false, false, false, false, true},
    {"resolve", kGeneral, false, true, false, true, true, true, true},
    {"fusion", kTransition, false, true, false, false, false, false, false},
    {"fusion", kFilter, false, true, false, false, false, false, true},
    {"fusion", kGeneral, false, true, false, false, false, false, true},
    {"flame", kTransition, true, false, true, false, false, false, false},
    {"flame", kFilter, true, false, true, false, false, false, true},
    {"flame", kGeneral, true, false, true, false, false, false, true},
    {"nuke", kTransition, false, false, false, false, false, false, false},
    {"nuke", kFilter, false, false, false, false, false, false, true},
    {"nuke", kGeneral, false, false, false, false, false, false, true},
    {"unknown", kTransition, false, false, false, false, false, false, false},
    {"unknown", kFilter, false, false, false, false, false, false, true},
    {"unknown", kGeneral, false, false, false, false, false, false, true},
};

}  // namespace

// Each row loads a fresh host, then checks clip order and which framework parameters exist.
// Transition rows load the shipped transition bundle and the others load the filter test bundle.
// In this table, only resolve in the general context gets the Matte clip, alpha source and aux
// routing, and only flame gets pages and the overlay toggle.
TEST(HostContextTable, FrameworkControlsAndClipsPerHostAndContext)
{
    for (const HostContextRow& row : kRows) {
        // Tags each failure with, for example, "flame / OfxImageEffectContextGeneral", so the
        // failing row can be identified.
        SCOPED_TRACE(std::string(row.host) + " / " + row.context);
        const bool transition = std::string(row.context) == kTransition;
        // A new host per row, so no parameters carry over between profiles or contexts.
        auto host = describedHost(transition ? ORVIX_VEIL_BUNDLE : DESC_GENERAL_BUNDLE, hostProfile(row.host));
        const std::vector<std::string> params = host->paramNames(row.context);
        const std::vector<std::string> clips = host->clipNames(row.context);

        if (transition) {
            // Clip order is part of the expectation: the two transition sources come before
            // Output.
            EXPECT_EQ(clips, (std::vector<std::string> {"SourceFrom", "SourceTo", "Output"}));
            ASSERT_TRUE(has(params, "Transition"));
            const auto& t = host->param(row.context, "Transition");
            EXPECT_EQ(t.type, kOfxParamTypeDouble);
            EXPECT_EQ(t.props.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
            EXPECT_EQ(t.props.getString(kOfxParamPropHint), "Transition progress (controlled by host)");
            // Checked per clip and tagged with the clip's name, so a failure names the clip that
            // still declares tile support.
            for (const std::string& clip : clips) {
                EXPECT_EQ(host->clip(row.context, clip).props.getInt(kOfxImageEffectPropSupportsTiles), 0) << clip;
            }
        } else {
            // The filter test effect's three inputs plus Output, in definition order. On rows with
            // matteClip, the synthesised Matte is appended after Output.
            std::vector<std::string> expected {"Source", "back_plate", "fg_mask", "Output"};
            if (row.matteClip) {
                expected.push_back("Matte");
            }
            EXPECT_EQ(clips, expected);
            EXPECT_FALSE(has(params, "Transition"));
        }

        // pages swaps one set of controls for another. The page layout has Settings, getHelp and
        // blendHelpGroup, while the page-less layout has tutorialsButton, presetsHelp and Global
        // Blend. No row may show both sets.
        EXPECT_EQ(has(params, "Settings"), row.pages);
        EXPECT_EQ(has(params, "getHelp"), row.pages);
        EXPECT_EQ(has(params, "tutorialsButton"), !row.pages);
        EXPECT_EQ(has(params, "presetsHelp"), !row.pages);
        EXPECT_EQ(has(params, "blendHelpGroup"), row.pages);
        EXPECT_EQ(has(params, "Global Blend"), !row.pages);
        EXPECT_EQ(has(params, "refresh_presets"), row.refreshButton);
        EXPECT_EQ(has(params, "show_overlays"), row.overlayToggle);
        EXPECT_EQ(has(params, "_alpha_source"), row.alphaSource);
        EXPECT_EQ(has(params, "_aux_input2_feeds"), row.auxRouting);
        EXPECT_EQ(has(params, "_grp_aux_routing"), row.auxRouting);
        EXPECT_EQ(has(params, "_premultiply_output"), row.premultiply);
        // The alpha/matte group exists whenever either of its members does. For example, resolve
        // general has both members and nuke filter has only premultiply.
        EXPECT_EQ(has(params, "_grp_alpha_matte"), row.premultiply || row.alphaSource);
        // Only the filter test effect carries accumulation buffers.
        EXPECT_EQ(has(params, "flush_cache"), !transition);
        EXPECT_EQ(has(params, "_flush_cache_counter"), !transition);
        // The preset controls and Blend appear for every host and context.
        for (const char* always : {"Blend", "factory_preset_list", "preset_list", "delete_preset", "preset_name",
                                   "save_preset"}) {
            EXPECT_TRUE(has(params, always)) << always;
        }
    }
}

// Descriptor-level properties of three bundles on the nuke profile. It checks the transition
// bundle's single context, float depth, zero flags and CUDA declarations. It checks the filter
// bundle's two contexts, sequential-render value and OpenCL. It also checks that one bundle writes
// no GPU property.
TEST(HostContextTable, ContextsDepthsAndBehaviourFollowTheDefinition)
{
    auto veil = describedHost(ORVIX_VEIL_BUNDLE, hostProfile("nuke"));
    const auto& props = veil->descriptor().props;
    EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string> {kOfxImageEffectContextTransition}));
    EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedPixelDepths),
              (std::vector<std::string> {kOfxBitDepthFloat}));
    // pluginWrote separates a property the plug-in set to 0 from one left at the host's default.
    // Each of these flags must be 0 and also explicitly written.
    for (const char* flag : {kOfxImageEffectPluginPropSingleInstance, kOfxImageEffectPluginPropHostFrameThreading,
                             kOfxImageEffectPropSupportsMultiResolution, kOfxImageEffectPropSupportsTiles,
                             kOfxImageEffectPropTemporalClipAccess, kOfxImageEffectPluginPropFieldRenderTwiceAlways,
                             kOfxImageEffectPropSupportsMultipleClipPARs}) {
        EXPECT_EQ(props.getInt(flag), 0) << flag;
        EXPECT_TRUE(props.pluginWrote(flag)) << flag;
    }
    EXPECT_EQ(props.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderInstanceSafe);
    EXPECT_EQ(props.getString(kOfxImageEffectPropNoSpatialAwareness), "false");
    EXPECT_EQ(props.getString(kOfxPropLabel), "ZELK Orvix Veil");
    EXPECT_EQ(props.getString(kOfxImageEffectPluginPropGrouping), "Quillon VFX Transitions");
    EXPECT_FALSE(props.getString(kOfxPropPluginDescription).empty());
    // No accumulation buffers: the sequential-render preference is left alone.
    EXPECT_FALSE(props.pluginWrote(kOfxImageEffectInstancePropSequentialRender));
    // The transition bundle declares CUDA render and stream support as "true" but never writes
    // OpenCL or Metal.
    EXPECT_EQ(props.getString(kOfxImageEffectPropCudaRenderSupported), "true");
    EXPECT_EQ(props.getString(kOfxImageEffectPropCudaStreamSupported), "true");
    EXPECT_FALSE(props.pluginWrote(kOfxImageEffectPropOpenCLRenderSupported));
    EXPECT_FALSE(props.pluginWrote(kOfxImageEffectPropMetalRenderSupported));

    auto filter = describedHost(DESC_GENERAL_BUNDLE, hostProfile("nuke"));
    const auto& filterProps = filter->descriptor().props;
    EXPECT_EQ(filterProps.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string> {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
    // The filter bundle, which has accumulation buffers, writes sequential render as 2, the OpenFX
    // value for preferring sequential rendering.
    EXPECT_EQ(filterProps.getInt(kOfxImageEffectInstancePropSequentialRender), 2);
    EXPECT_EQ(filterProps.getString(kOfxImageEffectPropOpenCLRenderSupported), "true");
    EXPECT_EQ(filterProps.getString(kOfxImageEffectPropCudaRenderSupported), "true");

    // Metal kernels only: this plug-in declares no GPU support at all.
    auto metalOnly = describedHost(DESC_PAGES_BUNDLE, hostProfile("nuke"));
    const auto& metalProps = metalOnly->descriptor().props;
    for (const char* gpu : {kOfxImageEffectPropCudaRenderSupported, kOfxImageEffectPropCudaStreamSupported,
                            kOfxImageEffectPropOpenCLRenderSupported, kOfxImageEffectPropMetalRenderSupported}) {
        EXPECT_FALSE(metalProps.pluginWrote(gpu)) << gpu;
    }
}

// On resolve, the general context adds aux-input routing and alpha-source controls next to an
// optional Matte clip. The second half checks the single-input bundle, where there is nothing to
// route.
TEST(HostContextTable, ResolveGeneralContextRoutesAuxInputsAndMatte)
{
    auto host = describedHost(DESC_GENERAL_BUNDLE, hostProfile("resolve"));
    // The options are None first, then each aux input by label, then the Matte input. The default
    // of 1 therefore picks "back plate", the first aux input.
    EXPECT_EQ(stringsOf(*host, kGeneral, "_aux_input2_feeds", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"None", "back plate", "fg mask", "Matte Input"}));
    EXPECT_EQ(host->param(kGeneral, "_aux_input2_feeds").props.getInt(kOfxParamPropDefault), 1);
    EXPECT_EQ(parentOf(*host, kGeneral, "_aux_input2_feeds"), "_grp_aux_routing");

    const auto& alpha = host->param(kGeneral, "_alpha_source");
    EXPECT_EQ(stringsOf(*host, kGeneral, "_alpha_source", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"Auto", "Source's Embedded Alpha", "Matte Input's Luminance",
                                         "Opaque (Alpha = 1)"}));
    EXPECT_EQ(alpha.props.getString(kOfxParamPropHint),
              "Matte = the Matte input. Color page: also set 'Use Input 2 As' to Matte Input.");
    // Animates 0: the alpha choice cannot be keyframed.
    EXPECT_EQ(alpha.props.getInt(kOfxParamPropAnimates), 0);

    // The synthesised Matte clip is optional, accepts tiles and takes RGBA only.
    const auto& matte = host->clip(kGeneral, "Matte").props;
    EXPECT_EQ(matte.getInt(kOfxImageClipPropOptional), 1);
    EXPECT_EQ(matte.getInt(kOfxImageEffectPropSupportsTiles), 1);
    EXPECT_EQ(matte.getStrings(kOfxImageEffectPropSupportedComponents),
              (std::vector<std::string> {kOfxImageComponentRGBA}));

    // One input: the synthesised Matte is the only extra input, so there is nothing to route and
    // the alpha choice points at the Matte input itself.
    auto single = describedHost(DESC_CLASH_BUNDLE, hostProfile("resolve"));
    // As in the multi-input case, the synthesised Matte comes after Output.
    EXPECT_EQ(single->clipNames(kGeneral), (std::vector<std::string> {"Source", "Output", "Matte"}));
    EXPECT_FALSE(has(single->paramNames(kGeneral), "_aux_input2_feeds"));
    // The hint follows the input count. Here it names Input 2 directly instead of telling the user
    // to set the routing choice.
    EXPECT_EQ(single->param(kGeneral, "_alpha_source").props.getString(kOfxParamPropHint),
              "Matte = the Matte input (Input 2 on the Color page).");
}

// With pages, flame gathers preset, cache, blend and alpha controls under a Settings page in a
// fixed child order, and nests the individual controls under named groups.
TEST(HostContextTable, FlameGathersFrameworkControlsOnASettingsPage)
{
    auto host = describedHost(DESC_GENERAL_BUNDLE, hostProfile("flame"));
    EXPECT_EQ(pageChildren(*host, kGeneral, "Settings"),
              (std::vector<std::string> {"factoryPresets", "myPresets", "flush_cache", "_flush_cache_counter",
                                         "blendHelpGroup", "_grp_alpha_matte"}));
    EXPECT_EQ(host->param(kGeneral, "_grp_alpha_matte").type, kOfxParamTypeGroup);
    EXPECT_EQ(parentOf(*host, kGeneral, "_premultiply_output"), "_grp_alpha_matte");
    EXPECT_EQ(parentOf(*host, kGeneral, "factory_preset_list"), "factoryPresets");
    for (const char* name : {"preset_list", "delete_preset", "preset_name", "save_preset"}) {
        EXPECT_EQ(parentOf(*host, kGeneral, name), "myPresets") << name;
    }
    for (const char* name : {"Blend", "getHelp", "show_overlays"}) {
        EXPECT_EQ(parentOf(*host, kGeneral, name), "blendHelpGroup") << name;
    }
    // The flush counter is secret and disabled, so it is neither shown nor editable in the host
    // UI, and its maximum is 999999.
    const auto& counter = host->param(kGeneral, "_flush_cache_counter").props;
    EXPECT_EQ(counter.getInt(kOfxParamPropSecret), 1);
    EXPECT_EQ(counter.getInt(kOfxParamPropEnabled), 0);
    EXPECT_EQ(counter.getInt(kOfxParamPropMax), 999999);
    // The page-less layout's preset placeholders give way to the lists of an empty preset folder.
    EXPECT_EQ(stringsOf(*host, kGeneral, "preset_list", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"(no presets found)", ">> Load Defaults <<"}));
    // The factory preset list still exists on this profile but is hidden.
    EXPECT_EQ(host->param(kGeneral, "factory_preset_list").props.getInt(kOfxParamPropSecret), 1);
}

namespace {

// A host that does not know one property: writes to it fail as unknown.
const void* (*hostFetchSuite)(OfxPropertySetHandle, const char*, int) = nullptr;
// The host's real property suite, captured when the plug-in fetches it. The refusing setters
// forward every other write to it.
const OfxPropertySuiteV1* hostPropertySuite = nullptr;
// A copy of the host suite with only the string and int setters replaced; the plug-in receives
// this copy's address.
OfxPropertySuiteV1 refusingPropertySuite {};
// The property name whose writes are refused. Each row sets it before loadPlugin and clears it
// after describe, so the refusal covers only that row's load and describe.
std::string refusedProperty;

// Refuses by exact name comparison; writes to any other property reach the host unchanged.
OfxStatus refusingSetString(OfxPropertySetHandle set, const char* name, int index, const char* value)
{
    return refusedProperty == name ? kOfxStatErrUnknown : hostPropertySuite->propSetString(set, name, index, value);
}

// The same rule for int writes. Double and pointer setters are not intercepted and go straight to
// the host.
OfxStatus refusingSetInt(OfxPropertySetHandle set, const char* name, int index, int value)
{
    return refusedProperty == name ? kOfxStatErrUnknown : hostPropertySuite->propSetInt(set, name, index, value);
}

// Installed in place of the host's fetchSuite. It forwards every request, and for property suite
// version 1 it returns the patched copy instead. Each such fetch re-copies the host suite, so the
// copy matches the pointer the host last returned.
const void* fetchSuiteRefusingProperty(OfxPropertySetHandle hostProps, const char* name, int version)
{
    const void* suite = hostFetchSuite(hostProps, name, version);
    // A null result from the host passes through unchanged, as do other suites and other versions.
    if (suite != nullptr && std::string(name) == kOfxPropertySuite && version == 1) {
        hostPropertySuite = static_cast<const OfxPropertySuiteV1*>(suite);
        refusingPropertySuite = *hostPropertySuite;
        refusingPropertySuite.propSetString = &refusingSetString;
        refusingPropertySuite.propSetInt = &refusingSetInt;
        return &refusingPropertySuite;
    }
    return suite;
}

}  // namespace

// Older hosts do not know the two recent preferences; describe goes on without them. Any other
// refused property fails describe loudly instead of leaving the host a half-declared effect.
TEST(HostContextTable, OnlyTheTwoOptionalPropertiesMayBeRefused)
{
    // Each row names one property to refuse, whether describe should still succeed, and a line the
    // bundle's log must contain.
    const struct {
        const char* property;
        bool describes;
        const char* logLine;
    } rows[] = {
        {kOfxImageEffectPropNoSpatialAwareness, true, "[DEBUG]   setNoSpatialAwareness not supported by host (skipped)\n"},
        {kOfxImageEffectInstancePropSequentialRender, true,
         "[DEBUG]   setSequentialRender not supported by host (skipped)\n"},
        {kOfxImageEffectPropSupportsTiles, false, "[ERROR] EXCEPTION in describe(): "},
        {kOfxImageEffectPropCudaRenderSupported, false, "[ERROR] EXCEPTION in describe(): "},
    };
    // fetchSuite is swapped between loadBinary and loadPlugin, so the plug-in's suite fetches see
    // the interceptor.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        TestHost host(hostProfile("nuke"));
        ASSERT_TRUE(host.loadBinary(DESC_GENERAL_BUNDLE));
        // Keep the real fetchSuite before overwriting it, because the interceptor forwards to it.
        hostFetchSuite = host.core().ofxHost.fetchSuite;
        host.core().ofxHost.fetchSuite = &fetchSuiteRefusingProperty;
        refusedProperty = row.property;
        // Loading must still succeed; only describe's outcome depends on the refused property.
        ASSERT_EQ(host.loadPlugin(), kOfxStatOK);
        EXPECT_EQ(host.describe() == kOfxStatOK, row.describes);
        refusedProperty.clear();
        // The success line must appear exactly when describe succeeded, so a refused required
        // property leaves no success message.
        const std::string log = readLog("desc_general");
        EXPECT_TRUE(contains(log, row.logLine)) << log;
        EXPECT_EQ(contains(log, "GenericEffectFactory::describe completed successfully"), row.describes);
    }
}

// Every framework control's labels, hint, group state and place, in the page-less layout (Resolve,
// general context: every legacy control appears) and in the page layout (Flame).
TEST(HostContextTable, FrameworkControlsCarryTheirLabelsHintsAndGroups)
{
    // absent marks a control that must not exist in that layout. An empty parent means the control
    // exists with no parent group, because parentOf returns an empty string in that case.
    const char* const absent = nullptr;
    const char* const help = "View tutorials, guides, and documentation for this effect";
    const struct {
        const char* name;
        const char* label;
        const char* hint;
        int open;  // groups only; -1 otherwise
        const char* legacyParent;
        const char* pageParent;
    } rows[] = {
        {"presetsHelp", "Presets & Help", "Save and load effect presets, access documentation", 0, "", absent},
        {"factoryPresets", "Factory Presets", "Select a factory preset to apply", 0, absent, ""},
        {"myPresets", "My Presets", "Save, load, and manage your own presets", 0, absent, ""},
        {"factory_preset_list", "Factory Presets", "Select a factory preset to apply it immediately", -1, "presetsHelp",
         "factoryPresets"},
        {"preset_list", "My Presets", "Select a user preset to apply it immediately", -1, "presetsHelp", "myPresets"},
        {"delete_preset", "Delete", "Delete the selected preset", -1, "presetsHelp", "myPresets"},
        {"preset_name", "Save As", "Enter name for new preset (e.g., frosted_glass)", -1, "presetsHelp", "myPresets"},
        {"save_preset", "Save", "Save current parameters with the given name", -1, "presetsHelp", "myPresets"},
        {"refresh_presets", "Refresh", "Rebuild the preset and stem dropdowns if they appear empty", -1, "presetsHelp",
         absent},
        {"tutorialsButton", "Tutorials & Documentation", help, -1, "presetsHelp", absent},
        {"blendHelpGroup", "Blend & Help", "Global blend and documentation", 1, absent, ""},
        {"Global Blend", "Global Blend", "Blend the effect with the original image", 1, "", absent},
        {"Blend", "Blend", "Amount of effect to apply (0.0 = original image, 1.0 = full effect)", -1, "Global Blend",
         "blendHelpGroup"},
        {"getHelp", "Tutorials & Documentation", help, -1, absent, "blendHelpGroup"},
        {"show_overlays", "Show Overlays", "Show or hide interactive overlays in the viewport", -1, absent,
         "blendHelpGroup"},
        {"_grp_aux_routing", "Resolve Color Page: Input 2 Routing",
         "Color page has only 1 extra input (Input 2). In Fusion, use the default.", 0, "", absent},
        {"_aux_input2_feeds", "Use Input 2 As", "'None' = all aux inputs off. In Fusion, use the default.", -1,
         "_grp_aux_routing", absent},
        {"_grp_alpha_matte", "Alpha / Matte", "What is used as alpha, and how it's output.", 0, "", ""},
        {"_premultiply_output", "Premultiply Output", "ON for merge-node workflows.", -1, "_grp_alpha_matte",
         "_grp_alpha_matte"},
        {"flush_cache", "Reset Accumulation",
         "Reset accumulated state. Useful after scrubbing on hosts that fill the cache with non-monotonic frame "
         "ranges, which breaks accumulation/feedback effects.",
         -1, "", ""},
    };
    // Each row is checked against the parent column of the current layout: resolve uses
    // legacyParent and flame uses pageParent.
    for (const char* profile : {"resolve", "flame"}) {
        SCOPED_TRACE(profile);
        const bool pages = std::string(profile) == "flame";
        auto host = describedHost(DESC_GENERAL_BUNDLE, hostProfile(profile));
        const std::vector<std::string> params = host->paramNames(kGeneral);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            const char* parent = pages ? row.pageParent : row.legacyParent;
            // Presence must match the parent column. A null parent means the control must be
            // missing, for example getHelp on resolve or presetsHelp on flame.
            ASSERT_EQ(has(params, row.name), parent != absent);
            if (parent == absent) {
                continue;
            }
            const auto& props = host->param(kGeneral, row.name).props;
            // The label, short label and long label must all equal the row's label.
            EXPECT_EQ(props.getString(kOfxPropLabel), row.label);
            EXPECT_EQ(props.getString(kOfxPropShortLabel), row.label);
            EXPECT_EQ(props.getString(kOfxPropLongLabel), row.label);
            EXPECT_EQ(props.getString(kOfxParamPropHint), row.hint);
            EXPECT_EQ(parentOf(*host, kGeneral, row.name), parent);
            // An open value of 0 or 1 marks a group and gives its expected open state.
            // blendHelpGroup and Global Blend start open; the other groups start closed.
            if (row.open >= 0) {
                EXPECT_EQ(host->param(kGeneral, row.name).type, kOfxParamTypeGroup);
                EXPECT_EQ(props.getInt(kOfxParamPropGroupOpen), row.open);
            }
        }

        const auto& blend = host->param(kGeneral, "Blend").props;
        // Blend defaults to the full effect, 1.0. It is limited to and displayed over 0 to 1, in
        // steps of 0.01.
        EXPECT_DOUBLE_EQ(blend.getDouble(kOfxParamPropDefault), 1.0);
        EXPECT_DOUBLE_EQ(blend.getDouble(kOfxParamPropMin), 0.0);
        EXPECT_DOUBLE_EQ(blend.getDouble(kOfxParamPropMax), 1.0);
        EXPECT_DOUBLE_EQ(blend.getDouble(kOfxParamPropDisplayMin), 0.0);
        EXPECT_DOUBLE_EQ(blend.getDouble(kOfxParamPropDisplayMax), 1.0);
        EXPECT_DOUBLE_EQ(blend.getDouble(kOfxParamPropIncrement), 0.01);
        const auto& premultiply = host->param(kGeneral, "_premultiply_output").props;
        EXPECT_EQ(premultiply.getInt(kOfxParamPropDefault), 0);
        EXPECT_EQ(premultiply.getInt(kOfxParamPropAnimates), 0);
        EXPECT_EQ(host->param(kGeneral, "preset_name").type, kOfxParamTypeString);
        EXPECT_EQ(host->param(kGeneral, "preset_name").props.getString(kOfxParamPropDefault), "");
        // The counter's label is a single space.
        EXPECT_EQ(host->param(kGeneral, "_flush_cache_counter").props.getString(kOfxPropLabel), " ");
        EXPECT_EQ(host->param(kGeneral, "_flush_cache_counter").props.getInt(kOfxParamPropAnimates), 0);
        // show_overlays exists only in the page layout, so its default is checked only there.
        if (pages) {
            EXPECT_EQ(host->param(kGeneral, "show_overlays").props.getInt(kOfxParamPropDefault), 1);
        }
    }
}
