#pragma once
// What a preset value becomes for a parameter of a given type. A hand-edited or shared preset
// may write anything: "nan" as text for a float, one number for a colour, 1e39 for a component
// that passes through single precision. Whatever form the file used, the value is read by the
// same rules into exactly what the parameter holds, and nothing that reaches the host is not a
// finite number; a value that cannot be read so is refused with the reason.

#include <string>

#include "core/ParamValue.h"

// The limits of a declared number.
struct PresetRange {
    double min = 0.0;
    double max = 0.0;
};

struct FittedPresetValue {
    enum class Outcome { Fits, Clamped, Refused };
    Outcome outcome = Outcome::Refused;
    // Fits and Clamped: of the kind the type is set with (Double, Int, Bool, String, Vec2-Vec4),
    // vector components already narrowed to single precision.
    ParamValue value;
    // Refused: why, to follow "has the value '...', " in a message ("which is not a number").
    std::string refusal;
    // Text held a number followed by other text, which was ignored: the user is told.
    bool textAfterNumber = false;
};

// `type` is a declared type ("float", "double", "int", "choice", "bool", "string", "filepath",
// "vec2", "vec3", "color", "vec4", "color_rgba"); any other is refused. Numbers follow one rule
// whatever their kind or type: text is read like a number written in the file, ints are
// truncated toward zero, and `range` (null: the host keeps the limits) clamps floats and ints,
// also a number written beyond the double range; an int is clamped to 32 bits in any case.
FittedPresetValue fitPresetValue(const std::string& type, const ParamValue& value, const PresetRange* range);

// The value as a preset file writes it, for messages: 10 significant digits, vectors joined by
// ",", text as it is.
std::string presetValueText(const ParamValue& value);
