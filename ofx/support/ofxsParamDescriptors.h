/*
 * Declares the classes that carry a parameter's describe-time settings, one class per parameter
 * type over a shared base chain: ParamDescriptor for labels, hints and layout,
 * ValueParamDescriptor for animation and caching, BaseDoubleParamDescriptor for floating-point
 * display. Each descriptor holds its name, its type and a PropertySet over the host's property
 * handle. ParamSetDescriptor owns them in a map keyed by name and hands out raw pointers into it.
 * A derived class must give it the host's parameter set handle through setParamSetHandle before
 * any define call.
 */
#pragma once
// Parameter descriptors: what the plug-in declares about each parameter in
// describe-in-context. Every setter writes the host property at once and throws
// when the host refuses it (see PropertySet), except the layout hint, which is
// a non-standard extension that hosts may ignore.

#include <map>
#include <memory>
#include <string>

#include "ofxsCore.h"
#include "ofxsPropertySet.h"

namespace OFX {

// Declared ahead so setParent can take a group descriptor before that class appears.
class GroupParamDescriptor;

// Base of every descriptor. Copying is disabled, so each defined parameter has one object, reached
// through the pointer its ParamSetDescriptor hands out.
class ParamDescriptor {
 public:
  ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props);
  virtual ~ParamDescriptor() = default;
  ParamDescriptor(const ParamDescriptor&) = delete;
  ParamDescriptor& operator=(const ParamDescriptor&) = delete;

  // The name the host and ParamSetDescriptor know the parameter by; setParent and
  // PageParamDescriptor::addChild pass it on.
  const std::string& getName() const { return name_; }
  // Compared by ParamSetDescriptor::define to tell a repeated definition from a type clash.
  ParamTypeEnum getType() const { return type_; }
  // Direct access for properties that have no setter here.
  PropertySet& getPropertySet() { return props_; }
  const PropertySet& getPropertySet() const { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setHint(const std::string& hint);
  void setScriptName(const std::string& scriptName);
  // Uses only the group's name.
  void setParent(const GroupParamDescriptor& group);
  void setParent(const std::string& groupName);
  void setEnabled(bool enabled);
  void setIsSecret(bool secret);
  void setIcon(const std::string& svgPath, const std::string& pngPath);
  // Non-standard: silently ignored by hosts that do not know it.
  void setLayoutHint(LayoutHintEnum hint, int padWidth = 0);

 protected:
  // Fixed at construction; getName returns it by reference.
  std::string name_;
  // Set by each subclass constructor and not changed afterwards.
  ParamTypeEnum type_;
  // Wraps the host handle given at construction; every setter writes through it.
  PropertySet props_;
};

// Parameters that hold a value.
class ValueParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
  void setAnimates(bool animates);
  void setCanUndo(bool canUndo);
  void setIsPersistent(bool persistent);
  void setEvaluateOnChange(bool evaluate);
  // Throws std::invalid_argument for a value outside the three names it maps.
  void setCacheInvalidation(CacheInvalidationEnum invalidation);
};

// Setters shared by every floating-point parameter, whatever its dimension count.
class BaseDoubleParamDescriptor : public ValueParamDescriptor {
 public:
  using ValueParamDescriptor::ValueParamDescriptor;
  void setIncrement(double increment);
  void setDigits(int digits);
  void setDoubleType(DoubleTypeEnum type);
  void setDefaultCoordinateSystem(CoordinateSystemEnum system);
};

// The constructor fixes the type to eDoubleParam, so define needs to pass only the property
// handle.
class DoubleParamDescriptor : public BaseDoubleParamDescriptor {
 public:
  DoubleParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : BaseDoubleParamDescriptor(name, eDoubleParam, props) {}
  void setDefault(double value);
  void setRange(double min, double max);
  void setDisplayRange(double min, double max);
  void setShowTimeMarker(bool show);
};

// Per-axis arguments are written as dimensions 0 and 1 of one property.
class Double2DParamDescriptor : public BaseDoubleParamDescriptor {
 public:
  Double2DParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : BaseDoubleParamDescriptor(name, eDouble2DParam, props) {}
  void setDefault(double x, double y);
  void setRange(double minX, double minY, double maxX, double maxY);
  void setDisplayRange(double minX, double minY, double maxX, double maxY);
  void setDimensionLabels(const std::string& x, const std::string& y);
};

// Per-axis arguments are written as dimensions 0, 1 and 2 of one property.
class Double3DParamDescriptor : public BaseDoubleParamDescriptor {
 public:
  Double3DParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : BaseDoubleParamDescriptor(name, eDouble3DParam, props) {}
  void setDefault(double x, double y, double z);
  void setRange(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);
  void setDisplayRange(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);
  void setDimensionLabels(const std::string& x, const std::string& y, const std::string& z);
};

// Integer counterpart of DoubleParamDescriptor, without the settings that only floating-point
// parameters have.
class IntParamDescriptor : public ValueParamDescriptor {
 public:
  IntParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eIntParam, props) {}
  void setDefault(int value);
  void setRange(int min, int max);
  void setDisplayRange(int min, int max);
};

class Int2DParamDescriptor : public ValueParamDescriptor {
 public:
  Int2DParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eInt2DParam, props) {}
  void setDefault(int x, int y);
  void setRange(int minX, int minY, int maxX, int maxY);
  void setDisplayRange(int minX, int minY, int maxX, int maxY);
  void setDimensionLabels(const std::string& x, const std::string& y);
};

class Int3DParamDescriptor : public ValueParamDescriptor {
 public:
  Int3DParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eInt3DParam, props) {}
  void setDefault(int x, int y, int z);
  void setRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ);
  void setDisplayRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ);
  void setDimensionLabels(const std::string& x, const std::string& y, const std::string& z);
};

// The colour default is three doubles; no range setters are offered.
class RGBParamDescriptor : public ValueParamDescriptor {
 public:
  RGBParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eRGBParam, props) {}
  void setDefault(double r, double g, double b);
};

class RGBAParamDescriptor : public ValueParamDescriptor {
 public:
  RGBAParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eRGBAParam, props) {}
  void setDefault(double r, double g, double b, double a);
};

// The default is written as the integer 1 or 0.
class BooleanParamDescriptor : public ValueParamDescriptor {
 public:
  BooleanParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eBooleanParam, props) {}
  void setDefault(bool value);
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
 public:
  ChoiceParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eChoiceParam, props) {}
  // An index into the option list, counted from 0 in append order.
  void setDefault(int index);
  // Appends `option` as the next entry. `label` is accepted for source
  // compatibility and not shown: the option text is what the user sees.
  void appendOption(const std::string& option, const std::string& label = std::string());
  // The count is read back from the host on each call.
  int getNOptions() const;
  void resetOptions();
};

class StringParamDescriptor : public ValueParamDescriptor {
 public:
  StringParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ValueParamDescriptor(name, eStringParam, props) {}
  void setDefault(const std::string& value);
  void setStringType(StringTypeEnum type);
  void setFilePathExists(bool mustExist);
};

// Holds no value, so it derives straight from ParamDescriptor and has only the common settings.
class PushButtonParamDescriptor : public ParamDescriptor {
 public:
  PushButtonParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ParamDescriptor(name, ePushButtonParam, props) {}
};

class ParametricParamDescriptor : public ValueParamDescriptor {
 public:
  // `handle` is the descriptor's parameter handle, needed for default curves;
  // null when the host gave none.
  ParametricParamDescriptor(const std::string& name, OfxPropertySetHandle props, OfxParamHandle handle)
      : ValueParamDescriptor(name, eParametricParam, props), handle_(handle) {}
  // Curve count; the curve arguments of the setters below index these curves.
  void setDimension(int curves);
  void setRange(double min, double max);
  void setDimensionLabel(const std::string& label, int curve);
  // Colour of one curve, stored as three doubles per curve.
  void setUIColour(int curve, const OfxRGBColourD& colour);
  // True when default control points can be added (the host offers the
  // parametric-parameter suite and a descriptor handle).
  bool supportsControlPoints() const;
  // Throws Exception::HostInadequate when !supportsControlPoints().
  void addControlPoint(int curve, double time, double x, double y, bool addAnimationKey);

 private:
  // Null when the host refused paramGetHandle; supportsControlPoints is then false.
  OfxParamHandle handle_;
};

// A container parameter; children join it through ParamDescriptor::setParent.
class GroupParamDescriptor : public ParamDescriptor {
 public:
  GroupParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ParamDescriptor(name, eGroupParam, props) {}
  void setOpen(bool open);
};

// Page layout is an ordered list of child names, in which skip markers take slots of their own.
class PageParamDescriptor : public ParamDescriptor {
 public:
  PageParamDescriptor(const std::string& name, OfxPropertySetHandle props)
      : ParamDescriptor(name, ePageParam, props) {}
  void addChild(const ParamDescriptor& child);
  void addSkipRow();
  void addSkipColumn();

 private:
  // Writes one name at the current end of the page's child list.
  void appendChild(const char* name);
};

// The parameters of one effect descriptor. Owns its descriptors.
class ParamSetDescriptor {
 public:
  ParamSetDescriptor() = default;
  virtual ~ParamSetDescriptor();
  ParamSetDescriptor(const ParamSetDescriptor&) = delete;
  ParamSetDescriptor& operator=(const ParamSetDescriptor&) = delete;

  // Defining a name again with the same type returns the existing descriptor;
  // with another type returns nullptr (and logs). A host refusal throws.
  DoubleParamDescriptor* defineDoubleParam(const std::string& name);
  Double2DParamDescriptor* defineDouble2DParam(const std::string& name);
  Double3DParamDescriptor* defineDouble3DParam(const std::string& name);
  IntParamDescriptor* defineIntParam(const std::string& name);
  Int2DParamDescriptor* defineInt2DParam(const std::string& name);
  Int3DParamDescriptor* defineInt3DParam(const std::string& name);
  RGBParamDescriptor* defineRGBParam(const std::string& name);
  RGBAParamDescriptor* defineRGBAParam(const std::string& name);
  BooleanParamDescriptor* defineBooleanParam(const std::string& name);
  ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
  StringParamDescriptor* defineStringParam(const std::string& name);
  PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
  ParametricParamDescriptor* defineParametricParam(const std::string& name);
  GroupParamDescriptor* defineGroupParam(const std::string& name);
  PageParamDescriptor* definePageParam(const std::string& name);

  // nullptr when no parameter of that name was defined through this set.
  ParamDescriptor* getParamDescriptor(const std::string& name) const;

  // Null until a derived class calls setParamSetHandle.
  OfxParamSetHandle getParamSetHandle() const { return paramSet_; }

 protected:
  // Must come before any define call; defineRaw throws while the handle is null.
  void setParamSetHandle(OfxParamSetHandle handle) { paramSet_ = handle; }

 private:
  // Shared body of every define*Param call.
  template <class D>
  D* define(const std::string& name, ParamTypeEnum type);
  // Defines the parameter on the host and returns its property handle; fills handleOut when one is
  // asked for.
  OfxPropertySetHandle defineRaw(const std::string& name, ParamTypeEnum type, OfxParamHandle* handleOut);

  OfxParamSetHandle paramSet_ = nullptr;
  // Keyed by parameter name; owns each descriptor, so the pointers handed out stay valid as long
  // as the set exists.
  std::map<std::string, std::unique_ptr<ParamDescriptor>> descriptors_;
};

}  // namespace OFX
