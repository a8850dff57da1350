#pragma once
// Where effect instances come from: the render subsystem defines this. The factory hands over
// the host's instance handle, the effect's XML path and the plug-in file path the host reported
// at describe (where the bundle's resources are); the instance asks the host for its context
// itself.

#include <string>

#include "ofxsImageEffect.h"

OFX::ImageEffect* createGenericEffect(OfxImageEffectHandle handle, const std::string& xmlFilePath,
                                     const std::string& bundlePath);

// Releases what the render engine keeps for the whole process (host buffers it page-locked);
// called on the plug-in's unload, after the host destroyed every instance.
void releaseRenderResources();
