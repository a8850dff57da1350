// The parameter suite: definition, values with keyframes, undo blocks.
#include <cmath>
#include <cstdarg>
#include <string>

#include "host/HostCore.h"
#include "host/PropertySchemas.h"
#include "ofxParametricParam.h"

namespace orvix::testhost {

namespace {

// One buffer per thread is shared by all text parameters, so reading any text value overwrites the
// string returned by the previous read.
thread_local std::string tReturnedText;  // string values stay valid until this thread's next call
// Guards afterWrite so a value the plug-in sets while handling an echoed instanceChanged does not
// echo again.
thread_local int tEchoDepth = 0;

ParamSet* setOf(OfxParamSetHandle h) { return handleCast<ParamSet>(h, HandleTag::ParamSet); }
Param* paramOf(OfxParamHandle h) { return handleCast<Param>(h, HandleTag::Param); }
HostCore* coreOf(const Param* p) { return p->owner->core; }

// Checks run in order: bad handle, then define outside a describe action or on an instance
// (reported), then duplicate name (ErrExists), then unknown type; an allocation failure gives
// ErrMemory.
OfxStatus paramDefine(OfxParamSetHandle h, const char* type, const char* name, OfxPropertySetHandle* out) {
  ParamSet* set = setOf(h);
  if (!set || !type || !name) return kOfxStatErrBadHandle;
  Effect* e = set->owner;
  ActionScope* scope = ActionScope::current();
  const bool describing =
      scope && (scope->kind == ActionKind::Describe || scope->kind == ActionKind::DescribeInContext);
  if (!e->isDescriptor || !describing) {
    e->core->violations.add(ViolationKind::WrongAction, std::string("paramDefine(") + name + ") outside describe");
    return kOfxStatErrUnsupported;
  }
  if (set->find(name)) return kOfxStatErrExists;
  if (!isKnownParamType(type)) return kOfxStatErrUnknown;
  try {
    auto param = std::make_unique<Param>(e, name, type, true);
    param->props.setOwner(std::string("param descriptor ") + name);
    param->props.setViolations(&e->core->violations);
    param->props.setStrict(e->core->config.strictProperties);
    declareParamDescriptorProps(param->props, type, name, e->core->config);
    if (std::string(type) == kOfxParamTypeParametric) param->curves.resize(1);
    if (out) *out = param->props.handle();
    set->params.push_back(std::move(param));
    return kOfxStatOK;
  } catch (...) {
    return kOfxStatErrMemory;
  }
}

OfxStatus paramGetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
  ParamSet* set = setOf(h);
  if (!set || !name || !param) return kOfxStatErrBadHandle;
  {
    std::lock_guard<std::mutex> lock(set->owner->stateMutex);
    // The count is taken before the lookup, so requests for unknown names are counted too;
    // stateMutex guards the map.
    ++set->owner->paramHandleRequests[name];
  }
  Param* p = set->find(name);
  if (!p) return kOfxStatErrUnknown;
  *param = reinterpret_cast<OfxParamHandle>(p);
  if (props) *props = p->props.handle();
  return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* out) {
  ParamSet* set = setOf(h);
  if (!set || !out) return kOfxStatErrBadHandle;
  *out = set->owner->props.handle();
  return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* out) {
  Param* p = paramOf(h);
  if (!p || !out) return kOfxStatErrBadHandle;
  *out = p->props.handle();
  return kOfxStatOK;
}

// Writes a value into the caller's pointers, by parameter type.
OfxStatus writeOut(const Param& p, const std::vector<double>& numbers, const std::string& text, va_list args) {
  // Text types take one char** argument; other types take one pointer per component, int* for
  // integral types and double* otherwise. Missing components are written as 0, e.g. an integral 2D
  // parameter with numbers {1.5} yields 2 and 0. A null pointer partway through leaves the earlier
  // outputs already written.
  if (p.holdsText()) {
    char** out = va_arg(args, char**);
    if (!out) return kOfxStatErrValue;
    tReturnedText = text;
    *out = const_cast<char*>(tReturnedText.c_str());
    return kOfxStatOK;
  }
  const int dim = p.valueDimension();
  if (dim == 0) return kOfxStatErrUnsupported;
  for (int i = 0; i < dim; ++i) {
    const double v = i < int(numbers.size()) ? numbers[i] : 0.0;
    if (p.isIntegral()) {
      int* out = va_arg(args, int*);
      if (!out) return kOfxStatErrValue;
      *out = static_cast<int>(std::lround(v));
    } else {
      double* out = va_arg(args, double*);
      if (!out) return kOfxStatErrValue;
      *out = v;
    }
  }
  return kOfxStatOK;
}

// Reads a value passed by value, by parameter type.
OfxStatus readIn(const Param& p, std::vector<double>& numbers, std::string& text, va_list args) {
  if (p.holdsText()) {
    const char* in = va_arg(args, const char*);
    text = in ? in : "";
    return kOfxStatOK;
  }
  const int dim = p.valueDimension();
  if (dim == 0) return kOfxStatErrUnsupported;
  numbers.resize(dim);
  // Integral components are read as int and the rest as double, so the caller's argument types
  // must match those.
  for (int i = 0; i < dim; ++i) numbers[i] = p.isIntegral() ? double(va_arg(args, int)) : va_arg(args, double);
  return kOfxStatOK;
}

double currentTimeOf(HostCore* core) {
  std::lock_guard<std::mutex> lock(core->timeMutex);
  return core->currentTime;
}

OfxStatus paramGetValue(OfxParamHandle h, ...) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  // Uses the host's current time, read under timeMutex.
  const double t = currentTimeOf(coreOf(p));
  va_list args;
  va_start(args, h);
  const OfxStatus status = writeOut(*p, p->numbersAt(t), p->textAt(t), args);
  va_end(args);
  return status;
}

OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  const OfxStatus status = writeOut(*p, p->numbersAt(time), p->textAt(time), args);
  va_end(args);
  return status;
}

OfxStatus paramGetDerivative(OfxParamHandle h, OfxTime time, ...) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  if (!p->interpolates()) return kOfxStatErrUnsupported;
  // Central difference with step 0.001: (v(t+0.001) - v(t-0.001)) / 0.002, so v = 3t gives 3.
  // Types that do not interpolate are refused.
  constexpr double step = 1e-3;
  const auto a = p->numbersAt(time - step), b = p->numbersAt(time + step);
  std::vector<double> d(a.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = (b[i] - a[i]) / (2 * step);
  va_list args;
  va_start(args, time);
  const OfxStatus status = writeOut(*p, d, {}, args);
  va_end(args);
  return status;
}

OfxStatus paramGetIntegral(OfxParamHandle h, OfxTime t1, OfxTime t2, ...) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  if (!p->interpolates()) return kOfxStatErrUnsupported;
  // Trapezoid rule over 256 steps; a constant 2 from 0 to 1 sums to 256 x 2 x (1/256) = 2. When t2
  // < t1, dt is negative and so is the result.
  constexpr int steps = 256;
  std::vector<double> sum(static_cast<std::size_t>(p->valueDimension()), 0.0);
  const double dt = (t2 - t1) / steps;
  for (int s = 0; s < steps; ++s) {
    const auto a = p->numbersAt(t1 + s * dt), b = p->numbersAt(t1 + (s + 1) * dt);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += 0.5 * (a[i] + b[i]) * dt;
  }
  va_list args;
  va_start(args, t2);
  const OfxStatus status = writeOut(*p, sum, {}, args);
  va_end(args);
  return status;
}

// The actions in which the API lets a plug-in set values; anywhere else a strict host objects.
bool valueSetAllowedIn(const ActionScope& scope) {
  const std::string& a = scope.action;
  // In interact actions only the pen, key and lose-focus actions may set values; draw and gain
  // focus may not.
  if (scope.kind == ActionKind::Interact)
    return a == kOfxInteractActionPenDown || a == kOfxInteractActionPenMotion || a == kOfxInteractActionPenUp ||
           a == kOfxInteractActionKeyDown || a == kOfxInteractActionKeyRepeat || a == kOfxInteractActionKeyUp ||
           a == kOfxInteractActionLoseFocus;
  // Render is not in this list because checkWrite handles it before calling here.
  return a == kOfxActionCreateInstance || a == kOfxActionBeginInstanceChanged || a == kOfxActionInstanceChanged ||
         a == kOfxActionEndInstanceChanged || a == kOfxActionSyncPrivateData;
}

// Where the API allows the plug-in to change a value; reports what a strict host refuses.
OfxStatus checkWrite(Param* p, const char* what) {
  HostCore* core = coreOf(p);
  // Writes to a descriptor are always reported and refused.
  if (p->isDescriptor) {
    core->violations.add(ViolationKind::WrongAction, std::string(what) + " on descriptor " + p->name);
    return kOfxStatErrBadHandle;
  }
  ActionScope* scope = ActionScope::current();
  // A write outside any action is reported but still allowed.
  if (!scope) {
    core->violations.add(ViolationKind::ParamSetOutsideAction, std::string(what) + " of " + p->name);
  } else if (scope->kind == ActionKind::Render) {
    // When render writes are allowed, this returns at once and the writesBeforeRefusal countdown
    // below is not used.
    if (core->config.allowParamSetInRender) return kOfxStatOK;
    core->violations.add(ViolationKind::ParamSetDuringRender,
                         std::string(what) + " of " + p->name + " in " + scope->action);
    if (core->config.refuseParamSetInRender) return kOfxStatErrUnsupported;
  } else if (!valueSetAllowedIn(*scope)) {
    core->violations.add(ViolationKind::WrongAction, std::string(what) + " of " + p->name + " in " + scope->action);
  }
  // A negative count means no limit and skips the loop. Otherwise the count is decremented
  // atomically, and a failed compare_exchange_weak reloads left and retries; at 0 the write is
  // refused. A start of 2 lets two writes through and refuses the third.
  for (int left = p->writesBeforeRefusal.load(); left >= 0;) {
    if (left == 0) return kOfxStatErrUnsupported;
    if (p->writesBeforeRefusal.compare_exchange_weak(left, left - 1)) break;
  }
  return kOfxStatOK;
}

void afterWrite(Param* p) {
  Effect* e = p->owner;
  {
    std::lock_guard<std::mutex> lock(e->stateMutex);
    // The name goes into the last block pushed, and only while some block is open.
    if (e->openUndoDepth > 0 && !e->undoBlocks.empty()) e->undoBlocks.back().paramsChanged.push_back(p->name);
  }
  // IsAnimating follows whether any keys remain after the write.
  p->props.setInt(kOfxParamPropIsAnimating, p->keys().empty() ? 0 : 1);
  HostCore* core = e->core;
  ActionScope* scope = ActionScope::current();
  // With echoing on, a plug-in edit outside render is sent back as an instanceChanged with reason
  // pluginEdited at the current time; tEchoDepth keeps that from recursing.
  if (core->config.echoPluginEdits && tEchoDepth == 0 && scope && scope->kind != ActionKind::Render) {
    ++tEchoDepth;
    core->sendInstanceChanged(e, kOfxTypeParameter, p->name, kOfxChangePluginEdited, currentTimeOf(core));
    --tEchoDepth;
  }
}

OfxStatus paramSetValue(OfxParamHandle h, ...) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  if (const OfxStatus refused = checkWrite(p, "paramSetValue")) return refused;
  std::vector<double> numbers;
  std::string text;
  va_list args;
  va_start(args, h);
  const OfxStatus status = readIn(*p, numbers, text, args);
  va_end(args);
  if (status != kOfxStatOK) return status;
  // An animated parameter takes a key at the current time, as hosts with auto-key do.
  if (!p->keys().empty()) p->setKey(currentTimeOf(coreOf(p)), numbers, text);
  else if (p->holdsText()) p->setText(text);
  else p->setNumbers(numbers);
  afterWrite(p);
  return kOfxStatOK;
}

OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  if (const OfxStatus refused = checkWrite(p, "paramSetValueAtTime")) return refused;
  std::vector<double> numbers;
  std::string text;
  va_list args;
  va_start(args, time);
  const OfxStatus status = readIn(*p, numbers, text, args);
  va_end(args);
  if (status != kOfxStatOK) return status;
  // Always sets a key, so a parameter with no keys becomes animated.
  p->setKey(time, numbers, text);
  afterWrite(p);
  return kOfxStatOK;
}

OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int* count) {
  Param* p = paramOf(h);
  if (!p || !count) return kOfxStatErrBadHandle;
  *count = static_cast<unsigned int>(p->keys().size());
  return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle h, unsigned int nth, OfxTime* time) {
  Param* p = paramOf(h);
  if (!p || !time) return kOfxStatErrBadHandle;
  // auto makes a copy of the key list, so the count check and the read use the same list.
  const auto keys = p->keys();
  if (nth >= keys.size()) return kOfxStatErrBadIndex;
  *time = keys[nth].time;
  return kOfxStatOK;
}

OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime time, int direction, int* index) {
  Param* p = paramOf(h);
  if (!p || !index) return kOfxStatErrBadHandle;
  constexpr double tolerance = 1e-6;
  const auto keys = p->keys();
  *index = -1;
  for (int i = 0; i < int(keys.size()); ++i) {
    const double k = keys[i].time;
    if (direction == 0 && std::fabs(k - time) <= tolerance) *index = i;
    if (direction > 0 && k > time + tolerance && *index < 0) *index = i;
    if (direction < 0 && k < time - tolerance) *index = i;
  }
  return *index < 0 ? kOfxStatFailed : kOfxStatOK;
}

OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime time) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  if (const OfxStatus refused = checkWrite(p, "paramDeleteKey")) return refused;
  // Deleting a time with no key gives ErrBadIndex, and no afterWrite is run.
  if (!p->deleteKey(time)) return kOfxStatErrBadIndex;
  afterWrite(p);
  return kOfxStatOK;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle h) {
  Param* p = paramOf(h);
  if (!p) return kOfxStatErrBadHandle;
  if (const OfxStatus refused = checkWrite(p, "paramDeleteAllKeys")) return refused;
  p->deleteAllKeys();
  afterWrite(p);
  return kOfxStatOK;
}

OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range) {
  Param* dst = paramOf(to);
  Param* src = paramOf(from);
  if (!dst || !src) return kOfxStatErrBadHandle;
  // Both parameters must have exactly the same type before the write check runs.
  if (dst->type != src->type) return kOfxStatErrValue;
  if (const OfxStatus refused = checkWrite(dst, "paramCopy")) return refused;
  dst->copyFrom(*src, offset, range);
  afterWrite(dst);
  return kOfxStatOK;
}

OfxStatus paramEditBegin(OfxParamSetHandle h, const char* name) {
  ParamSet* set = setOf(h);
  if (!set) return kOfxStatErrBadHandle;
  Effect* e = set->owner;
  ActionScope* scope = ActionScope::current();
  // paramEditBegin is reported in render and in any other action except instance changes and
  // interacts; outside any action it is not reported. In every case the block still opens.
  if (scope && scope->kind == ActionKind::Render)
    e->core->violations.add(ViolationKind::UndoBlockInRender, std::string("paramEditBegin in ") + scope->action);
  else if (scope && scope->kind != ActionKind::InstanceChange && scope->kind != ActionKind::Interact)
    e->core->violations.add(ViolationKind::WrongAction, std::string("paramEditBegin in ") + scope->action);
  std::lock_guard<std::mutex> lock(e->stateMutex);
  // Nested begins are reported, but the depth still rises and a new block is pushed.
  if (e->openUndoDepth > 0)
    e->core->violations.add(ViolationKind::UnbalancedUndoBlock,
                            std::string("paramEditBegin(\"") + (name ? name : "") + "\") while \"" +
                                e->undoBlocks.back().label + "\" is open");
  ++e->openUndoDepth;
  e->undoBlocks.push_back({name ? name : "", {}, false});
  return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle h) {
  ParamSet* set = setOf(h);
  if (!set) return kOfxStatErrBadHandle;
  Effect* e = set->owner;
  std::lock_guard<std::mutex> lock(e->stateMutex);
  // An unmatched end is reported and fails without changing any state.
  if (e->openUndoDepth == 0) {
    e->core->violations.add(ViolationKind::UnbalancedUndoBlock, "paramEditEnd without paramEditBegin");
    return kOfxStatFailed;
  }
  --e->openUndoDepth;
  // Closes the most recent block that is still open.
  for (auto it = e->undoBlocks.rbegin(); it != e->undoBlocks.rend(); ++it)
    if (!it->closed) {
      it->closed = true;
      break;
    }
  return kOfxStatOK;
}

// Member order follows the OfxParameterSuiteV1 layout.
const OfxParameterSuiteV1 kSuite = {paramDefine,        paramGetHandle,   paramSetGetPropertySet,
                                    paramGetPropertySet, paramGetValue,   paramGetValueAtTime,
                                    paramGetDerivative, paramGetIntegral, paramSetValue,
                                    paramSetValueAtTime, paramGetNumKeys, paramGetKeyTime,
                                    paramGetKeyIndex,   paramDeleteKey,   paramDeleteAllKeys,
                                    paramCopy,          paramEditBegin,   paramEditEnd};

}  // namespace

const OfxParameterSuiteV1* parameterSuite() { return &kSuite; }

}  // namespace orvix::testhost
