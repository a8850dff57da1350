/*
 * Answers the overlays' parameter and clip questions from an OpenFX effect instance. Every host
 * call is wrapped so that an exception becomes a false answer, which leaves the caller's defaults
 * in place; undo-block failures are logged instead. Double and 2-D double parameters go through
 * per-name caches filled on first use, while getNumber and getBool look up the type on each call.
 * The image region comes from the first connected clip with a positive area among Source,
 * SourceFrom and the output.
 */
#include "overlays/OfxOverlayParamHost.h"

#include "core/Logger.h"
#include "ofxsImageEffect.h"

namespace OFX {

namespace {

// A clip's region when the clip exists, is connected and has an area.
bool connectedClipRegion(ImageEffect& effect, const char* clipName, double time, OverlayRegion& region)
{
    Clip* clip = effect.fetchClip(clipName);
    if (clip == nullptr || !clip->isConnected()) {
        return false;
    }
    const OfxRectD rod = clip->getRegionOfDefinition(time);
    // The negated greater-than rejects a zero, negative or NaN width or height alike.
    if (!(rod.x2 - rod.x1 > 0.0) || !(rod.y2 - rod.y1 > 0.0)) {
        return false;
    }
    region = OverlayRegion{rod.x1, rod.y1, rod.x2, rod.y2};
    return true;
}

bool tryClipRegion(ImageEffect& effect, const char* clipName, double time, OverlayRegion& region)
{
    try {
        return connectedClipRegion(effect, clipName, time, region);
    } catch (...) {
        return false;  // no such clip in this context, or the host refused
    }
}

}  // namespace

bool overlayImageRegion(ImageEffect& effect, double time, OverlayRegion& region)
{
    // The transition context has no "Source": its outgoing clip, else the output, gives the frame.
    return tryClipRegion(effect, "Source", time, region) || tryClipRegion(effect, "SourceFrom", time, region) ||
           tryClipRegion(effect, kOfxImageEffectOutputClipName, time, region);
}

DoubleParam* OfxOverlayParamHost::doubleParam(const std::string& name)
{
    if (effect_ == nullptr || name.empty()) {
        return nullptr;
    }
    // Each name is fetched from the effect once; a failed fetch is cached as null, so on later
    // events a missing parameter costs only a map lookup.
    const auto found = doubles_.find(name);
    if (found != doubles_.end()) {
        return found->second;
    }
    DoubleParam* param = nullptr;
    try {
        param = effect_->fetchDoubleParam(name);
    } catch (...) {
        param = nullptr;
    }
    doubles_[name] = param;
    return param;
}

Double2DParam* OfxOverlayParamHost::double2DParam(const std::string& name)
{
    if (effect_ == nullptr || name.empty()) {
        return nullptr;
    }
    const auto found = doubles2D_.find(name);
    if (found != doubles2D_.end()) {
        return found->second;
    }
    Double2DParam* param = nullptr;
    try {
        param = effect_->fetchDouble2DParam(name);
    } catch (...) {
        param = nullptr;
    }
    doubles2D_[name] = param;
    return param;
}

bool OfxOverlayParamHost::getDouble2D(const std::string& name, double time, double& x, double& y)
{
    Double2DParam* param = double2DParam(name);
    if (param == nullptr) {
        return false;
    }
    try {
        double vx = 0.0;
        double vy = 0.0;
        // The values land in locals first, so x and y stay untouched when the host throws during
        // the read.
        param->getValueAtTime(time, vx, vy);
        x = vx;
        y = vy;
        return true;
    } catch (...) {
        return false;
    }
}

bool OfxOverlayParamHost::setDouble2D(const std::string& name, double x, double y)
{
    Double2DParam* param = double2DParam(name);
    if (param == nullptr) {
        return false;
    }
    try {
        // No time is passed here: the write goes through the parameter's plain setValue.
        param->setValue(x, y);
        return true;
    } catch (...) {
        return false;
    }
}

bool OfxOverlayParamHost::getDouble(const std::string& name, double time, double& value)
{
    DoubleParam* param = doubleParam(name);
    if (param == nullptr) {
        return false;
    }
    try {
        double v = 0.0;
        param->getValueAtTime(time, v);
        value = v;
        return true;
    } catch (...) {
        return false;
    }
}

bool OfxOverlayParamHost::setDouble(const std::string& name, double value)
{
    DoubleParam* param = doubleParam(name);
    if (param == nullptr) {
        return false;
    }
    try {
        param->setValue(value);
        return true;
    } catch (...) {
        return false;
    }
}

bool OfxOverlayParamHost::getNumber(const std::string& name, double time, double& value)
{
    if (effect_ == nullptr || name.empty()) {
        return false;
    }
    try {
        // Asking for the type first keeps a wrong-type fetch (an exception) off the normal path.
        switch (effect_->getParamType(name)) {
            // A choice gives its option index, an integer or double its value and a boolean 1 or
            // 0; any other type answers false, which a condition reads as visible.
            case eChoiceParam: value = effect_->fetchChoiceParam(name)->getValueAtTime(time); return true;
            case eIntParam: value = effect_->fetchIntParam(name)->getValueAtTime(time); return true;
            case eDoubleParam: value = effect_->fetchDoubleParam(name)->getValueAtTime(time); return true;
            case eBooleanParam: value = effect_->fetchBooleanParam(name)->getValueAtTime(time) ? 1.0 : 0.0; return true;
            default: return false;
        }
    } catch (...) {
        return false;
    }
}

bool OfxOverlayParamHost::getBool(const std::string& name, double time, bool& value)
{
    if (effect_ == nullptr || name.empty()) {
        return false;
    }
    try {
        // Only boolean parameters answer, so a number parameter named by a bare condition is never
        // read as true or false.
        if (effect_->getParamType(name) != eBooleanParam) {
            return false;
        }
        value = effect_->fetchBooleanParam(name)->getValueAtTime(time);
        return true;
    } catch (...) {
        return false;
    }
}

void OfxOverlayParamHost::beginEdit(const std::string& label)
{
    if (effect_ == nullptr) {
        return;
    }
    try {
        // A failure is logged rather than thrown, so the drag still goes ahead, only without an
        // undo block.
        effect_->beginEditBlock(label);
    } catch (const std::exception& e) {
        Logger::getInstance().log(LOG_ERROR, "Could not open the undo block '%s': %s", label.c_str(), e.what());
    } catch (...) {
        Logger::getInstance().log(LOG_ERROR, "Could not open the undo block '%s'", label.c_str());
    }
}

void OfxOverlayParamHost::endEdit()
{
    if (effect_ == nullptr) {
        return;
    }
    try {
        effect_->endEditBlock();
    } catch (const std::exception& e) {
        Logger::getInstance().log(LOG_ERROR, "Could not close an undo block: %s", e.what());
    } catch (...) {
        Logger::getInstance().log(LOG_ERROR, "Could not close an undo block");
    }
}

bool OfxOverlayParamHost::getSourceRegion(double time, OverlayRegion& region)
{
    return effect_ != nullptr && overlayImageRegion(*effect_, time, region);
}

bool OfxOverlayParamHost::getSourceSize(double time, double& width, double& height)
{
    OverlayRegion region;
    if (!getSourceRegion(time, region)) {
        return false;
    }
    // A region from 0,0 to 1920,1080 gives 1920 by 1080; an offset region keeps only its extent.
    width = region.x2 - region.x1;
    height = region.y2 - region.y1;
    return true;
}

}  // namespace OFX
