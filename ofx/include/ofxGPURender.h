/*
 * Declares the string names and status codes a host and plug-in use to agree on GPU rendering
 * through OpenGL, CUDA, Metal or OpenCL. It also declares two small suites, one for OpenGL texture
 * loading and one for OpenCL program compilation. The plug-in states support in descriptor
 * properties, and at render time readGPUArgs in ofxsActions.cpp reads each *Enabled flag. Only
 * when a flag is set does it read the matching queue or stream property as a pointer.
 */
#ifndef ORVIX_OFX_GPU_RENDER_H
#define ORVIX_OFX_GPU_RENDER_H
/* GPU rendering: OpenGL, CUDA, Metal and OpenCL negotiation and the related suites.
 * The *Supported properties are strings "false", "true" or (plug-in only) "needed". */

#include "ofxImageEffect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The GPU and GL names are aliases with equal values, 1001 and 1002, so a switch on a status can
   list only one name from each pair. */
#define kOfxStatGPUOutOfMemory ((int)1001)
#define kOfxStatGLOutOfMemory ((int)1001)
#define kOfxStatGPURenderFailed ((int)1002)
#define kOfxStatGLRenderFailed ((int)1002)

/* OpenGL. */
#define kOfxOpenGLRenderSuite "OfxImageEffectOpenGLRenderSuite"
#define kOfxImageEffectPropOpenGLRenderSupported "OfxImageEffectPropOpenGLRenderSupported"
#define kOfxOpenGLPropPixelDepth "OfxOpenGLPropPixelDepth"
#define kOfxImageEffectPropOpenGLEnabled "OfxImageEffectPropOpenGLEnabled"
#define kOfxImageEffectPropOpenGLTextureIndex "OfxImageEffectPropOpenGLTextureIndex"
#define kOfxImageEffectPropOpenGLTextureTarget "OfxImageEffectPropOpenGLTextureTarget"
#define kOfxActionOpenGLContextAttached "OfxActionOpenGLContextAttached"
/* The value really starts with a "k". */
#define kOfxActionOpenGLContextDetached "kOfxActionOpenGLContextDetached"

typedef struct OfxImageEffectOpenGLRenderSuiteV1 {
  /* textureHandle receives a property set describing the loaded texture, and that same handle is
     what clipFreeTexture takes. */
  OfxStatus (*clipLoadTexture)(OfxImageClipHandle clip, OfxTime time, const char* format, const OfxRectD* region,
                               OfxPropertySetHandle* textureHandle);
  OfxStatus (*clipFreeTexture)(OfxPropertySetHandle textureHandle);
  OfxStatus (*flushResources)(void);
} OfxImageEffectOpenGLRenderSuiteV1;

/* CUDA. */
#define kOfxImageEffectPropCudaRenderSupported "OfxImageEffectPropCudaRenderSupported"
#define kOfxImageEffectPropCudaEnabled "OfxImageEffectPropCudaEnabled"
#define kOfxImageEffectPropCudaStreamSupported "OfxImageEffectPropCudaStreamSupported"
/* readGPUArgs in ofxsActions.cpp reads this as a pointer, and only when
   kOfxImageEffectPropCudaEnabled is non-zero. */
#define kOfxImageEffectPropCudaStream "OfxImageEffectPropCudaStream"

/* Metal. */
#define kOfxImageEffectPropMetalRenderSupported "OfxImageEffectPropMetalRenderSupported"
#define kOfxImageEffectPropMetalEnabled "OfxImageEffectPropMetalEnabled"
#define kOfxImageEffectPropMetalCommandQueue "OfxImageEffectPropMetalCommandQueue"

/* OpenCL: "render" is buffers, "supported" is images. */
#define kOfxImageEffectPropOpenCLRenderSupported "OfxImageEffectPropOpenCLRenderSupported"
#define kOfxImageEffectPropOpenCLSupported "OfxImageEffectPropOpenCLSupported"
#define kOfxImageEffectPropOpenCLEnabled "OfxImageEffectPropOpenCLEnabled"
#define kOfxImageEffectPropOpenCLCommandQueue "OfxImageEffectPropOpenCLCommandQueue"
#define kOfxImageEffectPropOpenCLImage "OfxImageEffectPropOpenCLImage"
#define kOfxOpenCLProgramSuite "OfxOpenCLProgramSuite"

typedef struct OfxOpenCLProgramSuiteV1 {
  OfxStatus (*compileProgram)(const char* pszProgramSource, int fOptional, void* pResult);
} OfxOpenCLProgramSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
