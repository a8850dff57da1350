#pragma once
// OverlayDrawSurface over the host's draw suite, for one draw action. Every call does nothing
// without a draw context or a draw suite.

#include "ofxDrawSuite.h"
#include "overlays/OverlayDrawSurface.h"

namespace OFX {

class OfxDrawSurface : public OverlayDrawSurface {
public:
    // `suite` defaults to the one the host offered on load.
    explicit OfxDrawSurface(OfxDrawContextHandle context);
    OfxDrawSurface(OfxDrawContextHandle context, const OfxDrawSuiteV1* suite) : context_(context), suite_(suite) {}

    void setColor(float r, float g, float b, float a) override;
    void setLineWidth(float width) override;
    void drawLines(const OverlayPoint* points, int count) override;
    void drawEllipse(const OverlayPoint& corner1, const OverlayPoint& corner2) override;
    void drawRectangle(const OverlayPoint& corner1, const OverlayPoint& corner2) override;
    void drawText(const std::string& text, const OverlayPoint& position) override;

    bool usable() const { return context_ != nullptr && suite_ != nullptr; }

private:
    void drawPrimitive(OfxDrawPrimitive primitive, const OverlayPoint* points, int count);
    OfxDrawContextHandle context_;
    const OfxDrawSuiteV1* suite_;
};

}  // namespace OFX
