/*
 * Turns embedded XML text into the definition's public members. parseFromEmbeddedXML loads the
 * text into the owned pugixml document and checks for an <effect> element. parseDocument then
 * reads the sections in a fixed order, with each parse method filling its own members. Definition
 * errors travel as exceptions up to parseFromEmbeddedXML, which logs them and returns false. Once
 * parsing is done, the lookup helpers only read the filled members: parameter names resolve
 * through parameterIndex into parameters, and kernels are filtered by platform.
 */
#include "definition/XMLEffectDefinition.h"

#include <stdexcept>

#include <pugixml.hpp>

#include "core/Logger.h"
#include "definition/XmlReading.h"

using OFX::elementText;
using OFX::readFlag;
using OFX::readText;

// Only exact, case-sensitive matches are recognised; any other text, including "" or "Black",
// falls through to White, the same as "white".
NoInputMode parseNoInputMode(const std::string& noInput) {
    if (noInput == "error") return NoInputMode::Error;
    if (noInput == "black") return NoInputMode::Black;
    if (noInput == "white") return NoInputMode::White;
    if (noInput == "transparent") return NoInputMode::Transparent;
    return NoInputMode::White;
}

// The document is allocated here because parseFromEmbeddedXML and parseDocument dereference it
// without checking.
XMLEffectDefinition::XMLEffectDefinition() : document(std::make_unique<pugi::xml_document>()) {
    Logger::getInstance().log(LOG_INFO, "XMLEffectDefinition default constructor (for embedded XML)");
}

XMLEffectDefinition::~XMLEffectDefinition() = default;

XMLEffectDefinition& XMLEffectDefinition::operator=(XMLEffectDefinition&&) noexcept = default;

bool XMLEffectDefinition::parseFromEmbeddedXML(const char* xmlText) {
    Logger& logger = Logger::getInstance();
    try {
        logger.log(LOG_INFO, "Parsing XML from embedded string");
        if (xmlText == nullptr) {
            logger.log(LOG_ERROR, "Embedded XML content is null");
            return false;
        }
        // load_string replaces whatever the document held before, so a second call parses from
        // scratch, though members set by an earlier parse stay as they were.
        const pugi::xml_parse_result loaded = document->load_string(xmlText, pugi::parse_default);
        if (!loaded) {
            logger.log(LOG_ERROR, "Failed to parse embedded XML: %s", loaded.description());
            return false;
        }
        // Only a top-level <effect> counts; without this check parseDocument would read every
        // section from an empty node.
        if (!document->child("effect")) {
            logger.log(LOG_ERROR, "Embedded XML does not contain an effect element");
            return false;
        }
        // parseDocument reports definition errors by throwing; the catches below turn them into
        // false, and members assigned before the throw keep their values.
        parseDocument();
        logger.log(LOG_INFO, "Embedded XML parsed successfully: effect '%s'", name.c_str());
        logger.log(LOG_INFO, "Debug level from embedded XML: %s", debugLevel.c_str());
        return true;
    } catch (const std::exception& error) {
        logger.log(LOG_ERROR, "Failed to parse embedded XML: %s", error.what());
    } catch (...) {
        logger.log(LOG_ERROR, "Failed to parse embedded XML: %s", "unknown error");
    }
    return false;
}

void XMLEffectDefinition::parseDocument() {
    const pugi::xml_node effect = document->child("effect");
    parseEffectElement(effect);
    // Order matters: later sections check their references against earlier ones.
    if (const pugi::xml_node node = effect.child("inputs")) parseInputs(node);
    if (const pugi::xml_node node = effect.child("resources")) parseResources(node);
    if (const pugi::xml_node node = effect.child("parameters")) parseParameters(node);
    if (const pugi::xml_node node = effect.child("ui")) parseUI(node);
    if (const pugi::xml_node node = effect.child("pages")) parsePages(node);
    if (const pugi::xml_node node = effect.child("accumulation_buffers")) parseAccumulationBuffers(node);
    if (const pugi::xml_node node = effect.child("device_buffers")) parseDeviceBuffers(node);
    if (const pugi::xml_node node = effect.child("audio_reactive")) parseAudioReactive(node);

    // The pipeline is the one required section; the sections read after it, and
    // validateExecutions, run only once processes exist.
    const pugi::xml_node pipeline = effect.child("pipeline");
    if (!pipeline) throw std::runtime_error("Effect must have a <pipeline> section with <process> children");
    parsePipeline(pipeline);
    // A pipeline without processes would render nothing while reporting success.
    if (processes.empty()) throw std::runtime_error("Effect must have a <pipeline> section with <process> children");
    Logger::getInstance().log(LOG_INFO, "Parsed %zu processes from <pipeline> section", processes.size());

    if (const pugi::xml_node node = effect.child("identity_conditions")) parseIdentityConditions(node);
    if (const pugi::xml_node node = effect.child("host_compatibility")) parseHostCompatibility(node);
    if (const pugi::xml_node node = effect.child("overlays")) parseOverlays(node);
    validateExecutions();
}

void XMLEffectDefinition::parseEffectElement(const pugi::xml_node& effect) {
    name = readText(effect, "name");
    shippedName = readText(effect, "shipped_name");
    category = readText(effect, "category");
    // The "none" default applies only when the attribute is absent; debug_level="" gives an empty
    // string, because readText falls back only on a missing attribute.
    debugLevel = readText(effect, "debug_level", "none");
    if (name.empty()) throw std::runtime_error("Effect must have a name attribute");
    if (category.empty()) throw std::runtime_error("Effect must have a category attribute");
    version = readText(effect, "version");
    releaseDate = readText(effect, "release_date");
    supportsTimeline = readFlag(effect, "supports_timeline", false);
    supportsMatte = readFlag(effect, "supports_matte", false);
    // frame_varying is the only flag here that defaults to true.
    frameVarying = readFlag(effect, "frame_varying", true);

    if (const pugi::xml_node node = effect.child("description")) description = elementText(node);
    // An empty <context> yields "filter" through elementText's fallback; any other text is
    // replaced, so "Transition" with a capital T becomes "filter".
    if (const pugi::xml_node node = effect.child("context")) {
        context = elementText(node, "filter");
        if (context != "filter" && context != "transition") {
            Logger::getInstance().log(LOG_INFO, "Invalid context '%s', defaulting to 'filter'", context.c_str());
            context = "filter";
        }
        Logger::getInstance().log(LOG_INFO, "Effect context: %s", context.c_str());
    }
}

const ParameterDefinition& XMLEffectDefinition::getParameter(const std::string& parameterName) const {
    const auto found = parameterIndex.find(parameterName);
    // An index entry whose position is not below parameters.size() is reported as not found rather
    // than read; hasParameter checks only the map, not this bound.
    if (found == parameterIndex.end() || found->second >= parameters.size())
        throw std::out_of_range("Parameter not found: " + parameterName);
    return parameters[found->second];
}

bool XMLEffectDefinition::hasParameter(const std::string& parameterName) const {
    return parameterIndex.find(parameterName) != parameterIndex.end();
}

// Returns copies in list order, matched by exact string equality on the platform.
std::vector<KernelDefinition> XMLEffectDefinition::getKernelsForPlatform(const std::string& platform) const {
    std::vector<KernelDefinition> matching;
    for (const KernelDefinition& kernel : kernels)
        if (kernel.platform == platform) matching.push_back(kernel);
    return matching;
}

// Sums the executions of the kernels that match, so two kernels with 2 and 3 executions give 5; no
// match gives 0.
int XMLEffectDefinition::getTotalPasses(const std::string& platform) const {
    const std::vector<KernelDefinition> matching = getKernelsForPlatform(platform);
    int total = 0;
    for (const KernelDefinition& kernel : matching) total += kernel.executions;
    Logger::getInstance().log(LOG_DEBUG, "Effect '%s' on %s: %d total passes across %zu kernels", name.c_str(),
                              platform.c_str(), total, matching.size());
    return total;
}
