/*
 * Wraps the host's property suite for the one property-set handle held in handle_. Each accessor
 * packs a single suite call into a lambda and hands it to run. run checks the handle and the suite
 * before calling, then turns the returned status into true, an exception, or a quiet false,
 * depending on throwOnFailure. Getters start from a zero value and return it whenever run reports
 * false, so a tolerated failure reads as 0, 0.0, "" or nullptr. Vector getters ask for the
 * dimension first and then read element by element, while vector setters pass the whole array in
 * one call. propGetCapability alone calls the suite directly and never throws.
 */
#include "ofxsPropertySet.h"

#include "ofxsHost.h"

namespace OFX {
namespace {

// Turns a failing status into the matching exception, naming the property.
void raise(OfxStatus status, const char* property, int index, const char* operation) {
  // A null property name is reported as "(null)", so building the message never reads through a
  // null pointer.
  const std::string name = std::string(property != nullptr ? property : "(null)");
  switch (status) {
    case kOfxStatErrUnknown:
      throw Exception::PropertyUnknownToHost(name);
    case kOfxStatErrValue:
      throw Exception::PropertyValueIllegalToHost(name);
    // Every other status, kOfxStatErrBadHandle included, becomes a Suite exception whose text
    // joins operation, name and index, e.g. "propSetInt myProp[2]".
    default:
      throw Exception::Suite(status, std::string(operation) + " " + name + "[" + std::to_string(index) + "]");
  }
}

// Runs one suite call; decides between throwing and tolerating.
template <class Call>
bool run(OfxPropertySetHandle handle, const char* property, int index, bool throwOnFailure, const char* operation,
         Call call) {
  // A null handle never reaches the suite; it is reported as a bad handle, so the failure path
  // matches a host refusal.
  if (handle == nullptr) {
    if (throwOnFailure) raise(kOfxStatErrBadHandle, property, index, operation);
    return false;
  }
  // The suite is looked up on each call, so a missing suite is caught here instead of being
  // dereferenced.
  const OfxPropertySuiteV1* suite = suites().property;
  if (suite == nullptr) {
    if (throwOnFailure) throwHostMissingSuiteException(kOfxPropertySuite);
    return false;
  }
  // The lambda runs only after both checks pass, so it may use the suite and handle_ without
  // checks of its own.
  const OfxStatus status = call(*suite);
  if (status == kOfxStatOK) return true;
  // raise throws in every case, so false comes back only in tolerant mode.
  if (throwOnFailure) raise(status, property, index, operation);
  return false;
}

}  // namespace

void PropertySet::propSetPointer(const char* property, void* value, int index, bool throwOnFailure) {
  run(handle_, property, index, throwOnFailure, "propSetPointer",
      [&](const OfxPropertySuiteV1& s) { return s.propSetPointer(handle_, property, index, value); });
}

void PropertySet::propSetString(const char* property, const std::string& value, int index, bool throwOnFailure) {
  run(handle_, property, index, throwOnFailure, "propSetString",
      [&](const OfxPropertySuiteV1& s) { return s.propSetString(handle_, property, index, value.c_str()); });
}

void PropertySet::propSetDouble(const char* property, double value, int index, bool throwOnFailure) {
  run(handle_, property, index, throwOnFailure, "propSetDouble",
      [&](const OfxPropertySuiteV1& s) { return s.propSetDouble(handle_, property, index, value); });
}

void PropertySet::propSetInt(const char* property, int value, int index, bool throwOnFailure) {
  run(handle_, property, index, throwOnFailure, "propSetInt",
      [&](const OfxPropertySuiteV1& s) { return s.propSetInt(handle_, property, index, value); });
}

void PropertySet::propSetDoubleN(const char* property, const std::vector<double>& values, bool throwOnFailure) {
  run(handle_, property, 0, throwOnFailure, "propSetDoubleN", [&](const OfxPropertySuiteV1& s) {
    // The whole vector goes over in one suite call with its size as the count, setting indices
    // 0..n-1.
    return s.propSetDoubleN(handle_, property, static_cast<int>(values.size()), values.data());
  });
}

void PropertySet::propSetIntN(const char* property, const std::vector<int>& values, bool throwOnFailure) {
  run(handle_, property, 0, throwOnFailure, "propSetIntN", [&](const OfxPropertySuiteV1& s) {
    return s.propSetIntN(handle_, property, static_cast<int>(values.size()), values.data());
  });
}

void PropertySet::propSetStringN(const char* property, const std::vector<std::string>& values,
                                 bool throwOnFailure) {
  // The suite takes an array of C strings, so the pointers are gathered first; they stay valid
  // because values outlives the call and is not changed during it.
  std::vector<const char*> pointers;
  pointers.reserve(values.size());
  for (const std::string& v : values) pointers.push_back(v.c_str());
  run(handle_, property, 0, throwOnFailure, "propSetStringN", [&](const OfxPropertySuiteV1& s) {
    return s.propSetStringN(handle_, property, static_cast<int>(pointers.size()), pointers.data());
  });
}

void* PropertySet::propGetPointer(const char* property, int index, bool throwOnFailure) const {
  void* value = nullptr;
  // After a tolerated failure, value is not trusted; nullptr is returned explicitly.
  if (!run(handle_, property, index, throwOnFailure, "propGetPointer",
           [&](const OfxPropertySuiteV1& s) { return s.propGetPointer(handle_, property, index, &value); }))
    return nullptr;
  return value;
}

std::string PropertySet::propGetString(const char* property, int index, bool throwOnFailure) const {
  char* value = nullptr;
  if (!run(handle_, property, index, throwOnFailure, "propGetString",
           [&](const OfxPropertySuiteV1& s) { return s.propGetString(handle_, property, index, &value); }))
    return std::string();
  // The host's buffer is copied at once; a null pointer from a successful call still yields an
  // empty string.
  return value != nullptr ? std::string(value) : std::string();
}

const char* PropertySet::propGetStringInPlace(const char* property, int index, bool throwOnFailure) const {
  char* value = nullptr;
  if (!run(handle_, property, index, throwOnFailure, "propGetString",
           [&](const OfxPropertySuiteV1& s) { return s.propGetString(handle_, property, index, &value); }))
    return "";
  // Returns the host's own buffer; the "" fallback is a string literal, so it stays valid for the
  // whole program.
  return value != nullptr ? value : "";
}

double PropertySet::propGetDouble(const char* property, int index, bool throwOnFailure) const {
  double value = 0.0;
  if (!run(handle_, property, index, throwOnFailure, "propGetDouble",
           [&](const OfxPropertySuiteV1& s) { return s.propGetDouble(handle_, property, index, &value); }))
    return 0.0;
  return value;
}

int PropertySet::propGetInt(const char* property, int index, bool throwOnFailure) const {
  int value = 0;
  if (!run(handle_, property, index, throwOnFailure, "propGetInt",
           [&](const OfxPropertySuiteV1& s) { return s.propGetInt(handle_, property, index, &value); }))
    return 0;
  return value;
}

std::vector<double> PropertySet::propGetDoubleN(const char* property, bool throwOnFailure) const {
  // A tolerated failure to read the dimension gives count 0, so the result is an empty vector and
  // no element is read.
  const int count = propGetDimension(property, throwOnFailure);
  std::vector<double> values;
  // Each element is its own suite call with the same throwOnFailure, so in tolerant mode an
  // element that fails reads as 0.0 while the rest keep their values.
  for (int i = 0; i < count; ++i) values.push_back(propGetDouble(property, i, throwOnFailure));
  return values;
}

std::vector<int> PropertySet::propGetIntN(const char* property, bool throwOnFailure) const {
  const int count = propGetDimension(property, throwOnFailure);
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(propGetInt(property, i, throwOnFailure));
  return values;
}

std::vector<std::string> PropertySet::propGetStringN(const char* property, bool throwOnFailure) const {
  const int count = propGetDimension(property, throwOnFailure);
  std::vector<std::string> values;
  // Each string is copied by propGetString before the next host call, so the host reusing its
  // buffer cannot change earlier elements.
  for (int i = 0; i < count; ++i) values.push_back(propGetString(property, i, throwOnFailure));
  return values;
}

int PropertySet::propGetDimension(const char* property, bool throwOnFailure) const {
  int count = 0;
  if (!run(handle_, property, 0, throwOnFailure, "propGetDimension",
           [&](const OfxPropertySuiteV1& s) { return s.propGetDimension(handle_, property, &count); }))
    return 0;
  // A negative count from the host is clamped to 0, which keeps the element loops of the vector
  // getters from running.
  return count < 0 ? 0 : count;
}

void PropertySet::propReset(const char* property, bool throwOnFailure) {
  run(handle_, property, 0, throwOnFailure, "propReset",
      [&](const OfxPropertySuiteV1& s) { return s.propReset(handle_, property); });
}

bool PropertySet::propGetCapability(const char* property) const {
  // The dimension is read tolerantly, so a property the host lacks, or one with no elements, gives
  // false without throwing.
  if (propGetDimension(property, false) < 1) return false;
  // A string property read as an int fails, and the reverse too: try both.
  const OfxPropertySuiteV1* suite = suites().property;
  // Checked again here because this path bypasses run.
  if (suite == nullptr || handle_ == nullptr) return false;
  char* text = nullptr;
  if (suite->propGetString(handle_, property, 0, &text) == kOfxStatOK && text != nullptr) {
    const std::string value(text);
    // Only the exact strings "true" and "needed" count; "false" or any other text gives false, and
    // the int read is not tried once the string read worked.
    return value == "true" || value == "needed";
  }
  int number = 0;
  // Reached when the string read fails or yields null; a non-zero int, e.g. 1, gives true.
  if (suite->propGetInt(handle_, property, 0, &number) == kOfxStatOK) return number != 0;
  return false;
}

}  // namespace OFX
