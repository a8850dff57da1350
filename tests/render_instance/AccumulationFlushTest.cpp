// The accumulation state across frames: backwards steps within the host's tolerance, jumps
// beyond it, and the cache flush that starts the accumulation afresh.

#include <gtest/gtest.h>

#include "InstanceTestSupport.h"

using namespace orvix::testhost;
using instancetest::LogWatch;

namespace {

// Renders the given times in order and returns the log they produced.
std::string renderSequence(const HostConfig& config, const std::vector<double>& times, double flushBefore = -1) {
    // Each call loads its own host and instance, so every sequence starts with empty accumulation
    // buffers.
    auto host = instancetest::loadedHost(INST_ACCUM_BUNDLE, config);
    LogWatch log("inst_accum");
    auto instance = host->createInstance(kOfxImageEffectContextTransition);
    EXPECT_NE(instance, nullptr);
    // EXPECT rather than ASSERT: gtest's ASSERT macros return void, which this string-returning
    // helper cannot.
    if (!instance) return {};
    instance->setInputImage("SourceFrom", instancetest::solidImage(8, 8, 1, 0, 0));
    instance->setInputImage("SourceTo", instancetest::solidImage(8, 8, 0, 1, 0));
    for (double time : times) {
        // The default of -1 matches none of the whole-number times passed in, so no flush happens
        // unless one is asked for.
        if (time == flushBefore) {
            EXPECT_EQ(instance->pressButton("flush_cache"), kOfxStatOK);
        }
        instance->setValue("Transition", 0.5);
        EXPECT_EQ(instance->renderFrame(instancetest::atTime(time)), kOfxStatOK) << "time " << time;
    }
    // The plug-in's log is flushed first so that every line of the sequence reaches the watch.
    instancetest::flushPluginLog(*host, *instance);
    return log.text();
}

int occurrences(const std::string& text, const std::string& fragment) {
    int found = 0;
    // The search resumes one character past each hit, so overlapping matches count: "aa" in "aaa"
    // counts 2.
    for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++found;
    return found;
}

}  // namespace

TEST(AccumulationReset, BackwardStepsWithinTheResolveToleranceKeepTheAccumulation) {
    struct Case {
        const char* host;
        HostConfig config;
        std::vector<double> times;
        int resets;
    };
    // Resolve keeps the accumulation on a 10-frame step back but resets on a 20-frame one; Fusion
    // resets on the 10-frame step and not when going forwards.
    const Case cases[] = {
        {"Resolve, 50 -> 40", HostConfig::resolve(), {50, 40}, 0},
        {"Resolve, 50 -> 30", HostConfig::resolve(), {50, 30}, 1},
        {"Fusion, 50 -> 40", HostConfig::fusion(), {50, 40}, 1},
        {"Fusion, forwards", HostConfig::fusion(), {10, 11, 12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string log = renderSequence(c.config, c.times);
        EXPECT_EQ(occurrences(log, "ACCUM RESET ["), c.resets);
        EXPECT_EQ(occurrences(log, "backwards jump"), c.resets);
        // Only the very first frame finds the buffers empty.
        EXPECT_EQ(occurrences(log, "first frame (buffer not yet valid)"), 1);
    }
}

TEST(AccumulationReset, CacheFlushMakesTheNextFrameStartAfresh) {
    // Flushing before frame 12 makes that frame find its buffers empty, giving two first-frame
    // lines and no reset.
    const std::string log = renderSequence(HostConfig::resolve(), {10, 11, 12}, /*flushBefore=*/12);
    EXPECT_EQ(occurrences(log, "first frame (buffer not yet valid)"), 2);
    EXPECT_EQ(occurrences(log, "flush_cache: accum state invalidated"), 1);
    EXPECT_EQ(occurrences(log, "ACCUM RESET ["), 0);
}
