// The device side of CUDA C++ for kernel sources compiled as plain C++ against
// the CPU stand-in: execution-space qualifiers, the built-in index variables,
// the math intrinsics kernels use, texture fetches and surface accesses.
//
// Kernel sources compile with -ffp-contract=off (and never with fast-math), so
// the round-to-nearest intrinsics below are single IEEE operations, never fused.
#pragma once

#include <cmath>
#include <cstdint>

#include "standin_isa.h"
#include "standin_objects.h"
#include "standin_runtime_types.h"
#include "standin_vector_types.h"

// ---------------------------------------------------------------------------
// Execution-space and memory-space qualifiers: everything runs on the host.
// __shared__ and __syncthreads are deliberately absent: the stand-in runs the
// threads of a block one after the other, so kernels must not depend on them.
// A kernel is inlined into the grid loop of cudaStandinLaunch<kernel>: its
// by-value parameters then read the launch's one copy instead of being copied
// for every thread. (Taking its address still gives a callable function.)
#ifndef __global__
#if defined(__GNUC__)
#define __global__ __attribute__((always_inline)) inline
#else
#define __global__ inline
#endif
#endif
#ifndef __device__
#define __device__
#endif
#ifndef __host__
#define __host__
#endif
#ifndef __constant__
#define __constant__
#endif
#ifndef __forceinline__
#define __forceinline__ __attribute__((always_inline)) inline
#endif
#ifndef __launch_bounds__
#define __launch_bounds__(...)
#endif

// ---------------------------------------------------------------------------
// Built-in variables. Each pool thread running a block sets its own copies.
// Kernels read them for every pixel. Hidden, they bind within their module, and
// the local-dynamic model finds the module's TLS block with one call per function
// (the grid loop with the kernel inlined into it), where the default model of
// position-independent code may call __tls_get_addr per access. Not initial-exec:
// that takes static TLS space, of which a process has a few hundred bytes for every
// module it dlopens and which glibc does not reliably reclaim on dlclose, so a host
// that loads many plug-ins would soon fail to load this one ("cannot allocate
// memory in static TLS block"). Each module has its own copies: the grid loop that
// sets them and the kernel that reads them are always compiled together.
#if defined(__ELF__) && defined(__GNUC__)
#define ORVIX_STANDIN_TLS_MODEL __attribute__((tls_model("local-dynamic"), visibility("hidden")))
#else
#define ORVIX_STANDIN_TLS_MODEL
#endif
inline thread_local uint3 threadIdx ORVIX_STANDIN_TLS_MODEL{0, 0, 0};
inline thread_local uint3 blockIdx ORVIX_STANDIN_TLS_MODEL{0, 0, 0};
inline thread_local dim3 blockDim ORVIX_STANDIN_TLS_MODEL{1, 1, 1};
inline thread_local dim3 gridDim ORVIX_STANDIN_TLS_MODEL{1, 1, 1};
inline constexpr int warpSize = 32;

// Everything below is code compiled into kernels, once per instruction set the
// kernels are built for; see standin_isa.h.
inline namespace ORVIX_STANDIN_ISA {

// ---------------------------------------------------------------------------
// Math beyond <cmath>.
inline float rsqrtf(float x) { return 1.0f / sqrtf(x); }
inline float __saturatef(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }  // NaN gives 0
inline float __fdividef(float a, float b) { return a / b; }
inline float __expf(float x) { return expf(x); }
inline float __logf(float x) { return logf(x); }
inline float __sinf(float x) { return sinf(x); }
inline float __cosf(float x) { return cosf(x); }
inline float __powf(float a, float b) { return powf(a, b); }

// Explicitly rounded single operations (never contracted into a fused multiply-add).
inline float __fadd_rn(float a, float b) { return a + b; }
inline float __fsub_rn(float a, float b) { return a - b; }
inline float __fmul_rn(float a, float b) { return a * b; }
inline float __fdiv_rn(float a, float b) { return a / b; }
inline float __fmaf_rn(float a, float b, float c) { return fmaf(a, b, c); }
inline float __frcp_rn(float x) { return 1.0f / x; }
inline float __fsqrt_rn(float x) { return sqrtf(x); }
inline double __dadd_rn(double a, double b) { return a + b; }
inline double __dsub_rn(double a, double b) { return a - b; }
inline double __dmul_rn(double a, double b) { return a * b; }
inline double __ddiv_rn(double a, double b) { return a / b; }
inline double __fma_rn(double a, double b, double c) { return fma(a, b, c); }
inline double __drcp_rn(double x) { return 1.0 / x; }
inline double __dsqrt_rn(double x) { return sqrt(x); }

// Conversions saturate and map NaN to 0, as the GPU's do (a plain cast of an
// out-of-range float is undefined behaviour in C++).
}  // namespace ORVIX_STANDIN_ISA

namespace cudaStandin::device {
inline namespace ORVIX_STANDIN_ISA {
inline int saturateToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(v);
}
inline int saturateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int>(v);
}
inline long long saturateToLongLong(float v) {
    if (!(v == v) || v >= 9223372036854775808.0f || v < -9223372036854775808.0f) return INT64_MIN;  // as the GPU
    return static_cast<long long>(v);
}
inline unsigned int saturateToUnsigned(float v) {
    if (!(v > 0.0f)) return 0u;
    if (v >= 4294967296.0f) return UINT32_MAX;
    return static_cast<unsigned int>(v);
}
}  // namespace ORVIX_STANDIN_ISA
}  // namespace cudaStandin::device

inline namespace ORVIX_STANDIN_ISA {

inline int __float2int_rz(float x) { return cudaStandin::device::saturateToInt(truncf(x)); }
inline int __float2int_rn(float x) { return cudaStandin::device::saturateToInt(rintf(x)); }
inline int __float2int_rd(float x) { return cudaStandin::device::saturateToInt(floorf(x)); }
inline int __float2int_ru(float x) { return cudaStandin::device::saturateToInt(ceilf(x)); }
inline unsigned int __float2uint_rz(float x) { return cudaStandin::device::saturateToUnsigned(truncf(x)); }
inline unsigned int __float2uint_rn(float x) { return cudaStandin::device::saturateToUnsigned(rintf(x)); }
inline int __double2int_rz(double x) { return cudaStandin::device::saturateToInt(trunc(x)); }
inline int __double2int_rn(double x) { return cudaStandin::device::saturateToInt(rint(x)); }
inline float __int2float_rn(int x) { return static_cast<float>(x); }
inline long long __float2ll_rn(float x) { return cudaStandin::device::saturateToLongLong(rintf(x)); }
inline float __ll2float_rn(long long x) { return static_cast<float>(x); }
inline float __uint2float_rn(unsigned int x) { return static_cast<float>(x); }
inline int __float_as_int(float x) { return __builtin_bit_cast(int, x); }
inline float __int_as_float(int x) { return __builtin_bit_cast(float, x); }
inline unsigned int __float_as_uint(float x) { return __builtin_bit_cast(unsigned int, x); }
inline float __uint_as_float(unsigned int x) { return __builtin_bit_cast(float, x); }
inline int __clzll(long long x) { return x == 0 ? 64 : __builtin_clzll(static_cast<unsigned long long>(x)); }

inline int min(int a, int b) { return a < b ? a : b; }
inline int max(int a, int b) { return a > b ? a : b; }
inline unsigned int min(unsigned int a, unsigned int b) { return a < b ? a : b; }
inline unsigned int max(unsigned int a, unsigned int b) { return a > b ? a : b; }
inline long long min(long long a, long long b) { return a < b ? a : b; }
inline long long max(long long a, long long b) { return a > b ? a : b; }
inline unsigned long long min(unsigned long long a, unsigned long long b) { return a < b ? a : b; }
inline unsigned long long max(unsigned long long a, unsigned long long b) { return a > b ? a : b; }
inline float min(float a, float b) { return fminf(a, b); }
inline float max(float a, float b) { return fmaxf(a, b); }
inline double min(double a, double b) { return fmin(a, b); }
inline double max(double a, double b) { return fmax(a, b); }

// ---------------------------------------------------------------------------
// Texture fetches, as the texture unit computes them: coordinates scaled by the
// size when normalised, the -0.5 texel offset, the address mode applied to each
// texel index, and bilinear weights held in 9-bit fixed point with 8 fractional
// bits. The result is the GPU's, not a more precise neighbour.
}  // namespace ORVIX_STANDIN_ISA

namespace cudaStandin::device {
inline namespace ORVIX_STANDIN_ISA {

// The view behind a handle, or null once the texture is dead.
inline const cudaStandinTextureView* textureView(cudaTextureObject_t texture) {
    const auto* view = reinterpret_cast<const cudaStandinTextureView*>(static_cast<uintptr_t>(texture));
#if defined(__GNUC__)
    if (view == nullptr || __atomic_load_n(&view->state, __ATOMIC_ACQUIRE) == cudaStandinTextureDead) return nullptr;
#else
    if (view == nullptr || view->state == cudaStandinTextureDead) return nullptr;
#endif
    return view;
}

// Keeps the index arithmetic defined for NaN and huge coordinates.
inline float boundedCoordinate(float v) {
    if (!(v == v)) return 0.0f;
    if (v > 1.0e9f) return 1.0e9f;
    if (v < -1.0e9f) return -1.0e9f;
    return v;
}

// floor() for coordinates already bounded to +-1e9; the libm call would cost
// more than the rest of a fetch on a plain x86-64 build.
inline int floorToInt(float v) {
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

// round(fraction * 256) / 256 with halves rounded up, exactly, for fractions in [0, 1).
inline float quantisedWeight(float fraction) {
    const float scaled = fraction * 256.0f;
    const int whole = static_cast<int>(scaled);
    const int rounded = whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0);
    return static_cast<float>(rounded) * (1.0f / 256.0f);
}

// Applies the address mode to a texel index; false when the border colour shows.
inline bool addressTexel(int& index, int size, int mode) {
    switch (mode) {
        case cudaAddressModeWrap: {
            const int m = index % size;
            index = m < 0 ? m + size : m;
            return true;
        }
        case cudaAddressModeMirror: {
            const int period = 2 * size;
            int m = index % period;
            if (m < 0) m += period;
            index = m < size ? m : period - 1 - m;
            return true;
        }
        case cudaAddressModeBorder:
            return index >= 0 && index < size;
        default:
            index = index < 0 ? 0 : (index >= size ? size - 1 : index);
            return true;
    }
}

inline float4 loadTexel(const cudaStandinTextureView& view, int x, int y) {
    const bool inside = x >= 0 && x < view.width && y >= 0 && y < view.height;
    if (!inside &&
        (!addressTexel(x, view.width, view.addressMode[0]) || !addressTexel(y, view.height, view.addressMode[1])))
        return make_float4(view.borderColor[0], view.borderColor[1], view.borderColor[2], view.borderColor[3]);
    const float* texel = reinterpret_cast<const float*>(view.base + static_cast<size_t>(y) * view.pitch) +
                         static_cast<size_t>(x) * static_cast<size_t>(view.channels);
    switch (view.channels) {
        case 4: return make_float4(texel[0], texel[1], texel[2], texel[3]);
        case 2: return make_float4(texel[0], texel[1], 0.0f, 0.0f);
        default: return make_float4(texel[0], 0.0f, 0.0f, 0.0f);
    }
}

inline int clampIndex(int index, int last) { return index < 0 ? 0 : (index > last ? last : index); }

inline void accumulateTap(float4& sum, bool& started, float weight, const float4& t) {
    if (weight == 0.0f) return;  // an unweighted neighbour must not turn the result into NaN
    if (!started) {
        sum = make_float4(weight * t.x, weight * t.y, weight * t.z, weight * t.w);
        started = true;
    } else {
        sum.x += weight * t.x;
        sum.y += weight * t.y;
        sum.z += weight * t.z;
        sum.w += weight * t.w;
    }
}

// Every configuration: point or linear filtering, any address mode, 1, 2 or 4
// channels, and the trap for a dead texture. Kept out of line so the common
// case below stays small enough to inline into a kernel's loops.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline float4 sampleGeneral(cudaTextureObject_t texture, float x, float y) {
    const cudaStandinTextureView* view = textureView(texture);
    if (view == nullptr) {
        cudaStandinTrap(cudaErrorIllegalAddress, "tex2D on a texture object that does not exist", 0, 0);
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    float fx = x;
    float fy = y;
    if (view->normalizedCoords) {
        fx = x * static_cast<float>(view->width);
        fy = y * static_cast<float>(view->height);
    }
    fx = boundedCoordinate(fx);
    fy = boundedCoordinate(fy);
    if (view->filterMode == cudaFilterModePoint)
        return loadTexel(*view, floorToInt(fx), floorToInt(fy));

    const float bx = fx - 0.5f;
    const float by = fy - 0.5f;
    const int ix = floorToInt(bx);
    const int iy = floorToInt(by);
    const float a = quantisedWeight(bx - static_cast<float>(ix));
    const float b = quantisedWeight(by - static_cast<float>(iy));
    // Products of multiples of 1/256 are exact in single precision.
    const float w00 = (1.0f - a) * (1.0f - b);
    const float w10 = a * (1.0f - b);
    const float w01 = (1.0f - a) * b;
    const float w11 = a * b;
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    bool started = false;
    if (w00 != 0.0f) accumulateTap(sum, started, w00, loadTexel(*view, ix, iy));
    if (w10 != 0.0f) accumulateTap(sum, started, w10, loadTexel(*view, ix + 1, iy));
    if (w01 != 0.0f) accumulateTap(sum, started, w01, loadTexel(*view, ix, iy + 1));
    if (w11 != 0.0f) accumulateTap(sum, started, w11, loadTexel(*view, ix + 1, iy + 1));
    return sum;
}

#if defined(__GNUC__)
typedef float Lanes __attribute__((vector_size(16)));

__attribute__((always_inline)) inline Lanes loadTexelLanes(const unsigned char* at) {
    Lanes v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
}

// Linear filtering with clamp addressing over four channels, the kernels' own
// configuration: the general path's arithmetic step for step, without its
// per-tap address-mode and channel-count dispatch. Starting the sum at -0, the
// identity of IEEE addition, stands in for "the first weighted tap starts the
// sum" (+0 would turn a -0 result positive). The four channels go as one vector:
// each lane is the same single-precision product and sum.
//
// The helpers' predictable branches are kept: branchless selects put the
// coordinate checks on the fetch's dependency chain and cost more than they save.
// One axis of a linear fetch with clamp addressing: the two neighbours' indices, clamped so
// both exist, and the second one's weight.
struct LinearAxis {
    int first;
    int second;
    float weight;
};

__attribute__((always_inline)) inline LinearAxis linearClampAxis(float coordinate, float scale, int size) {
    const float b = boundedCoordinate(coordinate * scale) - 0.5f;
#if defined(__SSE4_1__)
    // floorToInt and quantisedWeight with the hardware floor, in floats: every value involved is
    // an integer below 2^30 or a fraction of one, so floorf(b) is exactly the float of
    // floorToInt(b), floorf(scaled) that of its truncation, and whole + 1 exact. Adding 0 or 1
    // rather than branching: which of the two a tap needs follows the rounding of its coordinate.
    const float lower = floorf(b);
    const int i = static_cast<int>(lower);
    const float scaled = (b - lower) * 256.0f;
    const float whole = floorf(scaled);
    const float up = scaled - whole >= 0.5f ? 1.0f : 0.0f;
    const float weight = (whole + up) * (1.0f / 256.0f);
#else
    const int i = floorToInt(b);
    const float weight = quantisedWeight(b - static_cast<float>(i));
#endif
    return LinearAxis{clampIndex(i, size - 1), clampIndex(i + 1, size - 1), weight};
}

__attribute__((always_inline)) inline float4 sampleLinearClamp(const unsigned char* base, size_t pitch,
                                                               const LinearAxis& x, const LinearAxis& y) {
    const float a = x.weight;
    const float b = y.weight;
    const float w00 = (1.0f - a) * (1.0f - b);
    const float w10 = a * (1.0f - b);
    const float w01 = (1.0f - a) * b;
    const float w11 = a * b;
    const size_t x0 = static_cast<size_t>(x.first) * sizeof(Lanes);
    const size_t x1 = static_cast<size_t>(x.second) * sizeof(Lanes);
    const unsigned char* row0 = base + static_cast<size_t>(y.first) * pitch;
    const unsigned char* row1 = base + static_cast<size_t>(y.second) * pitch;
    Lanes sum = {-0.0f, -0.0f, -0.0f, -0.0f};
    if (w00 != 0.0f) sum += loadTexelLanes(row0 + x0) * w00;
    if (w10 != 0.0f) sum += loadTexelLanes(row0 + x1) * w10;
    if (w01 != 0.0f) sum += loadTexelLanes(row1 + x0) * w01;
    if (w11 != 0.0f) sum += loadTexelLanes(row1 + x1) * w11;
    return make_float4(sum[0], sum[1], sum[2], sum[3]);
}

// What a null handle reads: a dead texture.
inline constexpr cudaStandinTextureView kNoTextureView{};

__attribute__((always_inline)) inline float4 sample(cudaTextureObject_t texture, float x, float y) {
    const auto* handle = reinterpret_cast<const cudaStandinTextureView*>(static_cast<uintptr_t>(texture));
    const cudaStandinTextureView& view = handle != nullptr ? *handle : kNoTextureView;
    // The common configuration's work on each axis is done before the state is known (views are
    // never freed, so reading a dead one's fields is safe): an axis whose coordinate does not
    // change along a kernel's loop, as in a one-directional blur, is then worked out once, before
    // the loop, not at every tap.
    const LinearAxis ax = linearClampAxis(x, view.coordinateScale[0], view.width);
    const LinearAxis ay = linearClampAxis(y, view.coordinateScale[1], view.height);
    const unsigned char* base = view.base;
    const size_t pitch = view.pitch;
    // One load tells both that the texture lives and which sampler applies. Relaxed is enough: a
    // launch comes after the object's creation, and memory is never freed under a running kernel.
    const int state = __atomic_load_n(&view.state, __ATOMIC_RELAXED);
    if (__builtin_expect(state == cudaStandinTextureLinearClampFloat4, 1)) return sampleLinearClamp(base, pitch, ax, ay);
    return sampleGeneral(texture, x, y);
}
#else
inline float4 sample(cudaTextureObject_t texture, float x, float y) { return sampleGeneral(texture, x, y); }
#endif

// Resolves a surface access to its address, applying the boundary mode; null
// when nothing is to be read or written.
inline unsigned char* surfaceAddress(cudaSurfaceObject_t surface, int sizeBytes, int xBytes, int y,
                                     cudaSurfaceBoundaryMode mode) {
    auto* view = reinterpret_cast<cudaStandinSurfaceView*>(static_cast<uintptr_t>(surface));
#if defined(__GNUC__)
    const bool alive = view != nullptr && __atomic_load_n(&view->alive, __ATOMIC_ACQUIRE) != 0;
#else
    const bool alive = view != nullptr && view->alive != 0;
#endif
    if (!alive) {
        cudaStandinTrap(cudaErrorIllegalAddress, "surface access through a surface object that does not exist", xBytes, y);
        return nullptr;
    }
    const long long rowBytes = static_cast<long long>(view->width) * view->elementSize;
    const long long lastX = rowBytes - sizeBytes;
    const bool inside = xBytes >= 0 && y >= 0 && y < view->height && xBytes <= lastX;
    if (!inside) {
        if (mode == cudaBoundaryModeZero) return nullptr;
        if (mode == cudaBoundaryModeClamp && lastX >= 0) {
            long long cx = xBytes < 0 ? 0 : (xBytes > lastX ? lastX : xBytes);
            cx -= cx % view->elementSize;
            const int cy = y < 0 ? 0 : (y >= view->height ? view->height - 1 : y);
            return view->base + static_cast<size_t>(cy) * view->pitch + static_cast<size_t>(cx);
        }
        cudaStandinTrap(cudaErrorIllegalAddress, "surface access out of range", xBytes, y);
        return nullptr;
    }
    // Element sizes are nearly always powers of two: a mask spares the division on every write.
    const int element = view->elementSize;
    const bool misaligned = (element & (element - 1)) == 0 ? (xBytes & (element - 1)) != 0 : xBytes % element != 0;
    if (misaligned) {
        cudaStandinTrap(cudaErrorMisalignedAddress, "misaligned surface access", xBytes, y);
        return nullptr;
    }
    return view->base + static_cast<size_t>(y) * view->pitch + static_cast<size_t>(xBytes);
}

inline void copyBytes(void* to, const void* from, int count) {
#if defined(__GNUC__)
    __builtin_memcpy(to, from, static_cast<size_t>(count));
#else
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    for (int i = 0; i < count; ++i) d[i] = s[i];
#endif
}

}  // namespace ORVIX_STANDIN_ISA
}  // namespace cudaStandin::device

inline namespace ORVIX_STANDIN_ISA {

// Forced inline: as a call in a kernel's tap loop, a fetch would cost more than its arithmetic.
template <class T>
T tex2D(cudaTextureObject_t texObject, float x, float y);

template <>
__forceinline__ float4 tex2D<float4>(cudaTextureObject_t texObject, float x, float y) {
    return cudaStandin::device::sample(texObject, x, y);
}
template <>
__forceinline__ float2 tex2D<float2>(cudaTextureObject_t texObject, float x, float y) {
    const float4 v = cudaStandin::device::sample(texObject, x, y);
    return make_float2(v.x, v.y);
}
template <>
__forceinline__ float tex2D<float>(cudaTextureObject_t texObject, float x, float y) {
    return cudaStandin::device::sample(texObject, x, y).x;
}

template <class T>
inline void tex2D(T* result, cudaTextureObject_t texObject, float x, float y) {
    *result = tex2D<T>(texObject, x, y);
}

// x is in bytes, as on the GPU. Out-of-range accesses trap by default.
template <class T>
inline void surf2Dwrite(T data, cudaSurfaceObject_t surfObject, int x, int y,
                        cudaSurfaceBoundaryMode boundaryMode = cudaBoundaryModeTrap) {
    unsigned char* at =
        cudaStandin::device::surfaceAddress(surfObject, static_cast<int>(sizeof(T)), x, y, boundaryMode);
    if (at != nullptr) cudaStandin::device::copyBytes(at, &data, static_cast<int>(sizeof(T)));
}

template <class T>
inline void surf2Dread(T* result, cudaSurfaceObject_t surfObject, int x, int y,
                       cudaSurfaceBoundaryMode boundaryMode = cudaBoundaryModeTrap) {
    const unsigned char* at =
        cudaStandin::device::surfaceAddress(surfObject, static_cast<int>(sizeof(T)), x, y, boundaryMode);
    T value{};
    if (at != nullptr) cudaStandin::device::copyBytes(&value, at, static_cast<int>(sizeof(T)));
    *result = value;
}

template <class T>
inline T surf2Dread(cudaSurfaceObject_t surfObject, int x, int y,
                    cudaSurfaceBoundaryMode boundaryMode = cudaBoundaryModeTrap) {
    T value{};
    surf2Dread(&value, surfObject, x, y, boundaryMode);
    return value;
}

}  // namespace ORVIX_STANDIN_ISA
