/*
 * Declares a three-call suite to read the host's current time, move it, and read its first and
 * last times; every call takes the instance as void* and passes times as doubles.
 */
#ifndef ORVIX_OFX_TIMELINE_H
#define ORVIX_OFX_TIMELINE_H
/* Time-line suite: the host's current time and bounds. */

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxTimeLineSuite "OfxTimeLineSuite"

typedef struct OfxTimeLineSuiteV1 {
  OfxStatus (*getTime)(void* instance, double* time);
  OfxStatus (*gotoTime)(void* instance, double time);
  OfxStatus (*getTimeBounds)(void* instance, double* firstTime, double* lastTime);
} OfxTimeLineSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
