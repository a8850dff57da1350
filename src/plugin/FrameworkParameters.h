#pragma once
// The framework's own controls that every effect gets beside its definition's parameters:
// presets and help, input-2 routing, alpha and matte, global blend, overlay toggle.

#include <string>

#include "ofxsImageEffectDescriptor.h"
#include "plugin/GenericEffectFactory.h"

enum class FrameworkLayout { Pages, Legacy };

// A framework group; on `page` when given.
OFX::GroupParamDescriptor* defineFrameworkGroup(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                                const std::string& label, bool open, const std::string& hint,
                                                OFX::PageParamDescriptor* page);

// Legacy: group "presetsHelp" holding every preset control and the documentation button.
void createLegacyPresetsHelp(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc);
// Pages: groups "factoryPresets" and "myPresets" on `settings`.
void createSettingsPresetGroups(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc,
                                OFX::PageParamDescriptor& settings);
// Pages: group "blendHelpGroup" on `settings`. Legacy: group "Global Blend".
void createBlendControls(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc, FrameworkLayout layout,
                         OFX::PageParamDescriptor* settings);
// Legacy: group "_grp_aux_routing" with the choice "_aux_input2_feeds".
void createAuxRoutingSelector(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc, bool synthesizeMatte);
// Group "_grp_alpha_matte" with "_alpha_source" and/or "_premultiply_output".
void createAlphaMatteGroup(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page, bool withAlphaSource,
                           bool withPremultiply, bool auxRoutingOffered);

// "Resolve Color Page" style label of an input: its name with '_' shown as a space.
std::string inputRoutingLabel(const std::string& inputName);
