// The main transition kernel: noise refraction and dissolve of the two clips, a separable
// Gaussian blur that peaks mid-transition, and a final copy, one pass per execution.
#include <cstdint>

#include "orvix_cuda.h"
#include "core/Logger.h"
#include "render/kernels/KernelArguments.h"
#include "render/kernels/KernelLaunch.h"
#include "render/kernels/KernelLaunchShape.h"
#include "render/kernels/orvix_main_device.h"

#if !defined(__CUDACC__)
#include "render/kernels/KernelIsa.h"
#endif

#if defined(ORVIX_KERNEL_ISA_VARIANT)
// This build of the file adds the kernel for another instruction set; the table and the
// launcher exist once, in the baseline build.
extern float GAUSSIAN_LUT[256];
#else

// exp(-x^2) for x = 6i/255, i = 0..255, to eight decimals; the blur interpolates in it.
__device__ float GAUSSIAN_LUT[256] = {
    1.00000000f, 0.99944652f, 0.99778792f, 0.99502969f, 0.99118099f, 0.98625451f,
    0.98026651f, 0.97323663f, 0.96518786f, 0.95614635f, 0.94614133f, 0.93520491f,
    0.92337192f, 0.91067972f, 0.89716803f, 0.88287869f, 0.86785546f, 0.85214379f,
    0.83579061f, 0.81884408f, 0.80135335f, 0.78336836f, 0.76493954f, 0.74611766f,
    0.72695352f, 0.70749780f, 0.68780077f, 0.66791216f, 0.64788087f, 0.62775486f,
    0.60758093f, 0.58740455f, 0.56726971f, 0.54721879f, 0.52729242f, 0.50752937f,
    0.48796644f, 0.46863837f, 0.44957780f, 0.43081517f, 0.41237871f, 0.39429440f,
    0.37658594f, 0.35927477f, 0.34238005f, 0.32591872f, 0.30990549f, 0.29435293f,
    0.27927148f, 0.26466951f, 0.25055344f, 0.23692776f, 0.22379514f, 0.21115650f,
    0.19901114f, 0.18735680f, 0.17618974f, 0.16550493f, 0.15529602f, 0.14555559f,
    0.13627511f, 0.12744515f, 0.11905543f, 0.11109493f, 0.10355197f, 0.09641434f,
    0.08966935f, 0.08330393f, 0.07730474f, 0.07165820f, 0.06635058f, 0.06136810f,
    0.05669696f, 0.05232341f, 0.04823379f, 0.04441461f, 0.04085257f, 0.03753463f,
    0.03444799f, 0.03158020f, 0.02891911f, 0.02645295f, 0.02417032f, 0.02206022f,
    0.02011205f, 0.01831564f, 0.01666122f, 0.01513947f, 0.01374149f, 0.01245879f,
    0.01128333f, 0.01020746f, 0.00922395f, 0.00832599f, 0.00750712f, 0.00676130f,
    0.00608284f, 0.00546640f, 0.00490700f, 0.00439996f, 0.00394096f, 0.00352593f,
    0.00315111f, 0.00281303f, 0.00250843f, 0.00223435f, 0.00198801f, 0.00176687f,
    0.00156859f, 0.00139102f, 0.00123219f, 0.00109029f, 0.00096366f, 0.00085079f,
    0.00075032f, 0.00066097f, 0.00058162f, 0.00051123f, 0.00044886f, 0.00039367f,
    0.00034488f, 0.00030180f, 0.00026381f, 0.00023035f, 0.00020091f, 0.00017504f,
    0.00015233f, 0.00013242f, 0.00011498f, 0.00009973f, 0.00008641f, 0.00007478f,
    0.00006465f, 0.00005583f, 0.00004816f, 0.00004149f, 0.00003571f, 0.00003070f,
    0.00002637f, 0.00002262f, 0.00001938f, 0.00001659f, 0.00001418f, 0.00001211f,
    0.00001033f, 0.00000881f, 0.00000750f, 0.00000637f, 0.00000541f, 0.00000459f,
    0.00000389f, 0.00000329f, 0.00000279f, 0.00000235f, 0.00000198f, 0.00000167f,
    0.00000141f, 0.00000118f, 0.00000099f, 0.00000083f, 0.00000070f, 0.00000059f,
    0.00000049f, 0.00000041f, 0.00000034f, 0.00000028f, 0.00000024f, 0.00000020f,
    0.00000016f, 0.00000014f, 0.00000011f, 0.00000009f, 0.00000008f, 0.00000006f,
    0.00000005f, 0.00000004f, 0.00000004f, 0.00000003f, 0.00000002f, 0.00000002f,
    0.00000002f, 0.00000001f, 0.00000001f, 0.00000001f, 0.00000001f, 0.00000001f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
};
#endif

ORVIX_KERNEL_ISA_BEGIN

__global__ void orvix_mainKernel(SystemParameters system, PipelineParameters pipeline,
                                 unsigned long long inputTexture, SourceConnections sources,
                                 unsigned long long outputSurface, AnimatedParameters animated,
                                 BundledResources bundled, DeviceBuffers deviceBuffers,
                                 const orvix::kernel::BlurTapTable* blurTaps) {
    (void)pipeline;
    (void)bundled;
    (void)deviceBuffers;
    using namespace orvix::kernel;
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= system.width || y >= system.height) return;

    float4 result;
    switch (system.currentKernelExecution) {
    case 0:
        result = refractDissolvePixel(makeRefractionSetup(system, animated), sources, x, y,
                                      system.width, system.height);
        break;
    case 1:
    case 2: {
        const float radius = passBlurRadius(system, animated);
        const bool horizontal = system.currentKernelExecution == 1;
        result = blurTaps != nullptr
                     ? blurPixelWith(TabulatedBlurTaps{blurTaps}, inputTexture, x, y, system.width,
                                     system.height, radius, horizontal)
                     : blurPixel(GAUSSIAN_LUT, inputTexture, x, y, system.width, system.height,
                                 radius, horizontal);
        break;
    }
    case 3:
        result = sampleSource(inputTexture, (static_cast<float>(x) + 0.5f) / static_cast<float>(system.width),
                              (static_cast<float>(y) + 0.5f) / static_cast<float>(system.height));
        break;
    default:
        return;
    }
    // Out-of-range writes trap (the default boundary mode) rather than wrap or clamp.
    surf2Dwrite(result, static_cast<cudaSurfaceObject_t>(outputSurface), x * 16, y);
}

// One thread per entry of a blur pass's tap table. The entries are the same operations, on the
// same inputs, as a pixel computing its own taps (see gaussianWeight), so reading them changes
// no bit of the pass.
__global__ void orvix_blurTapKernel(SystemParameters system, AnimatedParameters animated,
                                    orvix::kernel::BlurTapTable* out) {
    using namespace orvix::kernel;
    const int k = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (k > kMaxBlurTaps) return;
    writeBlurTap(out, GAUSSIAN_LUT, k, passBlurRadius(system, animated), system.width, system.height,
                 system.currentKernelExecution == 1);
}

// Launches the kernel built for this instruction set; returns the launch's error. With a tap
// table (blur passes only), first fills it on the same stream, so the pass finds it complete.
cudaError_t launchOrvixMainKernel(dim3 grid, dim3 block, cudaStream_t stream, const SystemParameters& system,
                                  const PipelineParameters& pipeline, unsigned long long inputTexture,
                                  const SourceConnections& sources, unsigned long long outputSurface,
                                  const AnimatedParameters& animated, const BundledResources& bundled,
                                  const DeviceBuffers& deviceBuffers, void* blurTapTable) {
    // The table's type lives in each instruction set's namespace; callers pass it untyped.
    auto* const blurTaps = static_cast<orvix::kernel::BlurTapTable*>(blurTapTable);
    if (blurTaps != nullptr) {
        const dim3 tapGrid(1);
        const dim3 tapBlock(orvix::kernel::kMaxBlurTaps + 1);
#ifdef __CUDACC__
        orvix_blurTapKernel<<<tapGrid, tapBlock, 0, stream>>>(system, animated, blurTaps);
        const cudaError_t tapError = cudaPeekAtLastError();
#else
        const cudaError_t tapError =
            cudaStandinLaunch<orvix_blurTapKernel>(tapGrid, tapBlock, 0, stream, system, animated, blurTaps);
#endif
        if (tapError != cudaSuccess) return tapError;
    }
#ifdef __CUDACC__
    orvix_mainKernel<<<grid, block, 0, stream>>>(system, pipeline, inputTexture, sources, outputSurface,
                                                 animated, bundled, deviceBuffers, blurTaps);
    return cudaPeekAtLastError();
#else
    return cudaStandinLaunch<orvix_mainKernel>(grid, block, 0, stream, system, pipeline, inputTexture,
                                               sources, outputSurface, animated, bundled, deviceBuffers,
                                               blurTaps);
#endif
}

ORVIX_KERNEL_ISA_END

#if !defined(ORVIX_KERNEL_ISA_VARIANT)

#if defined(ORVIX_KERNEL_HAS_X86_64_V3)
namespace isa_x86_64_v3 {
cudaError_t launchOrvixMainKernel(dim3 grid, dim3 block, cudaStream_t stream, const SystemParameters& system,
                                  const PipelineParameters& pipeline, unsigned long long inputTexture,
                                  const SourceConnections& sources, unsigned long long outputSurface,
                                  const AnimatedParameters& animated, const BundledResources& bundled,
                                  const DeviceBuffers& deviceBuffers, void* blurTapTable);
}  // namespace isa_x86_64_v3
#endif

namespace {

static_assert(sizeof(orvix::kernel::BlurTapTable) == kBlurTapTableBytes, "tap table size");

// The blur passes' tap table, when the caller bound a buffer that holds one.
void* blurTapTableFor(const SystemParameters& system, const DeviceBuffers& buffers) {
    if (system.currentKernelExecution != 1 && system.currentKernelExecution != 2) return nullptr;
    const DeviceBufferBinding* binding = findDeviceBuffer(buffers, kBlurTapTableBufferName);
    if (binding == nullptr || binding->devicePointer == 0 || binding->elementCount < 1 ||
        binding->elementSize != kBlurTapTableBytes) {
        return nullptr;
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(binding->devicePointer));
}

void logSources(const SystemParameters& system, const SourceConnections& sources,
                unsigned long long workingTexture) {
    Logger& log = Logger::getInstance();
    if (log.getLevel() < LOG_DEBUG) return;
    const int count = sources.count < 0 ? 0
                      : sources.count > MAX_SOURCE_CONNECTIONS ? MAX_SOURCE_CONNECTIONS
                                                               : sources.count;
    log.log(LOG_DEBUG,
            "[SMART DEBUG] pipelineExec=%d processExec=%d currentPipeline=%d: workingImageTex=%p "
            "(numInputs=%d, sourceCount=%d)",
            system.currentPipelineExecution, system.currentProcessExecution,
            system.currentPipeline, reinterpret_cast<void*>(static_cast<uintptr_t>(workingTexture)),
            2, sources.count);
    for (int i = 0; i < count; ++i) {
        log.log(LOG_DEBUG, "[SMART DEBUG]   sources[%d].textureObject = %p", i,
                reinterpret_cast<void*>(static_cast<uintptr_t>(sources.sources[i].textureObject)));
    }
}

}  // namespace

extern "C" ORVIX_KERNEL_EXPORT int call_orvix_main_kernel_Pass(
    void* stream, const SystemParameters* system, const PipelineParameters* pipeline,
    const SourceConnections* sources, const AnimatedParameters* animated,
    const BundledResources* bundled, const DeviceBuffers* deviceBuffers, const char* kernelName,
    unsigned long long inputTexture, unsigned long long outputSurface) {
    (void)kernelName;
    if (system == nullptr || pipeline == nullptr || sources == nullptr || animated == nullptr ||
        bundled == nullptr || deviceBuffers == nullptr) {
        return static_cast<int>(cudaErrorInvalidValue);
    }
    try {
        const unsigned long long workingTexture = selectInputTexture(*system, *sources, inputTexture);
        logSources(*system, *sources, workingTexture);

        const KernelLaunchShape shape = launchShapeFor(*system);
        if (isEmpty(shape)) return static_cast<int>(cudaErrorInvalidValue);
        const dim3 grid(shape.gridX, shape.gridY, shape.gridZ);
        const dim3 block(shape.blockX, shape.blockY, shape.blockZ);
        const cudaStream_t cudaStream = static_cast<cudaStream_t>(stream);
        auto launch = &launchOrvixMainKernel;
#if defined(ORVIX_KERNEL_HAS_X86_64_V3)
        if (activeKernelIsa() == KernelIsa::X86_64_V3) launch = &isa_x86_64_v3::launchOrvixMainKernel;
#endif
        return static_cast<int>(launch(grid, block, cudaStream, *system, *pipeline, workingTexture,
                                       *sources, outputSurface, *animated, *bundled, *deviceBuffers,
                                       blurTapTableFor(*system, *deviceBuffers)));
    } catch (...) {
        // Nothing may unwind into the host; the caller sees a failed launch.
        return static_cast<int>(cudaErrorUnknown);
    }
}

#endif  // !ORVIX_KERNEL_ISA_VARIANT
