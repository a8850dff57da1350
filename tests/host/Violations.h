#pragma once
// What a strict host would refuse or report, collected so tests can assert on it.

#include <mutex>
#include <string>
#include <vector>

namespace orvix::testhost {

enum class ViolationKind {
  UnknownProperty,       // the plug-in wrote a property the object does not have
  WrongPropertyType,     // the plug-in used a property with the wrong type
  BadPropertyIndex,      // index or count outside the property's dimension
  ReadOnlyProperty,      // the plug-in wrote a host-owned property
  ParamSetDuringRender,  // a parameter value set inside a render-thread action
  ParamSetOutsideAction, // a parameter value set from a thread outside any action
  ImageNotReleased,      // an image fetched during an action and not released by its end
  UnbalancedUndoBlock,   // paramEditEnd without Begin, nested Begin, or a block left open
  UnbalancedLock,        // a host mutex unlocked by a non-holder, destroyed while held, or held past an action
  UndoBlockInRender,     // paramEditBegin/End inside a render-thread action
  BadHandle,             // a handle that is not ours or no longer alive
  WrongAction,           // a suite call made where the API forbids it (clipDefine outside describe, ...)
  DrawOutsideDraw,       // a draw-suite call outside the interact draw action
  ExceptionEscaped,      // a C++ exception came out of a plug-in entry point
  DefaultStreamInRender, // CUDA work issued on the legacy default stream during a render
  Other
};

const char* violationKindName(ViolationKind kind);

struct Violation {
  ViolationKind kind;
  std::string text;
};

class Violations {
 public:
  void add(ViolationKind kind, std::string text);
  std::vector<Violation> all() const;
  std::vector<Violation> ofKind(ViolationKind kind) const;
  bool any(ViolationKind kind) const { return !ofKind(kind).empty(); }
  bool empty() const;
  void clear();
  // One line per violation, for failure messages.
  std::string describe() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Violation> list_;
};

}  // namespace orvix::testhost
