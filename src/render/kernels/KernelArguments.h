// The records every kernel pass receives by value. They are a binary interface between host
// code and device code: the device reads fields at fixed offsets, so every size, offset and
// padding byte below is pinned by static_assert and must be identical under g++ and nvcc.
// Padding is spelled out as members so that `T{}` zeroes every byte of a record.
//
// Kept free of CUDA and of anything heavier than <cstdint> and <cstddef>: host code, device code and tests
// include it alike.
#pragma once

#include <cstddef>
#include <cstdint>

// The pointer fields are pinned at 8 bytes each; PipelineParameters, for example, is two pointers
// in 16 bytes. With 4-byte pointers every later offset would move.
static_assert(sizeof(void*) == 8, "the kernel records assume 64-bit pointers");

// These capacities set the array lengths and so the record sizes below. Changing one moves every
// offset after it, and the device code must use the same values.
constexpr int MAX_SOURCE_CONNECTIONS = 16;
constexpr int MAX_BUNDLED_RESOURCES = 16;
constexpr int MAX_DEVICE_BUFFERS = 8;
constexpr int MAX_ANIMATED_FLOATS = 64;
constexpr int MAX_ANIMATED_INTS = 32;
constexpr int MAX_ANIMATED_BOOLS = 32;
constexpr int MAX_ANIMATED_VECTORS = 16;  // per vector kind: vec2, vec3, colour, RGBA colour

// Holds only 4-byte and 1-byte fields, so the record aligns to 4. Each group of byte fields is
// followed by explicit padding that puts the next 4-byte field back on a multiple of 4.
struct SystemParameters {
    int32_t width;
    int32_t height;
    float time;                 // render time in frames
    float frameRate;
    int32_t frame24;            // time x 24, truncated toward zero
    float constant100;          // always 100
    float pixelAspectRatio;
    float imageAspect;          // width x pixelAspectRatio / height
    float renderScaleX;
    float renderScaleY;
    uint8_t reserved40;
    uint8_t interactiveRender;
    // Takes the two bytes at 40 and 41 up to 44, where renderWindow starts.
    uint8_t padding42[2];
    int32_t renderWindow[4];    // x1, y1, x2, y2
    uint8_t sequentialRender;
    uint8_t padding61[3];
    int32_t currentKernelExecution;  // the main kernel's pass selector
    int32_t totalKernelExecutions;
    int32_t currentKernel;
    int32_t totalKernels;
    int32_t currentPass;
    int32_t totalPasses;
    int32_t currentPipelineExecution;
    int32_t totalPipelineExecutions;
    int32_t currentPipeline;
    int32_t totalPipelines;
    int32_t currentProcessExecution;
    int32_t totalProcessExecutions;
    int32_t constant32a;        // always 32
    int32_t constant32b;        // always 32
    int32_t constant3;          // always 3
    uint8_t reserved124;
    uint8_t padding125[3];
    float constant1;            // always 1
    // Eight reserved bytes spanning 132 to 139, which puts globalBlend at 140.
    uint8_t reserved132[8];
    float globalBlend;
    float transitionProgress;
    int32_t isTransition;
    uint8_t accumulationValid;
    uint8_t padding153[3];
    int32_t reserved156;
    int32_t reserved160[2];     // both -1
    float lastAccumulationTime;
    uint8_t accumulationUpdate;
    uint8_t padding173[3];
    int32_t dispatchCount;      // 0: one thread per pixel; n > 0: one thread per element
    uint8_t reserved180[32];
    int32_t premultiply;
    // Ends the record at 216 + 20 = 236 bytes.
    uint8_t reserved216[20];
};

// Two pointers: 16 bytes with 8-byte alignment. That alignment is what places it at offset 240 in
// the main block.
struct PipelineParameters {
    const char* effectName;
    const char* version;
};

struct SourceConnection {
    uint64_t textureObject;     // 0 when the source has no texture
    uint8_t connected;
    // Keeps `name` at 16, the next 8-byte boundary after the flag byte at 8.
    uint8_t padding9[7];
    const char* name;
    int32_t edgeMode;           // 0 default, 1 repeat, 2 mirror, 3 black
    int32_t noInputMode;        // 0 error, 1 black, 2 white, 3 transparent
    uint8_t reserved32;
    uint8_t padding33[3];
    int32_t reserved36;         // -1
    int32_t reserved40;
    int32_t reserved44;
    int32_t channels;           // 4
    // Rounds the record from 52 to 56 bytes, a multiple of 8, so the pointers of every array
    // element stay aligned.
    uint8_t padding52[4];
};

// 16 entries of 56 bytes fill 896 bytes, so count sits at 896 and the padding closes the record at
// 904.
struct SourceConnections {
    SourceConnection sources[MAX_SOURCE_CONNECTIONS];
    int32_t count;
    uint8_t padding900[4];
};

// Laid out group after group with no gaps: 64 floats end at 256, 32 ints at 384, 32 one-byte bools
// at 416, 16 vec2 at 544, 16 vec3 at 736, 16 colours at 928 and 16 RGBA colours at 1184. The seven
// counts then end the record at 1212.
struct AnimatedParameters {
    float floats[MAX_ANIMATED_FLOATS];
    int32_t ints[MAX_ANIMATED_INTS];
    // One byte per flag, 32 bytes in all, so vec2s still starts on a multiple of 4.
    uint8_t bools[MAX_ANIMATED_BOOLS];
    float vec2s[MAX_ANIMATED_VECTORS][2];
    float vec3s[MAX_ANIMATED_VECTORS][3];
    float colors[MAX_ANIMATED_VECTORS][3];
    float colorsRGBA[MAX_ANIMATED_VECTORS][4];
    int32_t floatCount;
    int32_t intCount;
    int32_t boolCount;
    int32_t vec2Count;
    int32_t vec3Count;
    int32_t colorCount;
    int32_t colorRGBACount;
};

// An 8-byte handle and a name pointer, then five int32 from 16 to 35; padding36 rounds the record
// to 40.
struct BundledResource {
    uint64_t textureObject;
    const char* name;
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t samplerMode;
    int32_t wrapMode;
    uint8_t padding36[4];
};

// 16 x 40 = 640 bytes of entries, count at 640, padded to 648.
struct BundledResources {
    BundledResource resources[MAX_BUNDLED_RESOURCES];
    int32_t count;
    uint8_t padding644[4];
};

// 8 + 4 + 4 + 8 = 24 bytes with no padding.
struct DeviceBufferBinding {
    uint64_t devicePointer;
    int32_t elementCount;
    int32_t elementSize;        // bytes per element
    const char* name;
};

// 8 x 24 = 192 bytes of entries, count at 192, padded to 200.
struct DeviceBuffers {
    DeviceBufferBinding buffers[MAX_DEVICE_BUFFERS];
    int32_t count;
    uint8_t padding196[4];
};

// The main kernel's parameter block as the device sees it: its size must stay under the
// 4 KB that every supported architecture accepts for kernel parameters.
struct OrvixMainKernelParameterBlock {
    SystemParameters system;
    // SystemParameters ends at 236, and the 8-byte alignment of PipelineParameters starts this
    // field at 240.
    PipelineParameters pipeline;
    // Texture and surface object handles travel as 64-bit integers. inputTexture sits at 256,
    // right after the 16-byte pipeline record.
    unsigned long long inputTexture;
    SourceConnections sources;
    // Follows the sources at 264 + 904 = 1168.
    unsigned long long outputSurface;
    AnimatedParameters animated;
    // AnimatedParameters ends at 1176 + 1212 = 2388, and the next 8-byte boundary puts this field
    // at 2392.
    BundledResources bundled;
    // Starts at 2392 + 648 = 3040 and ends the block at 3040 + 200 = 3240 bytes.
    DeviceBuffers deviceBuffers;
};

// ---- layout ------------------------------------------------------------------------------
#define ORVIX_RECORD_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "::" #field " moved")

// Each check fails the build, naming the record or field, when a size or offset differs from the
// layout the device reads.
static_assert(sizeof(SystemParameters) == 236 && alignof(SystemParameters) == 4, "SystemParameters");
ORVIX_RECORD_OFFSET(SystemParameters, width, 0);
ORVIX_RECORD_OFFSET(SystemParameters, height, 4);
ORVIX_RECORD_OFFSET(SystemParameters, time, 8);
ORVIX_RECORD_OFFSET(SystemParameters, frameRate, 12);
ORVIX_RECORD_OFFSET(SystemParameters, frame24, 16);
ORVIX_RECORD_OFFSET(SystemParameters, constant100, 20);
ORVIX_RECORD_OFFSET(SystemParameters, pixelAspectRatio, 24);
ORVIX_RECORD_OFFSET(SystemParameters, imageAspect, 28);
ORVIX_RECORD_OFFSET(SystemParameters, renderScaleX, 32);
ORVIX_RECORD_OFFSET(SystemParameters, renderScaleY, 36);
ORVIX_RECORD_OFFSET(SystemParameters, reserved40, 40);
ORVIX_RECORD_OFFSET(SystemParameters, interactiveRender, 41);
ORVIX_RECORD_OFFSET(SystemParameters, renderWindow, 44);
ORVIX_RECORD_OFFSET(SystemParameters, sequentialRender, 60);
ORVIX_RECORD_OFFSET(SystemParameters, currentKernelExecution, 64);
ORVIX_RECORD_OFFSET(SystemParameters, totalKernelExecutions, 68);
ORVIX_RECORD_OFFSET(SystemParameters, currentKernel, 72);
ORVIX_RECORD_OFFSET(SystemParameters, totalKernels, 76);
ORVIX_RECORD_OFFSET(SystemParameters, currentPass, 80);
ORVIX_RECORD_OFFSET(SystemParameters, totalPasses, 84);
ORVIX_RECORD_OFFSET(SystemParameters, currentPipelineExecution, 88);
ORVIX_RECORD_OFFSET(SystemParameters, totalPipelineExecutions, 92);
ORVIX_RECORD_OFFSET(SystemParameters, currentPipeline, 96);
ORVIX_RECORD_OFFSET(SystemParameters, totalPipelines, 100);
ORVIX_RECORD_OFFSET(SystemParameters, currentProcessExecution, 104);
ORVIX_RECORD_OFFSET(SystemParameters, totalProcessExecutions, 108);
ORVIX_RECORD_OFFSET(SystemParameters, constant32a, 112);
ORVIX_RECORD_OFFSET(SystemParameters, constant32b, 116);
ORVIX_RECORD_OFFSET(SystemParameters, constant3, 120);
ORVIX_RECORD_OFFSET(SystemParameters, reserved124, 124);
ORVIX_RECORD_OFFSET(SystemParameters, constant1, 128);
ORVIX_RECORD_OFFSET(SystemParameters, reserved132, 132);
ORVIX_RECORD_OFFSET(SystemParameters, globalBlend, 140);
ORVIX_RECORD_OFFSET(SystemParameters, transitionProgress, 144);
ORVIX_RECORD_OFFSET(SystemParameters, isTransition, 148);
ORVIX_RECORD_OFFSET(SystemParameters, accumulationValid, 152);
ORVIX_RECORD_OFFSET(SystemParameters, reserved156, 156);
ORVIX_RECORD_OFFSET(SystemParameters, reserved160, 160);
ORVIX_RECORD_OFFSET(SystemParameters, lastAccumulationTime, 168);
ORVIX_RECORD_OFFSET(SystemParameters, accumulationUpdate, 172);
ORVIX_RECORD_OFFSET(SystemParameters, dispatchCount, 176);
ORVIX_RECORD_OFFSET(SystemParameters, reserved180, 180);
ORVIX_RECORD_OFFSET(SystemParameters, premultiply, 212);
ORVIX_RECORD_OFFSET(SystemParameters, reserved216, 216);

static_assert(sizeof(PipelineParameters) == 16 && alignof(PipelineParameters) == 8, "PipelineParameters");
ORVIX_RECORD_OFFSET(PipelineParameters, effectName, 0);
ORVIX_RECORD_OFFSET(PipelineParameters, version, 8);

static_assert(sizeof(SourceConnection) == 56 && alignof(SourceConnection) == 8, "SourceConnection");
ORVIX_RECORD_OFFSET(SourceConnection, textureObject, 0);
ORVIX_RECORD_OFFSET(SourceConnection, connected, 8);
ORVIX_RECORD_OFFSET(SourceConnection, name, 16);
ORVIX_RECORD_OFFSET(SourceConnection, edgeMode, 24);
ORVIX_RECORD_OFFSET(SourceConnection, noInputMode, 28);
ORVIX_RECORD_OFFSET(SourceConnection, reserved32, 32);
ORVIX_RECORD_OFFSET(SourceConnection, reserved36, 36);
ORVIX_RECORD_OFFSET(SourceConnection, reserved40, 40);
ORVIX_RECORD_OFFSET(SourceConnection, reserved44, 44);
ORVIX_RECORD_OFFSET(SourceConnection, channels, 48);
static_assert(sizeof(SourceConnections) == 904 && alignof(SourceConnections) == 8, "SourceConnections");
ORVIX_RECORD_OFFSET(SourceConnections, count, 896);

static_assert(sizeof(AnimatedParameters) == 1212 && alignof(AnimatedParameters) == 4, "AnimatedParameters");
ORVIX_RECORD_OFFSET(AnimatedParameters, floats, 0);
ORVIX_RECORD_OFFSET(AnimatedParameters, ints, 256);
ORVIX_RECORD_OFFSET(AnimatedParameters, bools, 384);
ORVIX_RECORD_OFFSET(AnimatedParameters, vec2s, 416);
ORVIX_RECORD_OFFSET(AnimatedParameters, vec3s, 544);
ORVIX_RECORD_OFFSET(AnimatedParameters, colors, 736);
ORVIX_RECORD_OFFSET(AnimatedParameters, colorsRGBA, 928);
ORVIX_RECORD_OFFSET(AnimatedParameters, floatCount, 1184);
ORVIX_RECORD_OFFSET(AnimatedParameters, colorRGBACount, 1208);

static_assert(sizeof(BundledResource) == 40 && alignof(BundledResource) == 8, "BundledResource");
ORVIX_RECORD_OFFSET(BundledResource, textureObject, 0);
ORVIX_RECORD_OFFSET(BundledResource, name, 8);
ORVIX_RECORD_OFFSET(BundledResource, width, 16);
ORVIX_RECORD_OFFSET(BundledResource, wrapMode, 32);
static_assert(sizeof(BundledResources) == 648 && alignof(BundledResources) == 8, "BundledResources");
ORVIX_RECORD_OFFSET(BundledResources, count, 640);

static_assert(sizeof(DeviceBufferBinding) == 24 && alignof(DeviceBufferBinding) == 8, "DeviceBufferBinding");
ORVIX_RECORD_OFFSET(DeviceBufferBinding, devicePointer, 0);
ORVIX_RECORD_OFFSET(DeviceBufferBinding, elementCount, 8);
ORVIX_RECORD_OFFSET(DeviceBufferBinding, elementSize, 12);
ORVIX_RECORD_OFFSET(DeviceBufferBinding, name, 16);
static_assert(sizeof(DeviceBuffers) == 200 && alignof(DeviceBuffers) == 8, "DeviceBuffers");
ORVIX_RECORD_OFFSET(DeviceBuffers, count, 192);

ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, system, 0);
ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, pipeline, 240);
ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, inputTexture, 256);
ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, sources, 264);
ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, outputSurface, 1168);
ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, animated, 1176);
ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, bundled, 2392);
ORVIX_RECORD_OFFSET(OrvixMainKernelParameterBlock, deviceBuffers, 3040);
static_assert(sizeof(OrvixMainKernelParameterBlock) == 3240, "main kernel parameter block");
#undef ORVIX_RECORD_OFFSET

// ---- packing helpers ---------------------------------------------------------------------
// Host-side helpers shared by whoever fills the records; the device only reads them.

// A SystemParameters with every field zero except the fixed constants and the defaults that
// hold without render arguments: square pixels, the whole frame as render window, render scale
// 1, global blend 1, one execution at every level of the pipeline, no accumulation history, and
// an accumulation update on this frame. Callers overwrite what they know.
inline SystemParameters makeSystemParameters(int32_t width, int32_t height) {
    // Value-initialised, so the reserved and padding bytes are zero before the fixed values are
    // set.
    SystemParameters s{};
    s.width = width;
    s.height = height;
    s.constant100 = 100.0f;
    s.pixelAspectRatio = 1.0f;
    // For example, 1920 x 1080 gives about 1.7778, and a zero or negative height gives 0. This
    // uses the default pixel aspect of 1; imageAspectOf takes another.
    s.imageAspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
    s.renderScaleX = 1.0f;
    s.renderScaleY = 1.0f;
    // renderWindow[0] and [1] stay 0, so the window runs from (0, 0) to (width, height).
    s.renderWindow[2] = width;
    s.renderWindow[3] = height;
    // Each total is 1 while every current index stays 0, which is a single execution at each
    // level.
    s.totalKernelExecutions = 1;
    s.totalKernels = 1;
    s.totalPasses = 1;
    s.totalPipelineExecutions = 1;
    s.totalPipelines = 1;
    s.totalProcessExecutions = 1;
    s.constant32a = 32;
    s.constant32b = 32;
    s.constant3 = 3;
    s.constant1 = 1.0f;
    s.globalBlend = 1.0f;
    s.reserved160[0] = -1;
    s.reserved160[1] = -1;
    s.lastAccumulationTime = -1.0f;
    s.accumulationUpdate = 1;
    return s;
}

// width x pixelAspectRatio / height in single precision; 0 for an empty height.
inline float imageAspectOf(int32_t width, float pixelAspectRatio, int32_t height) {
    // Only an exact 0 is caught, so a negative height gives a negative ratio. For example, 1920 x
    // 2.0 / 1080 gives about 3.5556.
    if (height == 0) return 0.0f;
    return static_cast<float>(width) * pixelAspectRatio / static_cast<float>(height);
}

// time x 24 truncated toward zero, saturated to the int32 range (NaN gives 0) so that an
// absurd host time can never be an undefined conversion.
inline int32_t frame24Of(double time) {
    // For example, time 10.99 gives 263.76 and then 263; time -0.5 gives -12.
    const double scaled = time * 24.0;
    // NaN is the only value that does not equal itself.
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483647.0) return 2147483647;
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 is too large for
    // int.
    if (scaled <= -2147483648.0) return -2147483647 - 1;
    // The value is now inside the int32 range, so the cast truncates toward zero with defined
    // behaviour.
    return static_cast<int32_t>(scaled);
}

inline PipelineParameters makePipelineParameters(const char* effectName) {
    // Both pointers are stored as given. The version is a string literal that lives for the whole
    // program, but effectName must stay valid for as long as the record is used.
    return PipelineParameters{effectName, "1.0"};
}

// Appends one source; false (and nothing written) when all 16 entries are taken.
inline bool addSourceConnection(SourceConnections& sources, uint64_t textureObject, bool connected,
                                const char* name, int32_t edgeMode = 0, int32_t noInputMode = 0) {
    // A negative count is refused too, so a corrupted count never indexes outside the array.
    if (sources.count < 0 || sources.count >= MAX_SOURCE_CONNECTIONS) return false;
    SourceConnection& entry = sources.sources[sources.count++];
    // Clears the slot first, so anything an earlier use left in the reserved and padding fields is
    // zeroed; reserved36 and channels then get their fixed values.
    entry = SourceConnection{};
    entry.textureObject = textureObject;
    entry.connected = connected ? 1 : 0;
    entry.name = name;
    entry.edgeMode = edgeMode;
    entry.noInputMode = noInputMode;
    entry.reserved36 = -1;
    entry.channels = 4;
    return true;
}

// Each append returns false, writing nothing, when its group is full.
inline bool appendFloat(AnimatedParameters& a, float value) {
    // Each append checks its own count against its own capacity before writing, and increments the
    // count only on success.
    if (a.floatCount < 0 || a.floatCount >= MAX_ANIMATED_FLOATS) return false;
    a.floats[a.floatCount++] = value;
    return true;
}
inline bool appendInt(AnimatedParameters& a, int32_t value) {
    if (a.intCount < 0 || a.intCount >= MAX_ANIMATED_INTS) return false;
    a.ints[a.intCount++] = value;
    return true;
}
inline bool appendBool(AnimatedParameters& a, bool value) {
    if (a.boolCount < 0 || a.boolCount >= MAX_ANIMATED_BOOLS) return false;
    // Stored as 0 or 1 in a single byte.
    a.bools[a.boolCount++] = value ? 1 : 0;
    return true;
}
inline bool appendVec2(AnimatedParameters& a, float x, float y) {
    if (a.vec2Count < 0 || a.vec2Count >= MAX_ANIMATED_VECTORS) return false;
    // Points at the two floats of the new entry; the count has already moved past it.
    float* slot = a.vec2s[a.vec2Count++];
    slot[0] = x;
    slot[1] = y;
    return true;
}
inline bool appendVec3(AnimatedParameters& a, float x, float y, float z) {
    if (a.vec3Count < 0 || a.vec3Count >= MAX_ANIMATED_VECTORS) return false;
    float* slot = a.vec3s[a.vec3Count++];
    slot[0] = x;
    slot[1] = y;
    slot[2] = z;
    return true;
}
inline bool appendColor(AnimatedParameters& a, float r, float g, float b) {
    if (a.colorCount < 0 || a.colorCount >= MAX_ANIMATED_VECTORS) return false;
    float* slot = a.colors[a.colorCount++];
    slot[0] = r;
    slot[1] = g;
    slot[2] = b;
    return true;
}
inline bool appendColorRGBA(AnimatedParameters& a, float r, float g, float b, float alpha) {
    if (a.colorRGBACount < 0 || a.colorRGBACount >= MAX_ANIMATED_VECTORS) return false;
    float* slot = a.colorsRGBA[a.colorRGBACount++];
    slot[0] = r;
    slot[1] = g;
    slot[2] = b;
    slot[3] = alpha;
    return true;
}

inline bool addBundledResource(BundledResources& bundled, uint64_t textureObject, const char* name,
                               int32_t width, int32_t height, int32_t channels, int32_t samplerMode,
                               int32_t wrapMode) {
    if (bundled.count < 0 || bundled.count >= MAX_BUNDLED_RESOURCES) return false;
    BundledResource& entry = bundled.resources[bundled.count++];
    // Zeroes the slot, padding36 included, before filling it.
    entry = BundledResource{};
    entry.textureObject = textureObject;
    entry.name = name;
    entry.width = width;
    entry.height = height;
    entry.channels = channels;
    entry.samplerMode = samplerMode;
    entry.wrapMode = wrapMode;
    return true;
}

inline bool addDeviceBuffer(DeviceBuffers& buffers, uint64_t devicePointer, int32_t elementCount,
                            int32_t elementSize, const char* name) {
    if (buffers.count < 0 || buffers.count >= MAX_DEVICE_BUFFERS) return false;
    DeviceBufferBinding& entry = buffers.buffers[buffers.count++];
    // Zeroes the slot before filling it, as the other appends do.
    entry = DeviceBufferBinding{};
    entry.devicePointer = devicePointer;
    entry.elementCount = elementCount;
    entry.elementSize = elementSize;
    entry.name = name;
    return true;
}

// The first binding whose name equals `name` exactly, or null (also for a null name).
inline const DeviceBufferBinding* findDeviceBuffer(const DeviceBuffers& buffers, const char* name) {
    // This is checked before any character of `name` is read.
    if (name == nullptr) return nullptr;
    // Clamps the count to 0..8, so a bad count never reads past the array.
    const int32_t count = buffers.count < 0 ? 0
                          : buffers.count > MAX_DEVICE_BUFFERS ? MAX_DEVICE_BUFFERS
                                                               : buffers.count;
    for (int32_t i = 0; i < count; ++i) {
        const char* candidate = buffers.buffers[i].name;
        // Entries without a name never match.
        if (candidate == nullptr) continue;
        // The loop stops at the end of the candidate or at the first differing character. When
        // `name` is shorter, its '\0' differs from the candidate's character and stops the loop
        // there.
        int32_t c = 0;
        while (candidate[c] != '\0' && candidate[c] == name[c]) ++c;
        // Matches only when both strings end at the same position. For example, candidate "mask"
        // against name "mask2" stops at c = 4 with '\0' against '2', so it fails.
        if (candidate[c] == name[c]) return &buffers.buffers[i];
    }
    // No entry matched.
    return nullptr;
}
