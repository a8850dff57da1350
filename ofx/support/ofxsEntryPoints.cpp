// The symbols a host looks up in the binary. The list of plug-ins is built
// once per process from the plug-in's factories; a failure there leaves an
// empty list and a logged error, never an exception in the host.

#include <string>
#include <vector>

#include "ofxsHost.h"
#include "ofxsLog.h"
#include "ofxsPluginFactory.h"

namespace OFX {
namespace {

void setHostForPlugin(OfxHost* host) { Private::setHost(host); }

struct PluginList {
  std::vector<std::string> identifiers;  // reserved up front: records point into it
  std::vector<OfxPlugin> records;
};

PluginList buildPluginList() noexcept {
  PluginList list;
  try {
    PluginFactoryArray factories;
    Plugin::getPluginIDs(factories);
    std::vector<PluginFactory*> usable;
    for (PluginFactory* factory : factories) {
      if (factory == nullptr) {
        Log::error("A null plug-in factory was listed and is skipped");
        continue;
      }
      usable.push_back(factory);
    }
    list.identifiers.reserve(usable.size());
    list.records.reserve(usable.size());
    for (PluginFactory* factory : usable) {
      list.identifiers.push_back(factory->getID());
      OfxPlugin record{};
      record.pluginApi = kOfxImageEffectPluginApi;
      record.apiVersion = kOfxImageEffectPluginApiVersion;
      record.pluginIdentifier = list.identifiers.back().c_str();
      record.pluginVersionMajor = factory->getMajorVersion();
      record.pluginVersionMinor = factory->getMinorVersion();
      record.setHost = &setHostForPlugin;
      record.mainEntry = factory->getMainEntry();
      list.records.push_back(record);
    }
  } catch (...) {
    Exception::statusForCurrentException("listing the plug-ins");
    try {
      list.records.clear();
      list.identifiers.clear();
    } catch (...) {
    }
    Log::error("No plug-in is offered to the host");
  }
  return list;
}

PluginList& pluginList() {
  static PluginList list = buildPluginList();
  return list;
}

}  // namespace
}  // namespace OFX

extern "C" {

OfxExport int OfxGetNumberOfPlugins(void) {
  try {
    return static_cast<int>(OFX::pluginList().records.size());
  } catch (...) {
    OFX::Exception::statusForCurrentException("OfxGetNumberOfPlugins");
    return 0;
  }
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  try {
    OFX::PluginList& list = OFX::pluginList();
    if (nth < 0 || static_cast<std::size_t>(nth) >= list.records.size()) {
      OFX::Log::error("OfxGetPlugin(%d): there are %zu plug-ins", nth, list.records.size());
      return nullptr;
    }
    return &list.records[static_cast<std::size_t>(nth)];
  } catch (...) {
    OFX::Exception::statusForCurrentException("OfxGetPlugin");
    return nullptr;
  }
}

OfxExport OfxStatus OfxSetHost(const OfxHost* host) {
  if (host == nullptr) return kOfxStatFailed;
  OFX::Private::setHost(host);
  return kOfxStatOK;
}

}  // extern "C"
