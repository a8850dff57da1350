// Overlay hooks when this build has no overlay subsystem: nothing to register, no interact.
#include "plugin/DescribeSeams.h"

void registerEffectOverlays(const std::string& /*effectName*/, const std::vector<OverlayDefinition>& /*overlays*/,
                            OverlayCoordinates /*coordinates*/)
{
}

OFX::EffectOverlayDescriptor* newGenericOverlayDescriptor() { return nullptr; }

OFX::EffectOverlayDescriptor* newPointOverlayDescriptor() { return nullptr; }
