// The render-time actions: render entry, identity and clip preferences.

#include "core/Logger.h"
#include "render/GenericEffect.h"
#include "render/IdentityOperator.h"

void GenericEffect::fetchParametersOnFirstUse() {
    bool parametersMissing = false;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        parametersMissing = fetchedParams.empty();
    }
    if (parametersMissing) fetchParameters();
}

void GenericEffect::render(const OFX::RenderArguments& args) {
    Logger& log = Logger::getInstance();

    fetchParametersOnFirstUse();

    probeAndHealChoices();

    OFX::Clip* output = findClip("output");
    if (output == nullptr) {
        log.log(LOG_ERROR, "No output clip found");
        OFX::throwSuiteStatusException(kOfxStatErrValue);
    }
    if (output->getPixelDepth() != OFX::eBitDepthFloat || output->getPixelComponents() != OFX::ePixelComponentRGBA) {
        log.log(LOG_ERROR, "Unsupported pixel format");
        OFX::throwSuiteStatusException(kOfxStatErrUnsupported);
    }

    try {
        setupAndProcess(args);
    } catch (const OFX::Exception::Suite&) {
        throw;
    } catch (const std::exception& error) {
        // The frame set-up has logged the cause. The host must not take what is in its output
        // buffer for a rendered frame.
        log.log(LOG_ERROR, "Render failed at time %.3f: %s", args.time, error.what());
        OFX::throwSuiteStatusException(kOfxStatFailed);
    }
    // Hosts that rely on it get the frame's published audio state now, with the render lock
    // released; the others get it at their next main-thread action.
    if (audioWritesDuringRender()) applyPublishedAudioState();
}

AlphaMatteRouting GenericEffect::readAlphaMatteRoutingValues() {
    Logger& log = Logger::getInstance();
    AlphaMatteRouting routing;

    bool definitionHasMatte = false;
    for (const InputDefinition& input : definition.getInputs()) {
        if (input.name == "Matte") definitionHasMatte = true;
    }
    if (hostCapabilities.synthesizeMatteClip && getContext() == OFX::eContextGeneral && !definitionHasMatte) {
        try {
            if (OFX::ChoiceParam* selector = fetchChoiceParam("_alpha_source")) {
                routing.alphaSourceMode = selector->getValue();
            }
        } catch (const std::exception& error) {
            log.debug("Alpha/Matte: could not read _alpha_source selector: %s", error.what());
        }
        try {
            if (OFX::Clip* matte = fetchClip("Matte")) {
                routing.matteConnected = matte->isConnected();
            }
        } catch (const std::exception& error) {
            log.debug("Alpha/Matte: could not fetch Matte clip: %s", error.what());
        }
    }

    try {
        // Asked first: fetching a parameter the context lacks throws, and the exception
        // allocates on every frame.
        static const std::string premultiplyName = "_premultiply_output";
        if (!paramExists(premultiplyName)) return routing;
        if (OFX::BooleanParam* premultiply = fetchBooleanParam(premultiplyName)) {
            routing.premultiplyOutput = premultiply->getValue();
        }
    } catch (...) {
        // Hosts and contexts without the control render unpremultiplied.
    }
    return routing;
}

void GenericEffect::readAlphaMatteRouting() {
    const AlphaMatteRouting routing = readAlphaMatteRoutingValues();
    alphaSourceMode = routing.alphaSourceMode;
    matteConnected = routing.matteConnected;
    premultiplyOutput = routing.premultiplyOutput;
}

bool GenericEffect::evaluateIdentityOperator(const IdentityCondition& condition, double time) {
    const double value = getParameterValue(condition.parameter, time).asDouble();
    if (isKnownIdentityOperator(condition.op)) return identityOperatorHolds(condition.op, value, condition.value);
    Logger::getInstance().debug("WARNING: Unknown identity operator: %s", condition.op.c_str());
    return false;
}

bool GenericEffect::isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) {
    // Hosts ask before the first render too: the conditions must see the real values, not
    // parameters that merely have not been fetched yet.
    fetchParametersOnFirstUse();

    // Identity questions run beside renders of the same instance: the routing is read into a
    // local copy and the frame's members stay untouched.
    const AlphaMatteRouting routing = readAlphaMatteRoutingValues();
    const int mode = routing.alphaSourceMode;
    if ((mode == 0 || mode == 2) && routing.matteConnected) return false;
    if (mode == 3 || routing.premultiplyOutput) return false;

    const std::vector<InputDefinition>& inputs = definition.getInputs();
    for (const IdentityCondition& condition : definition.getIdentityConditions()) {
        bool holds = false;
        try {
            holds = evaluateIdentityOperator(condition, args.time);
        } catch (const std::exception& error) {
            Logger::getInstance().log(LOG_ERROR, "Identity condition on %s could not be evaluated: %s",
                                      condition.parameter.c_str(), error.what());
            continue;
        }
        if (!holds || inputs.empty()) continue;

        OFX::Clip* clip = findClip(inputs.front().name);
        if (clip == nullptr) return false;  // nothing to pass through: render the frame
        identityClip = clip;
        identityTime = args.time;
        Logger::getInstance().debug("Identity condition met");
        return true;
    }
    return false;
}

void GenericEffect::getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences) {
    clipPreferences.setOutputFrameVarying(definition.isFrameVarying());
}
