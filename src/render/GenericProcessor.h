#pragma once
// Runs the CUDA passes of one pipeline run of one frame: initialises the ping-pong buffers of
// the output buffer's render-buffer set, then for every kernel and every execution fills the
// kernel argument records and runs one pass, and finally copies the last pass into the target
// buffer. A processor lives for one run; any failure stops the run and is reported by
// `succeeded()`, so that the frame is never finished over stale buffers.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ofxsImageEffect.h"
#include "ofxsMultiThread.h"
#include "orvix_cuda.h"

#include "core/ParamValue.h"
#include "definition/XMLEffectDefinition.h"
#include "render/kernels/KernelArguments.h"

class GenericEffect;
class RenderBufferManager;

// Where a run stands in the effect's executions (passed to the kernels as SystemParameters).
struct PipelineRunState {
    int currentPipeline = 0;
    int totalPipelines = 1;
    int currentPipelineExecution = 0;   // the effect execution e of N
    int totalPipelineExecutions = 1;
    int currentProcessExecution = 0;    // the process's own execution k of M
    int totalProcessExecutions = 1;
    bool accumulationValid = false;
    double lastAccumulationTime = -1.0;
    bool accumulationUpdate = true;
};

class GenericProcessor : public OFX::ImageProcessor {
public:
    GenericProcessor(GenericEffect& effect, const XMLEffectDefinition& definition);
    ~GenericProcessor() override = default;

    void setAuxSourceIndex(int index);
    void setAuxRoutingEnabled(bool enabled) { auxRoutingEnabled = enabled; }
    void setInputConnectionStatus(const std::map<std::string, bool>& connected);
    void setInputConnectionStatus(std::map<std::string, bool>&&) = delete;  // kept by reference
    // The image under "output" becomes the destination image.
    void setImages(const std::map<std::string, OFX::Image*>& images);
    void setImages(std::map<std::string, OFX::Image*>&&) = delete;
    void setParameters(const std::map<std::string, ParamValue>& parameters);
    void setParameters(std::map<std::string, ParamValue>&&) = delete;
    void setTextureObjects(const std::map<std::string, cudaTextureObject_t>& textures);
    void setTextureObjects(std::map<std::string, cudaTextureObject_t>&&) = delete;
    void setRenderArguments(const OFX::RenderArguments& args);
    void setPipelineState(const PipelineRunState& state) { pipelineState = state; }
    void setAlphaMatte(int alphaSourceMode, bool matteConnected, cudaTextureObject_t matteTexture);
    void setBufferManager(RenderBufferManager* manager) { bufferManager = manager; }
    void setPoolFlushCallback(std::function<void(RenderBufferManager*)> callback) { poolFlushCallback = std::move(callback); }
    void setCustomOutputBuffer(void* buffer, int rowBytes);
    // The processor keeps references: the maps and the kernel list must outlive it.
    void setKernels(const std::vector<KernelDefinition>& kernelList) { kernels = &kernelList; }
    void setKernels(std::vector<KernelDefinition>&&) = delete;
    void setBundledResources(const BundledResources& resources) { bundledResources = resources; }
    void setDeviceBuffers(const DeviceBuffers& buffers) { deviceBuffers = buffers; }

    void processImagesOpenCL() override;
    void processImagesCUDA() override;
    void processImagesMetal() override {}
    void multiThreadProcessImages(OfxRectI window) override;

    // True once the run has written its target completely.
    bool succeeded() const { return runSucceeded; }

    // The records of one pass, exposed for tests of the packing rules.
    SystemParameters buildSystemParameters(int width, int height) const;
    SourceConnections buildSourceConnections();
    AnimatedParameters packAnimatedParameters() const;

private:
    // The clips sit in the fixed slots 0 (outgoing) and 1 (incoming).
    bool isTransitionRun() const;
    bool initializeBuffers(int width, int height, void* target, int totalPasses);
    void injectMatteTexture(SourceConnections& sources);
    void replaceSourceTexture(SourceConnections& sources, int index, cudaTextureObject_t texture);
    cudaStream_t stream() const { return static_cast<cudaStream_t>(_pCudaStream); }

    GenericEffect& effect;
    const XMLEffectDefinition& definition;
    // The frame's maps, read in place (the frame outlives the processor): copying them per
    // pipeline run would allocate every frame.
    const std::map<std::string, OFX::Image*>* images;
    const std::map<std::string, cudaTextureObject_t>* textureObjects;
    const std::map<std::string, ParamValue>* parameters;
    const std::map<std::string, bool>* inputConnected;
    int auxSourceIndex = 0;
    bool auxRoutingEnabled = false;
    int alphaSourceMode = 0;
    bool matteConnected = false;
    cudaTextureObject_t matteTexture = 0;
    std::string effectName;
    OFX::RenderArguments renderArgs;
    bool hasRenderArgs = false;
    RenderBufferManager* bufferManager = nullptr;
    std::function<void(RenderBufferManager*)> poolFlushCallback;
    void* customOutputBuffer = nullptr;
    int customRowBytes = 0;
    const std::vector<KernelDefinition>* kernels;
    PipelineRunState pipelineState;
    BundledResources bundledResources {};
    DeviceBuffers deviceBuffers {};
    bool runSucceeded = false;
};
