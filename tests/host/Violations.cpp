/*
 * Keeps a list of the violations the host detects, which any thread may add to, and renders each
 * kind as text for test failure messages. Every member takes mutex_, and the queries return
 * copies, so their results stay valid while plug-in threads keep reporting.
 */
#include "host/Violations.h"

namespace orvix::testhost {

const char* violationKindName(ViolationKind kind) {
  switch (kind) {
    case ViolationKind::UnknownProperty: return "unknown property";
    case ViolationKind::WrongPropertyType: return "wrong property type";
    case ViolationKind::BadPropertyIndex: return "bad property index";
    case ViolationKind::ReadOnlyProperty: return "read-only property";
    case ViolationKind::ParamSetDuringRender: return "parameter set during render";
    case ViolationKind::ParamSetOutsideAction: return "parameter set outside any action";
    case ViolationKind::ImageNotReleased: return "image not released";
    case ViolationKind::UnbalancedUndoBlock: return "unbalanced undo block";
    case ViolationKind::UnbalancedLock: return "unbalanced lock";
    case ViolationKind::UndoBlockInRender: return "undo block in render";
    case ViolationKind::BadHandle: return "bad handle";
    case ViolationKind::WrongAction: return "call not allowed in this action";
    case ViolationKind::DrawOutsideDraw: return "draw call outside draw action";
    case ViolationKind::ExceptionEscaped: return "exception escaped an entry point";
    case ViolationKind::DefaultStreamInRender: return "CUDA work on the legacy default stream during a render";
    case ViolationKind::Other: return "other";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

void Violations::add(ViolationKind kind, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  list_.push_back({kind, std::move(text)});
}

std::vector<Violation> Violations::all() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return list_;
}

// Matches keep the order in which they were added.
std::vector<Violation> Violations::ofKind(ViolationKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Violation> out;
  for (const auto& v : list_)
    if (v.kind == kind) out.push_back(v);
  return out;
}

bool Violations::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return list_.empty();
}

void Violations::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  list_.clear();
}

std::string Violations::describe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  // One line each, such as "unbalanced lock: mutexUnLock of a mutex this thread does not hold".
  for (const auto& v : list_) out += std::string(violationKindName(v.kind)) + ": " + v.text + "\n";
  return out;
}

}  // namespace orvix::testhost
