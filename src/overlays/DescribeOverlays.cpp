// The description's overlay hooks: the registry entry for the generic interact and the two
// interact descriptors.
#include "overlays/GenericOverlayInteract.h"
#include "overlays/OverlayRegistry.h"
#include "plugin/DescribeSeams.h"

void registerEffectOverlays(const std::string& effectName, const std::vector<OverlayDefinition>& overlays,
                            OverlayCoordinates coordinates)
{
    OverlayRegistry& registry = OverlayRegistry::instance();
    registry.registerOverlays(effectName, overlays, coordinates);
    registry.setActiveEffect(effectName);
}

OFX::EffectOverlayDescriptor* newGenericOverlayDescriptor() { return new OFX::GenericOverlayDescriptor(); }

OFX::EffectOverlayDescriptor* newPointOverlayDescriptor() { return new OFX::PointOverlayDescriptor(); }
