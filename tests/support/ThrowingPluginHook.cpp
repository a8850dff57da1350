// The plug-in hook of a binary whose embedded definition cannot be read.
#include <stdexcept>

#include "TestPlugin.h"

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  static TestFactory factory;
  ids.push_back(&factory);  // already listed when the failure comes
  throw std::runtime_error("Failed to parse embedded XML");
}
