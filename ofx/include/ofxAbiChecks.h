/*
 * Pins the OpenFX ABI at compile time by including every OpenFX header and asserting sizes, member
 * offsets and enum values against fixed byte counts. Each check expands through one macro to
 * static_assert in C++ or _Static_assert in C, so the header can be included from either language.
 * Size and offset checks sit inside a 64-bit guard because every expected number assumes 8-byte
 * pointers. Status-code and key-symbol checks sit outside that guard and hold on every target.
 */
#ifndef ORVIX_OFX_ABI_CHECKS_H
#define ORVIX_OFX_ABI_CHECKS_H
/* Compile-time pins of the binary layout shared with every OpenFX host.
 * Any change to a struct, member order or signature that moves an offset
 * breaks the build here instead of crashing inside a host. 64-bit targets. */

#include <stddef.h>

#include "ofxCore.h"
#include "ofxProperty.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxInteract.h"
#include "ofxDrawSuite.h"
#include "ofxMemory.h"
#include "ofxMultiThread.h"
#include "ofxMessage.h"
#include "ofxProgress.h"
#include "ofxTimeLine.h"
#include "ofxGPURender.h"
#include "ofxDialog.h"
#include "ofxColour.h"
#include "ofxPixels.h"
#include "ofxKeySyms.h"

#ifdef __cplusplus
/* C++ and C spell the compile-time assertion differently, and one macro lets the checks below be
   written once for both. */
#define ORVIX_OFX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ORVIX_OFX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Stringizing and literal concatenation build the message, so a failure on OfxPlugin reads
   "OfxPlugin size" and names the type without a hand-written string. */
#define ORVIX_OFX_SIZE(type, bytes) ORVIX_OFX_STATIC_ASSERT(sizeof(type) == (bytes), #type " size")
/* The message names both type and member, for example "OfxPlugin.setHost offset", so a broken
   build points at the exact field that moved. */
#define ORVIX_OFX_OFFSET(type, member, bytes) \
  ORVIX_OFX_STATIC_ASSERT(offsetof(type, member) == (bytes), #type "." #member " offset")

#if defined(__LP64__) || defined(_WIN64)

/* Every number in this block assumes 8-byte pointers; on a target that defines neither __LP64__
   nor _WIN64, only the status and key checks at the end are compiled. */
ORVIX_OFX_SIZE(OfxStatus, 4);
ORVIX_OFX_SIZE(OfxTime, 8);
ORVIX_OFX_SIZE(OfxRangeI, 8);
ORVIX_OFX_SIZE(OfxRangeD, 16);
ORVIX_OFX_SIZE(OfxPointI, 8);
ORVIX_OFX_SIZE(OfxPointD, 16);
ORVIX_OFX_SIZE(OfxRectI, 16);
ORVIX_OFX_SIZE(OfxRectD, 32);
/* Four 4-byte ints put y2 at 3 * 4 = 12, and four doubles put it at 3 * 8 = 24; a different value
   would mean padding or reordered edges. */
ORVIX_OFX_OFFSET(OfxRectI, y2, 12);
ORVIX_OFX_OFFSET(OfxRectD, y2, 24);
ORVIX_OFX_SIZE(OfxRGBAColourB, 4);
ORVIX_OFX_SIZE(OfxRGBAColourS, 8);
ORVIX_OFX_SIZE(OfxRGBAColourF, 16);
ORVIX_OFX_SIZE(OfxRGBAColourD, 32);
ORVIX_OFX_SIZE(OfxRGBColourB, 3);
ORVIX_OFX_SIZE(OfxRGBColourS, 6);
ORVIX_OFX_SIZE(OfxRGBColourF, 12);
ORVIX_OFX_SIZE(OfxRGBColourD, 24);
ORVIX_OFX_SIZE(OfxBytes, 16);
ORVIX_OFX_OFFSET(OfxBytes, length, 8);

/* A property-set handle and a function pointer, 8 bytes each, give 16 with fetchSuite at 8. */
ORVIX_OFX_SIZE(OfxHost, 16);
ORVIX_OFX_OFFSET(OfxHost, host, 0);
ORVIX_OFX_OFFSET(OfxHost, fetchSuite, 8);

/* Worked layout: pluginApi pointer 0-8, apiVersion int 8-12, 4 bytes of padding to align the next
   pointer, pluginIdentifier 16-24, two unsigned ints at 24 and 28, setHost at 32, mainEntry at 40,
   total 48. Removing or reordering a field shifts these offsets and fails here. */
ORVIX_OFX_SIZE(OfxPlugin, 48);
ORVIX_OFX_OFFSET(OfxPlugin, pluginApi, 0);
ORVIX_OFX_OFFSET(OfxPlugin, apiVersion, 8);
ORVIX_OFX_OFFSET(OfxPlugin, pluginIdentifier, 16);
ORVIX_OFX_OFFSET(OfxPlugin, pluginVersionMajor, 24);
ORVIX_OFX_OFFSET(OfxPlugin, pluginVersionMinor, 28);
ORVIX_OFX_OFFSET(OfxPlugin, setHost, 32);
ORVIX_OFX_OFFSET(OfxPlugin, mainEntry, 40);

/* Eighteen 8-byte slots at 0 through 136 give 18 * 8 = 144, so the suite has no padding and every
   slot's position is pinned. */
ORVIX_OFX_SIZE(OfxPropertySuiteV1, 144);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetPointer, 0);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetString, 8);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetDouble, 16);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetInt, 24);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetPointerN, 32);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetStringN, 40);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetDoubleN, 48);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propSetIntN, 56);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetPointer, 64);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetString, 72);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetDouble, 80);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetInt, 88);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetPointerN, 96);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetStringN, 104);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetDoubleN, 112);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetIntN, 120);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propReset, 128);
ORVIX_OFX_OFFSET(OfxPropertySuiteV1, propGetDimension, 136);

/* Thirteen consecutive 8-byte slots, 0 through 96, account for the full 104 bytes. */
ORVIX_OFX_SIZE(OfxImageEffectSuiteV1, 104);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, getPropertySet, 0);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, getParamSet, 8);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, clipDefine, 16);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, clipGetHandle, 24);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, clipGetPropertySet, 32);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, clipGetImage, 40);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, clipReleaseImage, 48);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, clipGetRegionOfDefinition, 56);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, abort, 64);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, imageMemoryAlloc, 72);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, imageMemoryFree, 80);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, imageMemoryLock, 88);
ORVIX_OFX_OFFSET(OfxImageEffectSuiteV1, imageMemoryUnlock, 96);

/* Eighteen slots from paramDefine at 0 to paramEditEnd at 136 fill exactly 144 bytes. */
ORVIX_OFX_SIZE(OfxParameterSuiteV1, 144);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramDefine, 0);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetHandle, 8);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramSetGetPropertySet, 16);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetPropertySet, 24);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetValue, 32);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetValueAtTime, 40);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetDerivative, 48);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetIntegral, 56);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramSetValue, 64);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramSetValueAtTime, 72);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetNumKeys, 80);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetKeyTime, 88);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramGetKeyIndex, 96);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramDeleteKey, 104);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramDeleteAllKeys, 112);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramCopy, 120);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramEditBegin, 128);
ORVIX_OFX_OFFSET(OfxParameterSuiteV1, paramEditEnd, 136);

ORVIX_OFX_SIZE(OfxMemorySuiteV1, 16);
ORVIX_OFX_OFFSET(OfxMemorySuiteV1, memoryFree, 8);

/* Nine slots of 8 bytes, multiThread at 0 through mutexTryLock at 64, make 72. */
ORVIX_OFX_SIZE(OfxMultiThreadSuiteV1, 72);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, multiThread, 0);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, multiThreadNumCPUs, 8);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, multiThreadIndex, 16);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread, 24);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, mutexCreate, 32);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, mutexDestroy, 40);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, mutexLock, 48);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, mutexUnLock, 56);
ORVIX_OFX_OFFSET(OfxMultiThreadSuiteV1, mutexTryLock, 64);

ORVIX_OFX_SIZE(OfxMessageSuiteV1, 8);
/* V2 is checked separately from V1: message stays at 0, followed by two more slots, giving 24. */
ORVIX_OFX_SIZE(OfxMessageSuiteV2, 24);
ORVIX_OFX_OFFSET(OfxMessageSuiteV2, message, 0);
ORVIX_OFX_OFFSET(OfxMessageSuiteV2, setPersistentMessage, 8);
ORVIX_OFX_OFFSET(OfxMessageSuiteV2, clearPersistentMessage, 16);

ORVIX_OFX_SIZE(OfxProgressSuiteV1, 24);
/* Both progress suite versions are pinned at 24 bytes; only V2's later slots get offset checks. */
ORVIX_OFX_SIZE(OfxProgressSuiteV2, 24);
ORVIX_OFX_OFFSET(OfxProgressSuiteV2, progressUpdate, 8);
ORVIX_OFX_OFFSET(OfxProgressSuiteV2, progressEnd, 16);

ORVIX_OFX_SIZE(OfxInteractSuiteV1, 24);
ORVIX_OFX_OFFSET(OfxInteractSuiteV1, interactSwapBuffers, 0);
ORVIX_OFX_OFFSET(OfxInteractSuiteV1, interactRedraw, 8);
ORVIX_OFX_OFFSET(OfxInteractSuiteV1, interactGetPropertySet, 16);

/* Six slots, getColour at 0 to drawText at 40, make 48; the draw enums below are pinned at 4 bytes
   each. */
ORVIX_OFX_SIZE(OfxDrawSuiteV1, 48);
ORVIX_OFX_OFFSET(OfxDrawSuiteV1, getColour, 0);
ORVIX_OFX_OFFSET(OfxDrawSuiteV1, setColour, 8);
ORVIX_OFX_OFFSET(OfxDrawSuiteV1, setLineWidth, 16);
ORVIX_OFX_OFFSET(OfxDrawSuiteV1, setLineStipple, 24);
ORVIX_OFX_OFFSET(OfxDrawSuiteV1, draw, 32);
ORVIX_OFX_OFFSET(OfxDrawSuiteV1, drawText, 40);
ORVIX_OFX_SIZE(OfxStandardColour, 4);
ORVIX_OFX_SIZE(OfxDrawLineStipplePattern, 4);
ORVIX_OFX_SIZE(OfxDrawPrimitive, 4);
/* Alignment values are checked as combined numbers so a change to any single flag that alters the
   combination breaks the build. */
ORVIX_OFX_STATIC_ASSERT(kOfxDrawTextAlignmentCenterH == 3, "CenterH is Left|Right");
ORVIX_OFX_STATIC_ASSERT(kOfxDrawTextAlignmentCenterV == 20, "CenterV is Top|Baseline");
ORVIX_OFX_STATIC_ASSERT(kOfxDrawPrimitiveEllipse == 5, "draw primitive numbering");
ORVIX_OFX_STATIC_ASSERT(kOfxStandardColourOverlayText == 6, "standard colour numbering");

ORVIX_OFX_SIZE(OfxTimeLineSuiteV1, 24);
ORVIX_OFX_OFFSET(OfxTimeLineSuiteV1, gotoTime, 8);
ORVIX_OFX_OFFSET(OfxTimeLineSuiteV1, getTimeBounds, 16);

/* Seven control-point slots at 8-byte steps give 56. */
ORVIX_OFX_SIZE(OfxParametricParameterSuiteV1, 56);
ORVIX_OFX_OFFSET(OfxParametricParameterSuiteV1, parametricParamGetValue, 0);
ORVIX_OFX_OFFSET(OfxParametricParameterSuiteV1, parametricParamGetNControlPoints, 8);
ORVIX_OFX_OFFSET(OfxParametricParameterSuiteV1, parametricParamGetNthControlPoint, 16);
ORVIX_OFX_OFFSET(OfxParametricParameterSuiteV1, parametricParamSetNthControlPoint, 24);
ORVIX_OFX_OFFSET(OfxParametricParameterSuiteV1, parametricParamAddControlPoint, 32);
ORVIX_OFX_OFFSET(OfxParametricParameterSuiteV1, parametricParamDeleteControlPoint, 40);
ORVIX_OFX_OFFSET(OfxParametricParameterSuiteV1, parametricParamDeleteAllControlPoints, 48);

/* These suites are pinned by size only, so a reorder that keeps the total is not caught here. */
ORVIX_OFX_SIZE(OfxImageEffectOpenGLRenderSuiteV1, 24);
ORVIX_OFX_SIZE(OfxOpenCLProgramSuiteV1, 8);
ORVIX_OFX_SIZE(OfxDialogSuiteV1, 16);

#endif /* 64-bit */

/* These values do not depend on pointer width, so they are checked outside the 64-bit guard; 14
   matches kOfxStatReplyDefault in ofxCore.h. */
ORVIX_OFX_STATIC_ASSERT(kOfxStatReplyDefault == 14 && kOfxStatErrImageFormat == 1000 &&
                            kOfxStatGPUOutOfMemory == 1001 && kOfxStatGPURenderFailed == 1002,
                        "status code numbering");
/* Also outside the guard, these pin the key symbol numbers the message says the tap keys rely on. */
ORVIX_OFX_STATIC_ASSERT(kOfxKey_F1 == 0xFFBE && kOfxKey_F4 == 0xFFC1 && kOfxKey_1 == 0x31,
                        "key symbols used by tap keys");

#endif
