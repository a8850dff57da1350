// Audio parameters when this build has no audio subsystem: a definition that asks for them gets
// a clear error in the log and the rest of its description.
#include "plugin/GenericEffectFactory.h"

#include "core/Logger.h"

void GenericEffectFactory::createAudioReactiveParameters(OFX::ImageEffectDescriptor& /*desc*/,
                                                         const XMLEffectDefinition& def, PageMap& /*pages*/,
                                                         OFX::PageParamDescriptor* /*page*/)
{
    Logger::getInstance().log(LOG_ERROR,
                              "Audio-reactive parameters are not available in this build (%d slots declared by '%s')",
                              def.audioReactive.slots, def.getName().c_str());
}
