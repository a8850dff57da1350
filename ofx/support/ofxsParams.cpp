/*
 * Implements the parameter classes by forwarding each call to the host. Value, keyframe and
 * control-point calls go through the host's parameter suite or parametric suite, using the
 * parameter's handle. Labels, hints, defaults, ranges and choice options are read and written
 * through the parameter's property set. Every suite status passes through check, which turns
 * anything other than kOfxStatOK into an Exception::Suite naming the operation and the parameter;
 * getKeyIndex alone first maps kOfxStatFailed to -1. Each typed getter has a by-reference form
 * that makes the host call and a by-value form that wraps it.
 */
#include "ofxsParams.h"

#include "ofxParametricParam.h"
#include "ofxsHost.h"

namespace OFX {
namespace {

// Builds the message as the operation followed by the parameter name. For example, check(status,
// "Blur", "reading") throws with "reading of parameter Blur" and the host's status code.
void check(OfxStatus status, const std::string& name, const char* operation) {
  if (status != kOfxStatOK) throw Exception::Suite(status, std::string(operation) + " of parameter " + name);
}

// All value and keyframe calls in this file reach the host through this one suite reference.
const OfxParameterSuiteV1& params() { return Private::parameterSuite(); }

// Looked up on every call rather than cached.
const OfxParametricParameterSuiteV1& parametricSuite() {
  const OfxParametricParameterSuiteV1* suite = suites().parametric;
  // When suites() holds no parametric suite, each ParametricParam method throws here before any
  // curve call reaches the host.
  if (suite == nullptr) throwHostMissingSuiteException(kOfxParametricParameterSuite);
  return *suite;
}

}  // namespace

// Only stores the handle and wraps props in a PropertySet; no host call is made during
// construction.
Param::Param(const std::string& name, ParamTypeEnum type, OfxParamHandle handle, OfxPropertySetHandle props)
    : name_(name), type_(type), handle_(handle), props_(props) {}

std::string Param::getLabel() const { return props_.propGetString(kOfxPropLabel, 0, false); }
void Param::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }
// Makes three separate property writes, in the order label, short label, long label.
void Param::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel);
  props_.propSetString(kOfxPropLongLabel, longLabel);
}
std::string Param::getHint() const { return props_.propGetString(kOfxParamPropHint, 0, false); }
void Param::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint); }
// Any nonzero int counts as enabled, while setEnabled writes exactly 0 or 1; the secret flag below
// follows the same rule.
bool Param::getIsEnable() const { return props_.propGetInt(kOfxParamPropEnabled, 0, false) != 0; }
void Param::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
bool Param::getIsSecret() const { return props_.propGetInt(kOfxParamPropSecret, 0, false) != 0; }
void Param::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
void Param::setEvaluateOnChange(bool evaluate) {
  props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0);
}
std::string Param::getParentName() const { return props_.propGetString(kOfxParamPropParent, 0, false); }

bool ValueParam::getIsAnimating() const { return props_.propGetInt(kOfxParamPropIsAnimating, 0, false) != 0; }
bool ValueParam::getIsAutoKeying() const { return props_.propGetInt(kOfxParamPropIsAutoKeying, 0, false) != 0; }

// The host writes the count through the pointer. On failure check throws, so the initial 0 is
// never returned as a real count.
unsigned int ValueParam::getNumKeys() const {
  unsigned int count = 0;
  check(params().paramGetNumKeys(handle_, &count), name_, "key count");
  return count;
}

double ValueParam::getKeyTime(int nthKey) const {
  // A negative index is rejected before the cast to unsigned int, which would otherwise turn -1
  // into the largest unsigned value. Indexes at or past the key count are passed on for the host
  // to reject, and check reports that failure.
  if (nthKey < 0) throw Exception::Suite(kOfxStatErrBadIndex, "negative key index of parameter " + name_);
  OfxTime time = 0.0;
  check(params().paramGetKeyTime(handle_, static_cast<unsigned int>(nthKey), &time), name_, "key time");
  return time;
}

int ValueParam::getKeyIndex(double time, KeySearchEnum search) const {
  int index = -1;
  // The search direction is handed to the host as the int value of the enum.
  const OfxStatus status = params().paramGetKeyIndex(handle_, time, static_cast<int>(search), &index);
  // Hosts answer "not found" with kOfxStatFailed.
  if (status == kOfxStatFailed) return -1;
  // Any other non-OK status still throws, so a -1 return means only that the host reported no key.
  check(status, name_, "key index");
  return index;
}

// Removes the key at exactly this time; any non-OK status from the host throws.
void ValueParam::deleteKeyAtTime(double time) { check(params().paramDeleteKey(handle_, time), name_, "key deletion"); }

void ValueParam::deleteAllKeys() { check(params().paramDeleteAllKeys(handle_), name_, "deletion of all keys"); }

// Values cross the suite as C varargs: getters take pointers, setters take
// values, always double for double parameters and int for integers.

void DoubleParam::getValue(double& v) const { check(params().paramGetValue(handle_, &v), name_, "reading"); }
// The zero start only gives v a defined value. A failed read throws from the reference form, so
// that zero is never returned; every by-value getter below works the same way.
double DoubleParam::getValue() const {
  double v = 0.0;
  getValue(v);
  return v;
}
void DoubleParam::getValueAtTime(double t, double& v) const {
  check(params().paramGetValueAtTime(handle_, t, &v), name_, "reading");
}
double DoubleParam::getValueAtTime(double t) const {
  double v = 0.0;
  getValueAtTime(t, v);
  return v;
}
void DoubleParam::setValue(double v) { check(params().paramSetValue(handle_, v), name_, "setting"); }
void DoubleParam::setValueAtTime(double t, double v) {
  check(params().paramSetValueAtTime(handle_, t, v), name_, "setting");
}
double DoubleParam::getDefault() const { return props_.propGetDouble(kOfxParamPropDefault); }
void DoubleParam::getRange(double& min, double& max) const {
  // The hard limits come from the min and max properties, read in two separate property calls.
  min = props_.propGetDouble(kOfxParamPropMin);
  max = props_.propGetDouble(kOfxParamPropMax);
}
void DoubleParam::getDisplayRange(double& min, double& max) const {
  min = props_.propGetDouble(kOfxParamPropDisplayMin);
  max = props_.propGetDouble(kOfxParamPropDisplayMax);
}

void Double2DParam::getValue(double& x, double& y) const {
  // Passes one pointer per dimension, x then y, and the host fills both in the same call.
  check(params().paramGetValue(handle_, &x, &y), name_, "reading");
}
OfxPointD Double2DParam::getValue() const {
  OfxPointD p{0.0, 0.0};
  getValue(p.x, p.y);
  return p;
}
void Double2DParam::getValueAtTime(double t, double& x, double& y) const {
  check(params().paramGetValueAtTime(handle_, t, &x, &y), name_, "reading");
}
OfxPointD Double2DParam::getValueAtTime(double t) const {
  OfxPointD p{0.0, 0.0};
  getValueAtTime(t, p.x, p.y);
  return p;
}
void Double2DParam::setValue(double x, double y) { check(params().paramSetValue(handle_, x, y), name_, "setting"); }
void Double2DParam::setValueAtTime(double t, double x, double y) {
  check(params().paramSetValueAtTime(handle_, t, x, y), name_, "setting");
}
OfxPointD Double2DParam::getDefault() const {
  // The default is a two-element property: index 0 is x and index 1 is y.
  return OfxPointD{props_.propGetDouble(kOfxParamPropDefault, 0), props_.propGetDouble(kOfxParamPropDefault, 1)};
}

// Double3DParam, RGBParam and RGBAParam have only by-reference forms. Each passes one pointer or
// one value per component, in the declared order.
void Double3DParam::getValue(double& x, double& y, double& z) const {
  check(params().paramGetValue(handle_, &x, &y, &z), name_, "reading");
}
void Double3DParam::getValueAtTime(double t, double& x, double& y, double& z) const {
  check(params().paramGetValueAtTime(handle_, t, &x, &y, &z), name_, "reading");
}
void Double3DParam::setValue(double x, double y, double z) {
  check(params().paramSetValue(handle_, x, y, z), name_, "setting");
}
void Double3DParam::setValueAtTime(double t, double x, double y, double z) {
  check(params().paramSetValueAtTime(handle_, t, x, y, z), name_, "setting");
}

void RGBParam::getValue(double& r, double& g, double& b) const {
  check(params().paramGetValue(handle_, &r, &g, &b), name_, "reading");
}
void RGBParam::getValueAtTime(double t, double& r, double& g, double& b) const {
  check(params().paramGetValueAtTime(handle_, t, &r, &g, &b), name_, "reading");
}
void RGBParam::setValue(double r, double g, double b) {
  check(params().paramSetValue(handle_, r, g, b), name_, "setting");
}
void RGBParam::setValueAtTime(double t, double r, double g, double b) {
  check(params().paramSetValueAtTime(handle_, t, r, g, b), name_, "setting");
}

void RGBAParam::getValue(double& r, double& g, double& b, double& a) const {
  check(params().paramGetValue(handle_, &r, &g, &b, &a), name_, "reading");
}
void RGBAParam::getValueAtTime(double t, double& r, double& g, double& b, double& a) const {
  check(params().paramGetValueAtTime(handle_, t, &r, &g, &b, &a), name_, "reading");
}
void RGBAParam::setValue(double r, double g, double b, double a) {
  check(params().paramSetValue(handle_, r, g, b, a), name_, "setting");
}
void RGBAParam::setValueAtTime(double t, double r, double g, double b, double a) {
  check(params().paramSetValueAtTime(handle_, t, r, g, b, a), name_, "setting");
}

void IntParam::getValue(int& v) const { check(params().paramGetValue(handle_, &v), name_, "reading"); }
int IntParam::getValue() const {
  int v = 0;
  getValue(v);
  return v;
}
void IntParam::getValueAtTime(double t, int& v) const {
  check(params().paramGetValueAtTime(handle_, t, &v), name_, "reading");
}
int IntParam::getValueAtTime(double t) const {
  int v = 0;
  getValueAtTime(t, v);
  return v;
}
void IntParam::setValue(int v) { check(params().paramSetValue(handle_, v), name_, "setting"); }
void IntParam::setValueAtTime(double t, int v) { check(params().paramSetValueAtTime(handle_, t, v), name_, "setting"); }
int IntParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault); }
void IntParam::getRange(int& min, int& max) const {
  min = props_.propGetInt(kOfxParamPropMin);
  max = props_.propGetInt(kOfxParamPropMax);
}

void BooleanParam::getValue(bool& v) const {
  int raw = 0;
  // Reads into an int rather than into the bool, because the host writes an int through the
  // pointer. Any nonzero value becomes true.
  check(params().paramGetValue(handle_, &raw), name_, "reading");
  v = raw != 0;
}
bool BooleanParam::getValue() const {
  bool v = false;
  getValue(v);
  return v;
}
void BooleanParam::getValueAtTime(double t, bool& v) const {
  int raw = 0;
  check(params().paramGetValueAtTime(handle_, t, &raw), name_, "reading");
  v = raw != 0;
}
bool BooleanParam::getValueAtTime(double t) const {
  bool v = false;
  getValueAtTime(t, v);
  return v;
}
// Passes 1 or 0 as an int, which is the type taken for this parameter.
void BooleanParam::setValue(bool v) { check(params().paramSetValue(handle_, v ? 1 : 0), name_, "setting"); }
void BooleanParam::setValueAtTime(double t, bool v) {
  check(params().paramSetValueAtTime(handle_, t, v ? 1 : 0), name_, "setting");
}
bool BooleanParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault) != 0; }

// The value is the zero-based index of the chosen option, read exactly as for an integer
// parameter.
void ChoiceParam::getValue(int& v) const { check(params().paramGetValue(handle_, &v), name_, "reading"); }
int ChoiceParam::getValue() const {
  int v = 0;
  getValue(v);
  return v;
}
void ChoiceParam::getValueAtTime(double t, int& v) const {
  check(params().paramGetValueAtTime(handle_, t, &v), name_, "reading");
}
int ChoiceParam::getValueAtTime(double t) const {
  int v = 0;
  getValueAtTime(t, v);
  return v;
}
void ChoiceParam::setValue(int v) { check(params().paramSetValue(handle_, v), name_, "setting"); }
void ChoiceParam::setValueAtTime(double t, int v) {
  check(params().paramSetValueAtTime(handle_, t, v), name_, "setting");
}
int ChoiceParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault); }
// The option count is the dimension of the option property, fetched from the host on every call
// rather than kept in a counter.
int ChoiceParam::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption); }
std::string ChoiceParam::getOption(int index) const {
  // For example, with three options, indexes 0 to 2 pass, while 3 or -1 throw kOfxStatErrBadIndex.
  if (index < 0 || index >= getNOptions())
    throw Exception::Suite(kOfxStatErrBadIndex, "option " + std::to_string(index) + " of parameter " + name_);
  return props_.propGetString(kOfxParamPropChoiceOption, index);
}
void ChoiceParam::appendOption(const std::string& option, const std::string& /*label*/) {
  // Writes at index getNOptions(), one past the last option, which grows the property by one. With
  // two options, the new one lands at index 2.
  props_.propSetString(kOfxParamPropChoiceOption, option, getNOptions());
}
// After the reset, later appendOption calls place options starting from the index that
// getNOptions() then reports.
void ChoiceParam::resetOptions() { props_.propReset(kOfxParamPropChoiceOption); }

void StringParam::getValue(std::string& v) const {
  char* raw = nullptr;
  check(params().paramGetValue(handle_, &raw), name_, "reading");
  // raw stays null if the host writes nothing, and that case becomes an empty string.
  v = raw != nullptr ? raw : "";  // host-owned: copy before the next call
}
std::string StringParam::getValue() const {
  std::string v;
  getValue(v);
  return v;
}
void StringParam::getValueAtTime(double t, std::string& v) const {
  char* raw = nullptr;
  check(params().paramGetValueAtTime(handle_, t, &raw), name_, "reading");
  v = raw != nullptr ? raw : "";
}
std::string StringParam::getValueAtTime(double t) const {
  std::string v;
  getValueAtTime(t, v);
  return v;
}
void StringParam::setValue(const std::string& v) {
  // The pointer from c_str() belongs to v, so it is valid only while v is alive and unchanged.
  check(params().paramSetValue(handle_, v.c_str()), name_, "setting");
}
void StringParam::setValueAtTime(double t, const std::string& v) {
  check(params().paramSetValueAtTime(handle_, t, v.c_str()), name_, "setting");
}
std::string StringParam::getDefault() const { return props_.propGetString(kOfxParamPropDefault); }

bool GroupParam::getIsOpen() const { return props_.propGetInt(kOfxParamPropGroupOpen, 0, false) != 0; }

// The curve count comes from the parametric dimension property. The curve indexes passed to the
// methods below go to the host as given.
int ParametricParam::getNCurves() const { return props_.propGetInt(kOfxParamPropParametricDimension, 0, false); }

double ParametricParam::getValue(int curve, double time, double position) const {
  double v = 0.0;
  // Evaluates the curve at position for the given time, and the host writes the result through the
  // pointer.
  check(parametricSuite().parametricParamGetValue(handle_, curve, time, position, &v), name_, "curve value");
  return v;
}

int ParametricParam::getNControlPoints(int curve, double time) const {
  int n = 0;
  // The count is per curve and per time, because the curve itself can be animated.
  check(parametricSuite().parametricParamGetNControlPoints(handle_, curve, time, &n), name_, "control point count");
  return n;
}

OfxPointD ParametricParam::getNthControlPoint(int curve, double time, int nth) const {
  OfxPointD p{0.0, 0.0};
  // The host fills x with the control point's key and y with its value.
  check(parametricSuite().parametricParamGetNthControlPoint(handle_, curve, time, nth, &p.x, &p.y), name_,
        "control point");
  return p;
}

void ParametricParam::setNthControlPoint(int curve, double time, int nth, double key, double value,
                                         bool addAnimationKey) {
  // Replaces control point nth with (key, value) at the given time. addAnimationKey tells the host
  // whether to also record an animation key.
  check(parametricSuite().parametricParamSetNthControlPoint(handle_, curve, time, nth, key, value, addAnimationKey),
        name_, "setting a control point");
}

void ParametricParam::addControlPoint(int curve, double time, double key, double value, bool addAnimationKey) {
  check(parametricSuite().parametricParamAddControlPoint(handle_, curve, time, key, value, addAnimationKey), name_,
        "adding a control point");
}

// Unlike the calls above, deletion takes no time argument.
void ParametricParam::deleteControlPoint(int curve, int nth) {
  check(parametricSuite().parametricParamDeleteControlPoint(handle_, curve, nth), name_, "deleting a control point");
}

void ParametricParam::deleteControlPoints(int curve) {
  // Clears every control point on that one curve.
  check(parametricSuite().parametricParamDeleteAllControlPoints(handle_, curve), name_, "deleting control points");
}

}  // namespace OFX
