// Renders one frame, draws the effect's overlay over it and writes the result as a PNG, so the
// handles can be looked at where the parameters put them.
#include <filesystem>
#include <iostream>

#include "cli/Commands.h"
#include "cli/FrameMemory.h"
#include "cli/PngFiles.h"
#include "host/OverlayInteract.h"
#include "host/OverlayRaster.h"
#include "host/TestHost.h"
#include "os/SystemMemory.h"

namespace orvix::testhost::cli {

namespace {

// A linear search over the contexts the plug-in described.
bool hasContext(const TestHost& host, const std::string& context) {
  for (const auto& c : host.describedContexts())
    if (c == context) return true;
  return false;
}

}  // namespace

int runOverlay(const CliOptions& options) {
  HostConfig config;
  if (!HostConfig::byName(options.host, config)) {
    std::cerr << "unknown host \"" << options.host << "\"\n";
    return 2;
  }
  std::string error;
  // The header first: the frame's memory is checked before the picture is decoded.
  PngFile file;
  // Only the PNG header is read here, so the memory check below can refuse a huge frame before any
  // pixels are decoded.
  const bool hasPicture = !options.fromPng.empty();
  if (hasPicture && !openPng(options.fromPng, file, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  // Width and height are chosen independently: an option, else the picture's own size, else
  // 640x360. With a picture and only --width given, the height comes from the file.
  const int width = options.width ? options.width : hasPicture ? file.width : 640;
  const int height = options.height ? options.height : hasPicture ? file.height : 360;
  // Decode cost counts only when there is a picture. An available size of 0 from the system
  // refuses nothing.
  const std::string refusal = memoryRefusal(
      width, height, renderMemoryBytes(width, height, hasPicture ? decodeMemoryBytes(file) : 0), os::availableMemoryBytes());
  if (!refusal.empty()) {
    std::cerr << "error: " << refusal << "\n";
    return 1;
  }
  HostImage source;
  if (hasPicture && !decodePng(file, source, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  // Drops the read file before the plug-in is loaded, matching renderMemoryBytes, which assumes
  // the decode peak and the render peak never overlap.
  file = PngFile{};
  // A picture whose size differs from the chosen frame, for example when --width is given, is
  // replaced by the test pattern, not scaled.
  if (source.empty() || source.width() != width || source.height() != height) source = gradientCheckerPattern(width, height);

  TestHost host(config);
  if (!host.loadBinary(options.bundle, &error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  if (const OfxStatus status = host.describeAll(); status != kOfxStatOK) {
    std::cerr << "error: describing the plug-in failed with status " << status << "\n";
    return 1;
  }
  // The filter context is used whenever it was described; otherwise the instance is a transition,
  // and its To clip gets a radial stripe pattern.
  const bool transition = !hasContext(host, kOfxImageEffectContextFilter);
  OfxStatus status = kOfxStatOK;
  auto instance = host.createInstance(transition ? kOfxImageEffectContextTransition : kOfxImageEffectContextFilter,
                                      &status);
  if (!instance) {
    std::cerr << "error: no instance (status " << status << ")\n";
    return 1;
  }
  instance->setFrameSize(width, height);
  if (transition) {
    instance->setInputImage(kOfxImageEffectTransitionSourceFromClipName, source);
    instance->setInputImage(kOfxImageEffectTransitionSourceToClipName, radialStripePattern(width, height));
  } else {
    instance->setInputImage(kOfxImageEffectSimpleSourceClipName, source);
  }
  // An unknown name stops the command with exit 1 before anything is rendered; numeric settings
  // are applied before text settings.
  for (const auto& [name, values] : options.settings) {
    if (!instance->effect().findParam(name)) {
      std::cerr << "error: the effect has no parameter \"" << name << "\"\n";
      return 1;
    }
    instance->setValue(name, values);
  }
  for (const auto& [name, text] : options.textSettings) {
    if (!instance->effect().findParam(name)) {
      std::cerr << "error: the effect has no parameter \"" << name << "\"\n";
      return 1;
    }
    instance->setValue(name, text);
  }
  // Runs once, after every value is set and before the frame is rendered.
  instance->getClipPreferences();

  RenderRequest request;
  request.time = options.time;
  // Starts as the input, so the overlay can still be drawn when rendering fails.
  HostImage frame = source;
  if (instance->renderFrame(request) == kOfxStatOK) {
    frame = instance->output();
  } else {
    std::cerr << "warning: the frame did not render; the overlay is drawn over the input\n";
  }

  OfxStatus created = kOfxStatOK;
  auto overlay = instance->createOverlay(&created);
  if (!overlay) {
    std::cerr << "error: the effect has no overlay on this host (status " << created << ")\n";
    return 1;
  }
  // The overlay is drawn at the same time as the frame.
  overlay->view().time = options.time;
  const OfxStatus drawn = overlay->draw();
  // The count is taken before the overlay is released.
  const std::size_t calls = overlay->drawCalls().size();
  rasteriseDrawCalls(frame, overlay->drawCalls());
  overlay.reset();

  const std::filesystem::path out(options.pngFile);
  std::error_code ec;
  // A failure to create the folder is ignored here; writePng then reports the error.
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  if (!writePng(options.pngFile, frame, error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  // Exit code 0 even when the effect did not handle the draw; the line says which.
  std::cout << "overlay draw " << (drawn == kOfxStatOK ? "handled" : "not handled") << ", " << calls
            << " draw calls, written to " << options.pngFile << "\n";
  return 0;
}

}  // namespace orvix::testhost::cli
