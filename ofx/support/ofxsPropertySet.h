#pragma once
// Typed access to one OpenFX property set through the host's property suite.
// Failures throw by default (Exception::PropertyUnknownToHost for an unknown
// property, PropertyValueIllegalToHost for a refused value, Suite otherwise);
// pass throwOnFailure = false to tolerate a property the host does not have:
// setters then do nothing and getters return 0, 0.0, "" or nullptr.

#include <string>
#include <vector>

#include "ofxsCore.h"

namespace OFX {

class PropertySet {
 public:
  explicit PropertySet(OfxPropertySetHandle handle = nullptr) : handle_(handle) {}

  void propSetHandle(OfxPropertySetHandle handle) { handle_ = handle; }
  OfxPropertySetHandle propSetHandle() const { return handle_; }
  bool isValid() const { return handle_ != nullptr; }

  void propSetPointer(const char* property, void* value, int index, bool throwOnFailure = true);
  void propSetString(const char* property, const std::string& value, int index, bool throwOnFailure = true);
  void propSetDouble(const char* property, double value, int index, bool throwOnFailure = true);
  void propSetInt(const char* property, int value, int index, bool throwOnFailure = true);

  void propSetPointer(const char* property, void* value, bool throwOnFailure = true) {
    propSetPointer(property, value, 0, throwOnFailure);
  }
  void propSetString(const char* property, const std::string& value, bool throwOnFailure = true) {
    propSetString(property, value, 0, throwOnFailure);
  }
  void propSetDouble(const char* property, double value, bool throwOnFailure = true) {
    propSetDouble(property, value, 0, throwOnFailure);
  }
  void propSetInt(const char* property, int value, bool throwOnFailure = true) {
    propSetInt(property, value, 0, throwOnFailure);
  }

  // Whole-vector setters (indices 0..n-1).
  void propSetDoubleN(const char* property, const std::vector<double>& values, bool throwOnFailure = true);
  void propSetIntN(const char* property, const std::vector<int>& values, bool throwOnFailure = true);
  void propSetStringN(const char* property, const std::vector<std::string>& values, bool throwOnFailure = true);

  void* propGetPointer(const char* property, int index = 0, bool throwOnFailure = true) const;
  // The host's string is copied at once: its pointer dies at our next host call.
  std::string propGetString(const char* property, int index = 0, bool throwOnFailure = true) const;
  // The host's string itself, not copied ("" when tolerated and absent): valid only until the
  // next call into the host, so for a value read and compared at once, as renders do every frame.
  const char* propGetStringInPlace(const char* property, int index = 0, bool throwOnFailure = true) const;
  double propGetDouble(const char* property, int index = 0, bool throwOnFailure = true) const;
  int propGetInt(const char* property, int index = 0, bool throwOnFailure = true) const;

  void* propGetPointer(const char* property, bool throwOnFailure) const {
    return propGetPointer(property, 0, throwOnFailure);
  }
  std::string propGetString(const char* property, bool throwOnFailure) const {
    return propGetString(property, 0, throwOnFailure);
  }
  double propGetDouble(const char* property, bool throwOnFailure) const {
    return propGetDouble(property, 0, throwOnFailure);
  }
  int propGetInt(const char* property, bool throwOnFailure) const { return propGetInt(property, 0, throwOnFailure); }

  // Every element of a multi-dimensional property (empty when tolerated and absent).
  std::vector<double> propGetDoubleN(const char* property, bool throwOnFailure = true) const;
  std::vector<int> propGetIntN(const char* property, bool throwOnFailure = true) const;
  std::vector<std::string> propGetStringN(const char* property, bool throwOnFailure = true) const;

  int propGetDimension(const char* property, bool throwOnFailure = true) const;
  void propReset(const char* property, bool throwOnFailure = true);

  // Reads a 1.5 GPU capability, which hosts write as "true"/"false"/"needed"
  // (older hosts as an int): true for "true", "needed" or a non-zero int.
  bool propGetCapability(const char* property) const;

 private:
  OfxPropertySetHandle handle_;
};

}  // namespace OFX
