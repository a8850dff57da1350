// CUDA context warm-up through the CUDA runtime (real or stand-in).
#include "plugin/DescribeSeams.h"

#include "orvix_cuda.h"

void warmUpCudaContext()
{
    (void)cudaFree(nullptr);
    (void)cudaGetLastError();
    (void)cudaDeviceSynchronize();
}
