// libFuzzer harness for the effect definition reader: any text must give true or false, never
// a crash, a hang or an exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "definition/XMLEffectDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    XMLEffectDefinition definition;
    if (definition.parseFromEmbeddedXML(text.c_str())) {
        definition.synthesizeDefaultPages();
        for (const ParameterDefinition& parameter : definition.getParameters()) {
            definition.getParameterColumnWidth(parameter.name);
            definition.getParameter(parameter.name);
        }
    }
    return 0;
}
