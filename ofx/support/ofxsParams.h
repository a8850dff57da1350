/*
 * Declares one wrapper class per OFX parameter type, each over a single host parameter handle and
 * its property set. Param holds the name, type, handle and properties that all parameters share,
 * along with label, hint, enabled, secret and parent access. ValueParam adds keyframe queries, and
 * each typed subclass fixes its ParamTypeEnum in its constructor and adds value access.
 * PushButtonParam, GroupParam and PageParam derive from Param directly and so have no keys, while
 * ParametricParam is a ValueParam whose curve calls use a separate suite.
 */
#pragma once
// Parameters of an effect instance. Values are read at the current time
// (getValue: only in instance-changed and interact actions) or at a given time
// (getValueAtTime: what renders use). Failed host calls throw Exception::Suite.

#include <string>

#include "ofxsCore.h"
#include "ofxsPropertySet.h"

namespace OFX {

class Param {
 public:
  Param(const std::string& name, ParamTypeEnum type, OfxParamHandle handle, OfxPropertySetHandle props);
  virtual ~Param() = default;
  // Copying is deleted, so wrappers are held by reference or pointer. The virtual destructor makes
  // deletion through a Param pointer well defined.
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  const std::string& getName() const { return name_; }
  ParamTypeEnum getType() const { return type_; }
  // Maps type_ to its name through mapParamTypeEnumToString.
  const char* getTypeName() const { return mapParamTypeEnumToString(type_); }
  OfxParamHandle getHandle() const { return handle_; }
  // The non-const overload lets callers write any property directly, beyond the setters below.
  PropertySet& getProperties() { return props_; }
  const PropertySet& getProperties() const { return props_; }

  std::string getLabel() const;
  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  std::string getHint() const;
  void setHint(const std::string& hint);
  // Named getIsEnable while its setter is setEnabled; both use the enabled property.
  bool getIsEnable() const;
  void setEnabled(bool enabled);
  bool getIsSecret() const;
  void setIsSecret(bool secret);
  // Write-only: this class has no matching getter.
  void setEvaluateOnChange(bool evaluate);
  std::string getParentName() const;

 protected:
  // Appears in every exception message built by the suite wrappers.
  std::string name_;
  // Set once by the subclass constructor, for example eDoubleParam for DoubleParam.
  ParamTypeEnum type_;
  // Passed as the first argument to every suite call.
  OfxParamHandle handle_;
  // Wraps the property set handle given at construction. All label, hint, default, range and
  // option access goes through it.
  PropertySet props_;
};

// Parameters that hold a value: keyframe access.
class ValueParam : public Param {
 public:
  using Param::Param;
  bool getIsAnimating() const;
  bool getIsAutoKeying() const;
  // Valid key indexes for getKeyTime run from 0 to this count minus one.
  unsigned int getNumKeys() const;
  // Throws Exception::Suite(kOfxStatErrBadIndex) for a key that does not exist.
  double getKeyTime(int nthKey) const;
  // -1 when no key was found.
  int getKeyIndex(double time, KeySearchEnum search) const;
  void deleteKeyAtTime(double time);
  void deleteAllKeys();
};

class DoubleParam : public ValueParam {
 public:
  // Each typed constructor takes name, handle and property set and supplies its own enum, so the
  // stored type always matches the class.
  DoubleParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p) : ValueParam(n, eDoubleParam, h, p) {}
  void getValue(double& value) const;
  double getValue() const;
  void getValueAtTime(double time, double& value) const;
  double getValueAtTime(double time) const;
  void setValue(double value);
  void setValueAtTime(double time, double value);
  double getDefault() const;
  void getRange(double& min, double& max) const;
  // Reads the display min and max, which are separate properties from the hard range returned by
  // getRange.
  void getDisplayRange(double& min, double& max) const;
};

class Double2DParam : public ValueParam {
 public:
  Double2DParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p)
      : ValueParam(n, eDouble2DParam, h, p) {}
  void getValue(double& x, double& y) const;
  // By-value form; it throws in the same cases as the reference form.
  OfxPointD getValue() const;
  void getValueAtTime(double time, double& x, double& y) const;
  OfxPointD getValueAtTime(double time) const;
  void setValue(double x, double y);
  void setValueAtTime(double time, double x, double y);
  OfxPointD getDefault() const;
};

// Unlike Double2DParam, this class has no by-value getters and no default accessor.
class Double3DParam : public ValueParam {
 public:
  Double3DParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p)
      : ValueParam(n, eDouble3DParam, h, p) {}
  void getValue(double& x, double& y, double& z) const;
  void getValueAtTime(double time, double& x, double& y, double& z) const;
  void setValue(double x, double y, double z);
  void setValueAtTime(double time, double x, double y, double z);
};

class RGBParam : public ValueParam {
 public:
  RGBParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p) : ValueParam(n, eRGBParam, h, p) {}
  void getValue(double& r, double& g, double& b) const;
  void getValueAtTime(double time, double& r, double& g, double& b) const;
  void setValue(double r, double g, double b);
  void setValueAtTime(double time, double r, double g, double b);
};

class RGBAParam : public ValueParam {
 public:
  RGBAParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p) : ValueParam(n, eRGBAParam, h, p) {}
  // Every call takes four components in the order r, g, b, a.
  void getValue(double& r, double& g, double& b, double& a) const;
  void getValueAtTime(double time, double& r, double& g, double& b, double& a) const;
  void setValue(double r, double g, double b, double a);
  void setValueAtTime(double time, double r, double g, double b, double a);
};

class IntParam : public ValueParam {
 public:
  IntParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p) : ValueParam(n, eIntParam, h, p) {}
  void getValue(int& value) const;
  int getValue() const;
  void getValueAtTime(double time, int& value) const;
  int getValueAtTime(double time) const;
  void setValue(int value);
  void setValueAtTime(double time, int value);
  int getDefault() const;
  void getRange(int& min, int& max) const;
};

// The value crosses to the host as an int, and the bool API converts it on every call.
class BooleanParam : public ValueParam {
 public:
  BooleanParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p)
      : ValueParam(n, eBooleanParam, h, p) {}
  void getValue(bool& value) const;
  bool getValue() const;
  void getValueAtTime(double time, bool& value) const;
  bool getValueAtTime(double time) const;
  void setValue(bool value);
  void setValueAtTime(double time, bool value);
  bool getDefault() const;
};

// The value is an option index, not the option text; getOption maps an index to its text.
class ChoiceParam : public ValueParam {
 public:
  ChoiceParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p)
      : ValueParam(n, eChoiceParam, h, p) {}
  void getValue(int& index) const;
  int getValue() const;
  void getValueAtTime(double time, int& index) const;
  int getValueAtTime(double time) const;
  void setValue(int index);
  void setValueAtTime(double time, int index);
  int getDefault() const;

  int getNOptions() const;
  // Throws Exception::Suite(kOfxStatErrBadIndex) outside 0..getNOptions()-1.
  std::string getOption(int index) const;
  // Reference form; it throws in the same cases as getOption(int).
  void getOption(int index, std::string& option) const { option = getOption(index); }
  // Appends after the current last option.
  void appendOption(const std::string& option, const std::string& label = std::string());
  void resetOptions();
};

// Reads copy the host's characters into a std::string, so the result outlives the host's buffer.
class StringParam : public ValueParam {
 public:
  StringParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p)
      : ValueParam(n, eStringParam, h, p) {}
  void getValue(std::string& value) const;
  std::string getValue() const;
  void getValueAtTime(double time, std::string& value) const;
  std::string getValueAtTime(double time) const;
  void setValue(const std::string& value);
  void setValueAtTime(double time, const std::string& value);
  std::string getDefault() const;
};

// Has only Param's label and state methods, with no value or keys.
class PushButtonParam : public Param {
 public:
  PushButtonParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p)
      : Param(n, ePushButtonParam, h, p) {}
};

class GroupParam : public Param {
 public:
  GroupParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p) : Param(n, eGroupParam, h, p) {}
  // True when the group's open property is nonzero.
  bool getIsOpen() const;
};

class PageParam : public Param {
 public:
  PageParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p) : Param(n, ePageParam, h, p) {}
};

// Curves, through the host's parametric-parameter suite (throws
// Exception::HostInadequate when the host has none).
class ParametricParam : public ValueParam {
 public:
  // Also inherits ValueParam's keyframe methods. Every curve method takes the curve index as its
  // first argument.
  ParametricParam(const std::string& n, OfxParamHandle h, OfxPropertySetHandle p)
      : ValueParam(n, eParametricParam, h, p) {}
  int getNCurves() const;
  double getValue(int curve, double time, double position) const;
  int getNControlPoints(int curve, double time) const;
  OfxPointD getNthControlPoint(int curve, double time, int nth) const;
  void setNthControlPoint(int curve, double time, int nth, double key, double value, bool addAnimationKey);
  void addControlPoint(int curve, double time, double key, double value, bool addAnimationKey);
  void deleteControlPoint(int curve, int nth);
  void deleteControlPoints(int curve);
};

}  // namespace OFX
