// The release of the test-only shared stand-in: the test program keeps using the device, and the
// settings its tests made, after a plug-in it loaded is unloaded. Only the workers end (the
// library itself stays mapped); the next launch starts them again.
#include "ThreadPool.h"
#include "orvix_cuda_standin_release.h"

extern "C" void cudaStandinRelease(void) { cudaStandin::detail::ThreadPool::instance().release(); }
