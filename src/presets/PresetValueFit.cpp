/*
 * Fits a value to a parameter of a declared type: fitPresetValue picks a helper by the type text,
 * and the helper returns either the value the parameter can take, marked Clamped when a limit
 * moved it, or a refusal saying why. Text is read by the same number rule as the file reader, and
 * presetValueText writes a value back as the text that the warnings show.
 */
#include "presets/PresetValueFit.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/NumberText.h"
#include "presets/PresetManager.h"
#include "presets/PresetNumbers.h"

namespace {

using Outcome = FittedPresetValue::Outcome;

// Only the refusal is set; the outcome stays at the struct's default.
FittedPresetValue refused(std::string why) {
    FittedPresetValue fitted;
    fitted.refusal = std::move(why);
    return fitted;
}

FittedPresetValue fits(const ParamValue& value, bool clamped = false) {
    FittedPresetValue fitted;
    fitted.outcome = clamped ? Outcome::Clamped : Outcome::Fits;
    fitted.value = value;
    return fitted;
}

// fitVector compares a helper's reason with kNotFinite by its text, so changing this wording
// changes which reason fitVector passes on.
const char* const kNotANumber = "which is not a number";
const char* const kNotFinite = "which is not a finite number";

// A number as text: read like a number written in the file.
struct TextNumber {
    double number = 0.0;
    bool tooLarge = false;         // beyond the double range: number is infinity of its sign
    bool textAfterNumber = false;
};

// False with the reason when the text holds no number that can be used.
bool numberFromText(const std::string& text, TextNumber& out, std::string& why) {
    const PresetNumberText read = readPresetNumber(text);
    switch (read.kind) {
        case PresetNumberText::Kind::None: why = kNotANumber; return false;
        case PresetNumberText::Kind::NotFinite: why = kNotFinite; return false;
        // A number beyond the double range still counts: its infinity is clamped later, or it is
        // refused for a float without limits.
        case PresetNumberText::Kind::TooLarge: out.tooLarge = true; break;
        case PresetNumberText::Kind::Number: break;
    }
    out.number = read.value;
    out.textAfterNumber = read.textAfterNumber;
    return true;
}

// A String is read as if it were written in the file; a Bool, a vector or any other type is not a
// number.
bool scalarNumber(const ParamValue& value, TextNumber& out, std::string& why) {
    switch (value.getType()) {
        case ParamValue::Double: out.number = value.asDouble(); return true;
        case ParamValue::Int: out.number = value.asInt(); return true;
        case ParamValue::String: return numberFromText(value.toString(), out, why);
        default: why = kNotANumber; return false;
    }
}

FittedPresetValue fitNumber(const ParamValue& value, bool integer, const PresetRange* range) {
    TextNumber read;
    std::string why;
    if (!scalarNumber(value, read, why)) return refused(why);
    double number = read.number;
    // A Double or a String that spells infinity or NaN is refused here, while a too-large numeral
    // goes on to be clamped: "1e400" for an int limited to 0..100 becomes 100, Clamped.
    if (!std::isfinite(number) && !read.tooLarge) return refused(kNotFinite);
    if (integer) number = std::trunc(number);
    bool clamped = false;
    bool limited = false;
    // A range whose min exceeds its max, or that holds NaN, fails this test and leaves the number
    // unlimited.
    if (range != nullptr && range->min <= range->max) {
        // An int's limits are declared to the host cut toward zero, as its default is.
        const double low = integer ? std::trunc(range->min) : range->min;
        const double high = integer ? std::trunc(range->max) : range->max;
        limited = low <= high;
        if (limited && number < low) number = low, clamped = true;
        if (limited && number > high) number = high, clamped = true;
    }
    FittedPresetValue fitted;
    if (!integer) {
        // A number beyond the double range has no value of its own to give a parameter whose
        // limits the host keeps.
        if (!std::isfinite(number)) return refused("which is too large for a number");
        fitted = fits(ParamValue(number), clamped);
    } else {
        // The int32 bounds apply even when a range allows more: "3e9" with no range becomes
        // 2147483647, Clamped, where the file reader keeps the numeral instead.
        if (number < -2147483648.0) number = -2147483648.0, clamped = true;
        if (number > 2147483647.0) number = 2147483647.0, clamped = true;
        fitted = fits(ParamValue(static_cast<int>(number)), clamped);
    }
    // This is carried so the caller can say that the text after the number was ignored.
    fitted.textAfterNumber = read.textAfterNumber;
    return fitted;
}

FittedPresetValue fitBool(const ParamValue& value) {
    const char* const why = "which is not true or false";
    // Text and numbers take only the spellings the writer uses and their 0/1 twins: "yes", "TRUE"
    // and 0.5 are refused.
    switch (value.getType()) {
        case ParamValue::Bool: return fits(value);
        case ParamValue::String: {
            const std::string text = value.toString();
            if (text == "true" || text == "1") return fits(ParamValue(true));
            if (text == "false" || text == "0") return fits(ParamValue(false));
            return refused(why);
        }
        case ParamValue::Int:
        case ParamValue::Double: {
            const double number = value.asDouble();
            if (number == 0.0 || number == 1.0) return fits(ParamValue(number == 1.0));
            return refused(why);
        }
        default: return refused(why);
    }
}

// Non-vector types count 0, so fitVector refuses them and presetValueText writes them as empty
// text.
std::size_t componentCount(ParamValue::Type kind) {
    switch (kind) {
        case ParamValue::Vec2: return 2;
        case ParamValue::Vec3: return 3;
        case ParamValue::Vec4: return 4;
        default: return 0;
    }
}

FittedPresetValue fitVector(const ParamValue& value, std::size_t count) {
    const std::string why = "which is not " + std::to_string(count) + " numbers";
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    bool textAfterNumber = false;
    if (value.getType() == ParamValue::String) {
        const std::vector<std::string> pieces = PresetManager::splitString(value.toString(), ',');
        // Extra pieces are ignored; a piece that is not a number gives "not N numbers", and an
        // infinite or NaN one gives "not a finite number".
        if (pieces.size() < count) return refused(why);
        for (std::size_t i = 0; i < count; ++i) {
            TextNumber read;
            std::string reason;
            if (!numberFromText(pieces[i], read, reason)) return refused(reason == kNotFinite ? kNotFinite : why);
            c[i] = read.number;
            textAfterNumber = textAfterNumber || read.textAfterNumber;
        }
    } else {
        // A larger vector may fill a smaller one and drop its last components; a Vec2 cannot fill
        // a vec3.
        if (componentCount(value.getType()) < count) return refused(why);
        float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        value.getVec4(f[0], f[1], f[2], f[3]);
        // The getters narrow already; the doubles are kept to see what they narrowed from.
        for (std::size_t i = 0; i < count; ++i) c[i] = f[i];
    }
    // Vector components reach the host through single precision: 1e39 is infinity there.
    for (std::size_t i = 0; i < count; ++i) {
        const float narrowed = static_cast<float>(c[i]);
        if (!std::isfinite(c[i]) || !std::isfinite(narrowed)) return refused(kNotFinite);
        // Storing the narrowed float makes the fitted value what the host will hold, so 0.1
        // becomes 0.100000001490116...
        c[i] = static_cast<double>(narrowed);
    }
    // Vectors are never clamped, so their outcome is always Fits.
    FittedPresetValue fitted = count == 2   ? fits(ParamValue(c[0], c[1]))
                               : count == 3 ? fits(ParamValue(c[0], c[1], c[2]))
                                            : fits(ParamValue(c[0], c[1], c[2], c[3]));
    fitted.textAfterNumber = textAfterNumber;
    return fitted;
}

}  // namespace

FittedPresetValue fitPresetValue(const std::string& type, const ParamValue& value, const PresetRange* range) {
    if (type == "float" || type == "double") return fitNumber(value, false, range);
    if (type == "int" || type == "choice") return fitNumber(value, true, range);
    if (type == "bool") return fitBool(value);
    // A number is not turned into text: a string parameter takes only a String.
    if (type == "string" || type == "filepath") {
        return value.getType() == ParamValue::String ? fits(value) : refused("which is not text");
    }
    if (type == "vec2") return fitVector(value, 2);
    if (type == "vec3" || type == "color") return fitVector(value, 3);
    if (type == "vec4" || type == "color_rgba") return fitVector(value, 4);
    return refused("which a parameter of type '" + type + "' cannot take");
}

std::string presetValueText(const ParamValue& value) {
    switch (value.getType()) {
        // Doubles use ten significant digits, so 1.0/3 shows as 0.3333333333.
        case ParamValue::Double: return formatPresetNumber(value.asDouble());
        case ParamValue::String: return value.toString();
        case ParamValue::Int:
        case ParamValue::Bool: return value.toString();
        default: break;
    }
    // Vector components are formatted from their floats: a Vec3 of 0.1, 2, 3 shows as
    // "0.1000000015,2,3".
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    value.getVec4(f[0], f[1], f[2], f[3]);
    std::string text;
    for (std::size_t i = 0; i < componentCount(value.getType()); ++i) {
        if (i > 0) text += ',';
        text += formatPresetNumber(static_cast<double>(f[i]));
    }
    return text;
}
