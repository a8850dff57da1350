// The property suite over PropertySet.
#include "host/HostCore.h"
#include "ofxProperty.h"

namespace orvix::testhost {

namespace {

// The single entry wrapper: a handle that fromHandle rejects yields kOfxStatErrBadHandle, and any
// exception from the body, such as std::bad_alloc while growing a property, becomes
// kOfxStatErrMemory so nothing escapes into plug-in code.
template <class F>
OfxStatus withSet(OfxPropertySetHandle handle, F&& body) {
  PropertySet* set = PropertySet::fromHandle(handle);
  if (!set) return kOfxStatErrBadHandle;
  try {
    return body(*set);
  } catch (...) {
    return kOfxStatErrMemory;
  }
}

// Each setter passes the address of its by-value argument, matching storeValue's cast; for strings
// &v is a const char**, as storeValue expects.
OfxStatus setPointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSet(n, PropType::Pointer, i, &v); });
}
OfxStatus setString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSet(n, PropType::String, i, &v); });
}
OfxStatus setDouble(OfxPropertySetHandle h, const char* n, int i, double v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSet(n, PropType::Double, i, &v); });
}
OfxStatus setInt(OfxPropertySetHandle h, const char* n, int i, int v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSet(n, PropType::Int, i, &v); });
}
OfxStatus setPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSetN(n, PropType::Pointer, c, v); });
}
OfxStatus setStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSetN(n, PropType::String, c, v); });
}
OfxStatus setDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSetN(n, PropType::Double, c, v); });
}
OfxStatus setIntN(OfxPropertySetHandle h, const char* n, int c, const int* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteSetN(n, PropType::Int, c, v); });
}
OfxStatus getPointer(OfxPropertySetHandle h, const char* n, int i, void** v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGet(n, PropType::Pointer, i, v); });
}
// loadValue writes a char* into *v that points into the set's storage.
OfxStatus getString(OfxPropertySetHandle h, const char* n, int i, char** v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGet(n, PropType::String, i, v); });
}
OfxStatus getDouble(OfxPropertySetHandle h, const char* n, int i, double* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGet(n, PropType::Double, i, v); });
}
OfxStatus getInt(OfxPropertySetHandle h, const char* n, int i, int* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGet(n, PropType::Int, i, v); });
}
OfxStatus getPointerN(OfxPropertySetHandle h, const char* n, int c, void** v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGetN(n, PropType::Pointer, c, v); });
}
OfxStatus getStringN(OfxPropertySetHandle h, const char* n, int c, char** v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGetN(n, PropType::String, c, v); });
}
OfxStatus getDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGetN(n, PropType::Double, c, v); });
}
OfxStatus getIntN(OfxPropertySetHandle h, const char* n, int c, int* v) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGetN(n, PropType::Int, c, v); });
}
OfxStatus reset(OfxPropertySetHandle h, const char* n) {
  return withSet(h, [&](PropertySet& s) { return s.suiteReset(n); });
}
OfxStatus getDimension(OfxPropertySetHandle h, const char* n, int* c) {
  return withSet(h, [&](PropertySet& s) { return s.suiteGetDimension(n, c); });
}

// Initialized by position, so the entries must follow the field order of OfxPropertySuiteV1.
const OfxPropertySuiteV1 kSuite = {setPointer,  setString,   setDouble,   setInt,     setPointerN, setStringN,
                                   setDoubleN,  setIntN,     getPointer,  getString,  getDouble,   getInt,
                                   getPointerN, getStringN,  getDoubleN,  getIntN,    reset,       getDimension};

}  // namespace

// Returns the same static table every call; it lives for the whole program.
const OfxPropertySuiteV1* propertySuite() { return &kSuite; }

}  // namespace orvix::testhost
