/*
 * Implements the records behind the parameter, parameter-set, clip and effect handles. A Param
 * holds either a current value (numbers or text) or a list of keys sorted by time. Once a key
 * exists, reads at any time come from the keys, and the current value counts again only after the
 * last key is deleted. Every value method locks the param's own mutex, so concurrent readers
 * always see whole vectors. ParamSet and Effect find members by name with linear scans in
 * definition order.
 */
#include "host/HostObjects.h"

#include <algorithm>
#include <cmath>

#include "host/PropertySchemas.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"

namespace orvix::testhost {

namespace {
// Key times this close together count as one key: setKey replaces it and deleteKey finds it.
constexpr double kKeyTolerance = 1e-6;
}

Param::Param(Effect* owner, std::string name, std::string type, bool isDescriptor)
    : owner(owner), name(std::move(name)), type(std::move(type)), isDescriptor(isDescriptor) {
  // Starts as one zero per component, so numbersAt returns a correctly sized vector before any
  // value is set.
  current_.assign(static_cast<std::size_t>(valueDimension()), 0.0);
}

int Param::valueDimension() const {
  // Bytes parameters carry no numbers here, whatever paramValueDimension would answer.
  if (type == kOfxParamTypeBytes) return 0;
  return paramValueDimension(type);
}

bool Param::holdsText() const {
  return type == kOfxParamTypeString || type == kOfxParamTypeCustom || type == kOfxParamTypeStrChoice;
}

bool Param::isIntegral() const {
  return type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D ||
         type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice;
}

bool Param::interpolates() const {
  return type == kOfxParamTypeDouble || type == kOfxParamTypeDouble2D || type == kOfxParamTypeDouble3D ||
         type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA;
}

// Outside the key range, the nearest end key's value is returned. upper_bound finds the first key
// strictly later than time, so prev is at or before it. Example: keys {0→0} and {10→5} at time 4
// give f=0.4 and a value of 2. Non-interpolating types hold prev's value as a step.
std::vector<double> Param::numbersAt(double time) const {
  std::lock_guard<std::mutex> lock(mutex);
  if (keys_.empty()) return current_;
  if (time <= keys_.front().time) return keys_.front().numbers;
  if (time >= keys_.back().time) return keys_.back().numbers;
  auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](double t, const ParamKey& k) { return t < k.time; });
  auto prev = next - 1;
  if (!interpolates()) return prev->numbers;
  const double span = next->time - prev->time;
  const double f = span > 0 ? (time - prev->time) / span : 0.0;
  std::vector<double> out(prev->numbers.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = prev->numbers[i] + f * (next->numbers[i] - prev->numbers[i]);
  return out;
}

// Text steps: a read returns the last key at or before time, or the first key when time comes
// before all keys.
std::string Param::textAt(double time) const {
  std::lock_guard<std::mutex> lock(mutex);
  if (keys_.empty()) return currentText_;
  auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](double t, const ParamKey& k) { return t < k.time; });
  return next == keys_.begin() ? keys_.front().text : (next - 1)->text;
}

// Surplus components are dropped and missing ones become zero; for example, {1} on an RGB
// parameter becomes {1,0,0}. When keys exist, reads ignore this value.
void Param::setNumbers(const std::vector<double>& value) {
  std::lock_guard<std::mutex> lock(mutex);
  current_ = value;
  current_.resize(static_cast<std::size_t>(valueDimension()), 0.0);
}

void Param::setText(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex);
  currentText_ = value;
}

// Replacing a key within tolerance also takes the new time, which can move the key by up to the
// tolerance. A new time is inserted after any equal times, which keeps keys_ sorted.
void Param::setKey(double time, const std::vector<double>& numbers, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex);
  ParamKey key{time, numbers, text};
  key.numbers.resize(static_cast<std::size_t>(valueDimension()), 0.0);
  auto it = std::find_if(keys_.begin(), keys_.end(),
                         [&](const ParamKey& k) { return std::fabs(k.time - time) <= kKeyTolerance; });
  if (it != keys_.end()) {
    *it = key;
    return;
  }
  keys_.insert(std::upper_bound(keys_.begin(), keys_.end(), time,
                                [](double t, const ParamKey& k) { return t < k.time; }),
               key);
}

std::vector<ParamKey> Param::keys() const {
  std::lock_guard<std::mutex> lock(mutex);
  return keys_;
}

// Returns false, changing nothing, when no key lies within tolerance of time.
bool Param::deleteKey(double time) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = std::find_if(keys_.begin(), keys_.end(),
                         [&](const ParamKey& k) { return std::fabs(k.time - time) <= kKeyTolerance; });
  if (it == keys_.end()) return false;
  // The value at the deleted key stays the current value once no keys are left.
  if (keys_.size() == 1) {
    current_ = it->numbers;
    currentText_ = it->text;
  }
  keys_.erase(it);
  return true;
}

// The first key's value becomes the current value, not the value at any particular time.
void Param::deleteAllKeys() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!keys_.empty()) {
    current_ = keys_.front().numbers;
    currentText_ = keys_.front().text;
  }
  keys_.clear();
}

// The source's state is copied under its lock before this param's lock is taken, so two mutexes
// are never held together. A null range, or {0,0}, keeps all keys. The filter uses source times
// and the offset is added afterwards. Example: with range 5..10 and offset 100, a key at 7 becomes
// 107 and a key at 12 is dropped.
void Param::copyFrom(const Param& other, double offset, const OfxRangeD* range) {
  std::vector<ParamKey> sourceKeys;
  std::vector<double> sourceValue;
  std::string sourceText;
  {
    std::lock_guard<std::mutex> lock(other.mutex);
    sourceKeys = other.keys_;
    sourceValue = other.current_;
    sourceText = other.currentText_;
  }
  const bool all = !range || (range->min == 0 && range->max == 0);
  std::lock_guard<std::mutex> lock(mutex);
  current_ = sourceValue;
  currentText_ = sourceText;
  keys_.clear();
  for (auto key : sourceKeys) {
    if (!all && (key.time < range->min || key.time > range->max)) continue;
    key.time += offset;
    keys_.push_back(key);
  }
}

// Without a default this does nothing. Int defaults are converted to doubles, and Pointer defaults
// are ignored. Keys are left as they are, so a keyed parameter still reads its keys.
void Param::resetToDefault() {
  if (!props.has(kOfxParamPropDefault)) return;
  switch (props.typeOf(kOfxParamPropDefault)) {
    case PropType::Int: {
      std::vector<double> v;
      for (int i : props.getInts(kOfxParamPropDefault)) v.push_back(i);
      setNumbers(v);
      break;
    }
    case PropType::Double: setNumbers(props.getDoubles(kOfxParamPropDefault)); break;
    case PropType::String: setText(props.getString(kOfxParamPropDefault)); break;
    case PropType::Pointer: break;
  }
}

// Returns the first parameter with that name, or null when none has it.
Param* ParamSet::find(const std::string& name) const {
  for (const auto& p : params)
    if (p->name == name) return p.get();
  return nullptr;
}

// The time must match exactly as a double; otherwise the any-time image is returned, which may be
// null.
std::shared_ptr<HostImage> ClipImages::at(double time) const {
  auto it = byTime.find(time);
  if (it != byTime.end()) return it->second;
  return anyTime;
}

Clip::Clip(Effect* owner, std::string name, bool isDescriptor)
    : owner(owner), name(std::move(name)), isDescriptor(isDescriptor) {}

Effect::Effect(HostCore* core, bool isDescriptor, std::string context)
    : core(core), isDescriptor(isDescriptor), context(std::move(context)) {}

Clip* Effect::findClip(const std::string& name) const {
  for (const auto& c : clips)
    if (c->name == name) return c.get();
  return nullptr;
}

std::vector<std::string> Effect::paramNames() const {
  std::vector<std::string> out;
  for (const auto& p : params.params) out.push_back(p->name);
  return out;
}

std::vector<std::string> Effect::clipNames() const {
  std::vector<std::string> out;
  for (const auto& c : clips) out.push_back(c->name);
  return out;
}

// Parameters with no parent property never match.
std::vector<std::string> Effect::childrenOf(const std::string& group) const {
  std::vector<std::string> out;
  for (const auto& p : params.params)
    if (p->props.has(kOfxParamPropParent) && p->props.getString(kOfxParamPropParent) == group) out.push_back(p->name);
  return out;
}

}  // namespace orvix::testhost
