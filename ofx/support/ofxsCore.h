#pragma once
// Vocabulary shared by every support class: the enumerations that stand for the
// OpenFX string values, the exceptions the support layer throws, and the
// conversions between the two.

#include <exception>
#include <stdexcept>
#include <string>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxPixels.h"

namespace OFX {

// The order is part of our interface: callers log these as numbers
// (filter 2, transition 3, general 5).
enum ContextEnum {
  eContextNone,
  eContextGenerator,
  eContextFilter,
  eContextTransition,
  eContextPaint,
  eContextGeneral,
  eContextRetimer
};

enum BitDepthEnum { eBitDepthNone, eBitDepthUByte, eBitDepthUShort, eBitDepthHalf, eBitDepthFloat, eBitDepthCustom };

enum PixelComponentEnum {
  ePixelComponentNone,
  ePixelComponentRGBA,
  ePixelComponentRGB,
  ePixelComponentAlpha,
  ePixelComponentCustom
};

enum PreMultiplicationEnum { eImageOpaque, eImagePreMultiplied, eImageUnPreMultiplied };

enum FieldEnum { eFieldNone, eFieldBoth, eFieldLower, eFieldUpper, eFieldSingle, eFieldDoubled };

enum FieldExtractionEnum { eFieldExtractBoth, eFieldExtractSingle, eFieldExtractDoubled };

enum RenderSafetyEnum { eRenderUnsafe, eRenderInstanceSafe, eRenderFullySafe };

enum DoubleTypeEnum {
  eDoubleTypePlain,
  eDoubleTypeAngle,
  eDoubleTypeScale,
  eDoubleTypeTime,
  eDoubleTypeAbsoluteTime,
  eDoubleTypeX,
  eDoubleTypeXAbsolute,
  eDoubleTypeY,
  eDoubleTypeYAbsolute,
  eDoubleTypeXY,
  eDoubleTypeXYAbsolute
};

enum CoordinateSystemEnum { eCoordinatesCanonical, eCoordinatesNormalised };

enum StringTypeEnum {
  eStringTypeSingleLine,
  eStringTypeMultiLine,
  eStringTypeFilePath,
  eStringTypeDirectoryPath,
  eStringTypeLabel,
  eStringTypeRichTextFormat
};

// Values of the (non-standard) layout hint property; hosts that do not know it ignore it.
enum LayoutHintEnum { eLayoutHintNormal = 0, eLayoutHintDivider = 1, eLayoutHintNoNewLine = 2 };

enum CacheInvalidationEnum { eCacheInvalidateValueChange, eCacheInvalidateValueChangeToEnd, eCacheInvalidateValueAll };

enum ParamTypeEnum {
  eDummyParam,
  eStringParam,
  eIntParam,
  eInt2DParam,
  eInt3DParam,
  eDoubleParam,
  eDouble2DParam,
  eDouble3DParam,
  eRGBParam,
  eRGBAParam,
  eBooleanParam,
  eChoiceParam,
  eCustomParam,
  eGroupParam,
  ePageParam,
  ePushButtonParam,
  eParametricParam
};

enum InstanceChangeReason { eChangeUserEdit, eChangePluginEdit, eChangeTime };

// Direction of a keyframe search (paramGetKeyIndex).
enum KeySearchEnum { eKeySearchBackwards = -1, eKeySearchNear = 0, eKeySearchForwards = 1 };

namespace Message {
enum MessageTypeEnum { eMessageFatal, eMessageError, eMessageWarning, eMessageMessage, eMessageLog, eMessageQuestion };
enum MessageReplyEnum { eMessageReplyOK, eMessageReplyYes, eMessageReplyNo, eMessageReplyFailed };
}  // namespace Message

// String <-> enum conversions. Unknown strings never throw: they map to the
// "none"/"custom" member so a surprising host value cannot abort an action.
const char* mapContextEnumToString(ContextEnum context);
ContextEnum mapContextStringToEnum(const std::string& text);
const char* mapBitDepthEnumToString(BitDepthEnum depth);
BitDepthEnum mapBitDepthStringToEnum(const std::string& text);
const char* mapPixelComponentEnumToString(PixelComponentEnum components);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& text);
const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum premult);
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& text);
const char* mapFieldEnumToString(FieldEnum field);
FieldEnum mapFieldStringToEnum(const std::string& text);
const char* mapRenderSafetyEnumToString(RenderSafetyEnum safety);
const char* mapDoubleTypeEnumToString(DoubleTypeEnum type);
const char* mapStringTypeEnumToString(StringTypeEnum type);
const char* mapParamTypeEnumToString(ParamTypeEnum type);
ParamTypeEnum mapParamTypeStringToEnum(const std::string& text);
// The same for a host's string read in place (null reads as ""): a render reads these every
// frame and must not copy them.
BitDepthEnum mapBitDepthStringToEnum(const char* text);
PixelComponentEnum mapPixelComponentStringToEnum(const char* text);
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const char* text);
FieldEnum mapFieldStringToEnum(const char* text);
const char* mapStatusToString(OfxStatus status);

namespace Exception {

// A failed host call; carries the status the action will return to the host.
class Suite : public std::exception {
 public:
  explicit Suite(OfxStatus status, const std::string& detail = std::string());
  OfxStatus status() const noexcept { return status_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  OfxStatus status_;
  std::string message_;
};

// The host does not know a property we set or read.
class PropertyUnknownToHost : public Suite {
 public:
  explicit PropertyUnknownToHost(const std::string& property);
};

// The host refused the value we gave a property.
class PropertyValueIllegalToHost : public Suite {
 public:
  explicit PropertyValueIllegalToHost(const std::string& property);
};

// A parameter or clip exists but is not of the type asked for.
class TypeRequest : public std::exception {
 public:
  explicit TypeRequest(const std::string& detail);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The host lacks a suite or feature we cannot work without.
class HostInadequate : public std::exception {
 public:
  explicit HostInadequate(const std::string& detail);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Translates the exception being handled into the status the host receives:
// Suite -> its status, HostInadequate -> kOfxStatErrMissingHostFeature,
// std::bad_alloc -> kOfxStatErrMemory, anything else -> kOfxStatFailed.
// It logs the exception at ERROR with `where` and never throws.
// Call only from inside a catch block.
OfxStatus statusForCurrentException(const char* where) noexcept;

}  // namespace Exception

// Throws Exception::Suite for a failing status; OK and the reply codes return.
void throwSuiteStatusException(OfxStatus status);
void throwHostMissingSuiteException(const std::string& suiteName);

}  // namespace OFX
