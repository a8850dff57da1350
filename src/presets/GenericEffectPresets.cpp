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
#include "presets/PresetReport.h"
#include "presets/PresetValueFit.h"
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

// Sets a declared parameter by its declared type from a value already fitted to it; false when
// the handle is of another kind or the type is one a preset does not set.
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
    value.getVec4(x, y, z, w);
    if (type == "vec2") {
        auto* p = dynamic_cast<OFX::Double2DParam*>(handle);
        if (p) p->setValue(static_cast<double>(x), static_cast<double>(y));
        return p != nullptr;
    }
    if (type == "vec3") {
        auto* p = dynamic_cast<OFX::Double3DParam*>(handle);
        if (p) p->setValue(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
        return p != nullptr;
    }
    if (type == "color") {
        auto* p = dynamic_cast<OFX::RGBParam*>(handle);
        if (p) p->setValue(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
        return p != nullptr;
    }
    if (type == "color_rgba") {
        auto* p = dynamic_cast<OFX::RGBAParam*>(handle);
        if (p) {
            p->setValue(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
                        static_cast<double>(w));
        }
        return p != nullptr;
    }
    return false;  // types a preset does not set
}

// The type a framework parameter's value is read as, by the host parameter's kind; "" for kinds
// a preset does not set (vectors, colours, buttons).
std::string typeOfKind(OFX::Param* handle) {
    switch (handle->getType()) {
        case OFX::eStringParam: return "string";
        case OFX::eIntParam: return "int";
        case OFX::eChoiceParam: return "choice";
        case OFX::eDoubleParam: return "double";
        case OFX::eBooleanParam: return "bool";
        default: return std::string();
    }
}

bool isSetByPresets(const std::string& type) {
    static const char* const types[] = {"double", "float", "int",  "choice", "bool",  "string",
                                        "filepath", "vec2", "vec3", "color", "color_rgba"};
    for (const char* known : types) {
        if (type == known) return true;
    }
    return false;
}

// The declared limits of a number; null for other types.
const PresetRange* declaredRange(const ParameterDefinition& declared, PresetRange& range) {
    if (declared.type != "float" && declared.type != "double" && declared.type != "int") return nullptr;
    range.min = declared.minValue;
    range.max = declared.maxValue;
    return &range;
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

void warnSkipped(PresetReport& report, const std::string& name, const ParamValue& value, const std::string& why) {
    report.warning("Preset parameter '" + name + "' has the value '" + presetValueText(value) + "', " + why +
                   " - skipped");
}

void warnClamped(PresetReport& report, const std::string& name, const ParamValue& value, const ParamValue& clamped) {
    report.warning("Preset parameter '" + name + "' has the value '" + presetValueText(value) +
                   "', outside its range - clamped to " + presetValueText(clamped));
}

// What a preset action reports reaches the user through the host when the action ends, as one
// message a host shows: an error when the action failed, else a warning when values were not
// taken as written. The log says the same, but a log may be unwritable or shared by processes.
class UserReport {
public:
    explicit UserReport(OFX::ImageEffect& effect) : effect(effect) {}
    UserReport(const UserReport&) = delete;
    UserReport& operator=(const UserReport&) = delete;
    ~UserReport() {
        std::string text;
        for (const std::string& line : report.errors()) text += (text.empty() ? "" : "\n") + line;
        for (const std::string& line : report.warnings()) text += (text.empty() ? "WARNING: " : "\nWARNING: ") + line;
        if (text.empty()) return;
        try {
            effect.sendMessage(report.failed() ? OFX::Message::eMessageError : OFX::Message::eMessageWarning,
                               "orvix.preset", text);
        } catch (...) {
            // The log has it; a host that cannot show a message leaves the action as it ended.
        }
    }

    PresetReport report;

private:
    OFX::ImageEffect& effect;
};

// Why a preset never sets this name, whatever a file says; null when it may. The preset controls
// (setting one would start another load) and the names a save never writes: an audio file would
// start an analysis of a path the file chose, a status would show what is not loaded. A name the
// definition declares itself is the effect's own parameter, saved and so loaded too.
const char* neverLoadedReason(const std::string& name, const XMLEffectDefinition& definition) {
    if (isPresetControl(name)) return "is a preset control";
    if (name == "audio_file" || name == "audio_status") return "is never part of a preset";
    if (isPresetExcludedParameter(name) && !definition.hasParameter(name)) return "is never part of a preset";
    return nullptr;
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
    UserReport user(*this);
    PresetReport& report = user.report;
    // A load may come before the first render; a refresh it starts needs the handles.
    fetchParametersOnFirstUse();
    OFX::ChoiceParam* choice = hostChoice(*this, "factory_preset_list");
    if (choice == nullptr) {
        report.error("factory_preset_list parameter not found via OFX API");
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
        report.error("Factory preset list is out of date: option " + std::to_string(index) + " shows '" +
                     optionText(*choice, index) + "', which is not a preset in the folder - nothing loaded, list refreshed");
        refreshFactoryPresetList();
        return false;
    }

    const std::string path = orvix::os::joinPath(folder, name + ".xml");
    log.log(LOG_INFO, "Loading factory preset: %s", path.c_str());
    std::string fileEffect;
    std::string fileVersion;
    const PresetValueMap values = PresetManager::loadPresetFile(path, fileEffect, fileVersion, &report);
    if (values.empty()) {
        report.error("Failed to load factory preset or preset is empty");
        return false;
    }
    std::size_t applied = 0;
    {
        OFX::ScopedEditBlock undo(*this, "Load factory preset");
        applied = applyPresetValues(values, &report);
        if (applied > 0) selectOption(*this, "preset_list", 0);
    }
    if (applied == 0) {
        report.error("Factory preset '" + name + "' has no value this effect takes - nothing loaded");
        return false;
    }
    log.log(LOG_INFO, "Factory preset loaded: %s (%zu parameters applied)", name.c_str(), applied);
    return true;
}

bool GenericEffect::loadPreset() {
    Logger& log = Logger::getInstance();
    UserReport user(*this);
    PresetReport& report = user.report;
    // A load may come before the first render; a refresh it starts needs the handles.
    fetchParametersOnFirstUse();
    const std::string folder = userFolder(definition);
    if (folder.empty()) {
        // Without a folder a typed name would be read relative to the host's working folder.
        report.error("No user preset folder - nothing loaded");
        return false;
    }
    std::string name;
    if (OFX::ChoiceParam* choice = hostChoice(*this, "preset_list")) {
        const int index = choice->getValue();
        if (index >= 2) {
            name = shownPresetName(*choice, index, folder);
            if (name.empty()) {
                report.error("Preset list is out of date: option " + std::to_string(index) + " shows '" +
                             optionText(*choice, index) +
                             "', which is not a preset in the folder - nothing loaded, list refreshed");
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
            report.error("No preset selected - choose from dropdown or enter name");
            return false;
        }
        name = presetNameWithoutExtension(text);
        const std::string problem = presetNameProblem(name);
        if (!problem.empty()) {
            report.error("Invalid preset name '" + text + "': " + problem + " - nothing loaded");
            return false;
        }
    }

    const std::string path = orvix::os::joinPath(folder, name + ".xml");
    log.log(LOG_INFO, "Loading preset from: %s", path.c_str());
    std::string fileEffect;
    std::string fileVersion;
    const PresetValueMap values = PresetManager::loadPresetFile(path, fileEffect, fileVersion, &report);
    if (values.empty()) {
        report.error("Failed to load preset or preset is empty: " + path);
        return false;
    }
    if (fileEffect != definition.getName()) {
        log.log(LOG_INFO, "Preset was created for '%s' but loading into '%s' - some parameters may not apply",
                fileEffect.c_str(), definition.getName().c_str());
    }
    std::size_t applied = 0;
    {
        OFX::ScopedEditBlock undo(*this, "Load preset");
        applied = applyPresetValues(values, &report);
        if (applied > 0) selectOption(*this, "factory_preset_list", 0);
    }
    if (applied == 0) {
        report.error("Preset '" + name + "' has no value this effect takes - nothing loaded");
        return false;
    }
    log.log(LOG_INFO, "Preset loaded: %s (%zu parameters applied)", path.c_str(), applied);
    return true;
}

bool GenericEffect::savePreset() {
    Logger& log = Logger::getInstance();
    UserReport user(*this);
    PresetReport& report = user.report;
    // The handles are normally fetched by the first render; a user may save before any.
    fetchParametersOnFirstUse();
    auto* nameField = dynamic_cast<OFX::StringParam*>(takeFetchedParameter("preset_name"));
    if (nameField == nullptr) {
        report.error("preset_name parameter not found");
        return false;
    }
    const std::string typed = nameField->getValue();
    if (typed.empty()) {
        report.error("No preset name specified - enter a name in 'Save As' field");
        return false;
    }
    const std::string name = presetNameWithoutExtension(typed);
    const std::string problem = presetNameProblem(name);
    if (!problem.empty()) {
        report.error("Invalid preset name '" + typed + "': " + problem + " - nothing saved");
        return false;
    }

    const std::string folder = userFolder(definition);
    if (folder.empty()) {
        report.error("No user preset folder - nothing saved");
        return false;
    }
    const std::string path = orvix::os::joinPath(folder, name + ".xml");
    log.log(LOG_INFO, "Saving preset to: %s", path.c_str());
    const PresetValueMap values = collectPresetValues();
    if (!PresetManager::savePresetFile(path, definition.getName(), definition.getVersion(), values, definition,
                                       &report)) {
        return false;
    }

    refreshPresetListSelecting(name);
    selectOption(*this, "factory_preset_list", 0);
    probeAndHealChoices();
    return true;
}

void GenericEffect::deletePreset() {
    Logger& log = Logger::getInstance();
    UserReport user(*this);
    PresetReport& report = user.report;
    fetchParametersOnFirstUse();
    if (auto* factory = dynamic_cast<OFX::ChoiceParam*>(takeFetchedParameter("factory_preset_list"))) {
        if (factory->getValue() >= 1) {
            // Nothing is deleted: to the user that is a refusal, whichever list was chosen last.
            report.error("Cannot delete factory presets - select a user preset to delete");
            return;
        }
    }
    auto* list = dynamic_cast<OFX::ChoiceParam*>(takeFetchedParameter("preset_list"));
    if (list == nullptr) {
        report.error("preset_list parameter not found");
        return;
    }
    const int index = list->getValue();
    if (index < 2) {
        report.error("No user preset selected - choose a preset from 'My Presets' dropdown first");
        return;
    }
    // Only the file the user sees selected is ever deleted.
    const std::string folder = userFolder(definition);
    if (folder.empty()) {
        report.error("No user preset folder - nothing deleted");
        return;
    }
    const std::string name = shownPresetName(*list, index, folder);
    if (name.empty()) {
        report.error("Preset list is out of date: option " + std::to_string(index) + " shows '" +
                     optionText(*list, index) + "', which is not a preset in the folder - nothing deleted, list refreshed");
        refreshPresetList();
        return;
    }
    const std::string path = orvix::os::joinPath(folder, name + ".xml");
    if (orvix::os::removeFile(path)) {
        log.log(LOG_INFO, "Deleted preset: %s", name.c_str());
        refreshPresetList();
    } else {
        report.error("Failed to delete preset: " + path);
    }
}

void GenericEffect::loadDefaults() {
    Logger& log = Logger::getInstance();
    UserReport user(*this);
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
    // A declared type the host shows no parameter for (a vec4) has no value to reset: it is no
    // value skipped.
    for (auto entry = values.begin(); entry != values.end();) {
        entry = paramExists(entry->first) ? std::next(entry) : values.erase(entry);
    }
    std::size_t applied = 0;
    {
        OFX::ScopedEditBlock undo(*this, "Load defaults");
        applied = applyPresetValues(values, &user.report);
    }
    log.log(LOG_INFO, "Default values loaded: %zu parameters reset", applied);
}

std::size_t GenericEffect::applyPresetValues(const PresetValueMap& values, PresetReport* report) {
    Logger& log = Logger::getInstance();
    PresetReport unshown;
    PresetReport& out = report != nullptr ? *report : unshown;
    fetchParametersOnFirstUse();
    std::map<std::string, OFX::Param*> handles;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        handles = fetchedParams;
    }
    // Every value that is not applied is said, with why: a value dropped in silence looks to the
    // user like one the effect took.
    std::size_t applied = 0;
    for (const auto& [name, value] : values) {
        if (const char* reason = neverLoadedReason(name, definition)) {
            out.warning("Preset parameter '" + name + "' " + reason + " - skipped");
            continue;
        }
        const auto found = handles.find(name);
        if (found == handles.end()) {
            out.warning("Preset parameter '" + name + "' not found in effect - skipped");
            continue;
        }
        OFX::Param* handle = found->second;
        const bool declared = definition.hasParameter(name);
        const ParameterDefinition* declaration = declared ? &definition.getParameter(name) : nullptr;
        const std::string type = declared ? declaration->type : typeOfKind(handle);
        if (!isSetByPresets(type)) {
            out.warning("Preset parameter '" + name + "' is a parameter a preset does not set - skipped");
            continue;
        }
        PresetRange range;
        const FittedPresetValue fitted =
            fitPresetValue(type, value, declared ? declaredRange(*declaration, range) : nullptr);
        if (fitted.outcome == FittedPresetValue::Outcome::Refused) {
            warnSkipped(out, name, value, fitted.refusal);
            continue;
        }
        if (type == "choice") {
            // The host would be handed an option its list does not have.
            const int index = fitted.value.asInt();
            const bool showable = declared ? index >= 0 && static_cast<std::size_t>(index) < declaration->options.size()
                                           : isShowableOption(index, hostOptionCount(handle));
            if (!showable) {
                warnSkipped(out, name, value, "which is not an option of its list");
                continue;
            }
        }
        if (fitted.textAfterNumber) {
            out.warning("Preset parameter '" + name + "' has the value '" + presetValueText(value) + "', read as " +
                        presetValueText(fitted.value) + " - the text after the number is ignored");
        }
        if (fitted.outcome == FittedPresetValue::Outcome::Clamped) warnClamped(out, name, value, fitted.value);
        try {
            if (setDeclared(handle, type, fitted.value)) {
                ++applied;
            } else {
                warnSkipped(out, name, value, "which the host parameter cannot take");
            }
        } catch (const std::exception& error) {
            // A value the host refuses keeps its current setting.
            if (!declared) log.log(LOG_ERROR, "Failed to apply preset parameter '%s': %s", name.c_str(), error.what());
            warnSkipped(out, name, value, "which the host refused");
        } catch (...) {
            warnSkipped(out, name, value, "which the host refused");
        }
    }
    return applied;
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
