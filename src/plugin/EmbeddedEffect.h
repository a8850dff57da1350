#pragma once

// The effect a bundle carries, fixed when the bundle is built (generated source per bundle).
namespace EmbeddedEffect {
// The XML effect definition, as text.
const char* definitionText();
// The effect id, e.g. "orvix_veil"; the plug-in identifier and the log file are named after it.
const char* effectId();
// The definition's nominal install path (forward slashes). Used to name things; never opened.
const char* xmlPath();
}  // namespace EmbeddedEffect
