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

// A kind with several handles: which one the drag holds, kNone outside a drag.
class MultiHandleOverlay : public OverlayBase {
public:
    static constexpr int kNone = 0;
    using OverlayBase::OverlayBase;
    int grabbed() const { return grabbed_; }

protected:
    // Starts the drag of `handle`, inside one undo block named `label`.
    void grab(int handle, const std::string& label)
    {
        beginDrag(label);
        grabbed_ = handle;
    }
    void releaseGrab() override { grabbed_ = kNone; }

    int grabbed_ = kNone;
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

class RadiusOverlay : public OverlayBase {
public:
    RadiusOverlay(OverlayParamHost* host, std::string param, std::string center);
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;

private:
    std::string param_;
    std::string center_;
};

class Scale2DOverlay : public MultiHandleOverlay {
public:
    enum Handle { kX = 1, kY = 2, kCorner = 3 };
    Scale2DOverlay(OverlayParamHost* host, std::string param, std::string center);
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;

private:
    std::string param_;
    std::string center_;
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

class EllipseOverlay : public MultiHandleOverlay {
public:
    enum Handle { kX = 1, kY = 2 };
    EllipseOverlay(OverlayParamHost* host, std::string param, std::string center);
    void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;

private:
    std::string param_;
    std::string center_;
};

class LineOverlay : public MultiHandleOverlay {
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
