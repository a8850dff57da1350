#pragma once
// The overlay kinds an effect definition can declare. Each draws a handle for one or two effect
// parameters and turns one drag of the pen into edits inside one undo block. Distances are
// canonical pixels; handle sizes scale with the event's pixel scale, hit tolerances do not.

#include <string>

#include "overlays/OverlayBase.h"

namespace OFX {

enum class PointStyle { Crosshair = 0, Target = 1, Cross = 2, Diamond = 3, Axis = 4, Dot = 5, Sun = 6 };

// Lower-cased style name; empty or unknown gives Crosshair.
PointStyle parsePointStyle(const std::string& style);

// A size parameter drawn around a position parameter: a radius, a scale box or an ellipse.
class CenteredSizeOverlay : public OverlayBase {
public:
    CenteredSizeOverlay(OverlayParamHost* host, std::string param, std::string center);

protected:
    // The size, or `fallback` when it cannot be read.
    double size(double time, double fallback) const;
    void size2D(double time, double fallback, double& x, double& y) const;

    std::string param_;
    std::string center_;
};

class PointOverlay : public OverlayBase {
public:
    PointOverlay(OverlayParamHost* host, std::string param, PointStyle style);
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    PointStyle style() const { return style_; }

private:
    std::string param_;
    PointStyle style_;
    double dragX_ = 0.5;  // normalised
    double dragY_ = 0.5;
};

class RadiusOverlay : public CenteredSizeOverlay {
public:
    using CenteredSizeOverlay::CenteredSizeOverlay;
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
};

class Scale2DOverlay : public CenteredSizeOverlay {
public:
    enum Handle { kX = 1, kY = 2, kCorner = 3 };
    using CenteredSizeOverlay::CenteredSizeOverlay;
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
};

class VSliderOverlay : public OverlayBase {
public:
    VSliderOverlay(OverlayParamHost* host, std::string param, double fixedX);
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;

private:
    std::string param_;
    double fixedX_;
};

class VectorOverlay : public OverlayBase {
public:
    VectorOverlay(OverlayParamHost* host, std::string direction, std::string center, std::string magnitude,
                  double fixedMagnitude);
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;

private:
    struct Geometry {
        OverlayPoint center;
        OverlayPoint tip;
        double angle = 0.0;  // radians
        double length = 0.0;
    };
    Geometry geometry(double time) const;
    std::string direction_;
    std::string center_;
    std::string magnitude_;
    double fixedMagnitude_;
};

class EllipseOverlay : public CenteredSizeOverlay {
public:
    enum Handle { kX = 1, kY = 2 };
    using CenteredSizeOverlay::CenteredSizeOverlay;
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
};

class LineOverlay : public OverlayBase {
public:
    enum Handle { kRotate = 1, kMove = 2 };
    LineOverlay(OverlayParamHost* host, std::string center, std::string angle);
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;

private:
    std::string center_;
    std::string angle_;
    double grabAngle_ = 0.0;
};

}  // namespace OFX
