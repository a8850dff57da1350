#pragma once
// Small pieces the instance's preset operations share: the two folders, host lookups that
// answer null instead of throwing, and the choices the plug-in sets itself.

#include <string>

#include "render/GenericEffect.h"

namespace preset_detail {

std::string userFolder(const XMLEffectDefinition& definition);
std::string factoryFolder(const std::string& bundlePath, const std::string& effectFileStem);

// The choice or string parameter of that name from the host, or null when it has none.
OFX::ChoiceParam* hostChoice(OFX::ImageEffect& effect, const std::string& name);
OFX::StringParam* hostString(OFX::ImageEffect& effect, const std::string& name);

// The option text at `index`, "" when the host has none there.
std::string optionText(OFX::ChoiceParam& choice, int index);

// Sets a choice the plug-in moves itself (a header, a saved entry); a host that refuses leaves
// the selection as it was.
void selectOption(OFX::ImageEffect& effect, const std::string& name, int index);

}  // namespace preset_detail
