// A plug-in module is assembled from the framework's libraries and one embedded definition;
// this translation unit gives the module target a source of its own.
//
// It also names the embedded definition's functions: the module's own object comes first on the
// link line, so the linker keeps the definition even though only the framework libraries, which
// are scanned after it, call those functions.
#include "plugin/EmbeddedEffect.h"

struct OrvixEmbeddedEffectEntries {
    const char* (*definitionText)();
    const char* (*effectId)();
    const char* (*xmlPath)();
};

extern const OrvixEmbeddedEffectEntries orvixEmbeddedEffectEntries;
const OrvixEmbeddedEffectEntries orvixEmbeddedEffectEntries {&EmbeddedEffect::definitionText,
                                                             &EmbeddedEffect::effectId, &EmbeddedEffect::xmlPath};
