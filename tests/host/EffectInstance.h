#pragma once
// One effect instance created by the test host, with its clips, images,
// parameters and the actions a host sends to it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/HostImage.h"
#include "host/HostObjects.h"
#include "ofxImageEffect.h"

namespace orvix::testhost {

class HostCore;
class OverlayInteract;

struct RenderRequest {
  double time = 0;
  // Pixel coordinates; an empty window (x2 <= x1) means the whole output frame.
  OfxRectI window{0, 0, 0, 0};
  double scaleX = 1.0;
  double scaleY = 1.0;
  std::string field = "OfxFieldNone";
  bool sequential = false;
  bool interactive = false;
  bool draft = false;
  // Images in the CUDA stand-in's device memory, with kOfxImageEffectPropCudaEnabled = 1.
  bool cuda = false;
  void* cudaStream = nullptr;  // passed as kOfxImageEffectPropCudaStream when cuda is set
  // The device the host's images are allocated on; -1: the render thread's current device. The
  // thread keeps its own current device either way (a host that renders on a second GPU).
  int cudaDevice = -1;
  // The device of the input clips' images when it differs from the output's; -1: cudaDevice.
  int inputDevice = -1;
  // Row padding (bytes) of the output image; -1 keeps the instance's setting.
  int outputRowPadding = -1;
  // 0: a new output buffer for every render. n > 0: the instance hands out n output buffers in
  // turn, as hosts with a frame cache do (renders of one instance must then not overlap).
  int outputBufferRing = 0;
};

struct IdentityResult {
  std::string clip;
  double time = 0;
};

class EffectInstance {
 public:
  EffectInstance(HostCore& core, std::unique_ptr<Effect> effect);
  ~EffectInstance();  // kOfxActionDestroyInstance; flags undo blocks left open
  EffectInstance(const EffectInstance&) = delete;
  EffectInstance& operator=(const EffectInstance&) = delete;

  const std::string& context() const { return effect_->context; }
  OfxImageEffectHandle handle() const { return effect_->handle(); }
  Effect& effect() { return *effect_; }
  PropertySet& props() { return effect_->props; }

  // --- Clips and images ---------------------------------------------------------------------
  Clip& clip(const std::string& name);
  void setInputImage(const std::string& clip, HostImage image);               // for every time
  void setInputImage(const std::string& clip, double time, HostImage image);  // one frame
  void setClipConnected(const std::string& clip, bool connected);
  // The region of definition the clip reports from now on, whatever its images (canonical
  // coordinates; a disconnected clip still reports an empty one).
  void setClipRegionOfDefinition(const std::string& clip, const OfxRectD& region);
  // Output frame size at scale 1 (defaults to the first input image's size, else 640x480).
  void setFrameSize(int width, int height);
  void setOutputRowPadding(int bytes) { outputRowPadding_ = bytes; }
  // Device work still in flight when the last render action returned (the stand-in's count of
  // pending operations on streams not marked late, before the host touched anything): a plug-in
  // must leave its frame complete. Counts every render of the process, so only meaningful while
  // one render runs at a time.
  std::uint64_t workInFlightAfterLastRender() const { return workInFlightAfterRender_.load(); }
  const HostImage& output() const { return output_; }  // the last render's output (host memory)

  // --- Parameters (host side: no InstanceChanged) -------------------------------------------------
  Param& param(const std::string& name);
  void setValue(const std::string& name, double value);
  void setValue(const std::string& name, const std::vector<double>& values);
  void setValue(const std::string& name, const std::string& text);
  void setValueAtTime(const std::string& name, double time, const std::vector<double>& values);
  std::vector<double> values(const std::string& name, double time = 0) const;
  double doubleValue(const std::string& name, double time = 0) const;
  std::string stringValue(const std::string& name, double time = 0) const;

  // A user edit: sets the value, then Begin/InstanceChanged/EndInstanceChanged with reason
  // kOfxChangeUserEdited. Returns the InstanceChanged status.
  OfxStatus userEdit(const std::string& name, const std::vector<double>& values, double time = 0);
  OfxStatus userEdit(const std::string& name, const std::string& text, double time = 0);
  OfxStatus pressButton(const std::string& name, double time = 0);
  // The Begin/InstanceChanged/End bracket for a param or clip change.
  OfxStatus instanceChanged(const std::string& type, const std::string& name, const std::string& reason,
                            double time = 0);

  // --- Actions ------------------------------------------------------------------------------
  OfxStatus beginSequenceRender(double first, double last, const RenderRequest& options = {});
  OfxStatus render(const RenderRequest& request);
  OfxStatus endSequenceRender(double first, double last, const RenderRequest& options = {});
  // Begin, Render, End for one frame. The first failing status is returned.
  OfxStatus renderFrame(const RenderRequest& request);
  OfxStatus isIdentity(const RenderRequest& request, IdentityResult& result);
  OfxStatus getRegionOfDefinition(double time, OfxRectD& rod, double scaleX = 1.0, double scaleY = 1.0);
  // outArgs receive the plug-in's choices; the host applies them to the clips.
  OfxStatus getClipPreferences(PropertySet& outArgs);
  OfxStatus getClipPreferences();
  OfxStatus purgeCaches();
  OfxStatus syncPrivateData();
  OfxStatus beginInstanceEdit();
  OfxStatus endInstanceEdit();
  void requestAbort(bool abort) { effect_->abortRequested = abort; }

  // --- Overlay interact ------------------------------------------------------------------
  // Describes the interact (once per plug-in) and creates an instance of it. Null when the
  // effect declared no overlay or the interact's actions failed.
  std::unique_ptr<OverlayInteract> createOverlay(OfxStatus* status = nullptr);

  // How often the plug-in asked for the handle of a parameter of this name.
  int paramHandleRequests(const std::string& name) const;

  // --- Undo bookkeeping ------------------------------------------------------------------
  std::vector<UndoBlock> undoBlocks() const;
  int openUndoBlocks() const;
  std::vector<std::string> persistentMessages() const;

 private:
  HostCore& core_;
  std::unique_ptr<Effect> effect_;
  HostImage output_;
  int outputRowPadding_ = 0;
  std::atomic<std::uint64_t> workInFlightAfterRender_{0};  // renders of one instance may overlap
  struct OutputSlot {
    HostImage image;
    void* device = nullptr;
  };
  std::vector<OutputSlot> outputRing_;
  std::size_t nextOutputSlot_ = 0;
  void* hostStream_ = nullptr;  // the host's own stream (HostConfig::lateCudaHostStream)
  OfxStatus createStatus_ = kOfxStatOK;
  friend class TestHost;
};

}  // namespace orvix::testhost
