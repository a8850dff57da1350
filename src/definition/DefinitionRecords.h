#pragma once
// The plain records an effect definition is made of. Field defaults are the definition format's
// defaults for attributes that are absent.

#include <cstdint>
#include <string>
#include <vector>

// What an unconnected input shows.
enum class NoInputMode : int {
    Error = 0,
    Black = 1,
    White = 2,
    Transparent = 3,
};

// Maps a noinput text to its mode; texts it does not know give White.
NoInputMode parseNoInputMode(const std::string& noInput);

// One <source> of <inputs>.
struct InputDefinition {
    std::string name;
    std::string label;
    bool optional = false;
    std::string borderMode = "clamp";
    std::string noInput;
    std::string route;
    std::int32_t isMask = -1;  // -1: attribute absent; otherwise 0 or 1
};

// One <texture> of <resources>: a texture file shipped beside the definition.
struct ResourceDefinition {
    std::string name;
    std::string file;
    std::int32_t channels = 4;
    std::string sampler = "linear";
    std::string wrap = "mirror";
};

struct ChoiceOption {
    std::string value;
    std::string label;
};

struct VectorComponent {
    std::string name;
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double increment = 0.01;
};

// One <parameter> of <parameters>.
struct ParameterDefinition {
    std::string name;
    std::string type;
    std::string label;
    std::string hint;
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double displayMin = 0.0;
    double displayMax = 1.0;
    double increment = 0.1;
    std::string defaultShape = "linear";
    std::int32_t curveBackground = 0;
    std::vector<ChoiceOption> options;
    std::vector<VectorComponent> components;
    std::string defaultString;
    bool mustExist = true;
    bool defaultBool = false;
    std::string resDependent = "none";
    bool resolutionScaled = false;
};

struct UIColumn {
    std::string name;
    std::string tooltip;
    std::vector<std::string> parameters;
};

struct UIGroup {
    std::string name;
    std::string tooltip;
    bool open = true;
    std::vector<UIColumn> columns;
    std::vector<std::string> parameters;  // placed directly in the group
};

struct PageItem {
    enum Kind : std::uint32_t {
        Group = 0,     // a group reference; name is the group's name
        TopLevel = 1,  // the top-level parameters; name is empty
    };
    Kind kind = Group;
    std::string name;
};

struct PageDefinition {
    std::string name;
    std::vector<PageItem> items;
};

// One <cuda>, <metal> or <opencl> child of a <process>.
struct KernelDefinition {
    std::string platform;
    std::string file;
    std::int32_t executions = 1;
    std::string dispatch = "image";
    std::string buffer;  // device buffer driving a "count" dispatch
};

// One <process> of <pipeline>.
struct ProcessDefinition {
    std::string name = "unnamed_process";
    std::vector<KernelDefinition> kernels;
    std::string executions;      // pass count: a number, "param:<name>", or empty (1)
    std::string initialization;
};

struct AccumulationBufferDefinition {
    std::string name;
    std::string strobeParam;
    std::string sourceProcess;
};

struct DeviceBufferDefinition {
    std::string name;
    std::string type;   // float, float2, float3, float4, int, uint32 or uint64
    std::string count;  // as written; interpreted where the buffer is allocated
};

struct AudioReactiveConfig {
    static constexpr std::int32_t kMaxSlots = 16;
    std::int32_t slots = 0;            // 0 to kMaxSlots
    std::vector<std::string> targets;  // parameters the routing slots may drive
};

struct IdentityCondition {
    std::string parameter;
    std::string op;      // the `operator` attribute, evaluated where identity is decided
    double value = 0.0;
};

enum class OverlayType : int {
    Point = 0,
    Radius = 1,
    Scale2D = 2,
    VSlider = 3,
    Vector = 4,
    Ellipse = 5,
    Line = 6,
    Qualifier = 7,
};

enum class OverlayCoordinates : int {
    UV = 0,              // 0 to 1
    Centered = 1,        // -0.5 to 0.5
    CenteredAspect = 2,  // centered, corrected for the image aspect
};

struct OverlayColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    bool specified = false;  // a non-empty colour text was given
};

struct OverlayDefinition {
    OverlayType type = OverlayType::Point;
    std::string param;
    std::string style = "crosshair";
    std::string center;
    float fixedX = 0.5f;
    std::string visibleWhen;
    OverlayColor color;
    std::string label;
    std::string direction;
    std::string magnitude;
    float fixedMagnitude = 0.1f;
    std::string angle;
    std::vector<OverlayDefinition> children;
};
