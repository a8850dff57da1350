#pragma once
// What the CUDA layer started or keeps on the plug-in's behalf that must not outlive it.

// Ends the threads the CPU stand-in of the CUDA runtime runs kernels on, and the stand-in's
// bookkeeping the module carries; called on the plug-in's unload, as the host may unmap the
// module next. The real runtime's threads and state are its own: builds with it, or with no
// CUDA at all, have nothing to end.
void releaseCudaRuntime();
