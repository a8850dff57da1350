// Linked only into builds that carry no render subsystem: such a plug-in can describe itself but
// cannot make instances, and says so instead of handing the host a half-made effect.
#include "plugin/InstanceFactory.h"

#include "core/Logger.h"

void releaseRenderResources() {}

OFX::ImageEffect* createGenericEffect(OfxImageEffectHandle /*handle*/, const std::string& xmlFilePath,
                                     const std::string& /*bundlePath*/)
{
    Logger::getInstance().log(LOG_ERROR, "Cannot create an instance of '%s': this build has no render engine",
                              xmlFilePath.c_str());
    throw OFX::Exception::Suite(kOfxStatErrFatal, "this build has no render engine");
}
