#pragma once
// One parameter's value, of one of seven kinds, carried between the per-render parameter map,
// kernel argument packing, audio routing and presets. Conversions never fail: what cannot be
// converted gives 0, 0.0 or false. Text conversions ignore the C locale.

#include <cstdint>
#include <string>

class ParamValue {
public:
    enum Type : std::uint32_t {
        Double = 0,
        Int = 1,
        Bool = 2,
        String = 3,
        Vec2 = 4,
        Vec3 = 5,
        Vec4 = 6,
    };

    ParamValue();                                   // Double 0.0
    ParamValue(double value);
    ParamValue(int value);
    ParamValue(bool value);
    ParamValue(const std::string& value);
    ParamValue(const char* value);         // String (keeps a literal from becoming a Bool)
    ParamValue(double x, double y);
    ParamValue(double x, double y, double z);
    ParamValue(double x, double y, double z, double w);
    ParamValue(const ParamValue& other);
    ParamValue& operator=(const ParamValue& other);
    ~ParamValue();

    // Copies the whole value: after assigning a scalar to a former vector, the vector getters
    // give zeros rather than the old components.
    void assign(const ParamValue& other);

    Type getType() const { return kind; }
    double asDouble() const;
    std::int32_t asInt() const;    // Double: truncated toward zero, saturated to int32, NaN -> 0
    bool asBool() const;
    std::string toString() const;
    std::string typeName() const;

    void getVec2(float& outX, float& outY) const;
    void getVec3(float& outX, float& outY, float& outZ) const;
    void getVec4(float& outX, float& outY, float& outZ, float& outW) const;

private:
    void clear();

    Type kind = Double;
    union Scalar {
        double d;
        std::int32_t i;
        bool b;
    } scalar {0.0};
    std::string text;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};
