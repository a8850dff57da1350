#pragma once
// The objects behind the opaque OpenFX handles the test host gives out. The
// same records serve as descriptors (during describe) and as instances.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/HostImage.h"
#include "host/PropertySet.h"
#include "ofxImageEffect.h"

namespace orvix::testhost {

class HostCore;
class Effect;

// Checked tags at the start of every handle object, so a handle of the wrong
// kind or a stale one is answered with kOfxStatErrBadHandle instead of a crash.
enum class HandleTag : std::uint32_t {
  Effect = 0x45464631,
  Clip = 0x434c5031,
  Param = 0x50524d31,
  ParamSet = 0x50535431,
  Interact = 0x49415431,
  ImageMemory = 0x494d4d31,
  Mutex = 0x4d545831,
  DrawContext = 0x44525731,
  Dead = 0xdeaddead
};

struct ParamKey {
  double time = 0;
  std::vector<double> numbers;
  std::string text;
};

class Param {
 public:
  Param(Effect* owner, std::string name, std::string type, bool isDescriptor);
  ~Param() { tag_ = HandleTag::Dead; }

  HandleTag tag_ = HandleTag::Param;
  Effect* owner;
  const std::string name;
  const std::string type;
  const bool isDescriptor;
  PropertySet props;

  // Number of value components (1 for scalars, 2/3/4 for vectors and colours, 0 for no value).
  int valueDimension() const;
  bool holdsText() const;  // string, custom, strchoice
  bool isIntegral() const; // int, int2D/3D, bool, choice
  bool interpolates() const;  // double, double2D/3D, RGB, RGBA

  // Values (thread-safe).
  std::vector<double> numbersAt(double time) const;
  std::string textAt(double time) const;
  void setNumbers(const std::vector<double>& value);
  void setText(const std::string& value);
  void setKey(double time, const std::vector<double>& numbers, const std::string& text = {});
  std::vector<ParamKey> keys() const;
  bool deleteKey(double time);
  void deleteAllKeys();
  void copyFrom(const Param& other, double offset, const OfxRangeD* range);
  void resetToDefault();  // value from kOfxParamPropDefault

  // A test control: the host accepts this many more value writes of the parameter, then refuses
  // every one (kOfxStatErrUnsupported), as a busy host may. -1: no limit.
  std::atomic<int> writesBeforeRefusal{-1};

  // Parametric curves: control points (position, value) per curve, sorted by position.
  std::vector<std::vector<std::pair<double, double>>> curves;

  mutable std::mutex mutex;

 private:
  std::vector<double> current_;
  std::string currentText_;
  std::vector<ParamKey> keys_;  // sorted by time
};

class ParamSet {
 public:
  explicit ParamSet(Effect* owner) : owner(owner) {}
  ~ParamSet() { tag_ = HandleTag::Dead; }
  HandleTag tag_ = HandleTag::ParamSet;
  Effect* owner;
  std::vector<std::unique_ptr<Param>> params;  // definition order
  Param* find(const std::string& name) const;
};

// Images given to the plug-in for one clip: one for every time, or per frame.
struct ClipImages {
  std::shared_ptr<HostImage> anyTime;
  std::map<double, std::shared_ptr<HostImage>> byTime;
  std::shared_ptr<HostImage> at(double time) const;
};

class Clip {
 public:
  Clip(Effect* owner, std::string name, bool isDescriptor);
  ~Clip() { tag_ = HandleTag::Dead; }
  HandleTag tag_ = HandleTag::Clip;
  Effect* owner;
  const std::string name;
  const bool isDescriptor;
  PropertySet props;
  ClipImages images;  // instances only; the output clip's image is made per render
  // A region of definition the test sets, in place of the one its images give.
  bool hasRegionOverride = false;
  OfxRectD regionOverride{0, 0, 0, 0};
};

struct UndoBlock {
  std::string label;
  std::vector<std::string> paramsChanged;
  bool closed = false;
};

class Effect {
 public:
  Effect(HostCore* core, bool isDescriptor, std::string context);
  ~Effect() { tag_ = HandleTag::Dead; }
  HandleTag tag_ = HandleTag::Effect;
  HostCore* core;
  const bool isDescriptor;
  const std::string context;  // empty for the describe-action descriptor
  PropertySet props;
  ParamSet params{this};
  std::vector<std::unique_ptr<Clip>> clips;  // definition order

  Clip* findClip(const std::string& name) const;
  Param* findParam(const std::string& name) const { return params.find(name); }
  std::vector<std::string> paramNames() const;
  std::vector<std::string> clipNames() const;
  // Names of the parameters whose parent is the given group, in definition order.
  std::vector<std::string> childrenOf(const std::string& group) const;

  OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }

  // Instance state.
  mutable std::mutex stateMutex;
  std::vector<UndoBlock> undoBlocks;
  int openUndoDepth = 0;
  std::vector<std::string> persistentMessages;
  bool abortRequested = false;
  OfxRectI frameBounds{0, 0, 0, 0};  // full frame at scale 1, pixel coordinates
  std::map<std::string, int> paramHandleRequests;  // paramGetHandle calls per name (stateMutex)
};

template <class T>
T* handleCast(const void* handle, HandleTag tag) {
  if (!handle) return nullptr;
  auto* object = static_cast<T*>(const_cast<void*>(handle));
  return object->tag_ == tag ? object : nullptr;
}

}  // namespace orvix::testhost
