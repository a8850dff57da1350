#pragma once
// Which host the test host pretends to be: identity, capabilities and strictness.

#include <cstddef>
#include <string>
#include <vector>

namespace orvix::testhost {

struct HostConfig {
  // When false, the plug-in gets an OfxHost whose host property set is null
  // (a host that gives no description).
  bool provideHostDescription = true;

  std::string name = "org.orvix.testhost";
  std::string label = "Orvix Test Host";
  std::vector<int> version{1, 0, 0};
  std::string versionLabel = "1.0";
  std::vector<int> apiVersion{1, 5};

  bool isBackground = false;
  bool supportsOverlays = true;
  bool supportsMultiResolution = true;
  bool supportsTiles = true;
  bool temporalClipAccess = true;
  bool supportsMultipleClipDepths = false;
  bool supportsMultipleClipPARs = false;
  bool setableFrameRate = false;
  bool setableFielding = false;
  int sequentialRender = 0;  // 0 never, 1 always, 2 sometimes
  bool supportsCustomInteract = false;
  bool supportsStringAnimation = false;
  bool supportsChoiceAnimation = true;
  bool supportsBooleanAnimation = true;
  bool supportsCustomAnimation = false;
  bool supportsStrChoice = false;
  bool supportsParametricAnimation = false;
  int maxParameters = -1;
  int maxPages = 0;  // 0: no paged layout
  std::vector<int> pageRowColumnCount{1, 1};
  std::string nativeOrigin = "kOfxImageEffectHostPropNativeOriginBottomLeft";
  std::vector<std::string> supportedContexts{"OfxImageEffectContextFilter", "OfxImageEffectContextGeneral",
                                             "OfxImageEffectContextTransition"};
  std::vector<std::string> supportedPixelDepths{"OfxBitDepthFloat"};
  std::vector<std::string> supportedComponents{"OfxImageComponentRGBA", "OfxImageComponentAlpha"};

  // GPU support as the host reports it: "false" or "true".
  std::string openGLRenderSupported = "false";
  std::string cudaRenderSupported = "false";
  std::string cudaStreamSupported = "false";
  // CUDA renders without a stream from the test get the host's own non-blocking
  // stream, and the host's uploads (inputs, the output's prior contents) are left
  // to complete in its order: a plug-in that does not order its work after that
  // stream reads inputs not yet written, or sees its output overwritten.
  bool lateCudaHostStream = false;
  // CUDA renders without a stream (the host hands none): the host's uploads (inputs, the
  // output's prior contents) go on the legacy default stream and are left to complete in its
  // order, as a host that names no stream may leave them. A plug-in that does not order its own
  // stream after that stream reads inputs not yet written, or has its output overwritten.
  bool lateLegacyStreamWrites = false;
  // Device copies of the input images start this many bytes into their allocation (a multiple
  // of 16): hosts that carve images out of larger buffers hand starts the texture unit cannot
  // read in place.
  std::size_t deviceImageOffset = 0;
  std::string metalRenderSupported = "false";
  std::string openCLRenderSupported = "false";
  std::string openCLSupported = "false";

  // Suites offered. A suite not offered is answered with null by fetchSuite.
  bool offerDrawSuite = true;
  bool offerTimeLineSuite = true;
  bool offerParametricSuite = true;
  bool offerProgressSuite = true;
  bool offerOpenSetHost = true;  // call OfxSetHost when the binary exports it

  // Strictness.
  bool strictProperties = true;        // undeclared property writes fail with kOfxStatErrUnknown
  bool refuseParamSetInRender = true;  // paramSetValue* in a render action returns kOfxStatErrUnsupported
  bool echoPluginEdits = false;        // plug-in param edits come back as InstanceChanged (PluginEdited)
  // Hosts that let a plug-in change parameter values and choice options inside a render action
  // (Fusion and Resolve): no refusal and no report there.
  bool allowParamSetInRender = false;
  // Choice options on instances: refused (kOfxStatErrUnsupported) when the plug-in changes them,
  // and emptied when an instance is made, as Fusion and Resolve can leave them.
  bool refuseChoiceOptionChanges = false;
  bool wipeChoiceOptions = false;
  bool layoutHintKnown = true;         // the Nuke layout-hint properties exist on parameters
  int questionReply = 12;              // kOfxStatReplyYes

  // Project.
  double frameRate = 25.0;
  double pixelAspectRatio = 1.0;
  double timelineFirst = 0.0;
  double timelineLast = 100.0;

  static HostConfig resolve();
  static HostConfig resolveLateStream();  // resolve() with lateCudaHostStream
  static HostConfig fusion();
  static HostConfig flame();
  static HostConfig nuke();
  static HostConfig unknown();
  static HostConfig noDescription();
  // "resolve", "resolve-late-stream", "fusion", "flame", "nuke", "unknown", "none"; false for
  // anything else.
  static bool byName(const std::string& key, HostConfig& out);
  // Every name byName knows, for messages that list them.
  static std::vector<std::string> names();
};

}  // namespace orvix::testhost
