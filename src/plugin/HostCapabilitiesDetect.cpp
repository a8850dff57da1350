// Reading the running host through the support library's host description.
#include "plugin/HostCapabilities.h"

#include "ofxsHost.h"

// Copies the support library's host description into a plain HostIdentity and hands it to
// detectFrom, so both entry points choose the profile from the same fields.
HostCapabilities HostCapabilities::detect()
{
    // The description is only filled once the host has run the load action; before that there is
    // none, and the profile is chosen as for a host that described nothing.
    const OFX::ImageEffectHostDescription* description = OFX::getImageEffectHostDescription();
    if (description == nullptr) {
        return detectFrom(nullptr);
    }
    HostIdentity host;
    host.name = description->hostName;
    host.label = description->hostLabel;
    host.versionMajor = description->versionMajor;
    host.versionMinor = description->versionMinor;
    host.versionMicro = description->versionMicro;
    host.versionLabel = description->versionLabel;
    host.apiVersionMajor = description->APIVersionMajor;
    host.apiVersionMinor = description->APIVersionMinor;
    host.supportsOverlays = description->supportsOverlays;
    host.cudaRenderSupported = description->supportsCudaRender;
    host.cudaStreamSupported = description->supportsCudaStream;
    host.openCLRenderSupported = description->supportsOpenCLRender;
    host.metalRenderSupported = description->supportsMetalRender;
    return detectFrom(&host);
}
