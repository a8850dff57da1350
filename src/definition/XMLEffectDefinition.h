#pragma once
// The parsed XML effect definition: identity, context, inputs, resources, parameters, UI layout,
// pipeline, buffers, audio routing, identity conditions, host compatibility and overlays.
// Built empty, parsed once from the embedded text, then read. Members are public: the render,
// audio and overlay code read them directly.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definition/DefinitionRecords.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

class XMLEffectDefinition {
public:
    XMLEffectDefinition();
    ~XMLEffectDefinition();
    XMLEffectDefinition(const XMLEffectDefinition&) = delete;
    XMLEffectDefinition& operator=(const XMLEffectDefinition&) = delete;
    // Assigning a fresh definition releases everything a parsed one holds (the plug-in's unload).
    XMLEffectDefinition& operator=(XMLEffectDefinition&&) noexcept;

    // Reads and validates the whole definition. Never throws: on failure logs one ERROR entry and
    // returns false, and the object must not be used.
    bool parseFromEmbeddedXML(const char* xmlText);

    std::string getName() const { return name; }
    std::string getShippedName() const { return shippedName.empty() ? name : shippedName; }
    std::string getCategory() const { return category; }
    std::string getDescription() const { return description; }
    std::string getVersion() const { return version; }
    std::string getReleaseDate() const { return releaseDate; }
    std::string getDebugLevel() const { return debugLevel; }
    bool isFrameVarying() const { return frameVarying; }
    bool isTransition() const { return context == "transition"; }
    const std::vector<InputDefinition>& getInputs() const { return inputs; }
    const std::vector<ResourceDefinition>& getResources() const { return resources; }
    const std::vector<ParameterDefinition>& getParameters() const { return parameters; }
    // Throws std::out_of_range("Parameter not found: " + name).
    const ParameterDefinition& getParameter(const std::string& parameterName) const;
    bool hasParameter(const std::string& parameterName) const;
    const std::vector<UIGroup>& getGroups() const { return groups; }
    const std::vector<IdentityCondition>& getIdentityConditions() const { return identityConditions; }

    // The effect-level kernel list. No section of the format fills it: the working kernels are
    // those of the processes. Never use these to decide GPU support.
    const std::vector<KernelDefinition>& getKernels() const { return kernels; }
    std::vector<KernelDefinition> getKernelsForPlatform(const std::string& platform) const;
    int getTotalPasses(const std::string& platform) const;

    // Adds pages built from the groups (columns of 5 slots, 6 columns a page) when the
    // definition has none.
    void synthesizeDefaultPages();
    // Slots a parameter takes in a column: 2 for "vec2" and "choice", otherwise 1.
    int getParameterColumnWidth(const std::string& parameterName) const;
    // 'A', 'B', ... : all group names quoted, in byte order.
    std::string joinGroupNames() const;

    // Colour text: "#rrggbb", "#rgb", "r,g,b" floats or a colour name; white when unknown.
    static OverlayColor parseOverlayColor(const std::string& colorText);

    std::unique_ptr<pugi::xml_document> document;
    std::string name;
    std::string shippedName;
    std::string category;
    std::string description;
    std::string version;
    std::string releaseDate;
    std::string debugLevel = "none";
    std::string context = "filter";
    bool supportsTimeline = false;
    bool supportsMatte = false;
    bool frameVarying = true;
    std::vector<InputDefinition> inputs;
    std::vector<ResourceDefinition> resources;
    std::vector<ParameterDefinition> parameters;
    std::map<std::string, std::size_t> parameterIndex;
    std::vector<UIGroup> groups;
    std::vector<PageDefinition> pages;
    std::vector<std::string> topLevelParameters;
    std::vector<KernelDefinition> kernels;
    std::vector<IdentityCondition> identityConditions;
    bool ofxSupported = true;
    bool adobeSupported = true;
    std::vector<ProcessDefinition> processes;
    std::string executions;  // "" until the pipeline is read, then "1" unless given
    std::vector<AccumulationBufferDefinition> accumulationBuffers;
    std::vector<DeviceBufferDefinition> deviceBuffers;
    AudioReactiveConfig audioReactive;
    std::vector<OverlayDefinition> overlays;
    OverlayCoordinates overlayCoordinates = OverlayCoordinates::UV;

    static constexpr std::size_t kMaxDeviceBuffers = 8;

private:
    void parseDocument();  // throws std::exception on a definition error
    void parseEffectElement(const pugi::xml_node& effect);
    void parseInputs(const pugi::xml_node& inputsNode);
    void parseResources(const pugi::xml_node& resourcesNode);
    void parseParameters(const pugi::xml_node& parametersNode);
    void parseParameterComponents(const pugi::xml_node& parameterNode, ParameterDefinition& parameter);
    void parseUI(const pugi::xml_node& uiNode);
    void parsePages(const pugi::xml_node& pagesNode);
    void parseAccumulationBuffers(const pugi::xml_node& buffersNode);
    void parseDeviceBuffers(const pugi::xml_node& buffersNode);
    void parseAudioReactive(const pugi::xml_node& audioNode);
    void parsePipeline(const pugi::xml_node& pipelineNode);
    ProcessDefinition parseProcess(const pugi::xml_node& processNode);
    void parseIdentityConditions(const pugi::xml_node& conditionsNode);
    void parseHostCompatibility(const pugi::xml_node& compatibilityNode);
    void parseOverlays(const pugi::xml_node& overlaysNode);
    void parseOverlay(const pugi::xml_node& overlayNode, OverlayDefinition& overlay);
    void validateExecutions() const;
    void validateExecutionsParam(const std::string& executionsText, const std::string& levelText) const;

    std::string checkedParameterReference(const pugi::xml_node& referenceNode, const char* emptyMessage,
                                          const char* missingPrefix) const;
    int columnCount(const std::vector<std::string>& parameterNames) const;
};
