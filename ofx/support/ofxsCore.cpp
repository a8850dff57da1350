/*
 * Converts between the OpenFX string constants and the support layer's enumerations through tables
 * indexed by enum value. It also names status codes, builds the exception messages, and turns a
 * caught exception back into the status the host receives. Each table's entries must stay in the
 * same order as the members of its enum: toString indexes the table directly, and fromString
 * returns the index of the first entry that matches. Unknown values never throw; each mapping
 * falls back to a fixed member or string. throwSuiteStatusException goes the other way, from a
 * failing status to an exception.
 */
#include "ofxsCore.h"

#include <cstring>
#include <new>

#include "ofxGPURender.h"
#include "ofxParametricParam.h"
#include "ofxsLog.h"

namespace OFX {
namespace {

// The enum value is used as the table index, and an index past the table gives the fallback.
// Example: eBitDepthCustom is 5 and kBitDepthNames holds five entries, so it maps to
// kOfxBitDepthNone. A negative value converts to a huge size_t and also gets the fallback.
template <class E, std::size_t N>
const char* toString(E value, const char* const (&names)[N], const char* fallback) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : fallback;
}

// Linear search where the first match wins. Null entries are skipped, so no text can ever map to a
// null slot; text that matches nothing gets the fallback.
template <class E, std::size_t N>
E fromString(const std::string& text, const char* const (&names)[N], E fallback) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] != nullptr && text == names[i]) return static_cast<E>(i);
  }
  return fallback;
}

template <class E, std::size_t N>
E fromString(const char* text, const char* const (&names)[N], E fallback) {
  // A null C string is compared as "", so strcmp is never given a null pointer.
  if (text == nullptr) text = "";
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] != nullptr && std::strcmp(text, names[i]) == 0) return static_cast<E>(i);
  }
  return fallback;
}

// Index 0 stands for eContextNone. An empty string is caught before the search in
// mapContextStringToEnum, so it gives eContextNone without scanning.
const char* const kContextNames[] = {"",
                                     kOfxImageEffectContextGenerator,
                                     kOfxImageEffectContextFilter,
                                     kOfxImageEffectContextTransition,
                                     kOfxImageEffectContextPaint,
                                     kOfxImageEffectContextGeneral,
                                     kOfxImageEffectContextRetimer};
// There are five names for the six BitDepthEnum members. Unknown strings map to eBitDepthCustom,
// and converting eBitDepthCustom back yields the fallback name.
const char* const kBitDepthNames[] = {kOfxBitDepthNone, kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf,
                                      kOfxBitDepthFloat};
// As with bit depths, ePixelComponentCustom has no entry: unknown strings map to it, and mapping
// it back gives kOfxImageComponentNone.
const char* const kComponentNames[] = {kOfxImageComponentNone, kOfxImageComponentRGBA, kOfxImageComponentRGB,
                                       kOfxImageComponentAlpha};
const char* const kPremultNames[] = {kOfxImageOpaque, kOfxImagePreMultiplied, kOfxImageUnPreMultiplied};
const char* const kFieldNames[] = {kOfxImageFieldNone,  kOfxImageFieldBoth,   kOfxImageFieldLower,
                                   kOfxImageFieldUpper, kOfxImageFieldSingle, kOfxImageFieldDoubled};
const char* const kSafetyNames[] = {kOfxImageEffectRenderUnsafe, kOfxImageEffectRenderInstanceSafe,
                                    kOfxImageEffectRenderFullySafe};
const char* const kDoubleTypeNames[] = {
    kOfxParamDoubleTypePlain, kOfxParamDoubleTypeAngle,     kOfxParamDoubleTypeScale,
    kOfxParamDoubleTypeTime,  kOfxParamDoubleTypeAbsoluteTime, kOfxParamDoubleTypeX,
    kOfxParamDoubleTypeXAbsolute, kOfxParamDoubleTypeY,     kOfxParamDoubleTypeYAbsolute,
    kOfxParamDoubleTypeXY,    kOfxParamDoubleTypeXYAbsolute};
const char* const kStringTypeNames[] = {kOfxParamStringIsSingleLine,    kOfxParamStringIsMultiLine,
                                        kOfxParamStringIsFilePath,      kOfxParamStringIsDirectoryPath,
                                        kOfxParamStringIsLabel,         kOfxParamStringIsRichTextFormat};
// The null at index 0 means eDummyParam has no name. fromString never matches it, and
// mapParamTypeEnumToString turns it into "".
const char* const kParamTypeNames[] = {nullptr,
                                       kOfxParamTypeString,
                                       kOfxParamTypeInteger,
                                       kOfxParamTypeInteger2D,
                                       kOfxParamTypeInteger3D,
                                       kOfxParamTypeDouble,
                                       kOfxParamTypeDouble2D,
                                       kOfxParamTypeDouble3D,
                                       kOfxParamTypeRGB,
                                       kOfxParamTypeRGBA,
                                       kOfxParamTypeBoolean,
                                       kOfxParamTypeChoice,
                                       kOfxParamTypeCustom,
                                       kOfxParamTypeGroup,
                                       kOfxParamTypePage,
                                       kOfxParamTypePushButton,
                                       kOfxParamTypeParametric};

}  // namespace

const char* mapContextEnumToString(ContextEnum c) { return toString(c, kContextNames, ""); }
ContextEnum mapContextStringToEnum(const std::string& t) {
  return t.empty() ? eContextNone : fromString(t, kContextNames, eContextNone);
}
const char* mapBitDepthEnumToString(BitDepthEnum d) { return toString(d, kBitDepthNames, kOfxBitDepthNone); }
// A string no entry matches, such as a host-specific depth, becomes eBitDepthCustom rather than an
// error.
BitDepthEnum mapBitDepthStringToEnum(const std::string& t) { return fromString(t, kBitDepthNames, eBitDepthCustom); }
const char* mapPixelComponentEnumToString(PixelComponentEnum c) {
  return toString(c, kComponentNames, kOfxImageComponentNone);
}
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& t) {
  return fromString(t, kComponentNames, ePixelComponentCustom);
}
const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum p) {
  return toString(p, kPremultNames, kOfxImageOpaque);
}
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& t) {
  // Unrecognised premultiplication strings read as opaque.
  return fromString(t, kPremultNames, eImageOpaque);
}
const char* mapFieldEnumToString(FieldEnum f) { return toString(f, kFieldNames, kOfxImageFieldNone); }
FieldEnum mapFieldStringToEnum(const std::string& t) { return fromString(t, kFieldNames, eFieldNone); }
const char* mapRenderSafetyEnumToString(RenderSafetyEnum s) {
  // An out-of-range safety value is reported as instance-safe.
  return toString(s, kSafetyNames, kOfxImageEffectRenderInstanceSafe);
}
const char* mapDoubleTypeEnumToString(DoubleTypeEnum t) {
  return toString(t, kDoubleTypeNames, kOfxParamDoubleTypePlain);
}
const char* mapStringTypeEnumToString(StringTypeEnum t) {
  return toString(t, kStringTypeNames, kOfxParamStringIsSingleLine);
}
const char* mapParamTypeEnumToString(ParamTypeEnum t) {
  // toString yields null both for eDummyParam (index 0) and for out-of-range values; both reach
  // the caller as "".
  const char* name = toString(t, kParamTypeNames, nullptr);
  return name != nullptr ? name : "";
}
// Unknown type names, and the empty string, map to eDummyParam.
ParamTypeEnum mapParamTypeStringToEnum(const std::string& t) { return fromString(t, kParamTypeNames, eDummyParam); }
BitDepthEnum mapBitDepthStringToEnum(const char* t) { return fromString(t, kBitDepthNames, eBitDepthCustom); }
PixelComponentEnum mapPixelComponentStringToEnum(const char* t) {
  return fromString(t, kComponentNames, ePixelComponentCustom);
}
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const char* t) {
  return fromString(t, kPremultNames, eImageOpaque);
}
FieldEnum mapFieldStringToEnum(const char* t) { return fromString(t, kFieldNames, eFieldNone); }

// Statuses not listed, including host-specific codes, read as "unknown status".
const char* mapStatusToString(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    case kOfxStatGPUOutOfMemory: return "kOfxStatGPUOutOfMemory";
    case kOfxStatGPURenderFailed: return "kOfxStatGPURenderFailed";
    default: return "unknown status";
  }
}

namespace Exception {

Suite::Suite(OfxStatus status, const std::string& detail) : status_(status) {
  // The message carries both the status name and its number, e.g. "OpenFX suite error
  // kOfxStatErrMemory (n): fetching an image from clip Source". The ": detail" part is left off
  // when detail is empty.
  message_ = std::string("OpenFX suite error ") + mapStatusToString(status) + " (" + std::to_string(status) + ")";
  if (!detail.empty()) message_ += ": " + detail;
}

// Both property exceptions are Suites, so statusForCurrentException reports them with their own
// status (ErrUnknown or ErrValue).
PropertyUnknownToHost::PropertyUnknownToHost(const std::string& property)
    : Suite(kOfxStatErrUnknown, "property unknown to the host: " + property) {}

PropertyValueIllegalToHost::PropertyValueIllegalToHost(const std::string& property)
    : Suite(kOfxStatErrValue, "value refused by the host for property " + property) {}

TypeRequest::TypeRequest(const std::string& detail) : message_("wrong type requested: " + detail) {}

HostInadequate::HostInadequate(const std::string& detail) : message_("host lacks a required feature: " + detail) {}

// `throw;` rethrows the exception currently being handled so that the catch clauses can classify
// it. With no active exception the language calls std::terminate, hence the rule to call this only
// inside a catch block. The order matters: Suite and bad_alloc derive from std::exception and must
// be caught before it.
OfxStatus statusForCurrentException(const char* where) noexcept {
  // A null `where` is logged as "OpenFX call".
  const char* context = where != nullptr ? where : "OpenFX call";
  try {
    throw;
  } catch (const Suite& e) {
    // A Suite that says OK still means the action did not complete.
    const OfxStatus status = e.status() == kOfxStatOK ? kOfxStatFailed : e.status();
    Log::error("EXCEPTION in %s: %s", context, e.what());
    return status;
  } catch (const HostInadequate& e) {
    Log::error("EXCEPTION in %s: %s", context, e.what());
    // HostInadequate is not a Suite, so it gets the missing-feature status here and not the
    // generic failure below.
    return kOfxStatErrMissingHostFeature;
  } catch (const std::bad_alloc& e) {
    Log::error("EXCEPTION in %s: out of memory (%s)", context, e.what());
    return kOfxStatErrMemory;
  } catch (const std::exception& e) {
    Log::error("EXCEPTION in %s: %s", context, e.what());
    return kOfxStatFailed;
  } catch (...) {
    Log::error("EXCEPTION in %s: unknown exception", context);
    return kOfxStatFailed;
  }
}

}  // namespace Exception

// The reply codes are answers, not failures, so they return like OK. Any other status throws a
// Suite with no detail text.
void throwSuiteStatusException(OfxStatus status) {
  switch (status) {
    case kOfxStatOK:
    case kOfxStatReplyYes:
    case kOfxStatReplyNo:
    case kOfxStatReplyDefault:
      return;
    default:
      throw Exception::Suite(status);
  }
}

// Produces the message "host lacks a required feature: suite <name>", which
// statusForCurrentException reports as kOfxStatErrMissingHostFeature.
void throwHostMissingSuiteException(const std::string& suiteName) {
  throw Exception::HostInadequate("suite " + suiteName);
}

}  // namespace OFX
