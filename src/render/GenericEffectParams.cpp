// Parameter handles (fetched once, on the first render) and the per-frame parameter values.

#include <functional>
#include <utility>

#include "core/Logger.h"
#include "render/GenericEffect.h"

namespace {

using Fetcher = std::function<OFX::Param*(OFX::ImageEffect&, const std::string&)>;

// How a definition type is fetched, and the message when the host throws.
struct HandleKind {
    // The definition's type string, compared exactly and case-sensitively, so "Double" or "vec4"
    // matches no entry.
    const char* type;
    // A printf format that takes the parameter's name first and then the exception's message.
    const char* failureFormat;
    // Called with the effect and the parameter's name; it returns the host's handle, which may be
    // null, or throws.
    Fetcher fetch;
};

// Built once, on the first call, as a function-local static, and returned by reference, so the
// pointers that findHandleKind hands out stay valid for the rest of the program. "float" and
// "filepath" have no fetch of their own: they reuse the double and string fetches, so a "float"
// parameter needs a double parameter of that name on the host, and its failure message also says
// "double".
const std::vector<HandleKind>& handleKinds() {
    static const std::vector<HandleKind> kinds = {
        {"double", "Failed to fetch double param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchDoubleParam(n); }},
        {"float", "Failed to fetch double param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchDoubleParam(n); }},
        {"int", "Failed to fetch int param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchIntParam(n); }},
        {"bool", "Failed to fetch bool param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchBooleanParam(n); }},
        {"string", "Failed to fetch string param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchStringParam(n); }},
        {"choice", "Failed to fetch choice param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchChoiceParam(n); }},
        {"color", "Failed to fetch color param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchRGBParam(n); }},
        {"vec2", "Failed to fetch vec2 param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchDouble2DParam(n); }},
        {"vec3", "Failed to fetch vec3 param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchDouble3DParam(n); }},
        {"color_rgba", "Failed to fetch color_rgba param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchRGBAParam(n); }},
        {"filepath", "Failed to fetch filepath param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchStringParam(n); }},
        {"pushbutton", "Failed to fetch pushbutton param %s: %s",
         [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchPushButtonParam(n); }},
    };
    return kinds;
}

// A linear scan that returns the first entry whose type matches. Unknown types such as "curve"
// give nullptr, which fetchParameters logs as unsupported before moving on to the next parameter.
const HandleKind* findHandleKind(const std::string& type) {
    for (const HandleKind& kind : handleKinds()) {
        if (type == kind.type) return &kind;
    }
    return nullptr;
}

// The names of the per-slot audio controls, in fetch order, with how each is fetched.
struct SlotParameter {
    // Joined to "_" and the slot number at fetch time, so "audio_stem" becomes "audio_stem_1",
    // "audio_stem_2", and so on.
    const char* baseName;
    Fetcher fetch;
};

// The three Fetcher locals are copied into the static vector only on the first call; later calls
// build them and throw them away. The order matters: fetchParameters wraps a whole slot in one
// try, so a throw at one name leaves every later name of that slot unfetched.
const std::vector<SlotParameter>& slotParameters() {
    const Fetcher choice = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchChoiceParam(n); };
    const Fetcher number = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchDoubleParam(n); };
    const Fetcher flag = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchBooleanParam(n); };
    static const std::vector<SlotParameter> parameters = {
        {"audio_stem", choice},       {"audio_source", choice},      {"audio_target", choice},
        {"audio_operator", choice},   {"audio_amplitude", number},   {"audio_offset", number},
        {"audio_delay", number},      {"audio_threshold", number},   {"audio_smoothing", number},
        {"audio_mute", flag},         {"audio_autolevel", flag},     {"audio_autolevel_window", number},
        {"audio_envelope", flag},     {"audio_attack", number},      {"audio_decay", number},
        {"audio_spring_enable", flag}, {"audio_spring", number},     {"audio_damping", number},
    };
    return parameters;
}

// The value of the first component named `name`, scanning in order (a later one wins).
double componentDefault(const ParameterDefinition& parameter, const char* name, double fallback) {
    // When no component carries the name, the fallback comes back unchanged; for example, a
    // color_rgba without an "a" component gets alpha 1.0.
    double value = fallback;
    for (const VectorComponent& component : parameter.components) {
        if (component.name == name) value = component.defaultValue;
    }
    return value;
}

}  // namespace

// Fetches the declared parameters, the preset controls, and then the optional audio controls, in
// that order. Each handle goes into fetchedParams by assignment, so a name fetched twice takes its
// later handle, and entries from an earlier call stay in place. A null handle or a throw leaves
// its name absent, which getParameterValue later answers with the declared default.
void GenericEffect::fetchParameters() {
    Logger& log = Logger::getInstance();
    log.debug("Fetching parameters lazily");

    // Handles are gathered first and published under the lock afterwards: the host is never
    // called, and nothing is logged, while paramMutex is held.
    std::vector<std::pair<std::string, OFX::Param*>> fetched;
    // Null handles are dropped here, so hasFetchedParameter and getParameterValue only ever see
    // usable pointers.
    auto keep = [&fetched](const std::string& name, OFX::Param* handle) {
        if (handle != nullptr) fetched.emplace_back(name, handle);
    };

    for (const ParameterDefinition& parameter : definition.getParameters()) {
        const HandleKind* kind = findHandleKind(parameter.type);
        if (kind == nullptr) {
            log.log(LOG_ERROR, "Unsupported parameter type: %s", parameter.type.c_str());
            continue;
        }
        // A separate try for each parameter: one that the host refuses costs only itself, and the
        // rest are still fetched.
        try {
            keep(parameter.name, kind->fetch(*this, parameter.name));
        } catch (const std::exception& error) {
            log.log(LOG_ERROR, kind->failureFormat, parameter.name.c_str(), error.what());
        }
    }

    // The preset choice lists, unlike the preset buttons below, are logged as errors when missing.
    for (const char* name : {"preset_list", "factory_preset_list"}) {
        try {
            keep(name, fetchChoiceParam(name));
        } catch (const std::exception& error) {
            log.log(LOG_ERROR, "Failed to fetch %s: %s", name, error.what());
        }
    }

    try {
        // A null return is logged apart from a throw, so the two failures can be told apart in the
        // log.
        OFX::StringParam* presetName = fetchStringParam("preset_name");
        if (presetName != nullptr) {
            keep("preset_name", presetName);
            log.log(LOG_INFO, "Successfully fetched preset_name parameter");
        } else {
            log.log(LOG_ERROR, "fetchStringParam('preset_name') returned null");
        }
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "Failed to fetch preset_name: %s", error.what());
    }

    // Missing preset buttons are logged only at debug level, so their absence is not treated as an
    // error.
    for (const char* name : {"load_preset", "delete_preset", "save_preset"}) {
        try {
            keep(name, fetchPushButtonParam(name));
        } catch (const std::exception& error) {
            log.debug("Failed to fetch %s: %s", name, error.what());
        }
    }

    // A slot count of zero or less skips every audio control, the global ones included.
    const int slotCount = definition.audioReactive.slots;
    if (slotCount >= 1) {
        auto fetchQuietly = [&](const std::string& name, const Fetcher& fetch) {
            try {
                keep(name, fetch(*this, name));
            } catch (const std::exception&) {
                // Global audio controls are optional: a host without one simply lacks it.
            }
        };
        const Fetcher text = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchStringParam(n); };
        const Fetcher integer = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchIntParam(n); };
        const Fetcher flag = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchBooleanParam(n); };
        const Fetcher number = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchDoubleParam(n); };
        const Fetcher choice = [](OFX::ImageEffect& e, const std::string& n) -> OFX::Param* { return e.fetchChoiceParam(n); };
        fetchQuietly("audio_file", text);
        fetchQuietly("audio_timeline_offset", integer);
        fetchQuietly("audio_show_monitor", flag);
        fetchQuietly("audio_mute_all", flag);
        // Four tap tracks are fetched, "audio_tap_track_1" through "audio_tap_track_4", whatever
        // the slot count.
        for (int track = 1; track <= 4; ++track) {
            fetchQuietly("audio_tap_track_" + std::to_string(track), number);
        }
        fetchQuietly("stem_model", choice);
        fetchQuietly("audio_status", text);

        // Slots are numbered from 1 to slotCount. If, for example, "audio_delay_2" throws, the
        // handles of slot 2 kept before it stay, the rest of slot 2 is skipped, and slot 3 is
        // still fetched.
        for (int slot = 1; slot <= slotCount; ++slot) {
            try {
                for (const SlotParameter& parameter : slotParameters()) {
                    const std::string name = std::string(parameter.baseName) + "_" + std::to_string(slot);
                    keep(name, parameter.fetch(*this, name));
                }
            } catch (const std::exception& error) {
                log.log(LOG_ERROR, "Failed to fetch audio slot %d params: %s", slot, error.what());
            }
        }
        log.log(LOG_INFO, "Fetched audio reactive params (%d slots)", slotCount);
    }

    std::size_t total = 0;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (auto& entry : fetched) fetchedParams[entry.first] = entry.second;
        // The count covers every entry in the map, including those kept from earlier calls, not
        // only this call's handles.
        total = fetchedParams.size();
    }
    log.debug("Fetched %d parameters (including framework params)", static_cast<int>(total));
}

// True only once fetchParameters has published a non-null handle under this exact name.
bool GenericEffect::hasFetchedParameter(const std::string& name) {
    std::lock_guard<std::mutex> lock(paramMutex);
    return fetchedParams.count(name) != 0;
}

// The value that a parameter reads as when its handle is missing, of the wrong kind, or throws on
// read; the shape follows the declared type.
ParamValue GenericEffect::defaultParameterValue(const ParameterDefinition& parameter) {
    const std::string& type = parameter.type;
    if (type == "double" || type == "float") return ParamValue(parameter.defaultValue);
    if (type == "int" || type == "choice") {
        // Truncated toward zero, as the host was given it; kept inside the int range.
        const double value = parameter.defaultValue;
        // NaN is the only value that compares unequal to itself, and it becomes 0 because its cast
        // to int would be undefined.
        if (!(value == value)) return ParamValue(0);
        // Out-of-range values are clamped before the cast: 1e10 gives 2147483647, while 3.9 gives
        // 3 and -3.9 gives -3.
        if (value >= 2147483647.0) return ParamValue(2147483647);
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int, so its
        // negation would not be an int either.
        if (value <= -2147483648.0) return ParamValue(static_cast<int>(-2147483647 - 1));
        return ParamValue(static_cast<int>(value));
    }
    if (type == "bool") return ParamValue(parameter.defaultBool);
    if (type == "string") return ParamValue(parameter.defaultString);
    if (type == "vec2") {
        return ParamValue(componentDefault(parameter, "x", 0.0), componentDefault(parameter, "y", 0.0));
    }
    if (type == "vec3") {
        return ParamValue(componentDefault(parameter, "x", 0.0), componentDefault(parameter, "y", 0.0),
                          componentDefault(parameter, "z", 0.0));
    }
    if (type == "color") {
        return ParamValue(componentDefault(parameter, "r", 0.0), componentDefault(parameter, "g", 0.0),
                          componentDefault(parameter, "b", 0.0));
    }
    if (type == "color_rgba") {
        return ParamValue(componentDefault(parameter, "r", 0.0), componentDefault(parameter, "g", 0.0),
                          componentDefault(parameter, "b", 0.0), componentDefault(parameter, "a", 1.0));
    }
    return ParamValue();  // types without a value ("filepath", "pushbutton", "curve", ...)
}

// The handle is copied under paramMutex and the host is read after the lock is released, so a slow
// host read never blocks other lookups.
ParamValue GenericEffect::getParameterValue(const std::string& name, double time) {
    Logger& log = Logger::getInstance();
    OFX::Param* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        const auto found = fetchedParams.find(name);
        if (found != fetchedParams.end()) handle = found->second;
    }
    if (handle == nullptr) {
        log.log(LOG_ERROR, "Parameter %s not found", name.c_str());
        // A declared parameter the host did not give keeps its place with the author's default.
        if (definition.hasParameter(name)) return defaultParameterValue(definition.getParameter(name));
        return ParamValue();
    }

    // The declared type, not the handle's own kind, chooses the branch; a mismatch falls through
    // to the log after the try.
    const ParameterDefinition& parameter = definition.getParameter(name);
    const std::string& type = parameter.type;
    // Any exception from a host read returns the declared default instead of propagating into the
    // render.
    try {
        if (type == "double" || type == "float") {
            // dynamic_cast gives null when the host's handle is of another class; the branch then
            // ends without returning.
            if (auto* p = dynamic_cast<OFX::DoubleParam*>(handle)) return ParamValue(p->getValueAtTime(time));
        } else if (type == "int") {
            if (auto* p = dynamic_cast<OFX::IntParam*>(handle)) return ParamValue(p->getValueAtTime(time));
        } else if (type == "choice") {
            if (auto* p = dynamic_cast<OFX::ChoiceParam*>(handle)) return ParamValue(p->getValueAtTime(time));
        } else if (type == "bool") {
            if (auto* p = dynamic_cast<OFX::BooleanParam*>(handle)) return ParamValue(p->getValueAtTime(time));
        } else if (type == "string") {
            if (auto* p = dynamic_cast<OFX::StringParam*>(handle)) return ParamValue(p->getValueAtTime(time));
        } else if (type == "vec2") {
            if (auto* p = dynamic_cast<OFX::Double2DParam*>(handle)) {
                double x = 0.0, y = 0.0;
                p->getValueAtTime(time, x, y);
                return ParamValue(x, y);
            }
        } else if (type == "vec3") {
            if (auto* p = dynamic_cast<OFX::Double3DParam*>(handle)) {
                double x = 0.0, y = 0.0, z = 0.0;
                p->getValueAtTime(time, x, y, z);
                return ParamValue(x, y, z);
            }
        } else if (type == "color") {
            if (auto* p = dynamic_cast<OFX::RGBParam*>(handle)) {
                double r = 0.0, g = 0.0, b = 0.0;
                p->getValueAtTime(time, r, g, b);
                return ParamValue(r, g, b);
            }
        } else if (type == "color_rgba") {
            if (auto* p = dynamic_cast<OFX::RGBAParam*>(handle)) {
                double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
                p->getValueAtTime(time, r, g, b, a);
                return ParamValue(r, g, b, a);
            }
        } else {
            log.log(LOG_ERROR, "Unsupported parameter type: %s", type.c_str());
            return ParamValue();
        }
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "Failed to read parameter %s: %s", name.c_str(), error.what());
        return defaultParameterValue(parameter);
    }
    // The host holds a parameter of this name but of another kind than declared.
    log.log(LOG_ERROR, "Parameter %s is not of its declared type %s", name.c_str(), type.c_str());
    return defaultParameterValue(parameter);
}

// A fresh map holding one entry per declared parameter at the given time.
FrameParameterMap GenericEffect::buildFrameParameterMap(double time) {
    FrameParameterMap parameters;
    updateFrameParameterMap(time, parameters);
    return parameters;
}

// Each declared name's value is assigned in place, so reusing one map across frames overwrites
// those names rather than rebuilding the map.
void GenericEffect::updateFrameParameterMap(double time, FrameParameterMap& parameters) {
    for (const ParameterDefinition& parameter : definition.getParameters()) {
        parameters[parameter.name] = getParameterValue(parameter.name, time);
    }
}

// Without a transition handle, or when the read throws, 0.0 is returned; runFinalProcessing then
// treats the frame as before the midpoint and blends from "SourceFrom".
double GenericEffect::getHostTransitionValue(double time) {
    if (transitionParam == nullptr) return 0.0;
    try {
        return transitionParam->getValueAtTime(time);
    } catch (const std::exception& error) {
        Logger::getInstance().log(LOG_ERROR, "Failed to read Transition param: %s", error.what());
        return 0.0;
    }
}
