#pragma once
// The properties each kind of OpenFX object carries, with their types,
// dimensions, defaults and who may write them.

#include <string>

#include "host/HostConfig.h"
#include "host/PropertySet.h"

namespace orvix::testhost {

void declareHostProps(PropertySet& props, const HostConfig& config);
void declareEffectDescriptorProps(PropertySet& props, const std::string& bundlePath);
// Instance properties; the descriptor supplies the values the instance reports back.
void declareEffectInstanceProps(PropertySet& props, const PropertySet& descriptor, const std::string& context,
                                void* pluginHandle, const HostConfig& config);
void declareClipDescriptorProps(PropertySet& props, const std::string& name);
void declareClipInstanceProps(PropertySet& props, const PropertySet& descriptor, const HostConfig& config);
// False when the type is not a parameter type we know.
bool declareParamDescriptorProps(PropertySet& props, const std::string& type, const std::string& name,
                                 const HostConfig& config);
void declareParamInstanceProps(PropertySet& props, const PropertySet& descriptor);
void declareInteractProps(PropertySet& props, bool isDescriptor, void* effectInstance);

// Number of value components of a parameter type (0 for types without a value).
int paramValueDimension(const std::string& type);
bool isKnownParamType(const std::string& type);

}  // namespace orvix::testhost
