#pragma once
// A minimal in-memory OpenFX host for the support layer's unit tests: a
// property suite with switchable failures, and just enough of the image
// effect and parameter suites to describe, create and dispatch to an effect.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace fakehost {

using Value = std::variant<int, double, std::string, void*>;

struct PropertySet {
  std::map<std::string, std::vector<Value>> values;
};

struct Effect {
  PropertySet props;
  PropertySet paramSetProps;
  std::map<std::string, std::unique_ptr<PropertySet>> params;
  std::map<std::string, std::unique_ptr<PropertySet>> clips;
  bool refuseParamSet = false;  // getParamSet fails, as on hosts that keep parameters to describe-in-context
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  OfxHost* ofxHost() { return &host_; }
  OfxPropertySetHandle handle(PropertySet& set) { return reinterpret_cast<OfxPropertySetHandle>(&set); }
  OfxImageEffectHandle handle(Effect& effect) { return reinterpret_cast<OfxImageEffectHandle>(&effect); }

  PropertySet hostProps;
  // Switches.
  std::set<std::string> unknownProperties;  // the host does not know these at all
  std::set<std::string> refusedProperties;  // the host refuses any value for these
  std::set<std::string> missingSuites;      // fetchSuite answers null for these

  static Host* current();

 private:
  OfxHost host_{};
};

}  // namespace fakehost
