// The preset controls of the instance: save, load (user and factory), delete, load defaults,
// and moving values between the host's parameters and a preset.
//
// No instance lock is held while the host is called: handles are copied out of fetchedParams
// under paramMutex, and the host is called afterwards. A preset never sets the preset controls
// themselves, so applying one cannot trigger another load.

#include <memory>

#include "core/Logger.h"
#include "os/Os.h"
#include "presets/InstancePresetHelpers.h"
#include "presets/PresetNames.h"
#include "render/GenericEffect.h"

using namespace preset_detail;

namespace {

bool isPresetControl(const std::string& name) {
    static const char* const controls[] = {"preset_list", "factory_preset_list", "preset_name", "save_preset",
                                           "load_preset", "delete_preset",       "refresh_presets"};
    for (const char* control : controls) {
        if (name == control) return true;
    }
    return false;
}

// Sets a declared parameter by its declared type; false when the handle is of another kind.
bool setDeclared(OFX::Param* handle, const std::string& type, const ParamValue& value) {
    if (type == "double" || type == "float") {
        auto* p = dynamic_cast<OFX::DoubleParam*>(handle);
        if (p) p->setValue(value.asDouble());
        return p != nullptr;
    }
    if (type == "int") {
        auto* p = dynamic_cast<OFX::IntParam*>(handle);
        if (p) p->setValue(value.asInt());
        return p != nullptr;
    }
    if (type == "choice") {
        auto* p = dynamic_cast<OFX::ChoiceParam*>(handle);
        if (p) p->setValue(value.asInt());
        return p != nullptr;
    }
    if (type == "bool") {
        auto* p = dynamic_cast<OFX::BooleanParam*>(handle);
        if (p) p->setValue(value.asBool());
        return p != nullptr;
    }
    if (type == "string" || type == "filepath") {
        auto* p = dynamic_cast<OFX::StringParam*>(handle);
        if (p) p->setValue(value.toString());
        return p != nullptr;
    }
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    if (type == "vec2") {
        auto* p = dynamic_cast<OFX::Double2DParam*>(handle);
        value.getVec2(x, y);
        if (p) p->setValue(static_cast<double>(x), static_cast<double>(y));
        return p != nullptr;
    }
    if (type == "vec3") {
        auto* p = dynamic_cast<OFX::Double3DParam*>(handle);
        value.getVec3(x, y, z);
        if (p) p->setValue(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
        return p != nullptr;
    }
    if (type == "color") {
        auto* p = dynamic_cast<OFX::RGBParam*>(handle);
        value.getVec3(x, y, z);
        if (p) p->setValue(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
        return p != nullptr;
    }
    if (type == "color_rgba") {
        auto* p = dynamic_cast<OFX::RGBAParam*>(handle);
        value.getVec4(x, y, z, w);
        if (p) {
            p->setValue(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
                        static_cast<double>(w));
        }
        return p != nullptr;
    }
    return true;  // types a preset does not carry
}

// Sets a framework parameter by the host parameter's kind.
void setByKind(OFX::Param* handle, const ParamValue& value) {
    switch (handle->getType()) {
        case OFX::eStringParam: static_cast<OFX::StringParam*>(handle)->setValue(value.toString()); break;
        case OFX::eIntParam: static_cast<OFX::IntParam*>(handle)->setValue(value.asInt()); break;
        case OFX::eChoiceParam: static_cast<OFX::ChoiceParam*>(handle)->setValue(value.asInt()); break;
        case OFX::eDoubleParam: static_cast<OFX::DoubleParam*>(handle)->setValue(value.asDouble()); break;
        case OFX::eBooleanParam: static_cast<OFX::BooleanParam*>(handle)->setValue(value.asBool()); break;
        default: break;
    }
}

// Reads a declared parameter by its declared type. Throws std::runtime_error when the handle
// is of another kind; false for types a preset does not carry.
bool readDeclared(OFX::Param* handle, const std::string& type, ParamValue& value) {
    auto need = [](auto* p) {
        if (p == nullptr) throw std::runtime_error("the host parameter is not of its declared type");
        return p;
    };
    if (type == "double" || type == "float") {
        value = ParamValue(need(dynamic_cast<OFX::DoubleParam*>(handle))->getValue());
    } else if (type == "int") {
        value = ParamValue(need(dynamic_cast<OFX::IntParam*>(handle))->getValue());
    } else if (type == "choice") {
        value = ParamValue(need(dynamic_cast<OFX::ChoiceParam*>(handle))->getValue());
    } else if (type == "bool") {
        value = ParamValue(need(dynamic_cast<OFX::BooleanParam*>(handle))->getValue());
    } else if (type == "string" || type == "filepath") {
        value = ParamValue(need(dynamic_cast<OFX::StringParam*>(handle))->getValue());
    } else if (type == "vec2") {
        double x = 0.0, y = 0.0;
        need(dynamic_cast<OFX::Double2DParam*>(handle))->getValue(x, y);
        value = ParamValue(x, y);
    } else if (type == "vec3") {
        double x = 0.0, y = 0.0, z = 0.0;
        need(dynamic_cast<OFX::Double3DParam*>(handle))->getValue(x, y, z);
        value = ParamValue(x, y, z);
    } else if (type == "color") {
        double r = 0.0, g = 0.0, b = 0.0;
        need(dynamic_cast<OFX::RGBParam*>(handle))->getValue(r, g, b);
        value = ParamValue(r, g, b);
    } else if (type == "color_rgba") {
        double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
        need(dynamic_cast<OFX::RGBAParam*>(handle))->getValue(r, g, b, a);
        value = ParamValue(r, g, b, a);
    } else {
        return false;
    }
    return true;
}

// The value of a framework parameter by the host parameter's kind; false for kinds a preset
// does not carry (booleans, vectors, colours, buttons).
bool readByKind(OFX::Param* handle, ParamValue& value) {
    switch (handle->getType()) {
        case OFX::eStringParam: value = ParamValue(static_cast<OFX::StringParam*>(handle)->getValue()); return true;
        case OFX::eIntParam: value = ParamValue(static_cast<OFX::IntParam*>(handle)->getValue()); return true;
        case OFX::eDoubleParam: value = ParamValue(static_cast<OFX::DoubleParam*>(handle)->getValue()); return true;
        case OFX::eChoiceParam: value = ParamValue(static_cast<OFX::ChoiceParam*>(handle)->getValue()); return true;
        default: return false;
    }
}

// Whether a choice can show option `index`. `optionCount` < 0: the count is unknown; 0 from the
// host: it emptied the list, which is rebuilt later, so any option may come back.
bool isShowableOption(int index, int optionCount) { return index >= 0 && (optionCount <= 0 || index < optionCount); }

int hostOptionCount(OFX::Param* handle) {
    try {
        return static_cast<OFX::ChoiceParam*>(handle)->getNOptions();
    } catch (...) {
        return -1;
    }
}

void warnNotAnOption(const std::string& name, const ParamValue& value) {
    Logger::getInstance().log(LOG_ERROR,
                              "WARNING: Preset parameter '%s' has the value '%s', which is not an option of its "
                              "list - skipped",
                              name.c_str(), value.toString().c_str());
}

// The preset that option `index` of a preset choice shows, when a preset file of that name is in
// `folder`; "" otherwise (a header, an emptied list, a name whose file is gone). The option text
// is what the user chose, whatever the instance's name list says: a host that refuses option
// changes keeps showing its old list, whose positions no longer match the folder's names.
std::string shownPresetName(OFX::ChoiceParam& choice, int index, const std::string& folder) {
    const std::string shown = optionText(choice, index);
    if (shown.empty() || !presetNameProblem(shown).empty()) return std::string();
    return orvix::os::fileExists(orvix::os::joinPath(folder, shown + ".xml")) ? shown : std::string();
}

// A component's default by position (1-based); `fallback` when the declaration has fewer.
double componentDefault(const ParameterDefinition& parameter, std::size_t position, double fallback) {
    return position <= parameter.components.size() ? parameter.components[position - 1].defaultValue : fallback;
}

}  // namespace

bool GenericEffect::loadFactoryPreset() {
    Logger& log = Logger::getInstance();
    // A load may come before the first render; a refresh it starts needs the handles.
    fetchParametersOnFirstUse();
    OFX::ChoiceParam* choice = hostChoice(*this, "factory_preset_list");
    if (choice == nullptr) {
        log.log(LOG_ERROR, "factory_preset_list parameter not found via OFX API");
        return false;
    }
    const int index = choice->getValue();
    if (index == 0) {
        log.debug("Factory preset placeholder selected - no action");
        return false;
    }
    const std::string folder = factoryFolder(bundlePath, effectFileStem);
    const std::string name = shownPresetName(*choice, index, folder);
    if (name.empty()) {
        // An option past the end of the list says the same: the shown list is not the folder's.
        log.log(LOG_ERROR,
                "Factory preset list is out of date: option %d shows '%s', which is not a preset in the folder - "
                "nothing loaded, list refreshed",
                index, optionText(*choice, index).c_str());
        refreshFactoryPresetList();
        return false;
    }

    const std::string path = orvix::os::joinPath(folder, name + ".xml");
    log.log(LOG_INFO, "Loading factory preset: %s", path.c_str());
    std::string fileEffect;
    std::string fileVersion;
    const PresetValueMap values = PresetManager::loadPresetFile(path, fileEffect, fileVersion);
    if (values.empty()) {
        log.log(LOG_ERROR, "Failed to load factory preset or preset is empty");
        return false;
    }
    {
        OFX::ScopedEditBlock undo(*this, "Load factory preset");
        applyPresetValues(values);
        selectOption(*this, "preset_list", 0);
    }
    log.log(LOG_INFO, "Factory preset loaded: %s (%zu parameters applied)", name.c_str(), values.size());
    return true;
}

bool GenericEffect::loadPreset() {
    Logger& log = Logger::getInstance();
    // A load may come before the first render; a refresh it starts needs the handles.
    fetchParametersOnFirstUse();
    const std::string folder = userFolder(definition);
    std::string name;
    if (OFX::ChoiceParam* choice = hostChoice(*this, "preset_list")) {
        const int index = choice->getValue();
        if (index >= 2) {
            name = shownPresetName(*choice, index, folder);
            if (name.empty()) {
                log.log(LOG_ERROR,
                        "Preset list is out of date: option %d shows '%s', which is not a preset in the folder - "
                        "nothing loaded, list refreshed",
                        index, optionText(*choice, index).c_str());
                refreshPresetList();
                return false;
            }
            log.log(LOG_INFO, "Loading preset from dropdown: %s (index %d)", name.c_str(), index);
        }
    }
    if (name.empty()) {
        OFX::StringParam* typed = hostString(*this, "preset_name");
        const std::string text = typed != nullptr ? typed->getValue() : std::string();
        if (text.empty()) {
            log.log(LOG_ERROR, "No preset selected - choose from dropdown or enter name");
            return false;
        }
        name = presetNameWithoutExtension(text);
        const std::string problem = presetNameProblem(name);
        if (!problem.empty()) {
            log.log(LOG_ERROR, "Invalid preset name '%s': %s - nothing loaded", text.c_str(), problem.c_str());
            return false;
        }
    }

    const std::string path = orvix::os::joinPath(folder, name + ".xml");
    log.log(LOG_INFO, "Loading preset from: %s", path.c_str());
    std::string fileEffect;
    std::string fileVersion;
    const PresetValueMap values = PresetManager::loadPresetFile(path, fileEffect, fileVersion);
    if (values.empty()) {
        log.log(LOG_ERROR, "Failed to load preset or preset is empty: %s", path.c_str());
        return false;
    }
    if (fileEffect != definition.getName()) {
        log.log(LOG_INFO, "Preset was created for '%s' but loading into '%s' - some parameters may not apply",
                fileEffect.c_str(), definition.getName().c_str());
    }
    {
        OFX::ScopedEditBlock undo(*this, "Load preset");
        applyPresetValues(values);
        selectOption(*this, "factory_preset_list", 0);
    }
    log.log(LOG_INFO, "Preset loaded: %s (%zu parameters applied)", path.c_str(), values.size());
    return true;
}

bool GenericEffect::savePreset() {
    Logger& log = Logger::getInstance();
    // The handles are normally fetched by the first render; a user may save before any.
    fetchParametersOnFirstUse();
    auto* nameField = dynamic_cast<OFX::StringParam*>(takeFetchedParameter("preset_name"));
    if (nameField == nullptr) {
        log.log(LOG_ERROR, "preset_name parameter not found");
        return false;
    }
    const std::string typed = nameField->getValue();
    if (typed.empty()) {
        log.log(LOG_ERROR, "No preset name specified - enter a name in 'Preset Name' field");
        return false;
    }
    const std::string name = presetNameWithoutExtension(typed);
    const std::string problem = presetNameProblem(name);
    if (!problem.empty()) {
        log.log(LOG_ERROR, "Invalid preset name '%s': %s - nothing saved", typed.c_str(), problem.c_str());
        return false;
    }

    const std::string path = orvix::os::joinPath(userFolder(definition), name + ".xml");
    log.log(LOG_INFO, "Saving preset to: %s", path.c_str());
    const PresetValueMap values = collectPresetValues();
    if (!PresetManager::savePresetFile(path, definition.getName(), definition.getVersion(), values, definition)) {
        return false;
    }

    refreshPresetListSelecting(name);
    selectOption(*this, "factory_preset_list", 0);
    probeAndHealChoices();
    return true;
}

void GenericEffect::deletePreset() {
    Logger& log = Logger::getInstance();
    fetchParametersOnFirstUse();
    if (auto* factory = dynamic_cast<OFX::ChoiceParam*>(takeFetchedParameter("factory_preset_list"))) {
        if (factory->getValue() >= 1) {
            log.log(LOG_INFO, "Cannot delete factory presets - select a user preset to delete");
            return;
        }
    }
    auto* list = dynamic_cast<OFX::ChoiceParam*>(takeFetchedParameter("preset_list"));
    if (list == nullptr) {
        log.log(LOG_ERROR, "preset_list parameter not found");
        return;
    }
    const int index = list->getValue();
    if (index < 2) {
        log.log(LOG_ERROR, "No user preset selected - choose a preset from 'My Presets' dropdown first");
        return;
    }
    // Only the file the user sees selected is ever deleted.
    const std::string folder = userFolder(definition);
    const std::string name = shownPresetName(*list, index, folder);
    if (name.empty()) {
        log.log(LOG_ERROR,
                "Preset list is out of date: option %d shows '%s', which is not a preset in the folder - "
                "nothing deleted, list refreshed",
                index, optionText(*list, index).c_str());
        refreshPresetList();
        return;
    }
    const std::string path = orvix::os::joinPath(folder, name + ".xml");
    if (orvix::os::removeFile(path)) {
        log.log(LOG_INFO, "Deleted preset: %s", name.c_str());
        refreshPresetList();
    } else {
        log.log(LOG_ERROR, "Failed to delete preset: %s", path.c_str());
    }
}

void GenericEffect::loadDefaults() {
    Logger& log = Logger::getInstance();
    log.log(LOG_INFO, "Loading default values from XML definition");
    PresetValueMap values;
    for (const ParameterDefinition& parameter : definition.getParameters()) {
        const std::string& type = parameter.type;
        if (type == "double" || type == "float") {
            values[parameter.name] = ParamValue(parameter.defaultValue);
        } else if (type == "int" || type == "choice") {
            values[parameter.name] = ParamValue(parameter.defaultValue).asInt();
        } else if (type == "bool") {
            values[parameter.name] = ParamValue(parameter.defaultBool);
        } else if (type == "vec2") {
            values[parameter.name] = ParamValue(componentDefault(parameter, 1, 0.0), componentDefault(parameter, 2, 0.0));
        } else if (type == "vec3" || type == "color") {
            values[parameter.name] = ParamValue(componentDefault(parameter, 1, 0.0), componentDefault(parameter, 2, 0.0),
                                                componentDefault(parameter, 3, 0.0));
        } else if (type == "vec4" || type == "color_rgba") {
            values[parameter.name] = ParamValue(componentDefault(parameter, 1, 0.0), componentDefault(parameter, 2, 0.0),
                                                componentDefault(parameter, 3, 0.0), componentDefault(parameter, 4, 1.0));
        } else if (type == "string" || type == "filepath") {
            values[parameter.name] = ParamValue(parameter.defaultString);
        }
    }
    {
        OFX::ScopedEditBlock undo(*this, "Load defaults");
        applyPresetValues(values);
    }
    log.log(LOG_INFO, "Default values loaded: %zu parameters reset", values.size());
}

void GenericEffect::applyPresetValues(const PresetValueMap& values) {
    Logger& log = Logger::getInstance();
    fetchParametersOnFirstUse();
    std::map<std::string, OFX::Param*> handles;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        handles = fetchedParams;
    }
    for (const auto& [name, value] : values) {
        if (isPresetControl(name)) {
            // Only a hand-edited file names these; setting one would start another load.
            log.log(LOG_INFO, "Preset parameter '%s' is a preset control - skipping", name.c_str());
            continue;
        }
        const auto found = handles.find(name);
        if (found == handles.end()) {
            log.log(LOG_INFO, "Preset parameter '%s' not found in effect - skipping", name.c_str());
            continue;
        }
        if (definition.hasParameter(name)) {
            const ParameterDefinition& declared = definition.getParameter(name);
            // The host would be handed an option its list does not have.
            if (declared.type == "choice" && (value.asInt() < 0 || static_cast<std::size_t>(value.asInt()) >=
                                                                       declared.options.size())) {
                warnNotAnOption(name, value);
                continue;
            }
            try {
                setDeclared(found->second, declared.type, value);
            } catch (...) {
                // A value the host refuses keeps its current setting.
            }
            continue;
        }
        if (found->second->getType() == OFX::eChoiceParam &&
            !isShowableOption(value.asInt(), hostOptionCount(found->second))) {
            warnNotAnOption(name, value);
            continue;
        }
        try {
            setByKind(found->second, value);
        } catch (const std::exception& error) {
            log.log(LOG_ERROR, "Failed to apply preset parameter '%s': %s", name.c_str(), error.what());
        }
    }
}

PresetValueMap GenericEffect::collectPresetValues() {
    Logger& log = Logger::getInstance();
    fetchParametersOnFirstUse();
    std::map<std::string, OFX::Param*> handles;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        handles = fetchedParams;
    }
    static const char* const notCollected[] = {"preset_name",   "preset_list", "refresh_presets",
                                               "load_preset",   "delete_preset", "save_preset"};
    PresetValueMap values;
    std::map<std::string, bool> visited;
    for (const ParameterDefinition& parameter : definition.getParameters()) {
        const std::string& name = parameter.name;
        bool skip = parameter.type == "pushbutton";
        for (const char* control : notCollected) skip = skip || name == control;
        const auto found = handles.find(name);
        if (skip || found == handles.end()) continue;
        visited[name] = true;
        try {
            ParamValue value;
            if (readDeclared(found->second, parameter.type, value)) values[name] = value;
        } catch (const std::exception& error) {
            log.log(LOG_ERROR, "Failed to collect parameter '%s': %s", name.c_str(), error.what());
        }
    }
    for (const auto& [name, handle] : handles) {
        if (values.count(name) != 0 || visited.count(name) != 0 || isPresetExcludedParameter(name)) continue;
        try {
            ParamValue value;
            if (readByKind(handle, value)) values[name] = value;
        } catch (const std::exception& error) {
            log.log(LOG_ERROR, "Failed to collect auto-generated parameter '%s': %s", name.c_str(), error.what());
        }
    }
    return values;
}
