#pragma once
// What every overlay shares: the parameter host, the drag state, the image region that maps
// normalised positions to canonical pixels, colour, label, visibility condition and the
// coordinate mode in which the effect's 2-D parameters hold positions.
//
// Spaces: parameter space (the effect's values, in the coordinate mode), normalised space (0 to 1
// over the image, origin lower left) and canonical pixels (pen positions arrive in these).

#include <string>

#include "definition/DefinitionRecords.h"
#include "overlays/OverlayCondition.h"
#include "overlays/OverlayDrawSurface.h"
#include "overlays/OverlayEvents.h"
#include "overlays/OverlayParamHost.h"

namespace OFX {

class OverlayBase {
public:
    enum State { kIdle = 0, kHovered = 1, kDragging = 2 };
    static constexpr int kNoHandle = 0;

    explicit OverlayBase(OverlayParamHost* paramHost);
    // An overlay destroyed mid-drag closes its undo block.
    virtual ~OverlayBase();
    OverlayBase(const OverlayBase&) = delete;
    OverlayBase& operator=(const OverlayBase&) = delete;

    virtual void draw(OverlayDrawSurface& surface, const OverlayDrawEvent& event) = 0;
    virtual bool penMotion(const OverlayPenEvent& event) = 0;
    // True: this overlay takes the drag.
    virtual bool penDown(const OverlayPenEvent& event) = 0;
    // Ends a drag (true) or answers false.
    virtual bool penUp(const OverlayPenEvent& event);

    // Ends a drag that will see no pen-up (overlay hidden, focus lost, another pen-down, the
    // interact going away): back to idle and the undo block closed, once.
    void cancelDrag();

    // ---- Setup (by the manager) ----
    void setColor(const OverlayColor& color);
    void setLabel(const std::string& label) { label_ = label; }
    void setCondition(const std::string& condition) { condition_ = OverlayCondition::parse(condition); }
    void setCoordinateMode(OverlayCoordinates mode) { coordinateMode_ = mode; }
    void setProjectRegion(const OverlayRegion& region) { region_ = region; }

    int state() const { return state_; }
    bool isDragging() const { return state_ == kDragging; }
    // Which handle the drag holds, for kinds with several; kNoHandle outside a drag.
    int grabbed() const { return grabbed_; }
    bool editOpen() const { return editOpen_; }
    const std::string& label() const { return label_; }
    const OverlayCondition& condition() const { return condition_; }
    OverlayCoordinates coordinateMode() const { return coordinateMode_; }
    double projectWidth() const { return region_.x2 - region_.x1; }
    double projectHeight() const { return region_.y2 - region_.y1; }
    const OverlayRegion& projectRegion() const { return region_; }

    // ---- Shared operations ----
    // Parameter -> normalised; (0.5, 0.5) and false when it cannot be read.
    bool getParamPosition(const std::string& name, double time, double& nx, double& ny) const;
    bool setParamPosition(const std::string& name, double time, double nx, double ny);
    // The same position in canonical pixels: the image centre when it cannot be read (and
    // `read`, when given, set false).
    OverlayPoint paramPixels(const std::string& name, double time, bool* read = nullptr) const;
    bool setParam2D(const std::string& name, double x, double y);
    OverlayPoint toPixels(double nx, double ny) const;
    OverlayPoint toNormalized(double px, double py) const;
    // A square of +-tolerance canonical pixels (not scaled by the pixel scale).
    static bool hitTest(const OverlayPenEvent& pen, const OverlayPoint& point, double tolerance);
    // Asks the host for the image region; keeps the old one when that fails.
    void refreshProjectSize(double time);
    // The drawing colour: the overlay's (white unless given), highlighted while hovered or dragged.
    void drawColor(float& r, float& g, float& b) const;
    void applyDrawColor(OverlayDrawSurface& surface) const;
    void drawHandle(OverlayDrawSurface& surface, double cx, double cy, double size,
                    const OverlayDrawEvent& event) const;
    void drawLabel(OverlayDrawSurface& surface, double x, double y) const;
    bool isVisible(double time) const;

protected:
    // The common start of a draw or a pen-down: false when the overlay is hidden at `time`;
    // otherwise the image region is brought up to date.
    bool prepareEvent(double time);
    // Dragging, inside one undo block named `label`.
    void beginDrag(const std::string& label);
    // The same, holding `handle`.
    void grab(int handle, const std::string& label);
    // Back to idle; closes the undo block when one is open.
    void endDrag();
    // The common start of a pen-motion: false when not dragging, or when the overlay has become
    // hidden (which ends the drag); otherwise the image region is brought up to date.
    bool dragContinues(double time);

    OverlayParamHost* paramHost_;
    int state_ = kIdle;
    int grabbed_ = kNoHandle;
    OverlayRegion region_;  // 0,0 - 1920,1080 until the host tells otherwise
    float colorR_ = 1.0f;
    float colorG_ = 1.0f;
    float colorB_ = 1.0f;
    bool customColor_ = false;
    std::string label_;
    OverlayCondition condition_;
    OverlayCoordinates coordinateMode_ = OverlayCoordinates::UV;

private:
    bool editOpen_ = false;
};

}  // namespace OFX
