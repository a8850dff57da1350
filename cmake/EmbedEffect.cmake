# Script mode: writes a C++ source holding an effect definition as a byte array.
# Inputs: INPUT (XML file), OUTPUT (.cpp), EFFECT_ID.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR byte_count "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
set(xml_path "C:/Program Files/Common Files/OFX/Plugins/${EFFECT_ID}.ofx.bundle/Contents/effects/${EFFECT_ID}.xml")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"plugin/EmbeddedEffect.h\"

namespace {
const char kDefinition[${byte_count} + 1] = {
    ${bytes}'\\0'};
}

namespace EmbeddedEffect {
const char* definitionText() { return kDefinition; }
const char* effectId() { return \"${EFFECT_ID}\"; }
const char* xmlPath() { return \"${xml_path}\"; }
}  // namespace EmbeddedEffect
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
