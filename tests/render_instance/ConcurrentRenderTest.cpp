// Renders from several threads: instances render side by side; renders of one instance take
// turns and the overlap is reported in the log.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "InstanceTestSupport.h"

using namespace orvix::testhost;
using instancetest::LogWatch;

#ifdef ORVIX_VEIL_BUNDLE
namespace {

// Drives the Veil transition from several threads and judges the result by the plug-in log and the
// output pixels. When separate instances render at once, every render must succeed, match a
// single-threaded reference render and never trigger the overlap report. When threads share one
// instance, every render must succeed, the overlap report must appear, and the instance must still
// render the reference pixels afterwards. Each instance gets the same two inputs and a Transition
// of 0.5 from transitionInstance, so outputs can be compared pixel for pixel.
constexpr int kWidth = 64;
constexpr int kHeight = 36;

// Returns null when the host could not create the instance, and inputs are set only on a real
// instance; callers assert on null before any use.
std::unique_ptr<EffectInstance> transitionInstance(TestHost& host) {
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    if (instance) {
        instance->setInputImage("SourceFrom", gradientCheckerPattern(kWidth, kHeight));
        instance->setInputImage("SourceTo", radialStripePattern(kWidth, kHeight));
        instance->setValue("Transition", 0.5);
    }
    return instance;
}

}  // namespace

TEST(ConcurrentRender, TwoInstancesRenderSideBySideWithTheSameResult) {
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    LogWatch log("orvix_veil");
    auto reference = transitionInstance(*host);
    ASSERT_NE(reference, nullptr);
    // The reference is rendered on its own instance before any thread starts, so the concurrent
    // renders cannot touch it.
    ASSERT_EQ(reference->renderFrame(instancetest::atTime(5)), kOfxStatOK);

    auto first = transitionInstance(*host);
    auto second = transitionInstance(*host);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::atomic<int> failures {0};
    // Both threads increment the same counter, so it is atomic; failures are only counted inside
    // the threads and checked after the join.
    auto renderMany = [&failures](EffectInstance& instance) {
        for (int frame = 0; frame < 8; ++frame) {
            if (instance.renderFrame(instancetest::atTime(5)) != kOfxStatOK) ++failures;
        }
    };
    // std::ref passes each thread its instance by reference rather than a decayed copy of the
    // argument.
    std::thread a(renderMany, std::ref(*first));
    std::thread b(renderMany, std::ref(*second));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(samePixels(first->output(), reference->output()));
    EXPECT_TRUE(samePixels(second->output(), reference->output()));
    // Distinct instances rendering at once must not be reported as overlapping renders of one
    // instance.
    EXPECT_FALSE(log.contains("CONCURRENT RENDER DETECTED"));
}

TEST(ConcurrentRender, RendersOfOneInstanceTakeTurnsAndTheOverlapIsLogged) {
    auto host = instancetest::loadedHost(ORVIX_VEIL_BUNDLE, HostConfig::resolve());
    LogWatch log("orvix_veil");
    auto instance = transitionInstance(*host);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(5)), kOfxStatOK);
    // Taken before any thread starts, so the final comparison is against a single-threaded render
    // of this same instance.
    const HostImage reference = instance->output();

    std::atomic<int> failures {0};
    // Overlap is a matter of timing: keep several threads rendering until it has been seen.
    for (int round = 0; round < 20 && !log.contains("CONCURRENT RENDER DETECTED"); ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int frame = 0; frame < 4; ++frame) {
                    // All four threads share the one instance through the by-reference capture,
                    // which is what lets their renders overlap.
                    if (instance->render(instancetest::atTime(5)) != kOfxStatOK) ++failures;
                }
            });
        }
        // Every thread of a round is joined before the loop condition reads the log again.
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Fails if all 20 rounds ran without the overlap being seen; the exact text also pins the
    // entry to ERROR level.
    EXPECT_TRUE(log.contains("[ERROR] ⚠️  CONCURRENT RENDER DETECTED on instance "));
    // After the overlapping renders, a sequential render must still succeed and give the reference
    // pixels.
    ASSERT_EQ(instance->renderFrame(instancetest::atTime(5)), kOfxStatOK);
    EXPECT_TRUE(samePixels(instance->output(), reference));
}
#endif
