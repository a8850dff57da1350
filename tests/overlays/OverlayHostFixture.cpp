/*
 * Builds the sessions for the overlay tests. overlayHost pins the resolved host configuration to
 * API 1.5. Session::open loads a bundle and creates a filter or transition instance with an 800 x
 * 600 frame, plus a solid 0.2 grey Source in the filter context, and then the instance's overlay
 * interact. The three query helpers scan the overlay's recorded draw calls, so they need a session
 * whose overlay exists.
 */
#include "OverlayHostFixture.h"

namespace overlayhost {

HostConfig overlayHost()
{
    HostConfig config = HostConfig::resolve();
    config.apiVersion = {1, 5};
    return config;
}

Session Session::open(const std::string& bundle, const HostConfig& config, bool transition)
{
    Session s;
    s.host = instancetest::loadedHost(bundle, config);
    OfxStatus status = kOfxStatOK;
    s.instance = s.host->createInstance(transition ? kOfxImageEffectContextTransition : kOfxImageEffectContextFilter,
                                        &status);
    EXPECT_NE(s.instance, nullptr) << "status " << status;
    // With no instance, the session comes back without an overlay.
    if (s.instance == nullptr) return s;
    s.instance->setFrameSize(800, 600);
    if (!transition) s.instance->setInputImage("Source", instancetest::solidImage(800, 600, 0.2f, 0.2f, 0.2f));
    s.overlay = s.instance->createOverlay(&status);
    return s;
}

std::vector<std::string> Session::drawnLabels() const
{
    std::vector<std::string> labels;
    for (const DrawCall& call : overlay->drawCalls())
        if (call.kind == DrawCall::Kind::DrawText) labels.push_back(call.text);
    return labels;
}

std::vector<DrawCall> Session::calls(DrawCall::Kind kind) const
{
    std::vector<DrawCall> out;
    for (const DrawCall& call : overlay->drawCalls())
        if (call.kind == kind) out.push_back(call);
    return out;
}

const DrawCall* Session::text(const std::string& label) const
{
    for (const DrawCall& call : overlay->drawCalls())
        if (call.kind == DrawCall::Kind::DrawText && call.text == label) return &call;
    return nullptr;
}

}  // namespace overlayhost
