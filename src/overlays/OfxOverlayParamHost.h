#pragma once
// OverlayParamHost over an effect instance's OpenFX parameters and clips. Double and 2-D double
// parameters are fetched once and kept (a missing one is remembered as missing); host failures
// and wrong types answer false and never escape.

#include <map>
#include <string>

#include "overlays/OverlayParamHost.h"

namespace OFX {

class ImageEffect;
class DoubleParam;
class Double2DParam;

class OfxOverlayParamHost : public OverlayParamHost {
public:
    explicit OfxOverlayParamHost(ImageEffect* effect) : effect_(effect) {}

    bool getDouble2D(const std::string& name, double time, double& x, double& y) override;
    bool setDouble2D(const std::string& name, double x, double y) override;
    bool getDouble(const std::string& name, double time, double& value) override;
    bool setDouble(const std::string& name, double value) override;
    bool getNumber(const std::string& name, double time, double& value) override;
    bool getBool(const std::string& name, double time, bool& value) override;
    void beginEdit(const std::string& label) override;
    void endEdit() override;
    bool getSourceSize(double time, double& width, double& height) override;
    // "Source", else "SourceFrom" (the transition context), else the output clip, each when it
    // is connected and has an area.
    bool getSourceRegion(double time, OverlayRegion& region) override;

    ImageEffect* getEffect() const { return effect_; }

private:
    DoubleParam* doubleParam(const std::string& name);
    Double2DParam* double2DParam(const std::string& name);

    ImageEffect* effect_;
    std::map<std::string, DoubleParam*> doubles_;      // null: not there
    std::map<std::string, Double2DParam*> doubles2D_;  // null: not there
};

// The clip region overlays map onto, or false when no clip gives one (see getSourceRegion).
bool overlayImageRegion(ImageEffect& effect, double time, OverlayRegion& region);

}  // namespace OFX
