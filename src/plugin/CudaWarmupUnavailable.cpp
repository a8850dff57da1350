// Builds without a CUDA runtime have no context to warm up.
#include "plugin/DescribeSeams.h"

void warmUpCudaContext() {}
