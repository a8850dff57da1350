/*
 * Holds one parameter value tagged by its kind. The scalar kinds share a union, while text and the
 * four vector components each have their own fields. Each constructor picks the kind from its
 * argument type. Copying goes through assign, which resets all storage and then copies only the
 * fields the source's kind uses. The as*, toString and getVec readers convert from whatever kind
 * is held, and anything they cannot convert gives zero, false or empty text.
 */
#include "core/ParamValue.h"

#include <cmath>
#include <limits>

#include "core/NumberText.h"

ParamValue::ParamValue() = default;

ParamValue::ParamValue(double value) : kind(Double) { scalar.d = value; }

// Zeroes the union through its widest member first, so the bytes the int32 does not cover hold
// 0.0's bits rather than nothing set.
ParamValue::ParamValue(int value) : kind(Int) {
    scalar.d = 0.0;
    scalar.i = static_cast<std::int32_t>(value);
}

ParamValue::ParamValue(bool value) : kind(Bool) {
    scalar.d = 0.0;
    scalar.b = value;
}

ParamValue::ParamValue(const std::string& value) : kind(String), text(value) {}

// A null pointer becomes an empty String instead of reaching the std::string constructor.
ParamValue::ParamValue(const char* value) : kind(String), text(value ? value : "") {}

ParamValue::ParamValue(double px, double py) : kind(Vec2), x(px), y(py) {}

ParamValue::ParamValue(double px, double py, double pz) : kind(Vec3), x(px), y(py), z(pz) {}

ParamValue::ParamValue(double px, double py, double pz, double pw)
    : kind(Vec4), x(px), y(py), z(pz), w(pw) {}

ParamValue::ParamValue(const ParamValue& other) { assign(other); }

ParamValue& ParamValue::operator=(const ParamValue& other) {
    if (this != &other) assign(other);
    return *this;
}

ParamValue::~ParamValue() = default;

void ParamValue::clear() {
    scalar.d = 0.0;
    text.clear();
    x = y = z = w = 0.0;
}

// clear runs before the kind changes, so fields the new kind does not use are left at zero. Every
// vector kind copies all four components, and a Vec2 source's z and w carry over as they are.
void ParamValue::assign(const ParamValue& other) {
    if (this == &other) return;
    clear();
    kind = other.kind;
    switch (kind) {
        case Double: scalar.d = other.scalar.d; break;
        case Int: scalar.i = other.scalar.i; break;
        case Bool: scalar.b = other.scalar.b; break;
        case String: text = other.text; break;
        case Vec2:
        case Vec3:
        case Vec4:
            x = other.x;
            y = other.y;
            z = other.z;
            w = other.w;
            break;
    }
}

double ParamValue::asDouble() const {
    switch (kind) {
        case Double: return scalar.d;
        case Int: return static_cast<double>(scalar.i);
        case Bool: return scalar.b ? 1.0 : 0.0;
        case String: {
            // Leading white space and trailing text are allowed, so "  2.5kg" gives 2.5. Only Ok
            // is taken, so an out-of-range "1e400" gives 0.0 rather than infinity.
            const OFX::ParsedDouble parsed = OFX::parseDoublePrefix(text.c_str());
            return parsed.status == OFX::NumberParse::Ok ? parsed.value : 0.0;
        }
        default: return 0.0;
    }
}

std::int32_t ParamValue::asInt() const {
    switch (kind) {
        case Double: {
            const double value = scalar.d;
            if (std::isnan(value)) return 0;
            // The bounds saturate: 3e9 gives 2147483647 and -2147483648.5 gives the minimum.
            // Anything in between is truncated toward zero, so -2.7 gives -2.
            if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
            if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
            return static_cast<std::int32_t>(value);
        }
        case Int: return scalar.i;
        case Bool: return scalar.b ? 1 : 0;
        case String: {
            // Unlike Double, text out of range gives 0 rather than saturating: "3000000000" gives
            // 0, while "3.9" gives 3 because reading stops at the point.
            const OFX::ParsedInt parsed = OFX::parseInt32Prefix(text.c_str());
            return parsed.status == OFX::NumberParse::Ok ? parsed.value : 0;
        }
        default: return 0;
    }
}

bool ParamValue::asBool() const {
    switch (kind) {
        case Double: return scalar.d != 0.0;
        case Int: return scalar.i != 0;
        case Bool: return scalar.b;
        case String:
            // Only these exact spellings are recognised. Any other non-empty text, such as "yes"
            // or "0.0", is true, and "" is false.
            if (text == "true" || text == "True" || text == "TRUE" || text == "1") return true;
            if (text == "false" || text == "False" || text == "FALSE" || text == "0") return false;
            return !text.empty();
        default: return false;
    }
}

std::string ParamValue::toString() const {
    switch (kind) {
        // Locale-independent, six decimals: 0.5 gives "0.500000".
        case Double: return OFX::formatFixed6(scalar.d);
        case Int: return std::to_string(scalar.i);
        case Bool: return scalar.b ? "true" : "false";
        case String: return text;
        case Vec2: return "(" + OFX::formatFixed6(x) + ", " + OFX::formatFixed6(y) + ")";
        case Vec3:
            return "(" + OFX::formatFixed6(x) + ", " + OFX::formatFixed6(y) + ", " + OFX::formatFixed6(z) + ")";
        case Vec4:
            return "(" + OFX::formatFixed6(x) + ", " + OFX::formatFixed6(y) + ", " + OFX::formatFixed6(z) +
                   ", " + OFX::formatFixed6(w) + ")";
        default: return std::string();
    }
}

std::string ParamValue::typeName() const {
    switch (kind) {
        case Double: return "double";
        case Int: return "int";
        case Bool: return "bool";
        case String: return "string";
        case Vec2: return "vec2";
        case Vec3: return "vec3";
        case Vec4: return "vec4";
        default: return "unknown";
    }
}

// Narrowed to float. Scalar and String kinds give zeros, since their components are never set.
void ParamValue::getVec2(float& outX, float& outY) const {
    outX = static_cast<float>(x);
    outY = static_cast<float>(y);
}

void ParamValue::getVec3(float& outX, float& outY, float& outZ) const {
    getVec2(outX, outY);
    outZ = static_cast<float>(z);
}

void ParamValue::getVec4(float& outX, float& outY, float& outZ, float& outW) const {
    getVec3(outX, outY, outZ);
    outW = static_cast<float>(w);
}
