/* A minimal transition plug-in written against our C API declarations only:
 * it lets the test host be exercised end to end before the real plug-in exists.
 * One plug-in, the transition context, the mandated "Transition" double, and a
 * render that cross-dissolves SourceFrom into SourceTo.
 * Built with FAKE_ZERO_PLUGINS it reports no plug-ins at all. */

#include <string.h>

#include "ofxGPURender.h"
#include "ofxImageEffect.h"

/* Set by setHost through the plug-in record or by OfxSetHost. onLoad needs it before it can fetch
   any suite. */
static OfxHost* gHost = NULL;
/* These three suite pointers are filled only by onLoad. Every later action calls through them, so
   the load action must have succeeded before describe or render runs. */
static const OfxPropertySuiteV1* gProps = NULL;
static const OfxImageEffectSuiteV1* gEffects = NULL;
static const OfxParameterSuiteV1* gParams = NULL;

static void setHost(OfxHost* host) { gHost = host; }

/* Fetches version 1 of the property, image effect and parameter suites. It fails with
   kOfxStatErrMissingHostFeature when no host was given or when any of the three suites is missing. */
static OfxStatus onLoad(void) {
  if (!gHost) return kOfxStatErrMissingHostFeature;
  gProps = (const OfxPropertySuiteV1*)gHost->fetchSuite(gHost->host, kOfxPropertySuite, 1);
  gEffects = (const OfxImageEffectSuiteV1*)gHost->fetchSuite(gHost->host, kOfxImageEffectSuite, 1);
  gParams = (const OfxParameterSuiteV1*)gHost->fetchSuite(gHost->host, kOfxParameterSuite, 1);
  return gProps && gEffects && gParams ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

/* Offers only the transition context and only float pixels, without tiles. Only the property set
   lookup is checked; the individual property writes are not. */
static OfxStatus describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props;
  OfxStatus status = gEffects->getPropertySet(effect, &props);
  if (status != kOfxStatOK) return status;
  gProps->propSetString(props, kOfxPropLabel, 0, "Fake Cross Dissolve");
  gProps->propSetString(props, kOfxImageEffectPluginPropGrouping, 0, "Orvix Tests");
  gProps->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextTransition);
  gProps->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
  gProps->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
  /* Device memory of the CUDA stand-in is readable from the CPU, so the same loop serves both. */
  gProps->propSetString(props, kOfxImageEffectPropCudaRenderSupported, 0, "true");
  return kOfxStatOK;
}

/* Every clip is declared RGBA only; the host sees a failed clip definition as this function's
   status. */
static OfxStatus defineClip(OfxImageEffectHandle effect, const char* name) {
  OfxPropertySetHandle props;
  OfxStatus status = gEffects->clipDefine(effect, name, &props);
  if (status != kOfxStatOK) return status;
  return gProps->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
}

/* Defines SourceFrom, SourceTo and Output, then the Transition double with default 0 and range 0
   to 1. It stops at the first step that fails and returns that status. */
static OfxStatus describeInContext(OfxImageEffectHandle effect) {
  OfxParamSetHandle params;
  OfxPropertySetHandle props;
  OfxStatus status;
  if ((status = defineClip(effect, kOfxImageEffectTransitionSourceFromClipName)) != kOfxStatOK) return status;
  if ((status = defineClip(effect, kOfxImageEffectTransitionSourceToClipName)) != kOfxStatOK) return status;
  if ((status = defineClip(effect, kOfxImageEffectOutputClipName)) != kOfxStatOK) return status;
  if ((status = gEffects->getParamSet(effect, &params)) != kOfxStatOK) return status;
  status = gParams->paramDefine(params, kOfxParamTypeDouble, kOfxImageEffectTransitionParamName, &props);
  if (status != kOfxStatOK) return status;
  gProps->propSetDouble(props, kOfxParamPropDefault, 0, 0.0);
  gProps->propSetDouble(props, kOfxParamPropMin, 0, 0.0);
  gProps->propSetDouble(props, kOfxParamPropMax, 0, 1.0);
  return kOfxStatOK;
}

/* bounds are x1, y1, x2, y2, with the upper ends exclusive. rowBytes can exceed 16 bytes times the
   width, because the host may pad rows, so rows are addressed in bytes. */
typedef struct Image {
  OfxPropertySetHandle handle;
  char* data;
  int bounds[4];
  int rowBytes;
} Image;

/* image->handle is set as soon as clipGetImage succeeds, so render releases the image even when
   the data pointer then turns out to be null and the function returns kOfxStatFailed. */
static OfxStatus fetch(OfxImageEffectHandle effect, const char* clipName, OfxTime time, Image* image) {
  OfxImageClipHandle clip;
  void* data = NULL;
  OfxStatus status = gEffects->clipGetHandle(effect, clipName, &clip, NULL);
  if (status != kOfxStatOK) return status;
  status = gEffects->clipGetImage(clip, time, NULL, &image->handle);
  if (status != kOfxStatOK) return status;
  gProps->propGetPointer(image->handle, kOfxImagePropData, 0, &data);
  gProps->propGetIntN(image->handle, kOfxImagePropBounds, 4, image->bounds);
  gProps->propGetInt(image->handle, kOfxImagePropRowBytes, 0, &image->rowBytes);
  image->data = (char*)data;
  return data ? kOfxStatOK : kOfxStatFailed;
}

/* Returns transparent black for an image without data or for a pixel outside its bounds. This is
   how a missing input mixes as black. */
static const float* pixelOf(const Image* image, int x, int y) {
  static const float black[4] = {0, 0, 0, 0};
  if (!image->data || x < image->bounds[0] || x >= image->bounds[2] || y < image->bounds[1] || y >= image->bounds[3])
    return black;
  /* Byte offset of the row counted from bounds[1], then four floats per pixel. With bounds
     {0,0,8,6} and rowBytes 176, pixel (7,5) starts at byte 880, float 28. */
  return (const float*)(image->data + (long)(y - image->bounds[1]) * image->rowBytes) + 4 * (x - image->bounds[0]);
}

static OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  OfxTime time = 0;
  int window[4];
  double mix = 0;
  OfxParamSetHandle params;
  OfxParamHandle transition;
  Image from = {0}, to = {0}, out = {0};
  OfxStatus status;
  int x, y, c;

  gProps->propGetDouble(inArgs, kOfxPropTime, 0, &time);
  gProps->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window);
  gEffects->getParamSet(effect, &params);
  /* When the Transition parameter cannot be found, mix stays 0 and the output is a copy of
     SourceFrom. */
  if (gParams->paramGetHandle(params, kOfxImageEffectTransitionParamName, &transition, NULL) == kOfxStatOK)
    gParams->paramGetValueAtTime(transition, time, &mix);

  /* The output image must come first. If it cannot be fetched, that status is returned and nothing
     is written. */
  status = fetch(effect, kOfxImageEffectOutputClipName, time, &out);
  if (status == kOfxStatOK) {
    /* A missing input renders as transparent black. */
    fetch(effect, kOfxImageEffectTransitionSourceFromClipName, time, &from);
    fetch(effect, kOfxImageEffectTransitionSourceToClipName, time, &to);
    /* The window's upper edges are exclusive. Rows and columns outside the output's bounds are
       skipped, so only the part of the window the output holds is written. */
    for (y = window[1]; y < window[3]; ++y) {
      if (y < out.bounds[1] || y >= out.bounds[3]) continue;
      for (x = window[0]; x < window[2]; ++x) {
        float* dst;
        const float* a = pixelOf(&from, x, y);
        const float* b = pixelOf(&to, x, y);
        if (x < out.bounds[0] || x >= out.bounds[2]) continue;
        dst = (float*)(out.data + (long)(y - out.bounds[1]) * out.rowBytes) + 4 * (x - out.bounds[0]);
        /* Linear mix per channel. With mix 0.25, red (1,0,0,1) into blue (0,0,1,1) gives
           (0.75,0,0.25,1). */
        for (c = 0; c < 4; ++c) dst[c] = (float)((1.0 - mix) * a[c] + mix * b[c]);
      }
    }
  }
  /* Releases every image whose handle was obtained, whatever the status. */
  if (from.handle) gEffects->clipReleaseImage(from.handle);
  if (to.handle) gEffects->clipReleaseImage(to.handle);
  if (out.handle) gEffects->clipReleaseImage(out.handle);
  return status;
}

/* Actions not listed get kOfxStatReplyDefault, so the host takes its default. Instance creation,
   destruction and unload succeed with nothing to do. */
static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  OfxImageEffectHandle effect = (OfxImageEffectHandle)handle;
  (void)outArgs;
  if (strcmp(action, kOfxActionLoad) == 0) return onLoad();
  if (strcmp(action, kOfxActionDescribe) == 0) return describe(effect);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) return describeInContext(effect);
  if (strcmp(action, kOfxImageEffectActionRender) == 0) return render(effect, inArgs);
  if (strcmp(action, kOfxActionCreateInstance) == 0 || strcmp(action, kOfxActionDestroyInstance) == 0 ||
      strcmp(action, kOfxActionUnload) == 0)
    return kOfxStatOK;
  return kOfxStatReplyDefault;
}

/* The record holds the image effect API, API version 1, the identifier, plug-in version 1.2,
   setHost and mainEntry. */
static OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.orvix.test.FakeCrossDissolve", 1, 2, setHost, mainEntry};

/* With FAKE_ZERO_PLUGINS the module loads but offers no plug-in. */
OfxExport int OfxGetNumberOfPlugins(void) {
#ifdef FAKE_ZERO_PLUGINS
  return 0;
#else
  return 1;
#endif
}

/* Only index 0 yields the record, and only when one plug-in is reported. Any other index gives
   NULL. */
OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 && OfxGetNumberOfPlugins() == 1 ? &gPlugin : NULL; }

/* Stores the host the same way setHost does, casting away const. */
OfxExport OfxStatus OfxSetHost(const OfxHost* host) {
  gHost = (OfxHost*)host;
  return kOfxStatOK;
}
