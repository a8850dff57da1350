#pragma once
// Where the description calls into later subsystems (presets, overlays, CUDA). Each function is
// defined by its subsystem; a build without that subsystem links the defaults in
// DescribeSeamDefaults*.cpp, so describe never changes when a subsystem arrives.

#include <string>
#include <vector>

#include "definition/DefinitionRecords.h"
#include "ofxsImageEffectDescriptor.h"
#include "ofxsInteract.h"

// Fills the two preset choices from the preset folders at describe time. `bundlePath` is the
// plug-in file path the host reported (the factory presets are those of that bundle); when
// empty, the bundle is looked for in the system's OpenFX plug-in folder.
void prePopulatePresetChoices(OFX::ChoiceParamDescriptor& factoryChoice, OFX::ChoiceParamDescriptor& userChoice,
                              const std::string& effectName, const std::string& xmlFilePath,
                              const std::string& bundlePath);

// Registers an effect's overlays for the generic overlay interact and marks the effect active.
void registerEffectOverlays(const std::string& effectName, const std::vector<OverlayDefinition>& overlays,
                            OverlayCoordinates coordinates);
// New overlay interact descriptors, owned by the caller; nullptr when this build has no overlays.
OFX::EffectOverlayDescriptor* newGenericOverlayDescriptor();
OFX::EffectOverlayDescriptor* newPointOverlayDescriptor();

// Creates the CUDA device context so the first render does not pay for it. Return codes are
// ignored: a machine without a usable device finds out at render time. Does nothing in builds
// without CUDA.
void warmUpCudaContext();
