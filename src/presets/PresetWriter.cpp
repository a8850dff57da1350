// Writing preset files.

#include <pugixml.hpp>
#include <sstream>

#include "core/Logger.h"
#include "definition/XMLEffectDefinition.h"
#include "os/Os.h"
#include "presets/PresetManager.h"
#include "presets/PresetReport.h"
#include "presets/PresetNumbers.h"

namespace {

// Each component is widened to double and written by formatPresetNumber, with a single comma
// between components and none before the first or after the last.
std::string joinComponents(std::initializer_list<float> components) {
    std::string text;
    for (const float component : components) {
        if (!text.empty()) text += ',';
        text += formatPresetNumber(static_cast<double>(component));
    }
    return text;
}

// The components come back as floats, so a vector is always written at single precision, whatever
// the file it came from held.
std::string vec2Text(const ParamValue& value) {
    float x = 0.0f, y = 0.0f;
    value.getVec2(x, y);
    return joinComponents({x, y});
}

std::string vec3Text(const ParamValue& value) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    value.getVec3(x, y, z);
    return joinComponents({x, y, z});
}

std::string vec4Text(const ParamValue& value) {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    value.getVec4(x, y, z, w);
    return joinComponents({x, y, z, w});
}

// The type written and the value text for a parameter of the declared type.
void encodeDeclared(const std::string& declaredType, const ParamValue& value, std::string& type, std::string& text) {
    // The written type starts as the declared one and is renamed only for aliases: "double" is
    // written as "float", "color" as "vec3" and "color_rgba" as "vec4", while "choice" and
    // "filepath" keep their own names.
    type = declaredType;
    if (declaredType == "float" || declaredType == "double") {
        type = "float";
        text = formatPresetNumber(value.asDouble());
    } else if (declaredType == "int" || declaredType == "choice") {
        // Both "int" and "choice" are read with asInt and written as a plain decimal, so a choice
        // is saved as its index.
        text = std::to_string(value.asInt());
    } else if (declaredType == "bool") {
        text = value.asBool() ? "true" : "false";
    } else if (declaredType == "vec2") {
        text = vec2Text(value);
    } else if (declaredType == "vec3" || declaredType == "color") {
        type = "vec3";
        text = vec3Text(value);
    } else if (declaredType == "vec4" || declaredType == "color_rgba") {
        type = "vec4";
        text = vec4Text(value);
    } else if (declaredType == "string" || declaredType == "filepath") {
        // Text is written exactly as toString returns it.
        text = value.toString();
    } else {
        // The caller reuses `text` for every parameter, so an unknown type must clear it;
        // otherwise it would be written with the previous parameter's value.
        text.clear();
    }
}

// The type written and the value text for a value the definition does not declare.
void encodeByKind(const ParamValue& value, std::string& type, std::string& text) {
    // Each of the seven kinds sets both the type and the text. A String is always written as
    // "string", so a filepath that reaches this function comes back in that form.
    switch (value.getType()) {
        case ParamValue::Double: type = "float", text = formatPresetNumber(value.asDouble()); break;
        case ParamValue::Int: type = "int", text = std::to_string(value.asInt()); break;
        case ParamValue::Bool: type = "bool", text = value.asBool() ? "true" : "false"; break;
        case ParamValue::String: type = "string", text = value.toString(); break;
        case ParamValue::Vec2: type = "vec2", text = vec2Text(value); break;
        case ParamValue::Vec3: type = "vec3", text = vec3Text(value); break;
        case ParamValue::Vec4: type = "vec4", text = vec4Text(value); break;
    }
}

// This appends one <param name type value/> element after the existing ones. The order of the
// calls is therefore the order the file lists its parameters.
void appendParam(pugi::xml_node& parameters, const std::string& name, const std::string& type,
                 const std::string& text) {
    pugi::xml_node param = parameters.append_child("param");
    param.append_attribute("name") = name.c_str();
    param.append_attribute("type") = type.c_str();
    param.append_attribute("value") = text.c_str();
}

}  // namespace

// The document holds an XML declaration and a <preset> element with <meta> (effect, version,
// creation time) and <parameters>. Declared parameters come first, in the definition's order;
// values the definition does not know follow.
std::string PresetManager::buildPresetXML(const std::string& effectName, const std::string& version,
                                          const PresetValueMap& values, const XMLEffectDefinition& definition) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node preset = document.append_child("preset");
    pugi::xml_node meta = preset.append_child("meta");
    meta.append_child("effect").text() = effectName.c_str();
    meta.append_child("version").text() = version.c_str();
    // The creation time is local time with no zone offset.
    meta.append_child("created").text() = orvix::os::localTimeString("%Y-%m-%dT%H:%M:%S").c_str();
    pugi::xml_node parameters = preset.append_child("parameters");

    std::string type;
    std::string text;
    // Declared parameters are written only when `values` holds them. The three preset-control
    // names and every pushbutton are never saved, because they carry no setting.
    for (const ParameterDefinition& parameter : definition.getParameters()) {
        const std::string& name = parameter.name;
        if (name == "preset_file" || name == "load_preset" || name == "save_preset") continue;
        if (parameter.type == "pushbutton") continue;
        const auto found = values.find(name);
        if (found == values.end()) continue;
        encodeDeclared(parameter.type, found->second, type, text);
        appendParam(parameters, name, type, text);
    }
    // This second pass writes leftover values, typed by their own kind, in the map's iteration
    // order. A value is skipped when the definition declares it, so nothing is written twice, or
    // when isPresetExcludedParameter excludes it.
    for (const auto& [name, value] : values) {
        if (definition.hasParameter(name) || isPresetExcludedParameter(name)) continue;
        encodeByKind(value, type, text);
        appendParam(parameters, name, type, text);
    }

    std::ostringstream out;
    // The file is indented with tabs and encoded as UTF-8.
    document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool PresetManager::savePresetFile(const std::string& path, const std::string& effectName, const std::string& version,
                                   const PresetValueMap& values, const XMLEffectDefinition& definition,
                                   PresetReport* report) {
    PresetReport unshown;
    // With no report given, messages go to a local report that is discarded, so every step below
    // can report without checking for null.
    PresetReport& out = report != nullptr ? *report : unshown;
    // The folder is everything before the last '/' or '\'. For example, "a/b/c.xml" creates "a/b".
    // A bare file name creates nothing.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash);
        if (!createDirectories(folder)) {
            out.error("Failed to create preset directory: " + folder);
            return false;
        }
    }
    std::string bytes;
    // Building the XML happens before any file is touched, so an exception here leaves the disk
    // unchanged.
    try {
        bytes = buildPresetXML(effectName, version, values, definition);
    } catch (const std::exception& error) {
        out.error("Failed to save preset: " + path);
        out.error(std::string("  preset not written: ") + error.what());
        return false;
    }
    std::string failure;
    // The bytes are handed over whole; on failure `failure` carries the reason into the report.
    if (!orvix::os::replaceFileAtomically(path, bytes, &failure)) {
        out.error("Failed to save preset: " + path);
        out.error("  preset not written (" + failure + "); an existing file of that name is unchanged");
        return false;
    }
    Logger::getInstance().log(LOG_INFO, "Preset saved: %s", path.c_str());
    return true;
}
