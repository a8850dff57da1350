#pragma once
// How overlays reach the effect's parameters, undo blocks and image size. Overlays never call the
// OpenFX suites themselves, so their logic runs against any implementation of this interface
// (OfxOverlayParamHost over the instance; a fake in the tests).

#include <string>

namespace OFX {

// A region in canonical coordinates.
struct OverlayRegion {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 1920.0;
    double y2 = 1080.0;
};

class OverlayParamHost {
public:
    virtual ~OverlayParamHost() = default;

    // Every call answers false when the parameter is missing, of another type or cannot be read.
    virtual bool getDouble2D(const std::string& name, double time, double& x, double& y) = 0;
    virtual bool setDouble2D(const std::string& name, double x, double y) = 0;
    virtual bool getDouble(const std::string& name, double time, double& value) = 0;
    virtual bool setDouble(const std::string& name, double value) = 0;
    // A choice (its index), int, double or boolean (1 or 0) parameter, tried in that order.
    virtual bool getNumber(const std::string& name, double time, double& value) = 0;
    virtual bool getBool(const std::string& name, double time, bool& value) = 0;
    // One undo step for the edits in between.
    virtual void beginEdit(const std::string& label) = 0;
    virtual void endEdit() = 0;
    // Width and height of the image the overlays are drawn over; false keeps the caller's size.
    virtual bool getSourceSize(double time, double& width, double& height) = 0;
    // The same image's region with its origin. By default the size at the origin (0, 0).
    virtual bool getSourceRegion(double time, OverlayRegion& region);
};

inline bool OverlayParamHost::getSourceRegion(double time, OverlayRegion& region)
{
    double width = 0.0;
    double height = 0.0;
    if (!getSourceSize(time, width, height)) {
        return false;
    }
    region = OverlayRegion{0.0, 0.0, width, height};
    return true;
}

}  // namespace OFX
