/*
 * Declares two progress suite tables that share progressUpdate, taking a double, and progressEnd,
 * but differ in progressStart: version 1 takes a label, version 2 a message and a message id.
 */
#ifndef ORVIX_OFX_PROGRESS_H
#define ORVIX_OFX_PROGRESS_H
/* Progress suite. Versions 1 and 2 differ in progressStart and are not interchangeable. */

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxProgressSuite "OfxProgressSuite"

typedef struct OfxProgressSuiteV1 {
  OfxStatus (*progressStart)(void* effectInstance, const char* label);
  OfxStatus (*progressUpdate)(void* effectInstance, double progress);
  OfxStatus (*progressEnd)(void* effectInstance);
} OfxProgressSuiteV1;

typedef struct OfxProgressSuiteV2 {
  OfxStatus (*progressStart)(void* effectInstance, const char* message, const char* messageid);
  OfxStatus (*progressUpdate)(void* effectInstance, double progress);
  OfxStatus (*progressEnd)(void* effectInstance);
} OfxProgressSuiteV2;

#ifdef __cplusplus
}
#endif

#endif
