/*
 * Lists one TestFactory, created on the first call, for the host.
 */
#include "TestPlugin.h"

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  static TestFactory factory;
  ids.push_back(&factory);
}
