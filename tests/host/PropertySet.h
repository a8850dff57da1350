#pragma once
// An in-memory OpenFX property set as a strict host keeps it: every property
// is declared with a type, a dimension (0 = variable) and defaults, and the
// property suite refuses names, types and indices that do not fit.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ofxCore.h"

namespace orvix::testhost {

class Violations;

enum class PropType { Int, Double, String, Pointer };

const char* propTypeName(PropType type);

struct Property {
  PropType type = PropType::Int;
  int fixedDimension = 1;          // 0: the property holds a list of any length
  bool pluginMayWrite = true;      // false: host-owned, a plug-in write is refused
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<void*> pointers;
  std::vector<int> defaultInts;
  std::vector<double> defaultDoubles;
  std::vector<std::string> defaultStrings;
  std::vector<void*> defaultPointers;
  bool pluginWrote = false;        // set by any successful write through the suite

  int dimension() const;
  void resetToDefault();
};

class PropertySet {
 public:
  // What the set belongs to, used in violation reports ("clip SourceFrom", ...).
  explicit PropertySet(std::string owner = "properties", Violations* violations = nullptr);
  PropertySet(const PropertySet& other);
  PropertySet& operator=(const PropertySet& other);
  ~PropertySet();

  // Declarations (host side). Re-declaring a name replaces it.
  void defineInt(const std::string& name, std::vector<int> defaults, int fixedDimension = 1, bool pluginMayWrite = true);
  void defineDouble(const std::string& name, std::vector<double> defaults, int fixedDimension = 1,
                    bool pluginMayWrite = true);
  void defineString(const std::string& name, std::vector<std::string> defaults, int fixedDimension = 1,
                    bool pluginMayWrite = true);
  void definePointer(const std::string& name, std::vector<void*> defaults = {nullptr}, int fixedDimension = 1,
                     bool pluginMayWrite = true);
  void remove(const std::string& name);

  // Host-side access, no permission checks; getters throw std::out_of_range on unknown names.
  bool has(const std::string& name) const;
  PropType typeOf(const std::string& name) const;
  int dimension(const std::string& name) const;
  bool pluginWrote(const std::string& name) const;
  std::vector<std::string> names() const;
  int getInt(const std::string& name, int index = 0) const;
  double getDouble(const std::string& name, int index = 0) const;
  std::string getString(const std::string& name, int index = 0) const;
  void* getPointer(const std::string& name, int index = 0) const;
  std::vector<int> getInts(const std::string& name) const;
  std::vector<double> getDoubles(const std::string& name) const;
  std::vector<std::string> getStrings(const std::string& name) const;
  template <class T> T get(const std::string& name, int index = 0) const;
  // Host-side writes; they define the property with the value's type when it is missing.
  void setInt(const std::string& name, int value, int index = 0);
  void setDouble(const std::string& name, double value, int index = 0);
  void setString(const std::string& name, const std::string& value, int index = 0);
  void setPointer(const std::string& name, void* value, int index = 0);
  void setInts(const std::string& name, const std::vector<int>& values);
  void setDoubles(const std::string& name, const std::vector<double>& values);
  void setStrings(const std::string& name, const std::vector<std::string>& values);

  // The property-suite side (what the plug-in calls), with status codes and violation reports.
  OfxStatus suiteSet(const char* name, PropType type, int index, const void* value);
  OfxStatus suiteSetN(const char* name, PropType type, int count, const void* values);
  OfxStatus suiteGet(const char* name, PropType type, int index, void* value);
  OfxStatus suiteGetN(const char* name, PropType type, int count, void* values);
  OfxStatus suiteReset(const char* name);
  OfxStatus suiteGetDimension(const char* name, int* count);

  const std::string& owner() const { return owner_; }
  void setOwner(std::string owner) { owner_ = std::move(owner); }
  void setViolations(Violations* violations) { violations_ = violations; }
  // When false, a plug-in write to an undeclared name defines it instead of failing (loose hosts).
  void setStrict(bool strict) { strict_ = strict; }
  // Asked before every plug-in write or reset through the suite; a status other than OK refuses
  // it. Not copied with the set.
  using WriteCheck = std::function<OfxStatus(const std::string& name)>;
  void setWriteCheck(WriteCheck check) { writeCheck_ = std::move(check); }

  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  // Null when the handle is not a live property set of ours.
  static PropertySet* fromHandle(OfxPropertySetHandle handle);

 private:
  static constexpr std::uint64_t kMagic = 0x50524f5053455431ull;  // "PROPSET1"
  std::uint64_t magic_ = kMagic;
  std::string owner_;
  Violations* violations_ = nullptr;
  bool strict_ = true;
  WriteCheck writeCheck_;
  mutable std::mutex mutex_;
  std::map<std::string, Property> props_;

  const Property& at(const std::string& name) const;
  Property& defineSlot(const std::string& name, PropType type, int fixedDimension, bool pluginMayWrite);
  void report(int kind, const std::string& text) const;
  // What the suite getters share: `load` runs under the lock on a property of the asked type.
  template <class Load>
  OfxStatus suiteRead(const char* name, PropType type, Load load);
};

template <> inline int PropertySet::get<int>(const std::string& n, int i) const { return getInt(n, i); }
template <> inline bool PropertySet::get<bool>(const std::string& n, int i) const { return getInt(n, i) != 0; }
template <> inline double PropertySet::get<double>(const std::string& n, int i) const { return getDouble(n, i); }
template <> inline std::string PropertySet::get<std::string>(const std::string& n, int i) const {
  return getString(n, i);
}
template <> inline void* PropertySet::get<void*>(const std::string& n, int i) const { return getPointer(n, i); }

}  // namespace orvix::testhost
