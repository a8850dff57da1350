/*
 * Implements the parameter descriptors declared alongside. Each setter writes straight into the
 * host property set held by its descriptor, one value per dimension for multi-dimensional
 * properties. ParamSetDescriptor::define is the single path that creates descriptors. For a
 * repeated name of the same type it returns the stored descriptor. Otherwise it asks the host to
 * define the parameter through defineRaw, wraps the returned property handle in the matching
 * descriptor class and stores it in descriptors_. Parametric descriptors also fetch a parameter
 * handle, so default curve points can be added later.
 */
#include "ofxsParamDescriptors.h"

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>

#include "ofxParametricParam.h"
#include "ofxsHost.h"
#include "ofxsLog.h"

namespace OFX {
namespace {

// One write a dimension rather than a propSet*N call, so that a refusal names the index the host
// turned down.
void setDoubles(PropertySet& props, const char* property, std::initializer_list<double> values) {
  // Values go in list order from dimension 0: {minX, minY} puts minX at 0 and minY at 1.
  int index = 0;
  for (double value : values) props.propSetDouble(property, value, index++);
}

void setInts(PropertySet& props, const char* property, std::initializer_list<int> values) {
  // Same indexing as setDoubles, for integer properties.
  int index = 0;
  for (int value : values) props.propSetInt(property, value, index++);
}

void setStrings(PropertySet& props, const char* property, std::initializer_list<std::string> values) {
  // Same indexing again, used for per-axis dimension labels.
  int index = 0;
  for (const std::string& value : values) props.propSetString(property, value, index++);
}

}  // namespace

// Name and type are kept for define's duplicate check and for error messages; props_ wraps the
// host's property handle, which every setter writes through.
ParamDescriptor::ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props)
    : name_(name), type_(type), props_(props) {}

void ParamDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }

void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                const std::string& longLabel) {
  // Three separate writes: if the host refuses a later one, the labels before it have already been
  // written.
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel);
  props_.propSetString(kOfxPropLongLabel, longLabel);
}

void ParamDescriptor::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint); }

void ParamDescriptor::setScriptName(const std::string& scriptName) {
  props_.propSetString(kOfxParamPropScriptName, scriptName);
}

// Links by name only, so the group's descriptor must carry the name the host knows it by.
void ParamDescriptor::setParent(const GroupParamDescriptor& group) { setParent(group.getName()); }

void ParamDescriptor::setParent(const std::string& groupName) {
  props_.propSetString(kOfxParamPropParent, groupName);
}

void ParamDescriptor::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }

void ParamDescriptor::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }

void ParamDescriptor::setIcon(const std::string& svgPath, const std::string& pngPath) {
  // Dimension 0 holds the SVG path and dimension 1 the PNG path.
  props_.propSetString(kOfxPropIcon, svgPath, 0);
  props_.propSetString(kOfxPropIcon, pngPath, 1);
}

void ParamDescriptor::setLayoutHint(LayoutHintEnum hint, int padWidth) {
  props_.propSetInt(kOfxParamPropLayoutHint, static_cast<int>(hint), false);
  // The pad width is written only with the no-new-line hint; other hints leave any pad width
  // written earlier as it was.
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
  // Table order must follow CacheInvalidationEnum, because the enum's numeric value is used as the
  // index.
  static const char* const kNames[] = {kOfxParamInvalidateValueChange, kOfxParamInvalidateValueChangeToEnd,
                                       kOfxParamInvalidateAll};
  const auto index = static_cast<std::size_t>(invalidation);
  // Checked before any host call, so a value of 3 or more throws and leaves the property
  // untouched.
  if (index >= sizeof(kNames) / sizeof(kNames[0])) throw std::invalid_argument("unknown cache invalidation");
  props_.propSetString(kOfxParamPropCacheInvalidation, kNames[index]);
}

void BaseDoubleParamDescriptor::setIncrement(double increment) {
  props_.propSetDouble(kOfxParamPropIncrement, increment);
}

void BaseDoubleParamDescriptor::setDigits(int digits) { props_.propSetInt(kOfxParamPropDigits, digits); }

void BaseDoubleParamDescriptor::setDoubleType(DoubleTypeEnum type) {
  props_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeEnumToString(type));
}

void BaseDoubleParamDescriptor::setDefaultCoordinateSystem(CoordinateSystemEnum system) {
  // Only eCoordinatesNormalised selects normalised; any other value writes canonical.
  props_.propSetString(kOfxParamPropDefaultCoordinateSystem,
                       system == eCoordinatesNormalised ? kOfxParamCoordinatesNormalised
                                                        : kOfxParamCoordinatesCanonical);
}

void DoubleParamDescriptor::setDefault(double value) { props_.propSetDouble(kOfxParamPropDefault, value); }

void DoubleParamDescriptor::setRange(double min, double max) {
  // Two host writes: a refused max leaves the new min in place.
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

void Double2DParamDescriptor::setDefault(double x, double y) { setDoubles(props_, kOfxParamPropDefault, {x, y}); }

void Double2DParamDescriptor::setRange(double minX, double minY, double maxX, double maxY) {
  // Minimums go in one property and maximums in another, each indexed by axis, so minY is
  // dimension 1 of kOfxParamPropMin.
  setDoubles(props_, kOfxParamPropMin, {minX, minY});
  setDoubles(props_, kOfxParamPropMax, {maxX, maxY});
}

void Double2DParamDescriptor::setDisplayRange(double minX, double minY, double maxX, double maxY) {
  setDoubles(props_, kOfxParamPropDisplayMin, {minX, minY});
  setDoubles(props_, kOfxParamPropDisplayMax, {maxX, maxY});
}

void Double2DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y) {
  setStrings(props_, kOfxParamPropDimensionLabel, {x, y});
}

void Double3DParamDescriptor::setDefault(double x, double y, double z) {
  setDoubles(props_, kOfxParamPropDefault, {x, y, z});
}

void Double3DParamDescriptor::setRange(double minX, double minY, double minZ, double maxX, double maxY,
                                       double maxZ) {
  // The three-axis forms follow the same layout, with z at dimension 2.
  setDoubles(props_, kOfxParamPropMin, {minX, minY, minZ});
  setDoubles(props_, kOfxParamPropMax, {maxX, maxY, maxZ});
}

void Double3DParamDescriptor::setDisplayRange(double minX, double minY, double minZ, double maxX, double maxY,
                                              double maxZ) {
  setDoubles(props_, kOfxParamPropDisplayMin, {minX, minY, minZ});
  setDoubles(props_, kOfxParamPropDisplayMax, {maxX, maxY, maxZ});
}

void Double3DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y,
                                                 const std::string& z) {
  setStrings(props_, kOfxParamPropDimensionLabel, {x, y, z});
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

void Int2DParamDescriptor::setDefault(int x, int y) { setInts(props_, kOfxParamPropDefault, {x, y}); }

void Int2DParamDescriptor::setRange(int minX, int minY, int maxX, int maxY) {
  setInts(props_, kOfxParamPropMin, {minX, minY});
  setInts(props_, kOfxParamPropMax, {maxX, maxY});
}

void Int2DParamDescriptor::setDisplayRange(int minX, int minY, int maxX, int maxY) {
  setInts(props_, kOfxParamPropDisplayMin, {minX, minY});
  setInts(props_, kOfxParamPropDisplayMax, {maxX, maxY});
}

void Int2DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y) {
  setStrings(props_, kOfxParamPropDimensionLabel, {x, y});
}

void Int3DParamDescriptor::setDefault(int x, int y, int z) { setInts(props_, kOfxParamPropDefault, {x, y, z}); }

void Int3DParamDescriptor::setRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ) {
  // Integer ranges use the same per-axis layout as the double ones.
  setInts(props_, kOfxParamPropMin, {minX, minY, minZ});
  setInts(props_, kOfxParamPropMax, {maxX, maxY, maxZ});
}

void Int3DParamDescriptor::setDisplayRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ) {
  setInts(props_, kOfxParamPropDisplayMin, {minX, minY, minZ});
  setInts(props_, kOfxParamPropDisplayMax, {maxX, maxY, maxZ});
}

void Int3DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y, const std::string& z) {
  setStrings(props_, kOfxParamPropDimensionLabel, {x, y, z});
}

void RGBParamDescriptor::setDefault(double r, double g, double b) {
  // Red, green and blue land at dimensions 0, 1 and 2.
  setDoubles(props_, kOfxParamPropDefault, {r, g, b});
}

void RGBAParamDescriptor::setDefault(double r, double g, double b, double a) {
  // Alpha takes dimension 3 after red, green and blue.
  setDoubles(props_, kOfxParamPropDefault, {r, g, b, a});
}

// Booleans are stored as the integers 1 and 0.
void BooleanParamDescriptor::setDefault(bool value) { props_.propSetInt(kOfxParamPropDefault, value ? 1 : 0); }

// The default is an option index, counted from 0 in appendOption order.
void ChoiceParamDescriptor::setDefault(int index) { props_.propSetInt(kOfxParamPropDefault, index); }

void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& /*label*/) {
  // The current dimension is the next free index: with two options present, the new one is written
  // at index 2 and the property grows by one.
  const int next = props_.propGetDimension(kOfxParamPropChoiceOption);
  props_.propSetString(kOfxParamPropChoiceOption, option, next);
}

// Read back from the host, so options written directly through getPropertySet count too.
int ChoiceParamDescriptor::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption); }

// Returns the option property to the host's default, which sets where the next appendOption
// writes.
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
  // Number of curves; the curve arguments of the setters below index these curves.
  props_.propSetInt(kOfxParamPropParametricDimension, curves);
}

void ParametricParamDescriptor::setRange(double min, double max) {
  // Index 0 is the lower end of the curves' range and index 1 the upper end.
  props_.propSetDouble(kOfxParamPropParametricRange, min, 0);
  props_.propSetDouble(kOfxParamPropParametricRange, max, 1);
}

void ParametricParamDescriptor::setDimensionLabel(const std::string& label, int curve) {
  props_.propSetString(kOfxParamPropDimensionLabel, label, curve);
}

void ParametricParamDescriptor::setUIColour(int curve, const OfxRGBColourD& colour) {
  // Three doubles per curve, packed r, g, b: curve 2 writes indices 6, 7 and 8.
  props_.propSetDouble(kOfxParamPropParametricUIColour, colour.r, curve * 3 + 0);
  props_.propSetDouble(kOfxParamPropParametricUIColour, colour.g, curve * 3 + 1);
  props_.propSetDouble(kOfxParamPropParametricUIColour, colour.b, curve * 3 + 2);
}

bool ParametricParamDescriptor::supportsControlPoints() const {
  // Both are needed: the handle exists only when defineRaw obtained one, and the suite only when
  // the host offers it.
  return handle_ != nullptr && suites().parametric != nullptr;
}

void ParametricParamDescriptor::addControlPoint(int curve, double time, double x, double y, bool addAnimationKey) {
  if (!supportsControlPoints()) {
    throw Exception::HostInadequate("default control points for curve parameter " + name_);
  }
  const OfxStatus status =
      suites().parametric->parametricParamAddControlPoint(handle_, curve, time, x, y, addAnimationKey);
  // Any status other than OK becomes an exception naming the parameter.
  if (status != kOfxStatOK) throw Exception::Suite(status, "adding a control point to " + name_);
}

void GroupParamDescriptor::setOpen(bool open) { props_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

void PageParamDescriptor::appendChild(const char* name) {
  // Same append rule as ChoiceParamDescriptor::appendOption: the current dimension is the next
  // index.
  const int next = props_.propGetDimension(kOfxParamPropPageChild);
  props_.propSetString(kOfxParamPropPageChild, name, next);
}

// The child is listed by name, so the page shows children in the order of these calls.
void PageParamDescriptor::addChild(const ParamDescriptor& child) { appendChild(child.getName().c_str()); }

// Skip markers take a slot in the child list just like a parameter name.
void PageParamDescriptor::addSkipRow() { appendChild(kOfxParamPageSkipRow); }

void PageParamDescriptor::addSkipColumn() { appendChild(kOfxParamPageSkipColumn); }

ParamSetDescriptor::~ParamSetDescriptor() = default;

// Asks the host to create the parameter and returns its property handle, throwing on every failure
// so that define never stores a descriptor without one.
OfxPropertySetHandle ParamSetDescriptor::defineRaw(const std::string& name, ParamTypeEnum type,
                                                   OfxParamHandle* handleOut) {
  const OfxParameterSuiteV1& suite = Private::parameterSuite();
  // Checked before paramDefine, so a set whose handle was never given throws instead of calling
  // the host with null.
  if (paramSet_ == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no parameter set to define " + name);
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = suite.paramDefine(paramSet_, mapParamTypeEnumToString(type), name.c_str(), &props);
  if (status != kOfxStatOK) throw Exception::Suite(status, "defining parameter " + name);
  // An OK status with no property handle is also treated as a failure, since every setter needs
  // the handle.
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
  // The lookup comes before any host call, so a repeated name never reaches paramDefine.
  auto found = descriptors_.find(name);
  if (found != descriptors_.end()) {
    // The cast holds because each define wrapper pairs one descriptor class with one type, so an
    // equal type means the same class.
    if (found->second->getType() == type) return static_cast<D*>(found->second.get());
    Log::error("Parameter '%s' is already defined as %s, not %s", name.c_str(),
               mapParamTypeEnumToString(found->second->getType()), mapParamTypeEnumToString(type));
    return nullptr;
  }
  std::unique_ptr<D> descriptor;
  // Only parametric descriptors ask defineRaw for a parameter handle; the others pass nullptr and
  // skip paramGetHandle.
  if constexpr (std::is_same_v<D, ParametricParamDescriptor>) {
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = defineRaw(name, type, &handle);
    descriptor = std::make_unique<D>(name, props, handle);
  } else {
    descriptor = std::make_unique<D>(name, defineRaw(name, type, nullptr));
  }
  D* result = descriptor.get();
  // Stored only after defineRaw returned, so when the host refuses, descriptors_ stays unchanged.
  descriptors_.emplace(name, std::move(descriptor));
  // The pointer stays valid while the set lives, since the map owns the object through unique_ptr.
  return result;
}

// Each wrapper pairs one descriptor class with one parameter type; define's cast of a stored
// descriptor depends on that pairing.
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

ParametricParamDescriptor* ParamSetDescriptor::defineParametricParam(const std::string& n) {
  return define<ParametricParamDescriptor>(n, eParametricParam);
}

ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const {
  // Only names defined through this set are found, whatever else the host's parameter set holds.
  auto found = descriptors_.find(name);
  return found == descriptors_.end() ? nullptr : found->second.get();
}

}  // namespace OFX
