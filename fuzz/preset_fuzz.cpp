// libFuzzer harness for the preset file reader: any bytes must load as a (possibly empty) preset,
// never a crash, a hang or an exception; what loads must write back and load again. Every value
// read is also fitted to every parameter type, with and without a declared range: what fits is
// of the kind the type is set with and holds only finite numbers, and a refusal says why.
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "definition/XMLEffectDefinition.h"
#include "presets/PresetManager.h"
#include "presets/PresetValueFit.h"

namespace {

// A definition declaring one parameter of each type a preset carries, so values read under
// declared names go through the declared-type encodings on the way back.
const XMLEffectDefinition& definition() {
    static XMLEffectDefinition* parsed = [] {
        auto* d = new XMLEffectDefinition();
        d->parseFromEmbeddedXML(
            "<effect name='Fuzz' version='1'><context>filter</context><inputs><source name='Source'/></inputs>"
            "<parameters>"
            "<parameter name='f' type='float'/><parameter name='d' type='double'/><parameter name='i' type='int'/>"
            "<parameter name='b' type='bool'/><parameter name='c' type='choice'><option value='a'/></parameter>"
            "<parameter name='s' type='string'/><parameter name='p' type='filepath'/>"
            "<parameter name='v2' type='vec2'/><parameter name='v3' type='vec3'/><parameter name='rgb' type='color'/>"
            "<parameter name='rgba' type='color_rgba'/><parameter name='k' type='curve'/>"
            "</parameters><pipeline><process name='main'><cuda file='orvix_main.cu'/></process></pipeline>"
            "</effect>");
        return d;
    }();
    return *parsed;
}

bool finite(const ParamValue& value) {
    float x = 0, y = 0, z = 0, w = 0;
    switch (value.getType()) {
        case ParamValue::Double: return std::isfinite(value.asDouble());
        case ParamValue::Vec2: value.getVec2(x, y); break;
        case ParamValue::Vec3: value.getVec3(x, y, z); break;
        case ParamValue::Vec4: value.getVec4(x, y, z, w); break;
        default: return true;
    }
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

void fitEverywhere(const ParamValue& value) {
    static const struct {
        const char* type;
        ParamValue::Type kind;
    } kTypes[] = {{"float", ParamValue::Double}, {"double", ParamValue::Double}, {"int", ParamValue::Int},
                  {"choice", ParamValue::Int},   {"bool", ParamValue::Bool},     {"string", ParamValue::String},
                  {"filepath", ParamValue::String}, {"vec2", ParamValue::Vec2},  {"vec3", ParamValue::Vec3},
                  {"color", ParamValue::Vec3},   {"vec4", ParamValue::Vec4},     {"color_rgba", ParamValue::Vec4}};
    const PresetRange unit{0.0, 1.0};
    const PresetRange wide{-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    const PresetRange* ranges[] = {nullptr, &unit, &wide};
    for (const auto& type : kTypes) {
        for (const PresetRange* range : ranges) {
            const FittedPresetValue fitted = fitPresetValue(type.type, value, range);
            if (fitted.outcome == FittedPresetValue::Outcome::Refused) {
                if (fitted.refusal.empty()) __builtin_trap();
                continue;
            }
            if (fitted.value.getType() != type.kind || !finite(fitted.value)) __builtin_trap();
            presetValueText(fitted.value);
        }
    }
    if (fitPresetValue("curve", value, nullptr).outcome != FittedPresetValue::Outcome::Refused) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string effect, version;
    const PresetValueMap values = PresetManager::parsePresetXML(text, effect, version);
    for (const auto& entry : values) {
        entry.second.toString();
        fitEverywhere(entry.second);
    }
    const std::string written = PresetManager::buildPresetXML(effect, version, values, definition());
    std::string effectAgain, versionAgain;
    PresetManager::parsePresetXML(written, effectAgain, versionAgain);
    return 0;
}
