// The release of the stand-in that a plug-in module carries inside: it goes with the module.
#include "DeviceState.h"
#include "ThreadPool.h"
#include "WorkQueue.h"
#include "orvix_cuda_standin_release.h"

using namespace cudaStandin::detail;

extern "C" void cudaStandinRelease(void) {
    // Pending work first: it may need the pool.
    WorkQueue::dropIfIdle();
    ThreadPool::instance().release();
    DeviceState::dropIfIdle();
}
