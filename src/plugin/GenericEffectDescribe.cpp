// Describe: the effect's contexts, depth, threading and tiling, its names, GPU support, CUDA
// warm-up and the overlay interact.
#include <chrono>
#include <exception>
#include <memory>

#include "core/Logger.h"
#include "plugin/DescribeSeams.h"
#include "plugin/GenericEffectFactory.h"

namespace {

// Turns a flag into a word for the "%s" arguments of this file's debug logs.
const char* trueOrFalse(bool value) { return value ? "true" : "false"; }

// Uses the steady clock so that changes to the wall clock cannot distort the figure; the duration
// is truncated to whole milliseconds, so a 0.9 ms warm-up logs as 0 ms.
void warmUpCudaTimed()
{
    Logger& log = Logger::getInstance();
    log.log(LOG_DEBUG, "Initializing CUDA context (warm-up)...");
    const auto start = std::chrono::steady_clock::now();
    warmUpCudaContext();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    log.log(LOG_DEBUG, "CUDA context warm-up complete in %lld ms",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

// Sets at most one overlay interact. XML overlays win first, then an audio visualizer when there
// are audio slots but no vec2 "center", then the point overlay for a vec2 "center". Nothing is set
// when the host profile reports no overlay support, or when this build makes no descriptor.
void chooseOverlayInteract(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc)
{
    Logger& log = Logger::getInstance();
    const XMLEffectDefinition& def = factory.definition;
    const HostCapabilities& profile = factory.hostCapabilities;
    const std::string name = def.getName();

    const bool hasXmlOverlays = !def.overlays.empty();
    bool hasCenterParam = false;
    // "center" is only looked up when there are no XML overlays, so the point overlay can never
    // compete with them; a "center" of any type other than "vec2" does not count.
    if (!hasXmlOverlays && def.hasParameter("center")) {
        hasCenterParam = def.getParameter("center").type == "vec2";
    }
    // Logged before the support check, so the inputs to the decision appear even when the host
    // refuses overlays.
    log.log(LOG_INFO,
            "GenericEffectFactory::describe for '%s': hasXmlOverlays=%d, hasCenterParam=%d, supportsOverlays=%d, "
            "supportsDrawSuite=%d",
            name.c_str(), hasXmlOverlays ? 1 : 0, hasCenterParam ? 1 : 0, profile.supportsOverlays ? 1 : 0,
            profile.drawSuite ? 1 : 0);
    if (!profile.supportsOverlays) {
        return;
    }

    // Example: no XML overlays, no vec2 center and audioReactive.slots = 2 selects the audio
    // visualizer; the same definition with a vec2 center skips this branch and gets the point
    // overlay below.
    if (hasXmlOverlays || (!hasCenterParam && def.audioReactive.slots > 0)) {
        // Held until the descriptor owns it, so a failed registration does not leak it.
        std::unique_ptr<OFX::EffectOverlayDescriptor> interact(newGenericOverlayDescriptor());
        if (interact == nullptr) {
            log.log(LOG_INFO, "No overlay interact for effect '%s': this build has no overlay support", name.c_str());
            return;
        }
        // In the audio case an empty list is registered, so the effect's name and overlay
        // coordinate setting are still registered.
        const std::vector<OverlayDefinition> noOverlays;
        registerEffectOverlays(name, hasXmlOverlays ? def.overlays : noOverlays, def.overlayCoordinates);
        desc.setOverlayInteractDescriptor(interact.release());
        if (hasXmlOverlays) {
            log.log(LOG_INFO, "XML overlay interact registered for effect '%s' with %zu overlays", name.c_str(),
                    def.overlays.size());
        } else {
            log.log(LOG_INFO, "Audio visualizer overlay interact registered for effect '%s'", name.c_str());
        }
        return;
    }
    if (hasCenterParam) {
        // A raw pointer is enough here because no registration step runs between creating the
        // interact and handing it to the descriptor.
        OFX::EffectOverlayDescriptor* interact = newPointOverlayDescriptor();
        if (interact == nullptr) {
            log.log(LOG_INFO, "No overlay interact for effect '%s': this build has no overlay support", name.c_str());
            return;
        }
        desc.setOverlayInteractDescriptor(interact);
        log.log(LOG_INFO, "Legacy overlay interact registered for effect '%s'", name.c_str());
    }
}

}  // namespace

// A transition definition offers only the transition context; any other definition offers both
// filter and general, and describeInContext then builds its own clips for them. Only 32-bit float
// depth is declared.
void setupBasicProperties(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc)
{
    Logger& log = Logger::getInstance();
    log.log(LOG_DEBUG, "setupBasicProperties: Starting");
    if (factory.definition.isTransition()) {
        log.log(LOG_DEBUG, "setupBasicProperties: Adding TRANSITION context");
        desc.addSupportedContext(OFX::eContextTransition);
        log.log(LOG_INFO, "Registered as TRANSITION context only");
    } else {
        log.log(LOG_DEBUG, "setupBasicProperties: Adding FILTER context");
        desc.addSupportedContext(OFX::eContextFilter);
        log.log(LOG_DEBUG, "setupBasicProperties: Adding GENERAL context");
        desc.addSupportedContext(OFX::eContextGeneral);
        log.log(LOG_INFO, "Registered as FILTER context");
    }

    log.log(LOG_DEBUG, "setupBasicProperties: Adding bit depth Float");
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);

    log.log(LOG_DEBUG, "setupBasicProperties: Setting basic flags");
    log.log(LOG_DEBUG, "  setSingleInstance");
    // Several instances may exist, and the plug-in asks for no host frame threading, whole images
    // only (no tiles), no multi-resolution, no access to other frames and a single render pass.
    desc.setSingleInstance(false);
    log.log(LOG_DEBUG, "  setHostFrameThreading");
    desc.setHostFrameThreading(false);
    log.log(LOG_DEBUG, "  setSupportsMultiResolution");
    desc.setSupportsMultiResolution(false);
    log.log(LOG_DEBUG, "  setSupportsTiles");
    desc.setSupportsTiles(false);
    log.log(LOG_DEBUG, "  setTemporalClipAccess");
    desc.setTemporalClipAccess(false);
    log.log(LOG_DEBUG, "  setRenderTwiceAlways");
    desc.setRenderTwiceAlways(false);
    log.log(LOG_DEBUG, "  setSupportsMultipleClipPARs");
    desc.setSupportsMultipleClipPARs(false);
    log.log(LOG_DEBUG, "  setRenderThreadSafety(eRenderInstanceSafe)");
    // The host may render different instances at once, but never one instance concurrently.
    desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);

    // Both properties are recent additions that older hosts do not know; neither is worth
    // failing the description for.
    log.log(LOG_DEBUG, "  setNoSpatialAwareness");
    // Only OFX::Exception::Suite is swallowed; any other exception reaches describe's handlers and
    // fails the description.
    try {
        desc.setNoSpatialAwareness(false);
    } catch (const OFX::Exception::Suite&) {
        log.log(LOG_DEBUG, "  setNoSpatialAwareness not supported by host (skipped)");
    }
    // Value 2 asks for sequential rendering where the host can manage it without requiring it;
    // effects without accumulation buffers leave the property alone.
    if (!factory.definition.accumulationBuffers.empty()) {
        log.log(LOG_DEBUG, "  setSequentialRender=2 (prefer sequential for accumulation buffers)");
        try {
            desc.setSequentialRender(2);
        } catch (const OFX::Exception::Suite&) {
            log.log(LOG_DEBUG, "  setSequentialRender not supported by host (skipped)");
        }
    }
    log.log(LOG_DEBUG, "setupBasicProperties: Completed");
}

// Collects the platforms of the top-level kernels and of every process's kernels; the platform
// strings must match exactly, so "CUDA" would not count.
void setupGPUSupport(GenericEffectFactory& factory, OFX::ImageEffectDescriptor& desc)
{
    Logger& log = Logger::getInstance();
    log.log(LOG_DEBUG, "setupGPUSupport: Starting GPU detection");
    bool hasCuda = false;
    bool hasOpenCL = false;
    bool hasMetal = false;
    // The flags only ever turn on, so one matching kernel anywhere is enough, and kernel order
    // does not matter.
    auto note = [&](const KernelDefinition& kernel) {
        hasCuda = hasCuda || kernel.platform == "cuda";
        hasOpenCL = hasOpenCL || kernel.platform == "opencl";
        hasMetal = hasMetal || kernel.platform == "metal";
    };
    for (const KernelDefinition& kernel : factory.definition.getKernels()) {
        note(kernel);
    }
    for (const ProcessDefinition& process : factory.definition.processes) {
        for (const KernelDefinition& kernel : process.kernels) {
            note(kernel);
        }
    }
    log.log(LOG_DEBUG, "setupGPUSupport: hasCuda=%s, hasOpenCL=%s, hasMetal=%s", trueOrFalse(hasCuda),
            trueOrFalse(hasOpenCL), trueOrFalse(hasMetal));
    if (hasOpenCL) {
        desc.setSupportsOpenCLBuffersRender(true);
        log.log(LOG_DEBUG, "setupGPUSupport: OpenCL support enabled");
    }
    // CUDA streams are declared whenever CUDA render is; there is no separate switch.
    if (hasCuda) {
        desc.setSupportsCudaRender(true);
        desc.setSupportsCudaStream(true);
        log.log(LOG_DEBUG, "setupGPUSupport: CUDA support enabled with stream support");
    }
    // Metal kernels are for other builds of the effect; this plug-in cannot run them.
}

// Order matters: the host profile is detected first because chooseOverlayInteract reads it. The
// result is also stored for describeInContext, which does not detect the host again.
void GenericEffectFactory::describe(OFX::ImageEffectDescriptor& desc)
{
    Logger& log = Logger::getInstance();
    try {
        const std::string name = definition.getName();
        log.log(LOG_DEBUG, "\U0001F535 GenericEffectFactory::describe called for '%s'", name.c_str());
        log.log(LOG_DEBUG, "  Plugin identifier: %s", pluginIdentifier.c_str());
        log.log(LOG_DEBUG, "  Effect name from XML: %s", name.c_str());
        log.flush();

        // Replaces any profile left from an earlier describe; describeInContext reads this copy,
        // so it relies on describe running first.
        hostCapabilities = HostCapabilities::detect();
        // With false as the second argument, a missing file path property does not throw.
        bundlePath = desc.getPropertySet().propGetString(kOfxPluginPropFilePath, false);

        setupBasicProperties(*this, desc);
        log.log(LOG_DEBUG, "setupBasicProperties completed");
        log.flush();

        log.log(LOG_DEBUG, "Setting plugin description: '%s'", definition.getDescription().c_str());
        desc.setPluginDescription(definition.getDescription());
        log.log(LOG_DEBUG, "Setting plugin grouping: '%s'", definition.getCategory().c_str());
        desc.setPluginGrouping(definition.getCategory());
        log.log(LOG_DEBUG, "Setting plugin label: '%s'", name.c_str());
        desc.setLabel(name);

        setupGPUSupport(*this, desc);

        log.log(LOG_INFO, "Host '%s' reportsCudaSupport: %s", hostCapabilities.profileName.c_str(),
                trueOrFalse(hostCapabilities.cudaReported));
        // The warm-up follows the host profile, not the kernels setupGPUSupport found, so it also
        // runs for an effect without CUDA kernels on a host whose profile reports CUDA.
        if (hostCapabilities.cudaReported) {
            warmUpCudaTimed();
        } else {
            log.log(LOG_DEBUG, "Skipping CUDA warm-up (host does not support CUDA rendering)");
        }

        chooseOverlayInteract(*this, desc);

        log.log(LOG_INFO, "GenericEffectFactory::describe completed successfully");
        log.flush();
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "EXCEPTION in describe(): %s", error.what());
        log.flush();
        throw;
    } catch (...) {
        log.log(LOG_ERROR, "UNKNOWN EXCEPTION in describe()");
        log.flush();
        throw;
    }
}
