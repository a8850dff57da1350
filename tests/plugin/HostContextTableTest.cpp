// Which framework controls and clips each host gets in each context, and the plug-in properties
// that follow from the definition.
#include <gtest/gtest.h>

#include <algorithm>

#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "plugin/DescribeFixture.h"

using namespace describe_test;

namespace {

bool has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct HostContextRow {
    const char* host;
    const char* context;
    bool pages;           // page layout: "Settings", "getHelp" instead of "tutorialsButton"
    bool refreshButton;   // hosts that do not keep preset options filled
    bool overlayToggle;
    bool matteClip;       // synthesised in the general context
    bool alphaSource;
    bool auxRouting;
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

TEST(HostContextTable, FrameworkControlsAndClipsPerHostAndContext)
{
    for (const HostContextRow& row : kRows) {
        SCOPED_TRACE(std::string(row.host) + " / " + row.context);
        const bool transition = std::string(row.context) == kTransition;
        auto host = describedHost(transition ? ORVIX_VEIL_BUNDLE : DESC_GENERAL_BUNDLE, hostProfile(row.host));
        const std::vector<std::string> params = host->paramNames(row.context);
        const std::vector<std::string> clips = host->clipNames(row.context);

        if (transition) {
            EXPECT_EQ(clips, (std::vector<std::string> {"SourceFrom", "SourceTo", "Output"}));
            ASSERT_TRUE(has(params, "Transition"));
            const auto& t = host->param(row.context, "Transition");
            EXPECT_EQ(t.type, kOfxParamTypeDouble);
            EXPECT_EQ(t.props.getString(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);
            EXPECT_EQ(t.props.getString(kOfxParamPropHint), "Transition progress (controlled by host)");
            for (const std::string& clip : clips) {
                EXPECT_EQ(host->clip(row.context, clip).props.getInt(kOfxImageEffectPropSupportsTiles), 0) << clip;
            }
        } else {
            std::vector<std::string> expected {"Source", "back_plate", "fg_mask", "Output"};
            if (row.matteClip) {
                expected.push_back("Matte");
            }
            EXPECT_EQ(clips, expected);
            EXPECT_FALSE(has(params, "Transition"));
        }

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
        EXPECT_EQ(has(params, "_grp_alpha_matte"), row.premultiply || row.alphaSource);
        // Only the filter test effect carries accumulation buffers.
        EXPECT_EQ(has(params, "flush_cache"), !transition);
        EXPECT_EQ(has(params, "_flush_cache_counter"), !transition);
        for (const char* always : {"Blend", "factory_preset_list", "preset_list", "delete_preset", "preset_name",
                                   "save_preset"}) {
            EXPECT_TRUE(has(params, always)) << always;
        }
    }
}

TEST(HostContextTable, ContextsDepthsAndBehaviourFollowTheDefinition)
{
    auto veil = describedHost(ORVIX_VEIL_BUNDLE, hostProfile("nuke"));
    const auto& props = veil->descriptor().props;
    EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string> {kOfxImageEffectContextTransition}));
    EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedPixelDepths),
              (std::vector<std::string> {kOfxBitDepthFloat}));
    for (const char* flag : {kOfxImageEffectPluginPropSingleInstance, kOfxImageEffectPluginPropHostFrameThreading,
                             kOfxImageEffectPropSupportsMultiResolution, kOfxImageEffectPropSupportsTiles,
                             kOfxImageEffectPropTemporalClipAccess, kOfxImageEffectPluginPropFieldRenderTwiceAlways,
                             kOfxImageEffectPropSupportsMultipleClipPARs}) {
        EXPECT_EQ(props.getInt(flag), 0) << flag;
        EXPECT_TRUE(props.pluginWrote(flag)) << flag;
    }
    EXPECT_EQ(props.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderInstanceSafe);
    EXPECT_EQ(props.getString(kOfxPropLabel), "ZELK Orvix Veil");
    EXPECT_EQ(props.getString(kOfxImageEffectPluginPropGrouping), "Quillon VFX Transitions");
    EXPECT_FALSE(props.getString(kOfxPropPluginDescription).empty());
    // No accumulation buffers: the sequential-render preference is left alone.
    EXPECT_FALSE(props.pluginWrote(kOfxImageEffectInstancePropSequentialRender));
    EXPECT_EQ(props.getString(kOfxImageEffectPropCudaRenderSupported), "true");
    EXPECT_EQ(props.getString(kOfxImageEffectPropCudaStreamSupported), "true");
    EXPECT_FALSE(props.pluginWrote(kOfxImageEffectPropOpenCLRenderSupported));
    EXPECT_FALSE(props.pluginWrote(kOfxImageEffectPropMetalRenderSupported));

    auto filter = describedHost(DESC_GENERAL_BUNDLE, hostProfile("nuke"));
    const auto& filterProps = filter->descriptor().props;
    EXPECT_EQ(filterProps.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string> {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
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

TEST(HostContextTable, ResolveGeneralContextRoutesAuxInputsAndMatte)
{
    auto host = describedHost(DESC_GENERAL_BUNDLE, hostProfile("resolve"));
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
    EXPECT_EQ(alpha.props.getInt(kOfxParamPropAnimates), 0);

    const auto& matte = host->clip(kGeneral, "Matte").props;
    EXPECT_EQ(matte.getInt(kOfxImageClipPropOptional), 1);
    EXPECT_EQ(matte.getInt(kOfxImageEffectPropSupportsTiles), 1);
    EXPECT_EQ(matte.getStrings(kOfxImageEffectPropSupportedComponents),
              (std::vector<std::string> {kOfxImageComponentRGBA}));
}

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
    const auto& counter = host->param(kGeneral, "_flush_cache_counter").props;
    EXPECT_EQ(counter.getInt(kOfxParamPropSecret), 1);
    EXPECT_EQ(counter.getInt(kOfxParamPropEnabled), 0);
    EXPECT_EQ(counter.getInt(kOfxParamPropMax), 999999);
    // The page-less layout's preset placeholders give way to the lists of an empty preset folder.
    EXPECT_EQ(stringsOf(*host, kGeneral, "preset_list", kOfxParamPropChoiceOption),
              (std::vector<std::string> {"(no presets found)", ">> Load Defaults <<"}));
    EXPECT_EQ(host->param(kGeneral, "factory_preset_list").props.getInt(kOfxParamPropSecret), 1);
}
