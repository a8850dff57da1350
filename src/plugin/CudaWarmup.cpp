// CUDA context warm-up through the CUDA runtime (real or stand-in).
#include "plugin/DescribeSeams.h"

#include "orvix_cuda.h"

// The free of nothing makes the runtime create the primary context now rather than in the first
// render. Nothing waits for the device: another plug-in's or the host's work may be running on it.
void warmUpCudaContext()
{
    (void)cudaFree(nullptr);
    (void)cudaGetLastError();
}
