/*
 * Turns the host's reported name into a capability profile, then copies the host's overlay flag
 * and version numbers onto it. Four exact names get their own profile. Names containing "nuke" or
 * "Nuke" also get the Nuke profile, keeping the reported name, and any other name gets the default
 * profile under its own name. Flags a profile does not set keep the values of a
 * default-constructed HostCapabilities. The host's raw GPU flags are only logged, never copied.
 */
#include "plugin/HostCapabilities.h"

#include "core/Logger.h"

namespace {

int asFlag(bool value) { return value ? 1 : 0; }

// The search is case-sensitive, which is why profileForName checks both spellings.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

HostCapabilities profileForName(const std::string& name)
{
    if (name == "DaVinciResolve") {
        return HostCapabilities::makeResolveProfile();
    }
    if (name == "com.autodesk.flame") {
        return HostCapabilities::makeFlameProfile();
    }
    // The names are tried in order, so a reported name such as "MyNukeStudio" gets the Nuke
    // profile with hostName set to that name, while profileName stays "Nuke".
    if (name == "uk.co.thefoundry.nuke" || contains(name, "nuke") || contains(name, "Nuke")) {
        HostCapabilities profile = HostCapabilities::makeNukeProfile();
        profile.hostName = name;
        return profile;
    }
    if (name == "com.blackmagicdesign.Fusion") {
        return HostCapabilities::makeFusionProfile();
    }
    // For an unknown host, hostName and profileName are both set to the reported string, so logs
    // show the real name, on top of the default flags.
    HostCapabilities profile = HostCapabilities::makeDefaultProfile();
    profile.hostName = name;
    profile.profileName = name;
    Logger::getInstance().log(LOG_INFO, "HostCapabilities: Unknown host '%s' \u2014 using conservative default profile",
                              name.c_str());
    return profile;
}

}  // namespace

// Only presetPrePop is raised; every other flag keeps its default-constructed value.
HostCapabilities HostCapabilities::makeDefaultProfile()
{
    HostCapabilities profile;
    profile.hostName = "unknown";
    profile.profileName = "Unknown Host";
    profile.presetPrePop = true;
    return profile;
}

HostCapabilities HostCapabilities::makeFlameProfile()
{
    HostCapabilities profile;
    profile.hostName = "com.autodesk.flame";
    profile.profileName = "Flame";
    profile.pages = true;
    profile.drawSuite = true;
    profile.showOverlaysToggle = true;
    profile.cudaFallback = true;
    profile.metalFallback = true;
    profile.presetPrePop = true;
    return profile;
}

HostCapabilities HostCapabilities::makeFusionProfile()
{
    HostCapabilities profile;
    profile.hostName = "com.blackmagicdesign.Fusion";
    profile.profileName = "Fusion";
    profile.resetOptions = true;
    profile.cudaReported = true;
    profile.cudaFallback = true;
    profile.metalFallback = true;
    return profile;
}

HostCapabilities HostCapabilities::makeNukeProfile()
{
    HostCapabilities profile;
    profile.hostName = "uk.co.thefoundry.nuke";
    profile.profileName = "Nuke";
    profile.resetOptions = true;
    profile.cudaReported = true;
    profile.metalFallback = true;
    profile.presetPrePop = true;
    return profile;
}

// This is the only profile that sets synthesizeMatteClip, mayCapAuxInputs and
// accumulationTimeTolerance, which drive the synthesised Matte clip and the input-2 routing choice
// in describeInContext.
HostCapabilities HostCapabilities::makeResolveProfile()
{
    HostCapabilities profile;
    profile.hostName = "DaVinciResolve";
    profile.profileName = "Resolve";
    profile.resetOptions = true;
    profile.drawSuite = true;
    profile.cudaReported = true;
    profile.synthesizeMatteClip = true;
    profile.accumulationTimeTolerance = 15.0;
    profile.mayCapAuxInputs = true;
    return profile;
}

// With no host description, the default profile is returned without the host's overlay flag or
// versions, so those keep their default-constructed values.
HostCapabilities HostCapabilities::detectFrom(const HostIdentity* host)
{
    Logger& log = Logger::getInstance();
    if (host == nullptr) {
        log.log(LOG_ERROR, "HostCapabilities::detect() - no host description available, using default profile");
        return makeDefaultProfile();
    }

    // supportsOverlays and the versions come from the host itself, not the profile. cudaReported,
    // however, comes only from the profile, whatever host->cudaRenderSupported says.
    HostCapabilities profile = profileForName(host->name);
    profile.supportsOverlays = host->supportsOverlays;
    profile.hostVersionMajor = host->versionMajor;
    profile.hostVersionMinor = host->versionMinor;
    profile.hostVersionMicro = host->versionMicro;
    profile.hostVersionLabel = host->versionLabel;
    profile.apiVersionMajor = host->apiVersionMajor;
    profile.apiVersionMinor = host->apiVersionMinor;

    log.log(LOG_INFO, "HostCapabilities: Host identity \u2014 name='%s', label='%s', version=%d.%d.%d ('%s'), API=%d.%d",
            host->name.c_str(), host->label.c_str(), host->versionMajor, host->versionMinor, host->versionMicro,
            host->versionLabel.c_str(), host->apiVersionMajor, host->apiVersionMinor);
    log.log(LOG_INFO,
            "HostCapabilities: RAW OFX host desc \u2014 supportsCudaRender=%d, supportsCudaStream=%d, "
            "supportsOpenCLRender=%d, supportsMetalRender=%d",
            asFlag(host->cudaRenderSupported), asFlag(host->cudaStreamSupported), asFlag(host->openCLRenderSupported),
            asFlag(host->metalRenderSupported));
    log.log(LOG_INFO,
            "HostCapabilities: Profile '%s' \u2014 pages=%d, resetOptions=%d, presetPrePop=%d, cudaReported=%d, "
            "cudaFallback=%d, metalFallback=%d, drawSuite=%d, mayCapAuxInputs=%d",
            profile.profileName.c_str(), asFlag(profile.pages), asFlag(profile.resetOptions),
            asFlag(profile.presetPrePop), asFlag(profile.cudaReported), asFlag(profile.cudaFallback),
            asFlag(profile.metalFallback), asFlag(profile.drawSuite), asFlag(profile.mayCapAuxInputs));
    return profile;
}
