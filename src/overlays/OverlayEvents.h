#pragma once
// The event records overlays receive. Positions are in the host's canonical coordinates
// (pixels of the full-resolution frame, origin at the lower left).

namespace OFX {

struct OverlayPoint {
    double x = 0.0;
    double y = 0.0;
};

struct OverlayDrawEvent {
    double time = 0.0;
    double pixelScaleX = 1.0;
    double pixelScaleY = 1.0;
};

struct OverlayPenEvent {
    double time = 0.0;
    double x = 0.0;
    double y = 0.0;
    double pixelScaleX = 1.0;
    double pixelScaleY = 1.0;
};

struct OverlayKeyEvent {
    double time = 0.0;
    int keySymbol = 0;  // an OpenFX key symbol (kOfxKey_*)
};

}  // namespace OFX
