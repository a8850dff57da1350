// <inputs>, <resources> and <parameters>.
#include <stdexcept>

#include <pugixml.hpp>

#include "core/Logger.h"
#include "definition/XMLEffectDefinition.h"
#include "definition/XmlReading.h"

using OFX::readFlag;
using OFX::readInt;
using OFX::readNumber;
using OFX::readText;

// Appends one InputDefinition per <source> child, in document order. noinput is settled first,
// then optional is decided from it. For example, optional="true" with no noinput gives noInput
// "white", while noinput="black" alone gives optional true.
void XMLEffectDefinition::parseInputs(const pugi::xml_node& inputsNode) {
    Logger& logger = Logger::getInstance();
    for (const pugi::xml_node source : inputsNode.children("source")) {
        InputDefinition input;
        input.name = readText(source, "name");
        input.label = readText(source, "label");
        input.borderMode = readText(source, "border_mode", "clamp");
        input.route = readText(source, "route");

        // Logged before the name is checked, so this can print an empty name just before the throw
        // below.
        logger.log(LOG_INFO, "Parsing noinput for input: %s", input.name.c_str());
        if (const pugi::xml_attribute noInput = source.attribute("noinput")) {
            input.noInput = noInput.value();
            logger.log(LOG_INFO, "Found noinput attribute: '%s'", input.noInput.c_str());
        } else if (readFlag(source, "optional", false)) {
            logger.log(LOG_INFO, "No noinput attribute, but optional=true, using 'white'");
            input.noInput = "white";
        } else {
            logger.log(LOG_INFO, "No noinput attribute and not optional, using 'error'");
            input.noInput = "error";
        }

        // An explicit optional attribute wins even when it contradicts noinput. noinput="error"
        // with optional="true" keeps both as written.
        if (source.attribute("optional")) {
            input.optional = readFlag(source, "optional", false);
            logger.log(LOG_INFO, "Input '%s': optional explicitly set to %d", input.name.c_str(),
                       input.optional ? 1 : 0);
        } else {
            input.optional = input.noInput != "error";
            logger.log(LOG_INFO, "Input '%s': optional inferred as %d from noinput='%s'", input.name.c_str(),
                       input.optional ? 1 : 0, input.noInput.c_str());
        }

        // Without the attribute, isMask keeps the default it has in InputDefinition.
        if (source.attribute("is_mask")) input.isMask = readFlag(source, "is_mask", false) ? 1 : 0;

        // Throwing stops the loop, but this method does not remove inputs it already appended.
        if (input.name.empty()) throw std::runtime_error("Input source must have a name attribute");
        if (input.label.empty()) input.label = input.name;
        logger.log(LOG_INFO, "Input parsed - name: %s, noInputMode: %s", input.name.c_str(), input.noInput.c_str());
        inputs.push_back(input);
    }
}

// Appends one ResourceDefinition per <texture> child. A missing name or file throws. A bad
// sampler, wrap or channel count is logged and replaced by its default instead of failing.
void XMLEffectDefinition::parseResources(const pugi::xml_node& resourcesNode) {
    Logger& logger = Logger::getInstance();
    for (const pugi::xml_node texture : resourcesNode.children("texture")) {
        ResourceDefinition resource;
        resource.name = readText(texture, "name");
        resource.file = readText(texture, "file");
        resource.channels = readInt(texture, "channels", 4);
        resource.sampler = readText(texture, "sampler", "linear");
        resource.wrap = readText(texture, "wrap", "mirror");
        if (resource.name.empty()) throw std::runtime_error("Resource texture must have a name attribute");
        if (resource.file.empty()) throw std::runtime_error("Resource texture must have a file attribute");
        // The comparison is exact, so "Linear" is replaced by "linear" and logged.
        if (resource.sampler != "linear" && resource.sampler != "nearest") {
            logger.log(LOG_INFO, "Resource '%s': invalid sampler '%s', using 'linear'", resource.name.c_str(),
                       resource.sampler.c_str());
            resource.sampler = "linear";
        }
        if (resource.wrap != "clamp" && resource.wrap != "repeat" && resource.wrap != "mirror") {
            logger.log(LOG_INFO, "Resource '%s': invalid wrap '%s', using 'mirror'", resource.name.c_str(),
                       resource.wrap.c_str());
            resource.wrap = "mirror";
        }
        // Only 1 to 4 channels are kept: channels="0" or "5" becomes 4, while "3" stays.
        if (resource.channels < 1 || resource.channels > 4) {
            logger.log(LOG_INFO, "Resource '%s': invalid channels %d, using 4", resource.name.c_str(),
                       resource.channels);
            resource.channels = 4;
        }
        logger.log(LOG_INFO, "Resource parsed - name: %s, file: %s, channels: %d, sampler: %s, wrap: %s",
                   resource.name.c_str(), resource.file.c_str(), resource.channels, resource.sampler.c_str(),
                   resource.wrap.c_str());
        resources.push_back(resource);
    }
    // Counts everything in resources, including any entries that were there before this call.
    logger.log(LOG_INFO, "Parsed %zu bundled resources", resources.size());
}

void XMLEffectDefinition::parseParameters(const pugi::xml_node& parametersNode) {
    std::size_t index = 0;
    for (const pugi::xml_node node : parametersNode.children("parameter")) {
        ParameterDefinition parameter;
        parameter.name = readText(node, "name");
        parameter.type = readText(node, "type");
        parameter.label = readText(node, "label");
        parameter.hint = readText(node, "hint");
        if (parameter.name.empty()) throw std::runtime_error("Parameter must have a name attribute");
        if (parameter.type.empty()) throw std::runtime_error("Parameter must have a type attribute");
        if (parameter.label.empty()) parameter.label = parameter.name;

        const std::string& type = parameter.type;
        parameter.resDependent = readText(node, "res_dependent", "none");
        parameter.resolutionScaled = readFlag(node, "resolution_scaled", false);
        // Checked before the per-type reading, so type="int" with resolution_scaled="true" throws
        // even though int reads the same numeric attributes.
        if (parameter.resolutionScaled && type != "float" && type != "double" && type != "vec2") {
            throw std::runtime_error(
                "resolution_scaled=\"true\" is only supported on float/double/vec2 parameters (parameter '" +
                parameter.name + "' has type '" + type + "')");
        }

        // The display range falls back to the range already read: min="-1" with no displayMin
        // gives displayMin -1.
        if (type == "double" || type == "int" || type == "float") {
            parameter.defaultValue = readNumber(node, "default", 0.0);
            parameter.minValue = readNumber(node, "min", 0.0);
            parameter.maxValue = readNumber(node, "max", 1.0);
            parameter.displayMin = readNumber(node, "displayMin", parameter.minValue);
            parameter.displayMax = readNumber(node, "displayMax", parameter.maxValue);
            parameter.increment = readNumber(node, "inc", 0.1);
        } else if (type == "bool") {
            parameter.defaultBool = readFlag(node, "default", false);
        } else if (type == "string") {
            parameter.defaultString = readText(node, "default");
        } else if (type == "filepath") {
            parameter.defaultString = readText(node, "default");
            parameter.mustExist = readFlag(node, "mustexist", false);
        } else if (type == "curve") {
            parameter.defaultShape = readText(node, "default_shape", "linear");
            parameter.curveBackground = readInt(node, "curve_background", 0);
        } else if (type == "choice") {
            // The default is read as a number, and options keep document order. An option without
            // a value throws, and one without a label shows its value.
            parameter.defaultValue = readNumber(node, "default", 0.0);
            for (const pugi::xml_node optionNode : node.children("option")) {
                ChoiceOption option;
                option.value = readText(optionNode, "value");
                option.label = readText(optionNode, "label");
                if (option.value.empty()) throw std::runtime_error("Option must have a value attribute");
                if (option.label.empty()) option.label = option.value;
                parameter.options.push_back(option);
            }
        } else if (type == "color" || type == "vec2" || type == "vec3" || type == "vec4") {
            parseParameterComponents(node, parameter);
        }
        // "pushbutton" has nothing further; unknown types are reported where parameters are created.

        parameters.push_back(parameter);
        // A repeated name keeps both entries in parameters, but the map points at the later one.
        parameterIndex[parameters.back().name] = index++;
    }
}

// Explicit <component> children win, and their default, min and max attributes are then ignored.
// Otherwise the components come from the comma-separated default, min and max attributes. With
// neither, components stays empty.
void XMLEffectDefinition::parseParameterComponents(const pugi::xml_node& node, ParameterDefinition& parameter) {
    if (node.child("component")) {
        for (const pugi::xml_node componentNode : node.children("component")) {
            VectorComponent component;
            component.name = readText(componentNode, "name");
            if (component.name.empty()) throw std::runtime_error("Component must have a name attribute");
            component.defaultValue = readNumber(componentNode, "default", 0.0);
            component.minValue = readNumber(componentNode, "min", 0.0);
            component.maxValue = readNumber(componentNode, "max", 1.0);
            component.increment = readNumber(componentNode, "inc", 0.01);
            parameter.components.push_back(component);
        }
        return;
    }
    // Without a default attribute, min and max lists alone produce no components.
    if (!node.attribute("default")) return;

    const std::vector<std::string> pieces = OFX::splitAtCommas(readText(node, "default"));
    const std::vector<double> minimums = OFX::parseNumberList(readText(node, "min"));
    const std::vector<double> maximums = OFX::parseNumberList(readText(node, "max"));
    std::vector<std::string> names;
    // Color gets three channels, without alpha. The final branch is meant for vec4, the only other
    // type the caller sends here.
    if (parameter.type == "color") names = {"r", "g", "b"};
    else if (parameter.type == "vec2") names = {"x", "y"};
    else if (parameter.type == "vec3") names = {"x", "y", "z"};
    else names = {"r", "g", "b", "a"};
    // One increment is shared by all components, and its fallback of 0.01 is finer than the 0.1
    // used for scalar parameters.
    const double increment = readNumber(node, "inc", 0.01);

    // The component count is the smaller of the name count and the default-piece count. A vec3
    // with default="0.5,0.5" gets only x and y, and vec2 with default="1,2,3" ignores the 3.
    // Missing min or max entries fall back to 0.0 and 1.0.
    for (std::size_t i = 0; i < names.size() && i < pieces.size(); ++i) {
        VectorComponent component;
        component.name = names[i];
        component.defaultValue = OFX::parseRequiredNumber(pieces[i]);
        component.minValue = i < minimums.size() ? minimums[i] : 0.0;
        component.maxValue = i < maximums.size() ? maximums[i] : 1.0;
        component.increment = increment;
        parameter.components.push_back(component);
    }
}
