#pragma once
// Whether the process is ending with the plug-in still loaded (the host exited without unloading
// it). By then the system has stopped every other thread wherever it was, perhaps holding a lock
// of ours, and the CUDA runtime may already be shut down: exit-time teardown must neither wait
// for a lock nor call the runtime. An ordinary unload is not an ending.

namespace orvix::os {

// Called by the module's entry point when it is detached from the process: `processEnding` is
// true when the detach is the process's end rather than an unload (Windows: DLL_PROCESS_DETACH
// with a non-null reserved argument).
void noteModuleDetach(bool processEnding);

// True once the module's detach has reported that the process is ending. Never true on systems
// that tear a module down only when it is unloaded.
bool processIsEnding();

}  // namespace orvix::os
