#include "plugin/CudaRuntimeRelease.h"

void releaseCudaRuntime() {}
