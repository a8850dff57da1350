// Render entry guards, identity and clip preferences.

#include <gtest/gtest.h>

#include <algorithm>

#include "InstanceTestSupport.h"

using namespace orvix::testhost;
using instancetest::LogWatch;

namespace {

// Tests the general bundle's render, identity and clip-preference actions through the test host.
// filterInstance gives each test an instance with an 8 by 4 solid Source and a matching frame
// size, and each test then changes one thing: the output format, parameter values, clip
// connections or the host's own descriptor. An identity answer is kOfxStatOK with the Source clip
// at the request time when the frame passes through, and kOfxStatReplyDefault when it must be
// rendered. Non-error log entries are read either after an ERROR entry, which flushes what came
// before it, or after flushPluginLog.
std::unique_ptr<EffectInstance> filterInstance(TestHost& host, const char* context = kOfxImageEffectContextFilter) {
    auto instance = host.createInstance(context);
    if (instance) {
        instance->setInputImage("Source", instancetest::solidImage(8, 4, 0.2f, 0.4f, 0.6f));
        instance->setFrameSize(8, 4);
    }
    return instance;
}

}  // namespace

TEST(RenderEntry, OutputThatIsNotFloatRgbaIsRefusedBeforeAnyGpuWork) {
    struct Case {
        const char* depth;
        const char* components;
    };
    const Case cases[] = {
        {kOfxBitDepthShort, kOfxImageComponentRGBA},
        {kOfxBitDepthByte, kOfxImageComponentRGBA},
        {kOfxBitDepthFloat, kOfxImageComponentRGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.depth) + " " + c.components);
        // Each case gets a fresh host and watch, so log text from one format cannot satisfy the
        // next.
        auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::fusion());
        LogWatch log("inst_general");
        auto instance = filterInstance(*host);
        ASSERT_NE(instance, nullptr);
        // Editing the output clip's properties after creation makes the render see a format other
        // than float RGBA.
        instance->clip(kOfxImageEffectOutputClipName).props.setString(kOfxImageEffectPropPixelDepth, c.depth);
        instance->clip(kOfxImageEffectOutputClipName).props.setString(kOfxImageEffectPropComponents, c.components);

        // Short and byte RGBA differ from float RGBA in depth, and float RGB differs in
        // components; each must give kOfxStatErrUnsupported.
        EXPECT_EQ(instance->render({}), kOfxStatErrUnsupported);
        EXPECT_TRUE(log.contains("[ERROR] Unsupported pixel format"));
        // The parameter handles were fetched all the same; no frame was set up.
        EXPECT_NE(log.text().find("Fetching parameters lazily"), std::string::npos);
        // The absence of any setupAndProcess entry shows the refusal came before any frame setup.
        EXPECT_EQ(log.text().find("[setupAndProcess]"), std::string::npos);
    }
}

TEST(Identity, ConditionsDecideByTheDeclaredValuesAndOperators) {
    struct Case {
        const char* what;
        double amount;
        double mode;
        bool identity;
    };
    // amount is compared with lessEqual against 0 and mode with equal against choice index 2;
    // either one holding makes the frame an identity.
    const Case cases[] = {
        {"defaults", 0.5, 1, false},
        {"amount at the bound (lessEqual)", 0.0, 1, true},
        {"amount below the bound", -0.5, 1, true},
        {"amount just above the bound", 1e-12, 1, false},
        {"choice compared by its index (equal)", 0.5, 2, true},
        {"other choice index", 0.5, 0, false},
    };
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::fusion());
    auto instance = filterInstance(*host);
    ASSERT_NE(instance, nullptr);
    // One instance serves every case, so each case sets both parameters and no value carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        instance->setValue("amount", c.amount);
        instance->setValue("mode", c.mode);
        IdentityResult result;
        const OfxStatus status = instance->isIdentity(instancetest::atTime(3), result);
        if (c.identity) {
            ASSERT_EQ(status, kOfxStatOK);
            EXPECT_EQ(result.clip, "Source");
            // The identity time echoes the request time of 3.
            EXPECT_DOUBLE_EQ(result.time, 3.0);
        } else {
            EXPECT_EQ(status, kOfxStatReplyDefault);
        }
    }
}

TEST(Identity, AnUnknownOperatorNeverHoldsAndIsLogged) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::fusion());
    LogWatch log("inst_general");
    auto instance = filterInstance(*host);
    ASSERT_NE(instance, nullptr);
    instance->setValue("steps", 4.0);  // the bogus condition's value
    IdentityResult result;
    // The unknown operator counts as not holding, so the frame must be rendered.
    EXPECT_EQ(instance->isIdentity({}, result), kOfxStatReplyDefault);
    // The warning is not an ERROR entry, so it must be flushed to disk before it is read.
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_TRUE(log.contains("WARNING: Unknown identity operator: bogusOperator"));
}

TEST(Identity, PremultiplicationAndAConnectedMatteKeepTheEffectRendering) {
    // Resolve synthesises the Matte clip and the alpha source choice in the general context.
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::resolve());
    // The profile is this test's own: a control missing from it is a fault, not a reason to skip.
    ASSERT_TRUE(host->hasParam("_alpha_source"));
    ASSERT_TRUE(host->hasParam("_premultiply_output"));
    auto instance = filterInstance(*host, kOfxImageEffectContextGeneral);
    ASSERT_NE(instance, nullptr);
    instance->setValue("amount", 0.0);  // the first condition holds

    struct Case {
        const char* what;
        double alphaSource;
        bool matteConnected;
        bool premultiply;
        bool identity;
    };
    // With amount at 0 the condition holds, yet each of these forces a render: a connected Matte
    // under automatic (0) or matte-luminance (2) alpha, an opaque (3) alpha source, or
    // premultiplied output. Embedded alpha (1) ignores the Matte.
    const Case cases[] = {
        {"plain", 0, false, false, true},
        {"auto alpha, matte connected", 0, true, false, false},
        {"matte luminance, matte connected", 2, true, false, false},
        {"embedded alpha, matte connected", 1, true, false, true},
        {"opaque", 3, false, false, false},
        {"premultiplied output", 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        instance->setValue("_alpha_source", c.alphaSource);
        instance->setValue("_premultiply_output", c.premultiply ? 1.0 : 0.0);
        // Set in every case, so the Matte state of one case never leaks into the next.
        instance->setClipConnected("Matte", c.matteConnected);
        IdentityResult result;
        EXPECT_EQ(instance->isIdentity({}, result), c.identity ? kOfxStatOK : kOfxStatReplyDefault);
    }
}

TEST(Identity, ParameterTheHostDidNotGiveReadsAsItsDeclaredDefault) {
    // Were "amount" read as 0.0, its "lessEqual 0" condition would pass the frame through.
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::fusion());
    // Removing amount from the descriptor before creation means the host never gives the instance
    // that parameter.
    auto& params = const_cast<Effect&>(host->contextDescriptor(kOfxImageEffectContextFilter)).params.params;
    params.erase(std::remove_if(params.begin(), params.end(),
                                [](const std::unique_ptr<Param>& p) { return p->name == "amount"; }),
                 params.end());
    LogWatch log("inst_general");
    auto instance = filterInstance(*host);
    ASSERT_NE(instance, nullptr);
    IdentityResult result;
    // kOfxStatReplyDefault shows that amount was read as its declared default rather than as 0.0.
    EXPECT_EQ(instance->isIdentity({}, result), kOfxStatReplyDefault);
    // The plug-in also reports the missing parameter as an ERROR entry.
    EXPECT_TRUE(log.contains("[ERROR] Parameter amount not found"));
}

TEST(ClipPreferences, OutputFrameVaryingFollowsTheDefinition) {
    struct Case {
        const char* bundle;
        const char* context;
        int frameVarying;
    };
    // The general filter expects 0 and, when the Veil bundle is built in, the transition expects
    // 1.
    std::vector<Case> cases = {{INST_GENERAL_BUNDLE, kOfxImageEffectContextFilter, 0}};
#ifdef ORVIX_VEIL_BUNDLE
    cases.push_back({ORVIX_VEIL_BUNDLE, kOfxImageEffectContextTransition, 1});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        auto host = instancetest::loadedHost(c.bundle, HostConfig::resolve());
        auto instance = host->createInstance(c.context);
        ASSERT_NE(instance, nullptr);
        PropertySet outArgs;
        // Seeded with -1, so the check proves the plug-in wrote the flag rather than leaving it
        // untouched.
        outArgs.setInt(kOfxImageEffectFrameVarying, -1);
        // Either status is accepted; only the written frame-varying flag is compared.
        ASSERT_TRUE(instance->getClipPreferences(outArgs) == kOfxStatOK ||
                    instance->getClipPreferences(outArgs) == kOfxStatReplyDefault);
        EXPECT_EQ(outArgs.getInt(kOfxImageEffectFrameVarying), c.frameVarying);
    }
}

TEST(RenderEntry, FrameThatCannotBeRenderedFailsAndLeavesTheInstanceReady) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::fusion());
    LogWatch log("inst_general");
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    instance->setFrameSize(8, 4);
    instance->setClipConnected("Source", false);  // the required input is missing

    // Each failed frame reports failure; none of them may leave the instance counted as busy,
    // or the next, sequential, render would be reported as overlapping.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each of the times 0, 1 and 2 must give kOfxStatFailed.
        EXPECT_EQ(instance->render(instancetest::atTime(attempt)), kOfxStatFailed);
    }
    instance->setInputImage("Source", instancetest::solidImage(8, 4, 0.2f, 0.4f, 0.6f));
    instance->setClipConnected("Source", true);
    // The fourth render, with Source restored, must succeed and must not be reported as
    // overlapping.
    EXPECT_EQ(instance->render({}), kOfxStatOK);
    // The last failed attempt was at time 2, logged with three decimals.
    EXPECT_TRUE(log.contains("[ERROR] Render failed at time 2.000"));
    EXPECT_FALSE(log.contains("CONCURRENT RENDER DETECTED"));
}
