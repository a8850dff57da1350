/*
 * Builds the inputs that whole-frame tests hand the test host: render requests at a time and
 * uniform scale, waved and solid images, and a host with a bundle loaded and described.
 * `flushPluginLog` forces one kernel launch to fail so that the plug-in's resulting ERROR writes
 * out its held-back log entries.
 */
#include "HostRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"

namespace gputest {

using orvix::testhost::HostImage;
using orvix::testhost::RenderRequest;

RenderRequest atTime(double time, double scale) {
    RenderRequest request;
    request.time = time;
    request.scaleX = request.scaleY = scale;
    return request;
}

HostImage wave(int width, int height, float phase, float alpha) {
    HostImage image(width, height);
    image.fill([&](int x, int y) {
        // At x=0, y=0 with phase 0 the pixel is {0.5, 0.9, 0, alpha}. Red and green stay within
        // 0.1..0.9, and blue grows along the diagonal.
        return orvix::testhost::RGBA {0.5f + 0.4f * std::sin(0.5f * x + phase), 0.5f + 0.4f * std::cos(0.4f * y - phase),
                                      0.02f * static_cast<float>(x + y), alpha};
    });
    return image;
}

HostImage solid(int width, int height, orvix::testhost::RGBA colour, int padding) {
    HostImage image(width, height, padding);
    image.fill(colour);
    return image;
}

std::unique_ptr<orvix::testhost::TestHost> loaded(const char* bundle, const orvix::testhost::HostConfig& config) {
    auto host = std::make_unique<orvix::testhost::TestHost>(config);
    std::string error;
    // These use EXPECT rather than ASSERT so the host is still returned, and the caller sees the
    // recorded failure.
    EXPECT_TRUE(host->loadBinary(bundle, &error)) << error;
    EXPECT_EQ(host->describeAll(), kOfxStatOK);
    return host;
}

OfxStatus flushPluginLog(orvix::testhost::EffectInstance& instance) {
    // Only the first launch fails, and only once. Clearing right after leaves later frames
    // unaffected.
    cudaStandin::injectFailure("cudaLaunchKernel", cudaErrorLaunchFailure, 0, 1);
    const OfxStatus status = instance.renderFrame(atTime(100));
    cudaStandin::clearInjectedFailures();
    return status;
}

}  // namespace gputest
