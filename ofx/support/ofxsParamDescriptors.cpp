#include "ofxsParamDescriptors.h"

#include "ofxParametricParam.h"
#include "ofxsHost.h"
#include "ofxsLog.h"

namespace OFX {

ParamDescriptor::ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props)
    : name_(name), type_(type), props_(props) {}

void ParamDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel);
  props_.propSetString(kOfxPropLongLabel, longLabel);
}

void ParamDescriptor::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint); }

void ParamDescriptor::setScriptName(const std::string& scriptName) {
  props_.propSetString(kOfxParamPropScriptName, scriptName);
}

void ParamDescriptor::setParent(const GroupParamDescriptor& group) { setParent(group.getName()); }

void ParamDescriptor::setParent(const std::string& groupName) {
  props_.propSetString(kOfxParamPropParent, groupName);
}

void ParamDescriptor::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }

void ParamDescriptor::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }

void ParamDescriptor::setIcon(const std::string& svgPath, const std::string& pngPath) {
  props_.propSetString(kOfxPropIcon, svgPath, 0);
  props_.propSetString(kOfxPropIcon, pngPath, 1);
}

void ParamDescriptor::setLayoutHint(LayoutHintEnum hint, int padWidth) {
  props_.propSetInt(kOfxParamPropLayoutHint, static_cast<int>(hint), false);
  if (hint == eLayoutHintNoNewLine) props_.propSetInt(kOfxParamPropLayoutPadWidth, padWidth, false);
}

void ValueParamDescriptor::setAnimates(bool animates) { props_.propSetInt(kOfxParamPropAnimates, animates ? 1 : 0); }

void ValueParamDescriptor::setCanUndo(bool canUndo) { props_.propSetInt(kOfxParamPropCanUndo, canUndo ? 1 : 0); }

void ValueParamDescriptor::setIsPersistent(bool persistent) {
  props_.propSetInt(kOfxParamPropPersistant, persistent ? 1 : 0);
}

void ValueParamDescriptor::setEvaluateOnChange(bool evaluate) {
  props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0);
}

void ValueParamDescriptor::setCacheInvalidation(CacheInvalidationEnum invalidation) {
  static const char* const kNames[] = {kOfxParamInvalidateValueChange, kOfxParamInvalidateValueChangeToEnd,
                                       kOfxParamInvalidateAll};
  props_.propSetString(kOfxParamPropCacheInvalidation, kNames[static_cast<int>(invalidation)]);
}

void BaseDoubleParamDescriptor::setIncrement(double increment) {
  props_.propSetDouble(kOfxParamPropIncrement, increment);
}

void BaseDoubleParamDescriptor::setDigits(int digits) { props_.propSetInt(kOfxParamPropDigits, digits); }

void BaseDoubleParamDescriptor::setDoubleType(DoubleTypeEnum type) {
  props_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeEnumToString(type));
}

void BaseDoubleParamDescriptor::setDefaultCoordinateSystem(CoordinateSystemEnum system) {
  props_.propSetString(kOfxParamPropDefaultCoordinateSystem,
                       system == eCoordinatesNormalised ? kOfxParamCoordinatesNormalised
                                                        : kOfxParamCoordinatesCanonical);
}

void DoubleParamDescriptor::setDefault(double value) { props_.propSetDouble(kOfxParamPropDefault, value); }

void DoubleParamDescriptor::setRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropMin, min);
  props_.propSetDouble(kOfxParamPropMax, max);
}

void DoubleParamDescriptor::setDisplayRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropDisplayMin, min);
  props_.propSetDouble(kOfxParamPropDisplayMax, max);
}

void DoubleParamDescriptor::setShowTimeMarker(bool show) {
  props_.propSetInt(kOfxParamPropShowTimeMarker, show ? 1 : 0);
}

void Double2DParamDescriptor::setDefault(double x, double y) {
  props_.propSetDouble(kOfxParamPropDefault, x, 0);
  props_.propSetDouble(kOfxParamPropDefault, y, 1);
}

void Double2DParamDescriptor::setRange(double minX, double minY, double maxX, double maxY) {
  props_.propSetDouble(kOfxParamPropMin, minX, 0);
  props_.propSetDouble(kOfxParamPropMin, minY, 1);
  props_.propSetDouble(kOfxParamPropMax, maxX, 0);
  props_.propSetDouble(kOfxParamPropMax, maxY, 1);
}

void Double2DParamDescriptor::setDisplayRange(double minX, double minY, double maxX, double maxY) {
  props_.propSetDouble(kOfxParamPropDisplayMin, minX, 0);
  props_.propSetDouble(kOfxParamPropDisplayMin, minY, 1);
  props_.propSetDouble(kOfxParamPropDisplayMax, maxX, 0);
  props_.propSetDouble(kOfxParamPropDisplayMax, maxY, 1);
}

void Double2DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y) {
  props_.propSetString(kOfxParamPropDimensionLabel, x, 0);
  props_.propSetString(kOfxParamPropDimensionLabel, y, 1);
}

void Double3DParamDescriptor::setDefault(double x, double y, double z) {
  props_.propSetDouble(kOfxParamPropDefault, x, 0);
  props_.propSetDouble(kOfxParamPropDefault, y, 1);
  props_.propSetDouble(kOfxParamPropDefault, z, 2);
}

void Double3DParamDescriptor::setRange(double minX, double minY, double minZ, double maxX, double maxY,
                                       double maxZ) {
  props_.propSetDouble(kOfxParamPropMin, minX, 0);
  props_.propSetDouble(kOfxParamPropMin, minY, 1);
  props_.propSetDouble(kOfxParamPropMin, minZ, 2);
  props_.propSetDouble(kOfxParamPropMax, maxX, 0);
  props_.propSetDouble(kOfxParamPropMax, maxY, 1);
  props_.propSetDouble(kOfxParamPropMax, maxZ, 2);
}

void Double3DParamDescriptor::setDisplayRange(double minX, double minY, double minZ, double maxX, double maxY,
                                              double maxZ) {
  props_.propSetDouble(kOfxParamPropDisplayMin, minX, 0);
  props_.propSetDouble(kOfxParamPropDisplayMin, minY, 1);
  props_.propSetDouble(kOfxParamPropDisplayMin, minZ, 2);
  props_.propSetDouble(kOfxParamPropDisplayMax, maxX, 0);
  props_.propSetDouble(kOfxParamPropDisplayMax, maxY, 1);
  props_.propSetDouble(kOfxParamPropDisplayMax, maxZ, 2);
}

void Double3DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y,
                                                 const std::string& z) {
  props_.propSetString(kOfxParamPropDimensionLabel, x, 0);
  props_.propSetString(kOfxParamPropDimensionLabel, y, 1);
  props_.propSetString(kOfxParamPropDimensionLabel, z, 2);
}

void IntParamDescriptor::setDefault(int value) { props_.propSetInt(kOfxParamPropDefault, value); }

void IntParamDescriptor::setRange(int min, int max) {
  props_.propSetInt(kOfxParamPropMin, min);
  props_.propSetInt(kOfxParamPropMax, max);
}

void IntParamDescriptor::setDisplayRange(int min, int max) {
  props_.propSetInt(kOfxParamPropDisplayMin, min);
  props_.propSetInt(kOfxParamPropDisplayMax, max);
}

void Int2DParamDescriptor::setDefault(int x, int y) {
  props_.propSetInt(kOfxParamPropDefault, x, 0);
  props_.propSetInt(kOfxParamPropDefault, y, 1);
}

void Int2DParamDescriptor::setRange(int minX, int minY, int maxX, int maxY) {
  props_.propSetInt(kOfxParamPropMin, minX, 0);
  props_.propSetInt(kOfxParamPropMin, minY, 1);
  props_.propSetInt(kOfxParamPropMax, maxX, 0);
  props_.propSetInt(kOfxParamPropMax, maxY, 1);
}

void Int2DParamDescriptor::setDisplayRange(int minX, int minY, int maxX, int maxY) {
  props_.propSetInt(kOfxParamPropDisplayMin, minX, 0);
  props_.propSetInt(kOfxParamPropDisplayMin, minY, 1);
  props_.propSetInt(kOfxParamPropDisplayMax, maxX, 0);
  props_.propSetInt(kOfxParamPropDisplayMax, maxY, 1);
}

void Int2DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y) {
  props_.propSetString(kOfxParamPropDimensionLabel, x, 0);
  props_.propSetString(kOfxParamPropDimensionLabel, y, 1);
}

void Int3DParamDescriptor::setDefault(int x, int y, int z) {
  props_.propSetInt(kOfxParamPropDefault, x, 0);
  props_.propSetInt(kOfxParamPropDefault, y, 1);
  props_.propSetInt(kOfxParamPropDefault, z, 2);
}

void Int3DParamDescriptor::setRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ) {
  props_.propSetInt(kOfxParamPropMin, minX, 0);
  props_.propSetInt(kOfxParamPropMin, minY, 1);
  props_.propSetInt(kOfxParamPropMin, minZ, 2);
  props_.propSetInt(kOfxParamPropMax, maxX, 0);
  props_.propSetInt(kOfxParamPropMax, maxY, 1);
  props_.propSetInt(kOfxParamPropMax, maxZ, 2);
}

void Int3DParamDescriptor::setDisplayRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ) {
  props_.propSetInt(kOfxParamPropDisplayMin, minX, 0);
  props_.propSetInt(kOfxParamPropDisplayMin, minY, 1);
  props_.propSetInt(kOfxParamPropDisplayMin, minZ, 2);
  props_.propSetInt(kOfxParamPropDisplayMax, maxX, 0);
  props_.propSetInt(kOfxParamPropDisplayMax, maxY, 1);
  props_.propSetInt(kOfxParamPropDisplayMax, maxZ, 2);
}

void Int3DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y, const std::string& z) {
  props_.propSetString(kOfxParamPropDimensionLabel, x, 0);
  props_.propSetString(kOfxParamPropDimensionLabel, y, 1);
  props_.propSetString(kOfxParamPropDimensionLabel, z, 2);
}

void RGBParamDescriptor::setDefault(double r, double g, double b) {
  props_.propSetDouble(kOfxParamPropDefault, r, 0);
  props_.propSetDouble(kOfxParamPropDefault, g, 1);
  props_.propSetDouble(kOfxParamPropDefault, b, 2);
}

void RGBAParamDescriptor::setDefault(double r, double g, double b, double a) {
  props_.propSetDouble(kOfxParamPropDefault, r, 0);
  props_.propSetDouble(kOfxParamPropDefault, g, 1);
  props_.propSetDouble(kOfxParamPropDefault, b, 2);
  props_.propSetDouble(kOfxParamPropDefault, a, 3);
}

void BooleanParamDescriptor::setDefault(bool value) { props_.propSetInt(kOfxParamPropDefault, value ? 1 : 0); }

void ChoiceParamDescriptor::setDefault(int index) { props_.propSetInt(kOfxParamPropDefault, index); }

void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& /*label*/) {
  const int next = props_.propGetDimension(kOfxParamPropChoiceOption);
  props_.propSetString(kOfxParamPropChoiceOption, option, next);
}

int ChoiceParamDescriptor::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption); }

void ChoiceParamDescriptor::resetOptions() { props_.propReset(kOfxParamPropChoiceOption); }

void StringParamDescriptor::setDefault(const std::string& value) {
  props_.propSetString(kOfxParamPropDefault, value);
}

void StringParamDescriptor::setStringType(StringTypeEnum type) {
  props_.propSetString(kOfxParamPropStringMode, mapStringTypeEnumToString(type));
}

void StringParamDescriptor::setFilePathExists(bool mustExist) {
  props_.propSetInt(kOfxParamPropStringFilePathExists, mustExist ? 1 : 0);
}

void ParametricParamDescriptor::setDimension(int curves) {
  props_.propSetInt(kOfxParamPropParametricDimension, curves);
}

void ParametricParamDescriptor::setRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropParametricRange, min, 0);
  props_.propSetDouble(kOfxParamPropParametricRange, max, 1);
}

void ParametricParamDescriptor::setDimensionLabel(const std::string& label, int curve) {
  props_.propSetString(kOfxParamPropDimensionLabel, label, curve);
}

void ParametricParamDescriptor::setUIColour(int curve, const OfxRGBColourD& colour) {
  props_.propSetDouble(kOfxParamPropParametricUIColour, colour.r, curve * 3 + 0);
  props_.propSetDouble(kOfxParamPropParametricUIColour, colour.g, curve * 3 + 1);
  props_.propSetDouble(kOfxParamPropParametricUIColour, colour.b, curve * 3 + 2);
}

bool ParametricParamDescriptor::supportsControlPoints() const {
  return handle_ != nullptr && suites().parametric != nullptr;
}

void ParametricParamDescriptor::addControlPoint(int curve, double time, double x, double y, bool addAnimationKey) {
  if (!supportsControlPoints()) {
    throw Exception::HostInadequate("default control points for curve parameter " + name_);
  }
  const OfxStatus status =
      suites().parametric->parametricParamAddControlPoint(handle_, curve, time, x, y, addAnimationKey);
  if (status != kOfxStatOK) throw Exception::Suite(status, "adding a control point to " + name_);
}

void GroupParamDescriptor::setOpen(bool open) { props_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

void PageParamDescriptor::appendChild(const char* name) {
  const int next = props_.propGetDimension(kOfxParamPropPageChild);
  props_.propSetString(kOfxParamPropPageChild, name, next);
}

void PageParamDescriptor::addChild(const ParamDescriptor& child) { appendChild(child.getName().c_str()); }

void PageParamDescriptor::addSkipRow() { appendChild(kOfxParamPageSkipRow); }

void PageParamDescriptor::addSkipColumn() { appendChild(kOfxParamPageSkipColumn); }

ParamSetDescriptor::~ParamSetDescriptor() = default;

OfxPropertySetHandle ParamSetDescriptor::defineRaw(const std::string& name, ParamTypeEnum type,
                                                   OfxParamHandle* handleOut) {
  const OfxParameterSuiteV1& suite = Private::parameterSuite();
  if (paramSet_ == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no parameter set to define " + name);
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = suite.paramDefine(paramSet_, mapParamTypeEnumToString(type), name.c_str(), &props);
  if (status != kOfxStatOK) throw Exception::Suite(status, "defining parameter " + name);
  if (props == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "host gave no properties for " + name);
  if (handleOut != nullptr) {
    // Descriptor handles are needed only for default curves; a host that
    // refuses one simply gets no default control points.
    if (suite.paramGetHandle(paramSet_, name.c_str(), handleOut, nullptr) != kOfxStatOK) *handleOut = nullptr;
  }
  return props;
}

template <class D>
D* ParamSetDescriptor::define(const std::string& name, ParamTypeEnum type) {
  auto found = descriptors_.find(name);
  if (found != descriptors_.end()) {
    if (found->second->getType() == type) return static_cast<D*>(found->second.get());
    Log::error("Parameter '%s' is already defined as %s, not %s", name.c_str(),
               mapParamTypeEnumToString(found->second->getType()), mapParamTypeEnumToString(type));
    return nullptr;
  }
  OfxPropertySetHandle props = defineRaw(name, type, nullptr);
  auto descriptor = std::make_unique<D>(name, props);
  D* result = descriptor.get();
  descriptors_.emplace(name, std::move(descriptor));
  return result;
}

DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& n) {
  return define<DoubleParamDescriptor>(n, eDoubleParam);
}
Double2DParamDescriptor* ParamSetDescriptor::defineDouble2DParam(const std::string& n) {
  return define<Double2DParamDescriptor>(n, eDouble2DParam);
}
Double3DParamDescriptor* ParamSetDescriptor::defineDouble3DParam(const std::string& n) {
  return define<Double3DParamDescriptor>(n, eDouble3DParam);
}
IntParamDescriptor* ParamSetDescriptor::defineIntParam(const std::string& n) {
  return define<IntParamDescriptor>(n, eIntParam);
}
Int2DParamDescriptor* ParamSetDescriptor::defineInt2DParam(const std::string& n) {
  return define<Int2DParamDescriptor>(n, eInt2DParam);
}
Int3DParamDescriptor* ParamSetDescriptor::defineInt3DParam(const std::string& n) {
  return define<Int3DParamDescriptor>(n, eInt3DParam);
}
RGBParamDescriptor* ParamSetDescriptor::defineRGBParam(const std::string& n) {
  return define<RGBParamDescriptor>(n, eRGBParam);
}
RGBAParamDescriptor* ParamSetDescriptor::defineRGBAParam(const std::string& n) {
  return define<RGBAParamDescriptor>(n, eRGBAParam);
}
BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& n) {
  return define<BooleanParamDescriptor>(n, eBooleanParam);
}
ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& n) {
  return define<ChoiceParamDescriptor>(n, eChoiceParam);
}
StringParamDescriptor* ParamSetDescriptor::defineStringParam(const std::string& n) {
  return define<StringParamDescriptor>(n, eStringParam);
}
PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& n) {
  return define<PushButtonParamDescriptor>(n, ePushButtonParam);
}
GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& n) {
  return define<GroupParamDescriptor>(n, eGroupParam);
}
PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& n) {
  return define<PageParamDescriptor>(n, ePageParam);
}

ParametricParamDescriptor* ParamSetDescriptor::defineParametricParam(const std::string& name) {
  auto found = descriptors_.find(name);
  if (found != descriptors_.end()) {
    if (found->second->getType() == eParametricParam) return static_cast<ParametricParamDescriptor*>(found->second.get());
    Log::error("Parameter '%s' is already defined as %s, not %s", name.c_str(),
               mapParamTypeEnumToString(found->second->getType()), kOfxParamTypeParametric);
    return nullptr;
  }
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = defineRaw(name, eParametricParam, &handle);
  auto descriptor = std::make_unique<ParametricParamDescriptor>(name, props, handle);
  ParametricParamDescriptor* result = descriptor.get();
  descriptors_.emplace(name, std::move(descriptor));
  return result;
}

ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const {
  auto found = descriptors_.find(name);
  return found == descriptors_.end() ? nullptr : found->second.get();
}

}  // namespace OFX
