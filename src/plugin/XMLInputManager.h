#pragma once
// The effect's input clips, from the definition's <inputs>, outside the transition context.

#include "definition/XMLEffectDefinition.h"
#include "ofxsImageEffectDescriptor.h"

class XMLInputManager {
public:
    XMLInputManager();

    // One clip per input in definition order, then "Output". False at the first clip the host
    // refuses; the clips defined before it stay defined.
    bool createInputClips(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc);

    // nullptr when the host refuses the clip or a property of it.
    OFX::ClipDescriptor* createClip(const InputDefinition& input, OFX::ImageEffectDescriptor& desc);
};

// Whether an input is declared to the host as a mask: by its is_mask attribute, or, without
// one, when its name contains "mask" or "matte" in any case.
bool inputIsMask(const InputDefinition& input);
