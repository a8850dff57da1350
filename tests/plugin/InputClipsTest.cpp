// The definition's inputs as clips, and what happens when a host refuses one.
#include <gtest/gtest.h>

#include <string>

#include "host/HostCore.h"
#include "ofxImageEffect.h"
#include "plugin/DescribeFixture.h"
#include "plugin/PluginTestSupport.h"

using namespace describe_test;
using plugin_test::contains;

TEST(InputClips, InputsBecomeClipsWithTheirOptionalAndMaskFlags)
{
    auto host = describedHost(DESC_GENERAL_BUNDLE, hostProfile("nuke"));
    ASSERT_EQ(host->clipNames(kFilter), (std::vector<std::string> {"Source", "back_plate", "fg_mask", "Output"}));
    const struct {
        const char* clip;
        int optional;
        bool mask;
    } rows[] = {{"Source", 0, false}, {"back_plate", 1, false}, {"fg_mask", 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.clip);
        const auto& props = host->clip(kFilter, row.clip).props;
        EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedComponents),
                  (std::vector<std::string> {kOfxImageComponentRGBA}));
        EXPECT_EQ(props.getInt(kOfxImageEffectPropTemporalClipAccess), 0);
        EXPECT_EQ(props.getInt(kOfxImageEffectPropSupportsTiles), 1);
        EXPECT_TRUE(props.pluginWrote(kOfxImageClipPropOptional));
        EXPECT_EQ(props.getInt(kOfxImageClipPropOptional), row.optional);
        // The mask flag is only ever raised, never written as false.
        EXPECT_EQ(props.pluginWrote(kOfxImageClipPropIsMask), row.mask);
        if (row.mask) {
            EXPECT_EQ(props.getInt(kOfxImageClipPropIsMask), 1);
        }
    }
    const auto& output = host->clip(kFilter, "Output").props;
    EXPECT_EQ(output.getInt(kOfxImageEffectPropSupportsTiles), 1);
    EXPECT_FALSE(output.pluginWrote(kOfxImageClipPropOptional));
    EXPECT_FALSE(output.pluginWrote(kOfxImageClipPropIsMask));

    // An input named Matte without is_mask is a mask too.
    auto pages = describedHost(DESC_PAGES_BUNDLE, hostProfile("nuke"));
    EXPECT_EQ(pages->clip(kFilter, "Matte").props.getInt(kOfxImageClipPropIsMask), 1);
    EXPECT_FALSE(pages->clip(kFilter, "Source").props.pluginWrote(kOfxImageClipPropIsMask));
}

namespace {

// A host that refuses to define one clip by name, through its image-effect suite.
const void* (*hostFetchSuite)(OfxPropertySetHandle, const char*, int) = nullptr;
const OfxImageEffectSuiteV1* hostImageEffectSuite = nullptr;
OfxImageEffectSuiteV1 refusingImageEffectSuite {};
std::string refusedClip;

OfxStatus refusingClipDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* props)
{
    if (refusedClip == name) {
        return kOfxStatErrUnsupported;
    }
    return hostImageEffectSuite->clipDefine(effect, name, props);
}

const void* fetchSuiteRefusingClip(OfxPropertySetHandle hostProps, const char* name, int version)
{
    const void* suite = hostFetchSuite(hostProps, name, version);
    if (suite != nullptr && std::string(name) == kOfxImageEffectSuite && version == 1) {
        hostImageEffectSuite = static_cast<const OfxImageEffectSuiteV1*>(suite);
        refusingImageEffectSuite = *hostImageEffectSuite;
        refusingImageEffectSuite.clipDefine = &refusingClipDefine;
        return &refusingImageEffectSuite;
    }
    return suite;
}

}  // namespace

// A context whose inputs cannot all be defined is refused as a whole: stand-in clips would let
// the host connect inputs the effect never reads.
TEST(InputClips, RefusedInputFailsTheContextWithAnError)
{
    TestHost host(hostProfile("nuke"));
    ASSERT_TRUE(host.loadBinary(DESC_GENERAL_BUNDLE));
    hostFetchSuite = host.core().ofxHost.fetchSuite;
    host.core().ofxHost.fetchSuite = &fetchSuiteRefusingClip;
    refusedClip = "back_plate";

    ASSERT_EQ(host.loadPlugin(), kOfxStatOK);
    ASSERT_EQ(host.describe(), kOfxStatOK);
    EXPECT_NE(host.describeInContext(kFilter), kOfxStatOK);
    const std::vector<std::string> clips = host.contextDescriptor(kFilter).clipNames();
    EXPECT_EQ(clips, (std::vector<std::string> {"Source"}));

    const std::string log = readLog("desc_general");
    EXPECT_TRUE(contains(log, "[ERROR] XML clips failed")) << log;
    EXPECT_FALSE(contains(log, "Fallback manual clips created"));
    refusedClip.clear();
}
