/*
 * Implements an in-memory OpenFX host: its suites are fixed function tables over PropertySet and
 * Effect objects, and each handle is a cast pointer to one of those objects. Constructing a Host
 * makes it the current host in a file-level pointer. Suite functions get no host argument, so they
 * read that host's switches to fail on demand for unknown or refused properties and missing
 * suites. fetchSuite hands out the property, image-effect and parameter tables, and only for
 * version 1. A second Host replaces the first as current, and property calls expect a Host to be
 * alive because setValue reads it without a check.
 */
#include "FakeHost.h"

#include <cstring>

namespace fakehost {
namespace {

// Host whose switches the suite functions consult; null while no Host exists, in which case
// fetchSuite answers null for every suite.
Host* gCurrent = nullptr;

// A property set handle is just the address of a PropertySet; apart from the null checks in the
// callers, nothing is validated.
PropertySet* set(OfxPropertySetHandle h) { return reinterpret_cast<PropertySet*>(h); }

// Strings handed out live only until the next call, like a strict host's.
std::string& scratch() {
  static std::string text;
  return text;
}

// Checks run in this order: null handle, unknown switch, refused switch, negative index. Writing
// past the end pads with default values of the same type. For example, writing index 2 of an empty
// int property leaves {0, 0, value}.
template <class T>
OfxStatus setValue(OfxPropertySetHandle h, const char* name, int index, T value) {
  if (h == nullptr) return kOfxStatErrBadHandle;
  if (gCurrent->unknownProperties.count(name)) return kOfxStatErrUnknown;
  if (gCurrent->refusedProperties.count(name)) return kOfxStatErrValue;
  if (index < 0) return kOfxStatErrBadIndex;
  auto& values = set(h)->values[name];
  if (values.size() <= static_cast<size_t>(index)) values.resize(static_cast<size_t>(index) + 1, Value(T{}));
  values[static_cast<size_t>(index)] = Value(value);
  return kOfxStatOK;
}

// A missing name or the unknown switch gives unknown, an index outside the stored size gives bad
// index, and a stored value of another type gives a value error. Reading an int from a property
// stored as the string "true" therefore fails with kOfxStatErrValue. The refused switch does not
// affect reads.
template <class T>
OfxStatus getValue(OfxPropertySetHandle h, const char* name, int index, T* out) {
  if (h == nullptr) return kOfxStatErrBadHandle;
  auto found = set(h)->values.find(name);
  if (found == set(h)->values.end() || gCurrent->unknownProperties.count(name)) return kOfxStatErrUnknown;
  if (index < 0 || static_cast<size_t>(index) >= found->second.size()) return kOfxStatErrBadIndex;
  const T* value = std::get_if<T>(&found->second[static_cast<size_t>(index)]);
  if (value == nullptr) return kOfxStatErrValue;
  *out = *value;
  return kOfxStatOK;
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* p, int i, void* v) { return setValue(h, p, i, v); }
OfxStatus propSetString(OfxPropertySetHandle h, const char* p, int i, const char* v) {
  return setValue(h, p, i, std::string(v));
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* p, int i, double v) { return setValue(h, p, i, v); }
OfxStatus propSetInt(OfxPropertySetHandle h, const char* p, int i, int v) { return setValue(h, p, i, v); }
// The array setters write indices 0 to n-1 one by one and stop at the first failure, so indices
// before the failing one stay written.
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* p, int n, void* const* v) {
  for (int i = 0; i < n; ++i)
    if (OfxStatus s = setValue(h, p, i, v[i])) return s;
  return kOfxStatOK;
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* p, int n, const char* const* v) {
  for (int i = 0; i < n; ++i)
    if (OfxStatus s = setValue(h, p, i, std::string(v[i]))) return s;
  return kOfxStatOK;
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* p, int n, const double* v) {
  for (int i = 0; i < n; ++i)
    if (OfxStatus s = setValue(h, p, i, v[i])) return s;
  return kOfxStatOK;
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* p, int n, const int* v) {
  for (int i = 0; i < n; ++i)
    if (OfxStatus s = setValue(h, p, i, v[i])) return s;
  return kOfxStatOK;
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* p, int i, void** v) { return getValue(h, p, i, v); }
// The result is copied into the shared scratch buffer, so the returned pointer is valid only until
// the next string read on any property set.
OfxStatus propGetString(OfxPropertySetHandle h, const char* p, int i, char** v) {
  std::string value;
  const OfxStatus status = getValue(h, p, i, &value);
  if (status != kOfxStatOK) return status;
  scratch() = value;
  *v = scratch().data();
  return kOfxStatOK;
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* p, int i, double* v) { return getValue(h, p, i, v); }
OfxStatus propGetInt(OfxPropertySetHandle h, const char* p, int i, int* v) { return getValue(h, p, i, v); }
// The array getters all fail with unsupported, so values can be read back only one index at a
// time.
OfxStatus propGetPointerN(OfxPropertySetHandle, const char*, int, void**) { return kOfxStatErrUnsupported; }
OfxStatus propGetStringN(OfxPropertySetHandle, const char*, int, char**) { return kOfxStatErrUnsupported; }
OfxStatus propGetDoubleN(OfxPropertySetHandle, const char*, int, double*) { return kOfxStatErrUnsupported; }
OfxStatus propGetIntN(OfxPropertySetHandle, const char*, int, int*) { return kOfxStatErrUnsupported; }
// Reset erases the property outright, so a later read reports unknown rather than a default value.
OfxStatus propReset(OfxPropertySetHandle h, const char* p) {
  if (h == nullptr) return kOfxStatErrBadHandle;
  if (gCurrent->unknownProperties.count(p)) return kOfxStatErrUnknown;
  set(h)->values.erase(p);
  return kOfxStatOK;
}
// The dimension is the number of stored values, including any padding that setValue added.
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* p, int* count) {
  if (h == nullptr) return kOfxStatErrBadHandle;
  auto found = set(h)->values.find(p);
  if (found == set(h)->values.end() || gCurrent->unknownProperties.count(p)) return kOfxStatErrUnknown;
  *count = static_cast<int>(found->second.size());
  return kOfxStatOK;
}

// Aggregate initialisation is positional, so this order has to match the field order of the suite
// struct.
const OfxPropertySuiteV1 kPropertySuite = {
    propSetPointer, propSetString, propSetDouble,  propSetInt,     propSetPointerN, propSetStringN,
    propSetDoubleN, propSetIntN,   propGetPointer, propGetString,  propGetDouble,   propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN, propReset,       propGetDimension};

Effect* effect(OfxImageEffectHandle h) { return reinterpret_cast<Effect*>(h); }

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* out) {
  if (h == nullptr) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<OfxPropertySetHandle>(&effect(h)->props);
  return kOfxStatOK;
}
// The parameter set handle is the Effect itself, which is why paramDefine and paramGetHandle cast
// it back to Effect.
OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out) {
  if (h == nullptr) return kOfxStatErrBadHandle;
  if (effect(h)->refuseParamSet) return kOfxStatErrUnsupported;
  *out = reinterpret_cast<OfxParamSetHandle>(effect(h));
  return kOfxStatOK;
}
// The first definition of a name creates its property set; a repeated definition returns that same
// set.
OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out) {
  auto& clip = effect(h)->clips[name];
  if (!clip) clip = std::make_unique<PropertySet>();
  *out = reinterpret_cast<OfxPropertySetHandle>(clip.get());
  return kOfxStatOK;
}
OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  auto found = effect(h)->clips.find(name);
  if (found == effect(h)->clips.end()) return kOfxStatErrUnknown;
  *clip = reinterpret_cast<OfxImageClipHandle>(found->second.get());
  // The property set out-pointer is optional; the clip handle and the clip's property set are the
  // same object.
  if (props != nullptr) *props = reinterpret_cast<OfxPropertySetHandle>(found->second.get());
  return kOfxStatOK;
}
// Always 0, so a render is never asked to abort.
int abortRender(OfxImageEffectHandle) { return 0; }

const OfxImageEffectSuiteV1 kImageEffectSuite = {getPropertySet, getParamSet, clipDefine, clipGetHandle, nullptr,
                                                 nullptr,        nullptr,     nullptr,    abortRender,   nullptr,
                                                 nullptr,        nullptr,     nullptr};

// Redefining an existing name fails with kOfxStatErrExists and leaves the first definition in
// place. The type and the name are recorded as the new parameter's first properties.
OfxStatus paramDefine(OfxParamSetHandle ps, const char* type, const char* name, OfxPropertySetHandle* out) {
  Effect* e = reinterpret_cast<Effect*>(ps);
  auto& param = e->params[name];
  if (param) return kOfxStatErrExists;
  param = std::make_unique<PropertySet>();
  param->values[kOfxParamPropType] = {Value(std::string(type))};
  param->values[kOfxPropName] = {Value(std::string(name))};
  if (out != nullptr) *out = reinterpret_cast<OfxPropertySetHandle>(param.get());
  return kOfxStatOK;
}
OfxStatus paramGetHandle(OfxParamSetHandle ps, const char* name, OfxParamHandle* param,
                         OfxPropertySetHandle* props) {
  Effect* e = reinterpret_cast<Effect*>(ps);
  auto found = e->params.find(name);
  if (found == e->params.end()) return kOfxStatErrUnknown;
  *param = reinterpret_cast<OfxParamHandle>(found->second.get());
  if (props != nullptr) *props = reinterpret_cast<OfxPropertySetHandle>(found->second.get());
  return kOfxStatOK;
}

const OfxParameterSuiteV1 kParameterSuite = {paramDefine, paramGetHandle, nullptr, nullptr, nullptr, nullptr,
                                             nullptr,     nullptr,        nullptr, nullptr, nullptr, nullptr,
                                             nullptr,     nullptr,        nullptr, nullptr, nullptr, nullptr};

// A suite named in missingSuites, or any version other than 1, yields null, just as an unknown
// name does.
const void* fetchSuite(OfxPropertySetHandle, const char* name, int version) {
  if (gCurrent == nullptr || gCurrent->missingSuites.count(name) || version != 1) return nullptr;
  if (std::strcmp(name, kOfxPropertySuite) == 0) return &kPropertySuite;
  if (std::strcmp(name, kOfxImageEffectSuite) == 0) return &kImageEffectSuite;
  if (std::strcmp(name, kOfxParameterSuite) == 0) return &kParameterSuite;
  return nullptr;
}

}  // namespace

// Makes this Host current and points the OfxHost's property handle at hostProps, so values written
// to hostProps are what the plug-in reads as host properties.
Host::Host() {
  gCurrent = this;
  host_.host = handle(hostProps);
  host_.fetchSuite = &fetchSuite;
}

// Clears the current host even if another Host has replaced this one since.
Host::~Host() { gCurrent = nullptr; }

Host* Host::current() { return gCurrent; }

}  // namespace fakehost
