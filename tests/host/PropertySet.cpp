/*
 * Keeps a strict in-memory OpenFX property set: a map from name to Property, each holding one
 * typed vector of current values, matching defaults, a fixed dimension (0 for lists) and a plug-in
 * write permission. The host declares properties with define*, then reads and writes them
 * directly; those calls throw on unknown names or mismatched types. The plug-in reaches the same
 * map through the suite* methods, which return OpenFX status codes and file a violation report for
 * refused writes and wrong-type reads. The map is touched only under mutex_, and reports are sent
 * only after it is released.
 */
#include "host/PropertySet.h"

#include <stdexcept>

#include "host/Violations.h"

namespace orvix::testhost {

// Used in error and violation texts; "?" covers an enum value outside the four cases.
const char* propTypeName(PropType type) {
  switch (type) {
    case PropType::Int: return "int";
    case PropType::Double: return "double";
    case PropType::String: return "string";
    case PropType::Pointer: return "pointer";
  }
  return "?";
}

// The element count of the vector that matches the type; the other three vectors are ignored, so
// this is the live length rather than fixedDimension.
int Property::dimension() const {
  switch (type) {
    case PropType::Int: return static_cast<int>(ints.size());
    case PropType::Double: return static_cast<int>(doubles.size());
    case PropType::String: return static_cast<int>(strings.size());
    case PropType::Pointer: return static_cast<int>(pointers.size());
  }
  return 0;
}

// Copies all four default vectors, so the dimension goes back to the default length too: a list
// declared with defaults {} reads as dimension 0 after a reset.
void Property::resetToDefault() {
  ints = defaultInts;
  doubles = defaultDoubles;
  strings = defaultStrings;
  pointers = defaultPointers;
}

namespace {

// New elements are 0, 0.0, empty or null; a smaller size drops the tail.
void resizeValues(Property& p, std::size_t size) {
  switch (p.type) {
    case PropType::Int: p.ints.resize(size, 0); break;
    case PropType::Double: p.doubles.resize(size, 0.0); break;
    case PropType::String: p.strings.resize(size); break;
    case PropType::Pointer: p.pointers.resize(size, nullptr); break;
  }
}

// `value` points at the element, not at its data: for strings it is the address of a const char*,
// which is why callers pass &text. A null C string is stored as "". The caller has already sized
// the vector past `index`.
void storeValue(Property& p, int index, const void* value) {
  switch (p.type) {
    case PropType::Int: p.ints[index] = *static_cast<const int*>(value); break;
    case PropType::Double: p.doubles[index] = *static_cast<const double*>(value); break;
    case PropType::String: {
      const char* text = *static_cast<const char* const*>(value);
      p.strings[index] = text ? text : "";
      break;
    }
    case PropType::Pointer: p.pointers[index] = *static_cast<void* const*>(value); break;
  }
}

// The string case hands out a pointer into the set's own storage, so it stays valid only while
// that element is not changed and the set is alive.
void loadValue(Property& p, int index, void* out) {
  switch (p.type) {
    case PropType::Int: *static_cast<int*>(out) = p.ints[index]; break;
    case PropType::Double: *static_cast<double*>(out) = p.doubles[index]; break;
    case PropType::String: *static_cast<char**>(out) = const_cast<char*>(p.strings[index].c_str()); break;
    case PropType::Pointer: *static_cast<void**>(out) = p.pointers[index]; break;
  }
}

// Stride between elements of the arrays a plug-in passes to the N calls; strings are arrays of
// char*, so their stride is a pointer size.
std::size_t elementSize(PropType type) {
  switch (type) {
    case PropType::Int: return sizeof(int);
    case PropType::Double: return sizeof(double);
    case PropType::String: return sizeof(char*);
    case PropType::Pointer: return sizeof(void*);
  }
  return 0;
}

}  // namespace

// owner is the prefix of every report; with no Violations, reports are dropped.
PropertySet::PropertySet(std::string owner, Violations* violations)
    : owner_(std::move(owner)), violations_(violations) {}

// Only the source is locked, since the new object is not yet visible. writeCheck_ is not copied,
// and magic_ takes kMagic from its member initializer.
PropertySet::PropertySet(const PropertySet& other) {
  std::lock_guard<std::mutex> lock(other.mutex_);
  owner_ = other.owner_;
  violations_ = other.violations_;
  strict_ = other.strict_;
  props_ = other.props_;
}

// The source map is copied under its own lock, which is released before this set's lock is taken,
// so the two locks are never held together.
PropertySet& PropertySet::operator=(const PropertySet& other) {
  if (this == &other) return *this;
  std::map<std::string, Property> copy;
  {
    std::lock_guard<std::mutex> lock(other.mutex_);
    copy = other.props_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  owner_ = other.owner_;
  violations_ = other.violations_;
  strict_ = other.strict_;
  props_ = std::move(copy);
  return *this;
}

// Clears the tag fromHandle checks, so a handle to this object stops matching once it is
// destroyed.
PropertySet::~PropertySet() { magic_ = 0; }

// A handle is just the object's address; a null pointer or one whose tag is not kMagic yields null
// and the suite turns that into kOfxStatErrBadHandle.
PropertySet* PropertySet::fromHandle(OfxPropertySetHandle handle) {
  auto* set = reinterpret_cast<PropertySet*>(handle);
  if (!set || set->magic_ != kMagic) return nullptr;
  return set;
}

// Caller holds mutex_. Assigning a fresh Property drops any earlier values, defaults and
// pluginWrote, so re-declaring a name starts clean.
Property& PropertySet::defineSlot(const std::string& name, PropType type, int fixedDimension, bool pluginMayWrite) {
  Property& p = props_[name];
  p = Property{};
  p.type = type;
  p.fixedDimension = fixedDimension;
  p.pluginMayWrite = pluginMayWrite;
  return p;
}

// The live values become a copy of the defaults, so the declared dimension is the length of
// `defaults` whatever fixedDimension says. The same pattern holds for the three define calls
// below.
void PropertySet::defineInt(const std::string& name, std::vector<int> defaults, int fixedDimension,
                            bool pluginMayWrite) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = defineSlot(name, PropType::Int, fixedDimension, pluginMayWrite);
  p.defaultInts = std::move(defaults);
  p.resetToDefault();
}

void PropertySet::defineDouble(const std::string& name, std::vector<double> defaults, int fixedDimension,
                               bool pluginMayWrite) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = defineSlot(name, PropType::Double, fixedDimension, pluginMayWrite);
  p.defaultDoubles = std::move(defaults);
  p.resetToDefault();
}

void PropertySet::defineString(const std::string& name, std::vector<std::string> defaults, int fixedDimension,
                               bool pluginMayWrite) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = defineSlot(name, PropType::String, fixedDimension, pluginMayWrite);
  p.defaultStrings = std::move(defaults);
  p.resetToDefault();
}

void PropertySet::definePointer(const std::string& name, std::vector<void*> defaults, int fixedDimension,
                                bool pluginMayWrite) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = defineSlot(name, PropType::Pointer, fixedDimension, pluginMayWrite);
  p.defaultPointers = std::move(defaults);
  p.resetToDefault();
}

void PropertySet::remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  props_.erase(name);
}

bool PropertySet::has(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return props_.count(name) != 0;
}

// Takes no lock itself: every caller already holds mutex_.
const Property& PropertySet::at(const std::string& name) const {
  auto it = props_.find(name);
  if (it == props_.end()) throw std::out_of_range(owner_ + " has no property " + name);
  return it->second;
}

PropType PropertySet::typeOf(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return at(name).type;
}

int PropertySet::dimension(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return at(name).dimension();
}

// Unknown names read as false rather than throwing.
bool PropertySet::pluginWrote(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  return it != props_.end() && it->second.pluginWrote;
}

std::vector<std::string> PropertySet::names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [name, prop] : props_) out.push_back(name);
  return out;
}

namespace {
// Bounds check shared by the host getters; an index outside [0, size) throws std::out_of_range
// naming the property.
template <class V>
const typename V::value_type& element(const V& values, int index, const std::string& what) {
  if (index < 0 || index >= static_cast<int>(values.size()))
    throw std::out_of_range(what + " has no index " + std::to_string(index));
  return values[index];
}
// A type mismatch on the host side is a programming error, so it throws std::logic_error instead
// of reporting a violation.
void requireType(const Property& p, PropType type, const std::string& what) {
  if (p.type != type)
    throw std::logic_error(what + " is " + propTypeName(p.type) + ", not " + propTypeName(type));
}
}  // namespace

int PropertySet::getInt(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Property& p = at(name);
  requireType(p, PropType::Int, name);
  return element(p.ints, index, name);
}

double PropertySet::getDouble(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Property& p = at(name);
  requireType(p, PropType::Double, name);
  return element(p.doubles, index, name);
}

std::string PropertySet::getString(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Property& p = at(name);
  requireType(p, PropType::String, name);
  return element(p.strings, index, name);
}

void* PropertySet::getPointer(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Property& p = at(name);
  requireType(p, PropType::Pointer, name);
  return element(p.pointers, index, name);
}

std::vector<int> PropertySet::getInts(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Property& p = at(name);
  requireType(p, PropType::Int, name);
  return p.ints;
}

std::vector<double> PropertySet::getDoubles(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Property& p = at(name);
  requireType(p, PropType::Double, name);
  return p.doubles;
}

std::vector<std::string> PropertySet::getStrings(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Property& p = at(name);
  requireType(p, PropType::String, name);
  return p.strings;
}

namespace {
// A missing name is created as a writable list (fixedDimension 0) of the requested type; an
// existing one must already have that type or the call throws.
Property& hostSlot(std::map<std::string, Property>& props, const std::string& name, PropType type) {
  auto it = props.find(name);
  if (it == props.end()) {
    Property& p = props[name];
    p.type = type;
    p.fixedDimension = 0;
    return p;
  }
  requireType(it->second, type, name);
  return it->second;
}
// Host writes may grow any property: setInt(name, 7, 3) on {5} gives {5, 0, 0, 7}. fixedDimension
// is not consulted here.
void hostStore(Property& p, int index, const void* value) {
  if (index < 0) throw std::out_of_range("negative property index");
  if (index >= p.dimension()) resizeValues(p, index + 1);
  storeValue(p, index, value);
}
}  // namespace

void PropertySet::setInt(const std::string& name, int value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  hostStore(hostSlot(props_, name, PropType::Int), index, &value);
}

void PropertySet::setDouble(const std::string& name, double value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  hostStore(hostSlot(props_, name, PropType::Double), index, &value);
}

// storeValue expects the address of a const char*, so the C string pointer is taken first and its
// address passed.
void PropertySet::setString(const std::string& name, const std::string& value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  const char* text = value.c_str();
  hostStore(hostSlot(props_, name, PropType::String), index, &text);
}

void PropertySet::setPointer(const std::string& name, void* value, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  hostStore(hostSlot(props_, name, PropType::Pointer), index, &value);
}

// Replaces the whole vector, of any length, without looking at fixedDimension.
void PropertySet::setInts(const std::string& name, const std::vector<int>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  hostSlot(props_, name, PropType::Int).ints = values;
}

void PropertySet::setDoubles(const std::string& name, const std::vector<double>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  hostSlot(props_, name, PropType::Double).doubles = values;
}

void PropertySet::setStrings(const std::string& name, const std::vector<std::string>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  hostSlot(props_, name, PropType::String).strings = values;
}

// Called only after mutex_ is released, since Violations::add takes its own lock; `kind` is cast
// back to ViolationKind.
void PropertySet::report(int kind, const std::string& text) const {
  if (violations_) violations_->add(static_cast<ViolationKind>(kind), owner_ + ": " + text);
}

// Checks run in a fixed order, each giving one status: null name, writeCheck_ (before the map is
// read), unknown name, wrong type, host-owned, bad index. Only the last three through the map file
// reports; a writeCheck_ refusal returns its own status silently.
OfxStatus PropertySet::suiteSet(const char* name, PropType type, int index, const void* value) {
  if (!name) return kOfxStatErrUnknown;
  if (writeCheck_) {
    // Relies on kOfxStatOK being 0, so any other status refuses the write.
    if (const OfxStatus refused = writeCheck_(name)) return refused;
  }
  std::string reportText;
  int reportKind = -1;
  OfxStatus status = kOfxStatOK;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = props_.find(name);
    // In a loose set an unknown name is declared on the spot as a list of the type the plug-in
    // used, so the checks below then pass.
    if (it == props_.end() && !strict_) {
      it = props_.emplace(name, Property{}).first;
      it->second.type = type;
      it->second.fixedDimension = 0;
    }
    if (it == props_.end()) {
      reportKind = static_cast<int>(ViolationKind::UnknownProperty);
      reportText = std::string("set of unknown property ") + name;
      status = kOfxStatErrUnknown;
    } else if (it->second.type != type) {
      reportKind = static_cast<int>(ViolationKind::WrongPropertyType);
      reportText = std::string(name) + " is " + propTypeName(it->second.type) + ", set as " + propTypeName(type);
      status = kOfxStatErrValue;
    } else if (!it->second.pluginMayWrite) {
      reportKind = static_cast<int>(ViolationKind::ReadOnlyProperty);
      reportText = std::string("plug-in wrote host-owned ") + name;
      status = kOfxStatErrValue;
    } else {
      Property& p = it->second;
      // A list accepts any index from 0 up and grows; a fixed property rejects index >=
      // fixedDimension. With fixedDimension 2, index 2 is refused; with fixedDimension 4 holding 2
      // values, index 3 grows it to 4, zero-filled.
      const bool outside = index < 0 || (p.fixedDimension > 0 && index >= p.fixedDimension);
      if (outside) {
        reportKind = static_cast<int>(ViolationKind::BadPropertyIndex);
        reportText = std::string(name) + " set at index " + std::to_string(index);
        status = kOfxStatErrBadIndex;
      } else {
        if (index >= p.dimension()) resizeValues(p, index + 1);
        storeValue(p, index, value);
        p.pluginWrote = true;
      }
    }
  }
  // The report text was built under the lock and is sent now that it is released.
  if (reportKind >= 0) report(reportKind, reportText);
  return status;
}

// Tries a fast path that stores every value at once; anything it cannot handle is routed through
// suiteSet so statuses and reports stay in one place.
OfxStatus PropertySet::suiteSetN(const char* name, PropType type, int count, const void* values) {
  if (!name) return kOfxStatErrUnknown;
  if (writeCheck_) {
    if (const OfxStatus refused = writeCheck_(name)) return refused;
  }
  // A negative count, or values missing when some are expected, is refused here before the map is
  // consulted.
  if (count < 0 || (count > 0 && !values)) {
    report(static_cast<int>(ViolationKind::BadPropertyIndex), std::string(name) + " set with a bad count");
    return kOfxStatErrBadIndex;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = props_.find(name);
    // The fast path needs a known, writable name of the same type.
    if (it != props_.end() && it->second.type == type && it->second.pluginMayWrite) {
      Property& p = it->second;
      if (p.fixedDimension > 0 && count > p.fixedDimension) {
        // fall through to the per-element path for the report
      } else {
        // Lists take exactly the given values; fixed-size properties keep their other elements.
        if (p.fixedDimension == 0) resizeValues(p, static_cast<std::size_t>(count));
        else if (count > p.dimension()) resizeValues(p, static_cast<std::size_t>(count));
        // Reads element i at byte offset i * elementSize, so a fixed property holding {1, 2, 3, 4}
        // given {9, 8} becomes {9, 8, 3, 4}, while a list becomes exactly {9, 8}.
        const auto* bytes = static_cast<const unsigned char*>(values);
        for (int i = 0; i < count; ++i) storeValue(p, i, bytes + i * elementSize(type));
        p.pluginWrote = true;
        return kOfxStatOK;
      }
    }
  }
  // Unknown, wrong type, read-only or too many values: report through the single-value path.
  if (count == 0) return suiteSet(name, type, -1, nullptr);
  // Passing the last element makes suiteSet file the matching report: for fixedDimension 2 and
  // count 3 it sees index 2 and reports a bad index; count 0 passes index -1 and no data.
  return suiteSet(name, type, count - 1, static_cast<const unsigned char*>(values) + (count - 1) * elementSize(type));
}

// The wrong-type report waits until the set's lock is released: the report takes the violation list's own lock.
template <class Load>
OfxStatus PropertySet::suiteRead(const char* name, PropType type, Load load) {
  // An unknown name returns kOfxStatErrUnknown with no report; only a type mismatch is reported.
  std::string wrongType;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = props_.find(name);
    if (it == props_.end()) return kOfxStatErrUnknown;
    Property& p = it->second;
    if (p.type == type) return load(p);
    wrongType = std::string(name) + " is " + propTypeName(p.type) + ", read as " + propTypeName(type);
  }
  report(static_cast<int>(ViolationKind::WrongPropertyType), wrongType);
  return kOfxStatErrValue;
}

// A null out pointer is kOfxStatErrValue; an index outside the current dimension is
// kOfxStatErrBadIndex, neither reported.
OfxStatus PropertySet::suiteGet(const char* name, PropType type, int index, void* value) {
  if (!name) return kOfxStatErrUnknown;
  if (!value) return kOfxStatErrValue;
  return suiteRead(name, type, [&](Property& p) -> OfxStatus {
    if (index < 0 || index >= p.dimension()) return kOfxStatErrBadIndex;
    loadValue(p, index, value);
    return kOfxStatOK;
  });
}

// Reads the first `count` elements; asking for more than the property holds fails whole, writing
// nothing. A count of 0 succeeds on any known name of the right type.
OfxStatus PropertySet::suiteGetN(const char* name, PropType type, int count, void* values) {
  if (!name) return kOfxStatErrUnknown;
  if (count < 0 || (count > 0 && !values)) return kOfxStatErrBadIndex;
  return suiteRead(name, type, [&](Property& p) -> OfxStatus {
    if (count > p.dimension()) return kOfxStatErrBadIndex;
    auto* bytes = static_cast<unsigned char*>(values);
    for (int i = 0; i < count; ++i) loadValue(p, i, bytes + i * elementSize(type));
    return kOfxStatOK;
  });
}

// Restores the declared defaults. Only writeCheck_ can refuse a reset of a known name; pluginWrote
// stays as it was.
OfxStatus PropertySet::suiteReset(const char* name) {
  if (!name) return kOfxStatErrUnknown;
  if (writeCheck_) {
    if (const OfxStatus refused = writeCheck_(name)) return refused;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  it->second.resetToDefault();
  return kOfxStatOK;
}

// Reports the live element count, not fixedDimension, and makes no violation report for unknown
// names.
OfxStatus PropertySet::suiteGetDimension(const char* name, int* count) {
  if (!name) return kOfxStatErrUnknown;
  if (!count) return kOfxStatErrValue;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = props_.find(name);
  if (it == props_.end()) return kOfxStatErrUnknown;
  *count = it->second.dimension();
  return kOfxStatOK;
}

}  // namespace orvix::testhost
