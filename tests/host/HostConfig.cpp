/*
 * Builds preset host configurations that each start from HostConfig's defaults, or from another
 * preset, and override only identity fields and capability flags; every field left unset keeps its
 * default. byName maps the short keys that names() lists to these factories, so the two lists have
 * to be kept in step.
 */
#include "host/HostConfig.h"

namespace orvix::testhost {

// Reports float RGBA only, no tiles or multi-resolution, sequential render "sometimes" (2), and
// CUDA with streams. It also sets allowParamSetInRender, while the strictness flags keep their
// defaults.
HostConfig HostConfig::resolve() {
  HostConfig c;
  c.name = "DaVinciResolve";
  c.label = "DaVinci Resolve";
  c.version = {19, 1, 3};
  c.versionLabel = "19.1.3";
  c.apiVersion = {1, 4};
  c.supportsOverlays = true;
  c.supportsMultiResolution = false;
  c.supportsTiles = false;
  c.temporalClipAccess = true;
  c.supportsMultipleClipDepths = false;
  c.sequentialRender = 2;
  c.openGLRenderSupported = "true";
  c.cudaRenderSupported = "true";
  c.cudaStreamSupported = "true";
  c.openCLRenderSupported = "true";
  c.metalRenderSupported = "false";
  c.supportedPixelDepths = {"OfxBitDepthFloat"};
  c.supportedComponents = {"OfxImageComponentRGBA"};
  c.allowParamSetInRender = true;
  return c;
}

// Same as the preceding preset, except that CUDA renders without a stream get the host's own
// stream, with uploads left to land late.
HostConfig HostConfig::resolveLateStream() {
  HostConfig c = resolve();
  c.lateCudaHostStream = true;
  return c;
}

// Reports CUDA without stream support and every bit depth with mixed clip depths; tiles and
// multi-resolution stay at their default of true.
HostConfig HostConfig::fusion() {
  HostConfig c;
  c.name = "com.blackmagicdesign.Fusion";
  c.label = "Fusion";
  c.version = {19, 1, 0};
  c.versionLabel = "19.1";
  c.apiVersion = {1, 4};
  c.supportsOverlays = true;
  c.supportsMultipleClipDepths = true;
  c.cudaRenderSupported = "true";
  c.cudaStreamSupported = "false";
  c.openCLRenderSupported = "true";
  c.supportedPixelDepths = {"OfxBitDepthByte", "OfxBitDepthShort", "OfxBitDepthHalf", "OfxBitDepthFloat"};
  c.supportedComponents = {"OfxImageComponentRGBA", "OfxImageComponentRGB", "OfxImageComponentAlpha"};
  c.allowParamSetInRender = true;
  return c;
}

// The only preset with a paged layout (maxPages 8) and the generator context; its GPU flags all
// stay "false".
HostConfig HostConfig::flame() {
  HostConfig c;
  c.name = "com.autodesk.flame";
  c.label = "Flame";
  c.version = {2025, 1, 0};
  c.versionLabel = "2025.1";
  c.apiVersion = {1, 4};
  c.supportsOverlays = true;
  c.maxPages = 8;
  c.pageRowColumnCount = {3, 8};
  c.supportedContexts = {"OfxImageEffectContextFilter", "OfxImageEffectContextGeneral",
                         "OfxImageEffectContextTransition", "OfxImageEffectContextGenerator"};
  c.supportedPixelDepths = {"OfxBitDepthByte", "OfxBitDepthShort", "OfxBitDepthHalf", "OfxBitDepthFloat"};
  c.supportedComponents = {"OfxImageComponentRGBA", "OfxImageComponentRGB", "OfxImageComponentAlpha"};
  return c;
}

// Adds custom interacts and CUDA with streams, but keeps the default float-only pixel depth.
HostConfig HostConfig::nuke() {
  HostConfig c;
  c.name = "uk.co.thefoundry.nuke";
  c.label = "Nuke";
  c.version = {15, 1, 2};
  c.versionLabel = "15.1v2";
  c.apiVersion = {1, 4};
  c.supportsOverlays = true;
  c.supportsMultipleClipDepths = false;
  c.supportsCustomInteract = true;
  c.cudaRenderSupported = "true";
  c.cudaStreamSupported = "true";
  c.supportedComponents = {"OfxImageComponentRGBA", "OfxImageComponentRGB", "OfxImageComponentAlpha"};
  return c;
}

// A generic identity without overlays that keeps the default API version {1, 5}.
HostConfig HostConfig::unknown() {
  HostConfig c;
  c.name = "com.example.somehost";
  c.label = "Some Host";
  c.version = {2, 3, 4};
  c.versionLabel = "2.3.4";
  c.supportsOverlays = false;
  return c;
}

// Leaves OfxHost::host null, so fetchSuiteEntry accepts only a null host handle.
HostConfig HostConfig::noDescription() {
  HostConfig c = unknown();
  c.provideHostDescription = false;
  return c;
}

// On an unknown key, out is left untouched and false is returned.
bool HostConfig::byName(const std::string& key, HostConfig& out) {
  if (key == "resolve") out = resolve();
  else if (key == "resolve-late-stream") out = resolveLateStream();
  else if (key == "fusion") out = fusion();
  else if (key == "flame") out = flame();
  else if (key == "nuke") out = nuke();
  else if (key == "unknown") out = unknown();
  else if (key == "none") out = noDescription();
  else return false;
  return true;
}

// Must list exactly the keys byName accepts.
std::vector<std::string> HostConfig::names() {
  return {"resolve", "resolve-late-stream", "fusion", "flame", "nuke", "unknown", "none"};
}

}  // namespace orvix::testhost
