// <accumulation_buffers>, <device_buffers>, <audio_reactive>, <pipeline>, <identity_conditions>,
// <host_compatibility> and the check of execution counts that ends the parse.
#include <set>
#include <stdexcept>

#include <pugixml.hpp>

#include "core/Logger.h"
#include "definition/XMLEffectDefinition.h"
#include "definition/XmlReading.h"

using OFX::readFlag;
using OFX::readInt;
using OFX::readNumber;
using OFX::readText;

namespace {

// The only buffer types parseDeviceBuffers accepts; names are matched case-sensitively.
const std::set<std::string>& deviceBufferTypes() {
    static const std::set<std::string> types {"float", "float2", "float3", "float4", "int", "uint32", "uint64"};
    return types;
}

// Kernel children are recognised by element name; any other child of a <process> is ignored.
bool isKernelPlatform(const std::string& element) {
    return element == "metal" || element == "cuda" || element == "opencl";
}

}  // namespace

// Reads each <buffer> child in document order and appends it; a missing name or a name repeated
// within this node throws std::runtime_error, ending the parse. The two optional attributes are
// kept as written and not checked against parameters or processes here.
void XMLEffectDefinition::parseAccumulationBuffers(const pugi::xml_node& buffersNode) {
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "Parsing <accumulation_buffers> section");
    std::set<std::string> seen;
    for (const pugi::xml_node node : buffersNode.children("buffer")) {
        AccumulationBufferDefinition buffer;
        buffer.name = readText(node, "name");
        if (buffer.name.empty()) throw std::runtime_error("Accumulation buffer must have a name attribute");
        if (!seen.insert(buffer.name).second)
            throw std::runtime_error("Duplicate accumulation buffer name: " + buffer.name);
        buffer.strobeParam = readText(node, "strobe_param");
        buffer.sourceProcess = readText(node, "source_process");
        if (!buffer.strobeParam.empty() || !buffer.sourceProcess.empty()) {
            logger.log(LOG_INFO, "  Accumulation buffer: '%s' (strobe_param='%s', source_process='%s')",
                       buffer.name.c_str(), buffer.strobeParam.c_str(), buffer.sourceProcess.c_str());
        } else {
            logger.log(LOG_INFO, "  Accumulation buffer: '%s'", buffer.name.c_str());
        }
        accumulationBuffers.push_back(buffer);
    }
    logger.log(LOG_INFO, "Parsed %zu accumulation buffer(s)", accumulationBuffers.size());
}

// Checks run in this order for each buffer, and the first failure throws: name present, type
// present, type in the allowed set, count present, name unique within this node. The count text is
// stored unparsed.
void XMLEffectDefinition::parseDeviceBuffers(const pugi::xml_node& buffersNode) {
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "Parsing <device_buffers> section");
    std::set<std::string> seen;
    for (const pugi::xml_node node : buffersNode.children("buffer")) {
        DeviceBufferDefinition buffer;
        buffer.name = readText(node, "name");
        buffer.type = readText(node, "type");
        buffer.count = readText(node, "count");
        if (buffer.name.empty()) throw std::runtime_error("Device buffer must have a name attribute");
        if (buffer.type.empty())
            throw std::runtime_error("Device buffer '" + buffer.name + "' must have a type attribute");
        if (deviceBufferTypes().count(buffer.type) == 0) {
            throw std::runtime_error("Device buffer '" + buffer.name + "' has invalid type '" + buffer.type +
                                     "'. Valid types: float, float2, float3, float4, int, uint32, uint64");
        }
        if (buffer.count.empty())
            throw std::runtime_error("Device buffer '" + buffer.name + "' must have a count attribute");
        if (!seen.insert(buffer.name).second) throw std::runtime_error("Duplicate device buffer name: " + buffer.name);
        logger.log(LOG_INFO, "  Device buffer: '%s' (type=%s, count=%s)", buffer.name.c_str(), buffer.type.c_str(),
                   buffer.count.c_str());
        deviceBuffers.push_back(buffer);
    }
    // The limit is tested once, after the loop, against the whole deviceBuffers list, so a
    // too-long list is rejected only after every entry has passed its own checks.
    if (deviceBuffers.size() > kMaxDeviceBuffers) {
        throw std::runtime_error("Too many device buffers (" + std::to_string(deviceBuffers.size()) +
                                 "). Maximum is " + std::to_string(kMaxDeviceBuffers));
    }
    logger.log(LOG_INFO, "Parsed %zu device buffer(s)", deviceBuffers.size());
}

void XMLEffectDefinition::parseAudioReactive(const pugi::xml_node& audioNode) {
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "Parsing <audio_reactive> section");
    audioReactive.slots = readInt(audioNode, "slots", 0);
    // Zero, negative or absent slots turn the section off: slots is stored as 0 and the <target>
    // children are not read at all.
    if (audioReactive.slots <= 0) {
        logger.log(LOG_INFO, "  <audio_reactive> has no slots (slots=%d)", audioReactive.slots);
        audioReactive.slots = 0;
        return;
    }
    // The routing state is held in fixed tables of this size.
    if (audioReactive.slots > AudioReactiveConfig::kMaxSlots) {
        logger.log(LOG_INFO, "  <audio_reactive> slots=%d exceeds the maximum of %d, using %d", audioReactive.slots,
                   AudioReactiveConfig::kMaxSlots, AudioReactiveConfig::kMaxSlots);
        audioReactive.slots = AudioReactiveConfig::kMaxSlots;
    }
    // Targets must name a parameter that hasParameter accepts; unnamed or unknown targets are
    // logged and dropped, not treated as errors. Duplicate targets are kept.
    for (const pugi::xml_node target : audioNode.children("target")) {
        const std::string targetName = readText(target, "name");
        if (targetName.empty()) {
            logger.log(LOG_INFO, "  Skipping <target> with no name attribute");
        } else if (!hasParameter(targetName)) {
            logger.log(LOG_INFO, "  Audio reactive target '%s' not found in <parameters> \xE2\x80\x94 skipping",
                       targetName.c_str());
        } else {
            logger.log(LOG_INFO, "  Audio reactive target: '%s'", targetName.c_str());
            audioReactive.targets.push_back(targetName);
        }
    }
    logger.log(LOG_INFO, "Parsed audio_reactive: %d slots, %zu targets", audioReactive.slots,
               audioReactive.targets.size());
}

void XMLEffectDefinition::parsePipeline(const pugi::xml_node& pipelineNode) {
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "Parsing <pipeline> section (refactored structure)");
    // The pass count is kept as text, defaulting to "1"; validateExecutions later checks its
    // "param:" form.
    executions = readText(pipelineNode, "executions", "1");
    if (executions != "1") logger.log(LOG_INFO, "Effect executions (from <pipeline>): %s", executions.c_str());
    for (const pugi::xml_node processNode : pipelineNode.children("process")) {
        // Processes are kept in document order, and their execution texts stay empty when absent,
        // which the log shows as 1.
        processes.push_back(parseProcess(processNode));
        const ProcessDefinition& process = processes.back();
        logger.log(LOG_INFO, "  Process '%s': %zu kernels, executions=%s, init=%s", process.name.c_str(),
                   process.kernels.size(), process.executions.empty() ? "1" : process.executions.c_str(),
                   process.initialization.empty() ? "none" : process.initialization.c_str());
    }
}

// Collects the kernel children of one <process>; a process with no kernel children is still
// returned with an empty kernel list. Unlike the pipeline-level count, the process count has no
// default text.
ProcessDefinition XMLEffectDefinition::parseProcess(const pugi::xml_node& processNode) {
    ProcessDefinition process;
    process.name = readText(processNode, "name", "unnamed_process");
    process.executions = readText(processNode, "executions");
    process.initialization = readText(processNode, "initialization");
    for (const pugi::xml_node child : processNode.children()) {
        if (child.type() != pugi::node_element || !isKernelPlatform(child.name())) continue;
        KernelDefinition kernel;
        // The element name itself becomes the platform, so it is always metal, cuda or opencl.
        kernel.platform = child.name();
        kernel.file = readText(child, "file");
        // A kernel's own count is a plain integer defaulting to 1, unlike the process and pipeline
        // counts, which may name a parameter.
        kernel.executions = readInt(child, "executions", 1);
        kernel.dispatch = readText(child, "dispatch", "image");
        kernel.buffer = readText(child, "buffer");
        // A "count" dispatch is driven by a device buffer, so it needs the buffer name; the name
        // is not matched against deviceBuffers here.
        if (kernel.dispatch == "count" && kernel.buffer.empty())
            throw std::runtime_error("Kernel '" + kernel.file + "' has dispatch=\"count\" but no buffer attribute");
        if (kernel.dispatch != "image") {
            Logger::getInstance().log(LOG_DEBUG, "    Kernel: %s (platform=%s, executions=%d, dispatch=%s, buffer=%s)",
                                      kernel.file.c_str(), kernel.platform.c_str(), kernel.executions,
                                      kernel.dispatch.c_str(), kernel.buffer.c_str());
        } else {
            Logger::getInstance().log(LOG_DEBUG, "    Kernel: %s (platform=%s, executions=%d)", kernel.file.c_str(),
                                      kernel.platform.c_str(), kernel.executions);
        }
        process.kernels.push_back(kernel);
    }
    return process;
}

void XMLEffectDefinition::parseIdentityConditions(const pugi::xml_node& conditionsNode) {
    for (const pugi::xml_node conditionNode : conditionsNode.children("condition")) {
        const pugi::xml_node parameterNode = conditionNode.child("parameter");
        if (!parameterNode) throw std::runtime_error("Condition must have a parameter element");
        IdentityCondition condition;
        condition.parameter = readText(parameterNode, "name");
        if (condition.parameter.empty())
            throw std::runtime_error("Parameter in condition must have a name attribute");
        condition.op = readText(parameterNode, "operator");
        if (condition.op.empty()) throw std::runtime_error("Parameter in condition must have an operator attribute");
        condition.value = readNumber(parameterNode, "value", 0.0);
        if (!hasParameter(condition.parameter))
            throw std::runtime_error("Referenced parameter does not exist: " + condition.parameter);
        identityConditions.push_back(condition);
    }
}

void XMLEffectDefinition::parseHostCompatibility(const pugi::xml_node& compatibilityNode) {
    // Each flag is written only when its element exists; an element without a supported attribute
    // counts as supported.
    if (const pugi::xml_node ofx = compatibilityNode.child("ofx")) ofxSupported = readFlag(ofx, "supported", true);
    if (const pugi::xml_node adobe = compatibilityNode.child("adobe"))
        adobeSupported = readFlag(adobe, "supported", true);
}

// Checks the effect-level pass count and then each process's, throwing on the first that is driven
// by a resolution-scaled parameter; it reads parameterIndex, so parameters must be parsed first.
void XMLEffectDefinition::validateExecutions() const {
    validateExecutionsParam(executions, "effect/pipeline level");
    for (const ProcessDefinition& process : processes) validateExecutionsParam(process.executions, "process level");
}

void XMLEffectDefinition::validateExecutionsParam(const std::string& executionsText,
                                                  const std::string& levelText) const {
    static const std::string prefix = "param:";
    // Counts without the "param:" prefix, such as "3" or an empty text, are not checked here.
    if (executionsText.compare(0, prefix.size(), prefix) != 0) return;
    const std::string parameterName = executionsText.substr(prefix.size());
    const auto found = parameterIndex.find(parameterName);
    // A name that is not in parameterIndex passes here; only a known parameter with
    // resolutionScaled set fails, e.g. "param:passes" when passes is resolution-scaled.
    if (found == parameterIndex.end() || !parameters[found->second].resolutionScaled) return;
    throw std::runtime_error("executions=\"param:" + parameterName + "\" (" + levelText +
                             ") references a resolution_scaled parameter - pass counts must not vary with render "
                             "scale. Remove resolution_scaled from '" +
                             parameterName + "' or drive executions from an int parameter.");
}
