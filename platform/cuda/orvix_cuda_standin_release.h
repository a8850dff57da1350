// What the plug-in tells the CPU stand-in when the host unloads it (only this flavour has it).
#pragma once

#include "standin/standin_export.h"

extern "C" {

// Ends the workers of the kernel pool: the host may unmap the module next, and a thread parked in
// unmapped code crashes at its next wake-up. The plug-in's own copy of the stand-in also runs the
// work still pending and lets go of the device's bookkeeping when nothing lives on the device, or
// each load of the plug-in would leave a copy behind. A later call starts over.
ORVIX_CUDA_STANDIN_API void cudaStandinRelease(void);

}  // extern "C"
