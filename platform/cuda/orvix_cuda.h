// The one header host code and kernel sources include for CUDA.
//
// The CUDA flavour (ORVIX_CUDA_RUNTIME=1, or any nvcc compilation) gets the real
// runtime. Otherwise the CPU stand-in provides the same names: the runtime calls,
// the vector types, the device qualifiers and built-ins, tex2D and surf2D*, and
// cudaStandinLaunch in place of <<<...>>>.
#pragma once

#if defined(__CUDACC__) || (defined(ORVIX_CUDA_RUNTIME) && ORVIX_CUDA_RUNTIME)
#include <cuda_runtime.h>
#else
#include "standin/standin_vector_types.h"
#include "standin/standin_runtime_types.h"
#include "standin/standin_runtime_api.h"
#include "standin/standin_device.h"
#include "standin/standin_launch.h"
#endif
