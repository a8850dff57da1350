#pragma once
// Overlay tests through the test host: a loaded test plug-in, an instance with a frame, and its
// overlay interact.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/OverlayInteract.h"
#include "host/TestHost.h"
#include "render_instance/InstanceTestSupport.h"

namespace overlayhost {

using namespace orvix::testhost;

struct Session {
    std::unique_ptr<TestHost> host;
    std::unique_ptr<EffectInstance> instance;
    std::unique_ptr<OverlayInteract> overlay;

    // A filter instance with an 800 x 600 source, or a transition one (no images).
    static Session open(const std::string& bundle, const HostConfig& config, bool transition = false);

    std::vector<std::string> drawnLabels() const;
    std::vector<DrawCall> calls(DrawCall::Kind kind) const;
    const DrawCall* text(const std::string& label) const;
};

// The host this build mostly pretends to be: OpenFX 1.5 with overlays and the draw suite.
HostConfig overlayHost();

}  // namespace overlayhost
