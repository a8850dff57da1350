/*
 * Fills PropertySet objects with the default property schemas for the host, effect descriptors and
 * instances, clip descriptors and instances, parameter descriptors and instances, and interacts.
 * Each property is declared with a name, initial values, a dimension (0 meaning variable) and,
 * where given, a flag that RO sets to false. The instance builders copy the descriptor the plug-in
 * filled in, then re-declare chosen properties with the descriptor's values and RO, so the plug-in
 * can read but not change them. For parameters, the type string decides which groups of properties
 * are declared, through paramValueDimension and the type flags.
 */
#include "host/PropertySchemas.h"

#include <cfloat>
#include <climits>

#include "ofxColour.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"

namespace orvix::testhost {

namespace {
// Passed as the last define argument to mark a property read-only. Calls that omit it use the
// PropertySet default.
constexpr bool RO = false;
constexpr int N = 0;  // variable dimension
}  // namespace

// Every host property is declared RO. Most values come from the HostConfig, but draft render
// quality, CPU render support, string-choice animation and the OS handle are fixed here.
void declareHostProps(PropertySet& p, const HostConfig& c) {
  p.defineString(kOfxPropType, {kOfxTypeImageEffectHost}, 1, RO);
  p.defineString(kOfxPropName, {c.name}, 1, RO);
  p.defineString(kOfxPropLabel, {c.label}, 1, RO);
  // Version lists are variable-dimension, so the config can supply as many components as it holds.
  p.defineInt(kOfxPropVersion, c.version, N, RO);
  p.defineString(kOfxPropVersionLabel, {c.versionLabel}, 1, RO);
  p.defineInt(kOfxPropAPIVersion, c.apiVersion, N, RO);
  p.defineInt(kOfxImageEffectHostPropIsBackground, {c.isBackground}, 1, RO);
  p.defineInt(kOfxImageEffectPropSupportsOverlays, {c.supportsOverlays}, 1, RO);
  p.defineInt(kOfxImageEffectPropSupportsMultiResolution, {c.supportsMultiResolution}, 1, RO);
  p.defineInt(kOfxImageEffectPropSupportsTiles, {c.supportsTiles}, 1, RO);
  p.defineInt(kOfxImageEffectPropTemporalClipAccess, {c.temporalClipAccess}, 1, RO);
  p.defineString(kOfxImageEffectPropSupportedComponents, c.supportedComponents, N, RO);
  p.defineString(kOfxImageEffectPropSupportedContexts, c.supportedContexts, N, RO);
  p.defineString(kOfxImageEffectPropSupportedPixelDepths, c.supportedPixelDepths, N, RO);
  p.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {c.supportsMultipleClipDepths}, 1, RO);
  p.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {c.supportsMultipleClipPARs}, 1, RO);
  p.defineInt(kOfxImageEffectPropSetableFrameRate, {c.setableFrameRate}, 1, RO);
  p.defineInt(kOfxImageEffectPropSetableFielding, {c.setableFielding}, 1, RO);
  p.defineInt(kOfxImageEffectInstancePropSequentialRender, {c.sequentialRender}, 1, RO);
  p.defineInt(kOfxImageEffectPropRenderQualityDraft, {1}, 1, RO);
  p.defineString(kOfxImageEffectHostPropNativeOrigin, {c.nativeOrigin}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsCustomInteract, {c.supportsCustomInteract}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsStringAnimation, {c.supportsStringAnimation}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsChoiceAnimation, {c.supportsChoiceAnimation}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsBooleanAnimation, {c.supportsBooleanAnimation}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsCustomAnimation, {c.supportsCustomAnimation}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsStrChoice, {c.supportsStrChoice}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsStrChoiceAnimation, {0}, 1, RO);
  p.defineInt(kOfxParamHostPropSupportsParametricAnimation, {c.supportsParametricAnimation}, 1, RO);
  p.defineInt(kOfxParamHostPropMaxParameters, {c.maxParameters}, 1, RO);
  p.defineInt(kOfxParamHostPropMaxPages, {c.maxPages}, 1, RO);
  // Dimension 2, so pageRowColumnCount is expected to hold a row count and a column count.
  p.defineInt(kOfxParamHostPropPageRowColumnCount, c.pageRowColumnCount, 2, RO);
  p.definePointer(kOfxPropHostOSHandle, {nullptr}, 1, RO);
  p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {c.openGLRenderSupported}, 1, RO);
  p.defineString(kOfxImageEffectPropCPURenderSupported, {"true"}, 1, RO);
  p.defineString(kOfxImageEffectPropCudaRenderSupported, {c.cudaRenderSupported}, 1, RO);
  p.defineString(kOfxImageEffectPropCudaStreamSupported, {c.cudaStreamSupported}, 1, RO);
  p.defineString(kOfxImageEffectPropMetalRenderSupported, {c.metalRenderSupported}, 1, RO);
  p.defineString(kOfxImageEffectPropOpenCLRenderSupported, {c.openCLRenderSupported}, 1, RO);
  p.defineString(kOfxImageEffectPropOpenCLSupported, {c.openCLSupported}, 1, RO);
}

// Defaults the plug-in may overwrite while describing itself. Only the type and the file path are
// RO. bundlePath is whatever the library resolved and may be empty.
void declareEffectDescriptorProps(PropertySet& p, const std::string& bundlePath) {
  p.defineString(kOfxPropType, {kOfxTypeImageEffect}, 1, RO);
  p.defineString(kOfxPropLabel, {""});
  p.defineString(kOfxPropShortLabel, {""});
  p.defineString(kOfxPropLongLabel, {""});
  // Starts with no values and variable dimension, so the plug-in sets as many version components
  // as it likes.
  p.defineInt(kOfxPropVersion, {}, N);
  p.defineString(kOfxPropVersionLabel, {""});
  p.defineString(kOfxPropPluginDescription, {""});
  // Two icon entries, both empty until the plug-in fills them.
  p.defineString(kOfxPropIcon, {"", ""}, 2);
  p.defineString(kOfxImageEffectPluginPropGrouping, {""});
  p.defineString(kOfxImageEffectPropSupportedContexts, {}, N);
  p.defineString(kOfxImageEffectPropSupportedPixelDepths, {}, N);
  p.defineInt(kOfxImageEffectPluginPropSingleInstance, {0});
  // Instance-safe rendering and host frame threading are the assumed defaults until the plug-in
  // declares otherwise.
  p.defineString(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe});
  p.defineInt(kOfxImageEffectPluginPropHostFrameThreading, {1});
  p.defineInt(kOfxImageEffectPropSupportsMultiResolution, {1});
  p.defineInt(kOfxImageEffectPropSupportsTiles, {1});
  p.defineInt(kOfxImageEffectPropTemporalClipAccess, {0});
  p.defineInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1});
  p.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
  p.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
  p.defineInt(kOfxImageEffectInstancePropSequentialRender, {0});
  p.defineString(kOfxImageEffectPropClipPreferencesSlaveParam, {}, N);
  p.definePointer(kOfxImageEffectPluginPropOverlayInteractV1, {nullptr});
  p.definePointer(kOfxImageEffectPluginPropOverlayInteractV2, {nullptr});
  p.defineString(kOfxImageEffectPropNoSpatialAwareness, {"false"});
  p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {"false"});
  p.defineString(kOfxOpenGLPropPixelDepth, {}, N);
  p.defineString(kOfxImageEffectPropCPURenderSupported, {"true"});
  p.defineString(kOfxImageEffectPropCudaRenderSupported, {"false"});
  p.defineString(kOfxImageEffectPropCudaStreamSupported, {"false"});
  p.defineString(kOfxImageEffectPropMetalRenderSupported, {"false"});
  p.defineString(kOfxImageEffectPropOpenCLRenderSupported, {"false"});
  p.defineString(kOfxImageEffectPropOpenCLSupported, {"false"});
  p.defineString(kOfxPluginPropFilePath, {bundlePath}, 1, RO);
  p.defineString(kOfxPluginPropParamPageOrder, {}, N);
  p.defineInt(kOfxImageEffectPluginPropObsolete, {0});
  p.defineString(kOfxImageEffectPropColourManagementStyle, {kOfxImageEffectColourManagementNone});
  p.defineString(kOfxImageEffectPropColourManagementAvailableConfigs, {}, N);
}

// Builds an effect instance from the descriptor d. Descriptor values are read only where d has
// them, falling back to an empty string for text, 0 for sequential render and 1 for tiles.
void declareEffectInstanceProps(PropertySet& p, const PropertySet& d, const std::string& context,
                                void* pluginHandle, const HostConfig& c) {
  // Guards with has() so a property the descriptor lacks yields an empty string instead of a
  // failed read.
  auto text = [&](const char* name) { return d.has(name) ? d.getString(name) : std::string(); };
  p.defineString(kOfxPropType, {kOfxTypeImageEffectInstance}, 1, RO);
  p.defineString(kOfxImageEffectPropContext, {context}, 1, RO);
  p.defineString(kOfxPropLabel, {text(kOfxPropLabel)}, 1, RO);
  p.defineString(kOfxPropPluginDescription, {text(kOfxPropPluginDescription)}, 1, RO);
  p.definePointer(kOfxPropInstanceData, {nullptr});
  // Project size and extent are fixed at 640 by 480 with zero offset, whatever the config says.
  p.defineDouble(kOfxImageEffectPropProjectSize, {640, 480}, 2, RO);
  p.defineDouble(kOfxImageEffectPropProjectOffset, {0, 0}, 2, RO);
  p.defineDouble(kOfxImageEffectPropProjectExtent, {640, 480}, 2, RO);
  p.defineDouble(kOfxImageEffectPropProjectPixelAspectRatio, {c.pixelAspectRatio}, 1, RO);
  // Duration counts both ends: timelineFirst 1 and timelineLast 100 give 100.
  p.defineDouble(kOfxImageEffectInstancePropEffectDuration, {c.timelineLast - c.timelineFirst + 1}, 1, RO);
  p.defineInt(kOfxImageEffectInstancePropSequentialRender,
              {d.has(kOfxImageEffectInstancePropSequentialRender) ? d.getInt(kOfxImageEffectInstancePropSequentialRender) : 0});
  p.defineInt(kOfxImageEffectPropSupportsTiles,
              {d.has(kOfxImageEffectPropSupportsTiles) ? d.getInt(kOfxImageEffectPropSupportsTiles) : 1});
  p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {text(kOfxImageEffectPropOpenGLRenderSupported)});
  // CPU rendering is always reported as supported, whatever the descriptor holds. The GPU flags
  // are copied as strings.
  p.defineString(kOfxImageEffectPropCPURenderSupported, {"true"});
  p.defineString(kOfxImageEffectPropCudaRenderSupported, {text(kOfxImageEffectPropCudaRenderSupported)});
  p.defineString(kOfxImageEffectPropCudaStreamSupported, {text(kOfxImageEffectPropCudaStreamSupported)});
  p.defineString(kOfxImageEffectPropMetalRenderSupported, {text(kOfxImageEffectPropMetalRenderSupported)});
  p.defineString(kOfxImageEffectPropOpenCLRenderSupported, {text(kOfxImageEffectPropOpenCLRenderSupported)});
  p.defineDouble(kOfxImageEffectPropFrameRate, {c.frameRate}, 1, RO);
  // The inverse of the host's background flag.
  p.defineInt(kOfxPropIsInteractive, {c.isBackground ? 0 : 1}, 1, RO);
  p.definePointer(kOfxImageEffectPropPluginHandle, {pluginHandle}, 1, RO);
  p.defineInt(kOfxPropParamSetNeedsSyncing, {0});
  // The page order the plug-in gave at describe time, read-only on the instance and empty if it
  // gave none.
  p.defineString(kOfxPluginPropParamPageOrder,
                 d.has(kOfxPluginPropParamPageOrder) ? d.getStrings(kOfxPluginPropParamPageOrder)
                                                     : std::vector<std::string>{},
                 N, RO);
}

// The clip name is used for the name and all three labels until the plug-in sets its own labels.
void declareClipDescriptorProps(PropertySet& p, const std::string& name) {
  p.defineString(kOfxPropType, {kOfxTypeClip}, 1, RO);
  p.defineString(kOfxPropName, {name}, 1, RO);
  p.defineString(kOfxPropLabel, {name});
  p.defineString(kOfxPropShortLabel, {name});
  p.defineString(kOfxPropLongLabel, {name});
  p.defineString(kOfxImageEffectPropSupportedComponents, {}, N);
  p.defineInt(kOfxImageEffectPropTemporalClipAccess, {0});
  p.defineInt(kOfxImageClipPropOptional, {0});
  p.defineString(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled});
  p.defineInt(kOfxImageClipPropIsMask, {0});
  p.defineInt(kOfxImageEffectPropSupportsTiles, {1});
}

// Copies the clip descriptor, makes everything it declared RO, then adds the instance properties.
// These are fixed to float RGBA, premultiplied, unfielded and connected, with the frame range and
// rate taken from the config timeline.
void declareClipInstanceProps(PropertySet& p, const PropertySet& d, const HostConfig& c) {
  // Copying first keeps every descriptor value. The loop below only re-declares each one with RO.
  p = d;
  for (const auto& name : d.names()) {
    // Everything the descriptor declared is read-only on the instance.
    switch (d.typeOf(name)) {
      // Dimension 1 stays fixed at 1; any other dimension becomes variable. Example: a descriptor
      // property of dimension 2 is re-declared with N.
      case PropType::Int: p.defineInt(name, d.getInts(name), d.dimension(name) == 1 ? 1 : N, RO); break;
      case PropType::Double: p.defineDouble(name, d.getDoubles(name), d.dimension(name) == 1 ? 1 : N, RO); break;
      case PropType::String: p.defineString(name, d.getStrings(name), d.dimension(name) == 1 ? 1 : N, RO); break;
      // Pointer properties are re-declared with only their single value, at dimension 1.
      case PropType::Pointer: p.definePointer(name, {d.getPointer(name)}, 1, RO); break;
    }
  }
  p.defineString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat}, 1, RO);
  p.defineString(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA}, 1, RO);
  p.defineString(kOfxImageClipPropUnmappedPixelDepth, {kOfxBitDepthFloat}, 1, RO);
  p.defineString(kOfxImageClipPropUnmappedComponents, {kOfxImageComponentRGBA}, 1, RO);
  p.defineString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied}, 1, RO);
  p.defineDouble(kOfxImagePropPixelAspectRatio, {c.pixelAspectRatio}, 1, RO);
  p.defineDouble(kOfxImageEffectPropFrameRate, {c.frameRate}, 1, RO);
  p.defineDouble(kOfxImageEffectPropFrameRange, {c.timelineFirst, c.timelineLast}, 2, RO);
  p.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone}, 1, RO);
  p.defineInt(kOfxImageClipPropConnected, {1}, 1, RO);
  p.defineDouble(kOfxImageEffectPropUnmappedFrameRange, {c.timelineFirst, c.timelineLast}, 2, RO);
  p.defineDouble(kOfxImageEffectPropUnmappedFrameRate, {c.frameRate}, 1, RO);
  p.defineInt(kOfxImageClipPropContinuousSamples, {0}, 1, RO);
  // Puts the type back to the clip type after the descriptor copy and re-declarations.
  p.setString(kOfxPropType, kOfxTypeClip);
}

// Number of value components a parameter type holds. Example: Double2D gives 2 and RGBA gives 4.
// Group, page, push button, parametric and unknown types give 0.
int paramValueDimension(const std::string& t) {
  if (t == kOfxParamTypeInteger || t == kOfxParamTypeDouble || t == kOfxParamTypeBoolean ||
      t == kOfxParamTypeChoice || t == kOfxParamTypeStrChoice || t == kOfxParamTypeString ||
      t == kOfxParamTypeCustom || t == kOfxParamTypeBytes)
    return 1;
  if (t == kOfxParamTypeInteger2D || t == kOfxParamTypeDouble2D) return 2;
  if (t == kOfxParamTypeInteger3D || t == kOfxParamTypeDouble3D || t == kOfxParamTypeRGB) return 3;
  if (t == kOfxParamTypeRGBA) return 4;
  return 0;
}

// A type is known if it has a plain value dimension or is one of the four types without one.
bool isKnownParamType(const std::string& t) {
  return paramValueDimension(t) > 0 || t == kOfxParamTypeGroup || t == kOfxParamTypePage ||
         t == kOfxParamTypePushButton || t == kOfxParamTypeParametric;
}

// Returns false and declares nothing for an unknown type. Otherwise it declares common, interact,
// value, default and range, and type-specific properties in turn.
bool declareParamDescriptorProps(PropertySet& p, const std::string& t, const std::string& name,
                                 const HostConfig& c) {
  if (!isKnownParamType(t)) return false;
  const int dim = paramValueDimension(t);
  const bool isInt = t == kOfxParamTypeInteger || t == kOfxParamTypeInteger2D || t == kOfxParamTypeInteger3D;
  const bool isDouble = t == kOfxParamTypeDouble || t == kOfxParamTypeDouble2D || t == kOfxParamTypeDouble3D;
  const bool isColour = t == kOfxParamTypeRGB || t == kOfxParamTypeRGBA;
  const bool isText = t == kOfxParamTypeString || t == kOfxParamTypeCustom || t == kOfxParamTypeStrChoice;
  const bool isGroupOrPage = t == kOfxParamTypeGroup || t == kOfxParamTypePage;
  // Parametric parameters get the value-related properties even though their value dimension is 0.
  const bool hasValue = dim > 0 || t == kOfxParamTypeParametric;

  // Common to every type.
  p.defineString(kOfxPropType, {kOfxTypeParameter}, 1, RO);
  p.defineString(kOfxPropName, {name});
  p.defineString(kOfxPropLabel, {name});
  p.defineString(kOfxPropShortLabel, {name});
  p.defineString(kOfxPropLongLabel, {name});
  p.defineString(kOfxPropIcon, {"", ""}, 2);
  p.defineString(kOfxParamPropType, {t}, 1, RO);
  p.defineInt(kOfxParamPropSecret, {0});
  p.defineString(kOfxParamPropHint, {""});
  p.defineString(kOfxParamPropScriptName, {name});
  p.defineString(kOfxParamPropParent, {""});
  p.defineInt(kOfxParamPropEnabled, {1});
  p.definePointer(kOfxParamPropDataPtr, {nullptr});
  // Layout hint properties exist only when the config says the host knows them.
  if (c.layoutHintKnown) {
    p.defineInt(kOfxParamPropLayoutHint, {0});
    p.defineInt(kOfxParamPropLayoutPadWidth, {0});
  }

  // Groups and pages get no interact properties. Push buttons and parametric parameters do.
  if (!isGroupOrPage) {
    p.definePointer(kOfxParamPropInteractV1, {nullptr});
    p.defineDouble(kOfxParamPropInteractSize, {0, 0}, 2, RO);
    p.defineDouble(kOfxParamPropInteractSizeAspect, {1.0});
    p.defineDouble(kOfxParamPropInteractMinimumSize, {10, 10}, 2);
    p.defineInt(kOfxParamPropInteractPreferedSize, {10, 10}, 2);
    p.defineInt(kOfxParamPropHasHostOverlayHandle, {0}, 1, RO);
    p.defineInt(kOfxParamPropUseHostOverlayHandle, {0});
  }

  if (hasValue) {
    // Integers, doubles, colours and parametric parameters animate by default. Strings, custom,
    // string-choice, boolean, choice and bytes do not. Custom counts as text here.
    const bool animatesByDefault = !(isText || t == kOfxParamTypeBoolean || t == kOfxParamTypeChoice ||
                                     t == kOfxParamTypeBytes);
    p.defineInt(kOfxParamPropAnimates, {animatesByDefault ? 1 : 0});
    p.defineInt(kOfxParamPropIsAnimating, {0}, 1, RO);
    p.defineInt(kOfxParamPropIsAutoKeying, {0}, 1, RO);
    p.defineInt(kOfxParamPropPersistant, {1});
    p.defineInt(kOfxParamPropEvaluateOnChange, {1});
    p.defineInt(kOfxParamPropPluginMayWrite, {0});
    p.defineString(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange});
    p.defineInt(kOfxParamPropCanUndo, {1});
  }
  // Push buttons have no value, so CanUndo is declared for them separately.
  if (t == kOfxParamTypePushButton) p.defineInt(kOfxParamPropCanUndo, {1});

  // Defaults and ranges.
  if (isInt || t == kOfxParamTypeBoolean || t == kOfxParamTypeChoice) {
    // Boolean and choice store their default as an int of dimension 1. Example: Integer3D gets {0,
    // 0, 0}.
    p.defineInt(kOfxParamPropDefault, std::vector<int>(dim, 0), dim);
  } else if (isDouble || isColour) {
    p.defineDouble(kOfxParamPropDefault, std::vector<double>(dim, 0.0), dim);
  } else if (isText) {
    // Custom and string-choice share the string default with plain strings.
    p.defineString(kOfxParamPropDefault, {""}, 1);
  } else if (t == kOfxParamTypeBytes) {
    p.definePointer(kOfxParamPropDefault, {nullptr}, 1);
  }
  if (isInt) {
    // Integer ranges span the full int range, so no clamping applies until the plug-in narrows
    // them.
    p.defineInt(kOfxParamPropMin, std::vector<int>(dim, INT_MIN), dim);
    p.defineInt(kOfxParamPropMax, std::vector<int>(dim, INT_MAX), dim);
    p.defineInt(kOfxParamPropDisplayMin, std::vector<int>(dim, INT_MIN), dim);
    p.defineInt(kOfxParamPropDisplayMax, std::vector<int>(dim, INT_MAX), dim);
  }
  if (isDouble || isColour) {
    // -DBL_MAX is the lowest finite double, so the default range spans every finite value.
    p.defineDouble(kOfxParamPropMin, std::vector<double>(dim, -DBL_MAX), dim);
    p.defineDouble(kOfxParamPropMax, std::vector<double>(dim, DBL_MAX), dim);
    p.defineDouble(kOfxParamPropDisplayMin, std::vector<double>(dim, -DBL_MAX), dim);
    p.defineDouble(kOfxParamPropDisplayMax, std::vector<double>(dim, DBL_MAX), dim);
    p.defineDouble(kOfxParamPropIncrement, {1.0});
    p.defineInt(kOfxParamPropDigits, {2});
  }
  if (isDouble) {
    p.defineString(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain});
    p.defineString(kOfxParamPropDefaultCoordinateSystem, {kOfxParamCoordinatesCanonical});
    if (t == kOfxParamTypeDouble) p.defineInt(kOfxParamPropShowTimeMarker, {0});
    p.defineString(kOfxParamInterpType, {kOfxParamInterpTypeLinear});
  }
  if (t == kOfxParamTypeInteger) p.defineString(kOfxParamInterpType, {kOfxParamInterpTypeLinear});
  // Only multi-component integer and double types get labels; colours do not. Example: Double2D
  // gets {"x", "y"}.
  if ((isInt || isDouble) && dim > 1) {
    std::vector<std::string> labels{"x", "y", "z"};
    labels.resize(dim);
    p.defineString(kOfxParamPropDimensionLabel, labels, dim);
  }
  if (t == kOfxParamTypeChoice || t == kOfxParamTypeStrChoice) {
    // Options and order start empty with variable dimension, for the plug-in to append.
    p.defineString(kOfxParamPropChoiceOption, {}, N);
    p.defineInt(kOfxParamPropChoiceOrder, {}, N);
  }
  if (t == kOfxParamTypeStrChoice) p.defineString(kOfxParamPropChoiceEnum, {}, N);
  if (t == kOfxParamTypeString) {
    p.defineString(kOfxParamPropStringMode, {kOfxParamStringIsSingleLine});
    p.defineInt(kOfxParamPropStringFilePathExists, {1});
  }
  if (t == kOfxParamTypeCustom) p.definePointer(kOfxParamPropCustomInterpCallbackV1, {nullptr});
  if (t == kOfxParamTypeGroup) p.defineInt(kOfxParamPropGroupOpen, {1});
  if (t == kOfxParamTypePage) p.defineString(kOfxParamPropPageChild, {}, N);
  if (t == kOfxParamTypeParametric) {
    // One curve by default. The parametric suite reads this dimension to size the curve list and
    // check curve indices.
    p.defineInt(kOfxParamPropParametricDimension, {1});
    p.defineDouble(kOfxParamPropParametricUIColour, {}, N);
    p.definePointer(kOfxParamPropParametricInteractBackground, {nullptr});
    // The parametric range defaults to 0 to 1.
    p.defineDouble(kOfxParamPropParametricRange, {0.0, 1.0}, 2);
    p.defineString(kOfxParamPropDimensionLabel, {}, N);
  }
  return true;
}

// Copies the parameter descriptor, changes the type to the instance type, then makes the listed
// describe-time properties RO while keeping their values.
void declareParamInstanceProps(PropertySet& p, const PropertySet& d) {
  p = d;
  p.setString(kOfxPropType, kOfxTypeParameterInstance);
  // Fixed at describe time: the plug-in may read but not change them on an instance.
  static const char* const fixed[] = {kOfxPropName,
                                      kOfxPropIcon,
                                      kOfxParamPropScriptName,
                                      kOfxParamPropParent,
                                      kOfxParamPropAnimates,
                                      kOfxParamPropCanUndo,
                                      kOfxParamPropPersistant,
                                      kOfxParamPropPluginMayWrite,
                                      kOfxParamPropCacheInvalidation,
                                      kOfxParamPropDoubleType,
                                      kOfxParamPropDefaultCoordinateSystem,
                                      kOfxParamPropDimensionLabel,
                                      kOfxParamPropStringMode,
                                      kOfxParamPropStringFilePathExists,
                                      kOfxParamPropPageChild,
                                      kOfxParamPropGroupOpen,
                                      kOfxParamPropCustomInterpCallbackV1,
                                      kOfxParamPropInteractV1,
                                      kOfxParamPropInteractSizeAspect,
                                      kOfxParamPropInteractMinimumSize,
                                      kOfxParamPropInteractPreferedSize,
                                      kOfxParamPropUseHostOverlayHandle,
                                      kOfxParamPropParametricDimension,
                                      kOfxParamPropParametricUIColour,
                                      kOfxParamPropParametricInteractBackground,
                                      kOfxParamPropParametricRange,
                                      kOfxParamInterpType,
                                      kOfxParamPropLayoutHint,
                                      kOfxParamPropLayoutPadWidth};
  for (const char* name : fixed) {
    // Skips names the descriptor never declared, since many entries apply only to some types, for
    // example string mode only to strings.
    if (!d.has(name)) continue;
    switch (d.typeOf(name)) {
      // Same dimension rule as for clips: dimension 1 stays 1, anything else becomes variable.
      case PropType::Int: p.defineInt(name, d.getInts(name), d.dimension(name) == 1 ? 1 : N, RO); break;
      case PropType::Double: p.defineDouble(name, d.getDoubles(name), d.dimension(name) == 1 ? 1 : N, RO); break;
      case PropType::String: p.defineString(name, d.getStrings(name), d.dimension(name) == 1 ? 1 : N, RO); break;
      case PropType::Pointer: p.definePointer(name, {d.getPointer(name)}, 1, RO); break;
    }
  }
}

// Descriptors get only alpha and bit depth. Instances also get the owning effect instance,
// instance data, pixel scale, colours and an empty slave-param list.
void declareInteractProps(PropertySet& p, bool isDescriptor, void* effectInstance) {
  p.defineInt(kOfxInteractPropHasAlpha, {1}, 1, RO);
  p.defineInt(kOfxInteractPropBitDepth, {8}, 1, RO);
  if (isDescriptor) return;
  p.definePointer(kOfxPropEffectInstance, {effectInstance}, 1, RO);
  p.definePointer(kOfxPropInstanceData, {nullptr});
  p.defineDouble(kOfxInteractPropPixelScale, {1.0, 1.0}, 2, RO);
  // Background black and suggested colour white, as RGB triples.
  p.defineDouble(kOfxInteractPropBackgroundColour, {0, 0, 0}, 3, RO);
  p.defineDouble(kOfxInteractPropSuggestedColour, {1, 1, 1}, 3, RO);
  p.defineString(kOfxInteractPropSlaveToParam, {}, N);
}

}  // namespace orvix::testhost
