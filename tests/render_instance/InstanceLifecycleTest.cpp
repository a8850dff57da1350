// Creating and destroying instances: every context and host profile, the clips an instance
// finds, and a host that withholds the output clip.

#include <gtest/gtest.h>

#include <algorithm>

#include "InstanceTestSupport.h"

using namespace orvix::testhost;
using instancetest::LogWatch;

namespace {

// Checks instance creation and destruction in the test host by loading a bundle, creating
// instances in a context and reading what the plug-in wrote to its log. The shipped Veil
// transition is created and rendered once under each of the six host profiles in kProfiles, and
// the host must record no violations once the instance is destroyed. The general bundle's filter
// definition is created in the filter and general contexts under two of the profiles. Before
// creation, withholdClip removes a clip from the host's context descriptor to show how a missing
// output or input clip is reported. Non-error log text is read only after flushPluginLog or an
// ERROR entry has written it out.
struct ProfileCase {
    const char* name;
    // A factory rather than a value, so each case builds a fresh configuration for its own host.
    HostConfig (*config)();
};

const ProfileCase kProfiles[] = {
    {"Resolve", &HostConfig::resolve}, {"Fusion", &HostConfig::fusion}, {"Flame", &HostConfig::flame},
    {"Nuke", &HostConfig::nuke},       {"Unknown", &HostConfig::unknown}, {"NoDescription", &HostConfig::noDescription},
};

// Makes the host withhold one clip from the instances it creates, as a broken host would.
void withholdClip(TestHost& host, const std::string& context, const std::string& clipName) {
    // The const_cast edits the host's own descriptor for that context, so the removal must come
    // before createInstance to affect the instance.
    auto& clips = const_cast<Effect&>(host.contextDescriptor(context)).clips;
    // Erase-remove drops every clip of that name; a name that matches none leaves the list
    // unchanged.
    clips.erase(std::remove_if(clips.begin(), clips.end(),
                               [&](const std::unique_ptr<Clip>& clip) { return clip->name == clipName; }),
                clips.end());
}

}  // namespace

#ifdef ORVIX_VEIL_BUNDLE
TEST(InstanceLifecycle, ShippedTransitionIsCreatedAndRendersUnderEveryHostProfile) {
    for (const ProfileCase& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, profile.config());
        // Starts as a failure, so the check below proves that createInstance wrote its status.
        OfxStatus status = kOfxStatFailed;
        auto instance = host->createInstance(kOfxImageEffectContextTransition, &status);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(status, kOfxStatOK);

        instance->setInputImage("SourceFrom", instancetest::solidImage(16, 8, 1, 0, 0));
        instance->setInputImage("SourceTo", instancetest::solidImage(16, 8, 0, 0, 1));
        instance->setValue("Transition", 0.0);
        ASSERT_EQ(instance->renderFrame({}), kOfxStatOK);
        // At the start of the transition the outgoing clip shows unchanged.
        EXPECT_FLOAT_EQ(instance->output().at(3, 4).r, 1.0f);
        EXPECT_FLOAT_EQ(instance->output().at(3, 4).b, 0.0f);
        // The instance is destroyed before the violations check, so anything the host flags during
        // teardown is counted.
        instance.reset();
        EXPECT_TRUE(host->violations().empty()) << host->violations().describe();
    }
}
#endif

TEST(InstanceLifecycle, FilterDefinitionFindsItsInputAndOutputInFilterAndGeneralContexts) {
    for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}) {
        // Only the Resolve and Flame profiles are used here.
        for (const ProfileCase& profile : {kProfiles[0], kProfiles[2]}) {
            SCOPED_TRACE(std::string(context) + " / " + profile.name);
            auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, profile.config());
            LogWatch log("inst_general");
            OfxStatus status = kOfxStatFailed;
            auto instance = host->createInstance(context, &status);
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(status, kOfxStatOK);
            auto witness = host->createInstance(context);  // outlives the first, to flush the log
            ASSERT_NE(witness, nullptr);
            // Destroying the first instance while the witness lives lets its destructor write its
            // entries, and the malformed render on the witness then flushes them to disk.
            instance.reset();
            instancetest::flushPluginLog(*host, *witness);

            const std::string text = log.text();
            EXPECT_NE(text.find("Effect instantiation context: FILTER/GENERAL (XML says transition=no)"), std::string::npos);
            EXPECT_NE(text.find("GenericEffect constructor completed: 2 clips fetched"), std::string::npos);
            // In these contexts the definition must not be reported as a transition.
            EXPECT_EQ(text.find("WARNING: Effect is defined as transition"), std::string::npos);
            // Destroying an instance that never rendered releases nothing of the GPU path.
            EXPECT_NE(text.find("🔴 GenericEffect destructor START"), std::string::npos);
            EXPECT_NE(text.find("🔴 GenericEffect destroyed"), std::string::npos);
            // No entry containing Released may appear anywhere in the text since the watch began.
            EXPECT_EQ(text.find("Released"), std::string::npos);
        }
    }
}

TEST(InstanceLifecycle, HostWithoutOutputClipGivesAnInstanceWhoseRenderFailsWithErrValue) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::resolve());
    // With Output removed before creation, creation still reports OK and the failure only shows at
    // render.
    withholdClip(*host, kOfxImageEffectContextFilter, "Output");
    LogWatch log("inst_general");
    OfxStatus status = kOfxStatFailed;
    auto instance = host->createInstance(kOfxImageEffectContextFilter, &status);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(status, kOfxStatOK);

    instance->setInputImage("Source", instancetest::solidImage(8, 4, 0.5f, 0.5f, 0.5f));
    instance->setFrameSize(8, 4);
    // The input and frame size are valid, so kOfxStatErrValue comes from the missing output clip
    // alone.
    EXPECT_EQ(instance->render({}), kOfxStatErrValue);
    EXPECT_TRUE(log.contains("Failed to fetch output clip: "));
    EXPECT_TRUE(log.contains("[ERROR] No output clip found"));
}

TEST(InstanceLifecycle, MissingInputClipIsLeftOutAndCountedAsNotFetched) {
    auto host = instancetest::loadedHost(INST_GENERAL_BUNDLE, HostConfig::resolve());
    withholdClip(*host, kOfxImageEffectContextFilter, "Source");
    LogWatch log("inst_general");
    auto instance = host->createInstance(kOfxImageEffectContextFilter);
    ASSERT_NE(instance, nullptr);
    // The constructor's entries are not ERROR level, so they must be flushed before they can be
    // read.
    instancetest::flushPluginLog(*host, *instance);
    EXPECT_NE(log.text().find("Failed to fetch clip Source: "), std::string::npos);
    // With Source withheld only one clip is fetched, against two for the full filter definition in
    // the earlier test.
    EXPECT_NE(log.text().find("GenericEffect constructor completed: 1 clips fetched"), std::string::npos);
}
