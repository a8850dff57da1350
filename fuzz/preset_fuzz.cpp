// libFuzzer harness for the preset file reader: any bytes must load as a (possibly empty) preset,
// never a crash, a hang or an exception; what loads must write back and load again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "definition/XMLEffectDefinition.h"
#include "presets/PresetManager.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string effect, version;
    const PresetValueMap values = PresetManager::parsePresetXML(text, effect, version);
    for (const auto& entry : values) entry.second.toString();
    const std::string written = PresetManager::buildPresetXML(effect, version, values, definition());
    std::string effectAgain, versionAgain;
    PresetManager::parsePresetXML(written, effectAgain, versionAgain);
    return 0;
}
