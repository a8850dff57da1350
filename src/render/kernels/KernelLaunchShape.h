// The host-side decisions of the main kernel's launcher, kept apart from the launch itself so
// that they can be tested without running anything.
#pragma once

#include <cstdint>

#include "render/kernels/KernelArguments.h"

struct KernelLaunchShape {
    uint32_t gridX, gridY, gridZ;
    uint32_t blockX, blockY, blockZ;
};

// One 16 x 16 block per tile of the frame; with a dispatch count, one thread per element in
// blocks of 256. An empty frame (or count) gives an empty grid, which callers must not launch.
inline KernelLaunchShape launchShapeFor(const SystemParameters& system) {
    auto blocksFor = [](int64_t items, int64_t perBlock) -> uint32_t {
        return items > 0 ? static_cast<uint32_t>((items + perBlock - 1) / perBlock) : 0u;
    };
    if (system.dispatchCount < 1) {
        return KernelLaunchShape{blocksFor(system.width, 16), blocksFor(system.height, 16), 1u,
                                 16u, 16u, 1u};
    }
    return KernelLaunchShape{blocksFor(system.dispatchCount, 256), 1u, 1u, 256u, 1u, 1u};
}

inline bool isEmpty(const KernelLaunchShape& shape) {
    return shape.gridX == 0 || shape.gridY == 0 || shape.gridZ == 0;
}

// The texture a pass reads as its working image: the previous pass's result when there is one,
// otherwise a source chosen from where the pass stands in the pipeline (the sources are the
// inputs, then "effectOutput", then the "pipelineOutput_N" results). 0 when there is none.
inline unsigned long long selectInputTexture(const SystemParameters& system,
                                             const SourceConnections& sources,
                                             unsigned long long inputTexture) {
    if (inputTexture != 0) return inputTexture;
    const int32_t count = sources.count < 0 ? 0
                          : sources.count > MAX_SOURCE_CONNECTIONS ? MAX_SOURCE_CONNECTIONS
                                                                   : sources.count;
    auto entry = [&](int64_t index) -> unsigned long long {
        return index >= 0 && index < count ? sources.sources[index].textureObject : 0ull;
    };
    const int64_t pipeline = system.currentPipeline;
    if (system.currentProcessExecution >= 1) return entry(pipeline + 3);
    if (system.currentPipelineExecution > 0 && pipeline == 0) return entry(2);
    if (pipeline > 0 && pipeline + 2 < count) return entry(pipeline + 2);
    return entry(0);
}
