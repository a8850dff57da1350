#pragma once
// The host profile: what the running host really does with a plug-in's description and renders,
// whatever its property suite claims. Chosen by host name from a fixed table; identity and
// version are the host's own.

#include <cstdint>
#include <string>

// What a host says about itself on the load action, in plain form.
struct HostIdentity {
    std::string name;
    std::string label;
    std::int32_t versionMajor = 0;
    std::int32_t versionMinor = 0;
    std::int32_t versionMicro = 0;
    std::string versionLabel;
    std::int32_t apiVersionMajor = 0;
    std::int32_t apiVersionMinor = 0;
    bool supportsOverlays = false;
    // GPU support as reported; only logged, never trusted.
    bool cudaRenderSupported = false;
    bool cudaStreamSupported = false;
    bool openCLRenderSupported = false;
    bool metalRenderSupported = false;
};

struct HostCapabilities {
    std::string hostName;
    std::string profileName;
    std::int32_t hostVersionMajor = 0;
    std::int32_t hostVersionMinor = 0;
    std::int32_t hostVersionMicro = 0;
    std::string hostVersionLabel;
    std::int32_t apiVersionMajor = 0;
    std::int32_t apiVersionMinor = 0;
    bool resetOptions = false;
    bool pages = false;
    bool supportsOverlays = false;
    bool drawSuite = false;
    bool showOverlaysToggle = false;
    bool cudaReported = false;
    bool cudaFallback = false;
    bool metalFallback = false;
    bool synthesizeMatteClip = false;
    double accumulationTimeTolerance = 0.0;
    bool presetPrePop = false;
    bool mayCapAuxInputs = false;

    // Identifies the running host from the support library's host description (filled on the
    // load action) and logs identity, reported GPU support and the chosen profile.
    static HostCapabilities detect();
    // The same from an explicit description; null means the host gave none.
    static HostCapabilities detectFrom(const HostIdentity* host);

    static HostCapabilities makeDefaultProfile();
    static HostCapabilities makeFlameProfile();
    static HostCapabilities makeFusionProfile();
    static HostCapabilities makeNukeProfile();
    static HostCapabilities makeResolveProfile();
};
