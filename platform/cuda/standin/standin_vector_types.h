// CUDA's built-in vector types for the CPU stand-in: same names, member order,
// sizes and alignments as the real runtime, so records shared between host code
// and kernels have one binary layout in both flavours.
#pragma once

#include <cstdint>

// VEC1 and VEC3 add no alignas, so each takes T's own alignment: float3 is 12 bytes aligned to 4.
#define ORVIX_STANDIN_VEC1(T, name)                                                   \
    struct name { T x; };                                                             \
    inline constexpr name make_##name(T x) { return name{x}; }
// align is twice sizeof(T) in every use below, e.g. 8 for float2 and 16 for double2.
#define ORVIX_STANDIN_VEC2(T, name, align)                                            \
    struct alignas(align) name { T x, y; };                                           \
    inline constexpr name make_##name(T x, T y) { return name{x, y}; }
#define ORVIX_STANDIN_VEC3(T, name)                                                   \
    struct name { T x, y, z; };                                                       \
    inline constexpr name make_##name(T x, T y, T z) { return name{x, y, z}; }
// align is four times sizeof(T) in every use below: 4 for char4, 8 for short4, 16 for float4.
#define ORVIX_STANDIN_VEC4(T, name, align)                                            \
    struct alignas(align) name { T x, y, z, w; };                                     \
    inline constexpr name make_##name(T x, T y, T z, T w) { return name{x, y, z, w}; }

ORVIX_STANDIN_VEC1(signed char, char1)
ORVIX_STANDIN_VEC2(signed char, char2, 2)
ORVIX_STANDIN_VEC3(signed char, char3)
ORVIX_STANDIN_VEC4(signed char, char4, 4)
ORVIX_STANDIN_VEC1(unsigned char, uchar1)
ORVIX_STANDIN_VEC2(unsigned char, uchar2, 2)
ORVIX_STANDIN_VEC3(unsigned char, uchar3)
ORVIX_STANDIN_VEC4(unsigned char, uchar4, 4)
ORVIX_STANDIN_VEC1(short, short1)
ORVIX_STANDIN_VEC2(short, short2, 4)
ORVIX_STANDIN_VEC3(short, short3)
ORVIX_STANDIN_VEC4(short, short4, 8)
ORVIX_STANDIN_VEC1(unsigned short, ushort1)
ORVIX_STANDIN_VEC2(unsigned short, ushort2, 4)
ORVIX_STANDIN_VEC3(unsigned short, ushort3)
ORVIX_STANDIN_VEC4(unsigned short, ushort4, 8)
ORVIX_STANDIN_VEC1(int, int1)
ORVIX_STANDIN_VEC2(int, int2, 8)
ORVIX_STANDIN_VEC3(int, int3)
ORVIX_STANDIN_VEC4(int, int4, 16)
ORVIX_STANDIN_VEC1(unsigned int, uint1)
ORVIX_STANDIN_VEC2(unsigned int, uint2, 8)
ORVIX_STANDIN_VEC3(unsigned int, uint3)
ORVIX_STANDIN_VEC4(unsigned int, uint4, 16)
ORVIX_STANDIN_VEC1(long long, longlong1)
ORVIX_STANDIN_VEC2(long long, longlong2, 16)
ORVIX_STANDIN_VEC1(unsigned long long, ulonglong1)
ORVIX_STANDIN_VEC2(unsigned long long, ulonglong2, 16)
ORVIX_STANDIN_VEC1(float, float1)
ORVIX_STANDIN_VEC2(float, float2, 8)
ORVIX_STANDIN_VEC3(float, float3)
ORVIX_STANDIN_VEC4(float, float4, 16)
ORVIX_STANDIN_VEC1(double, double1)
ORVIX_STANDIN_VEC2(double, double2, 16)
ORVIX_STANDIN_VEC3(double, double3)

#undef ORVIX_STANDIN_VEC1
#undef ORVIX_STANDIN_VEC2
#undef ORVIX_STANDIN_VEC3
#undef ORVIX_STANDIN_VEC4

struct dim3 {
    unsigned int x, y, z;
    // Each extent defaults to 1: dim3() is 1 x 1 x 1 and dim3(256) is 256 x 1 x 1.
    constexpr dim3(unsigned int vx = 1, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
    // Neither conversion is explicit, so a uint3 passes where a dim3 is taken, and back.
    constexpr dim3(uint3 v) : x(v.x), y(v.y), z(v.z) {}
    constexpr operator uint3() const { return uint3{x, y, z}; }
};

// The build stops here if the compiler lays a type out other than the real runtime does.
static_assert(sizeof(float4) == 16 && alignof(float4) == 16, "float4 layout");
static_assert(sizeof(float2) == 8 && alignof(float2) == 8, "float2 layout");
static_assert(sizeof(float3) == 12 && alignof(float3) == 4, "float3 layout");
static_assert(sizeof(uchar4) == 4 && alignof(uchar4) == 4, "uchar4 layout");
static_assert(sizeof(int2) == 8 && alignof(int2) == 8, "int2 layout");
// Three unsigned ints with no padding between or after them.
static_assert(sizeof(dim3) == 12, "dim3 layout");
