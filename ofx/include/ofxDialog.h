#ifndef ORVIX_OFX_DIALOG_H
#define ORVIX_OFX_DIALOG_H
/* Dialog suite: ask the host for a UI-thread callback. */

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxDialogSuite "OfxDialogSuite"
#define kOfxActionDialog "OfxActionDialog"

typedef struct OfxDialogSuiteV1 {
  OfxStatus (*RequestDialog)(void* user_data);
  OfxStatus (*NotifyRedrawPending)(void);
} OfxDialogSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
