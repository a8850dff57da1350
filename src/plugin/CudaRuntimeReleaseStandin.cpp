#include "plugin/CudaRuntimeRelease.h"

#include "orvix_cuda_standin_release.h"

void releaseCudaRuntime() { cudaStandinRelease(); }
