// How host code runs a kernel pass. Free of CUDA: the stream is an opaque pointer (a
// cudaStream_t, null for the default stream) and texture and surface objects are 64-bit handles.
#pragma once

#include <string>

#include "render/kernels/KernelArguments.h"

class XMLEffectDefinition;

#if defined(_WIN32)
#define ORVIX_KERNEL_EXPORT __declspec(dllexport)
#else
#define ORVIX_KERNEL_EXPORT __attribute__((visibility("default")))
#endif

// A kernel's host launcher: launches one pass and returns the launch's cudaError_t value
// (0 on success). It does not wait for the pass to finish.
using KernelLauncher = int (*)(void* stream, const SystemParameters* system,
                               const PipelineParameters* pipeline, const SourceConnections* sources,
                               const AnimatedParameters* animated, const BundledResources* bundled,
                               const DeviceBuffers* deviceBuffers, const char* kernelName,
                               unsigned long long inputTexture, unsigned long long outputSurface);

// A caller may bind a device buffer of kBlurTapTableBytes under this name: the main kernel's
// blur passes then compute their taps into it once per pass instead of once per pixel. The
// buffer may be reused by the next pass on the same stream (passes on a stream run in order),
// but not by a pass on another stream while this one may still run.
constexpr char kBlurTapTableBufferName[] = "orvix.blurTapTable";
constexpr int kBlurTapTableBytes = 2 * (200 + 1) * 4;

struct KernelTableEntry {
    const char* name;
    KernelLauncher launcher;
};

// Launcher of the main transition kernel, exported from the plug-in under this name. Picks the
// input texture (the given one, else a source chosen from the pipeline state), launches
// orvix_mainKernel on `stream` and returns the launch's error (never throws). A null record
// pointer or an empty frame returns cudaErrorInvalidValue without launching.
extern "C" ORVIX_KERNEL_EXPORT int call_orvix_main_kernel_Pass(
    void* stream, const SystemParameters* system, const PipelineParameters* pipeline,
    const SourceConnections* sources, const AnimatedParameters* animated,
    const BundledResources* bundled, const DeviceBuffers* deviceBuffers, const char* kernelName,
    unsigned long long inputTexture, unsigned long long outputSurface);

// The launcher for a kernel named by its definition file ("orvix_main.cu"); the text from the
// first ".cu", then from the first ".metal", is ignored. Null when the table has no such kernel.
KernelLauncher findKernelFunction(const std::string& kernelFileName);

// Runs one pass: finds the launcher, launches, checks the launch and waits for the stream,
// logging each step. Returns true when the pass ran to completion; false when the kernel is
// unknown, the launch failed or the pass failed on the device. Never throws.
bool runKernelPass(void* stream, const SystemParameters& system, const PipelineParameters& pipeline,
                   const SourceConnections& sources, const AnimatedParameters& animated,
                   const BundledResources& bundled, const DeviceBuffers& deviceBuffers,
                   const XMLEffectDefinition& definition, const std::string& kernelFileName,
                   unsigned long long inputTexture, unsigned long long outputSurface);
