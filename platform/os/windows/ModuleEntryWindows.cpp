// The entry point of the plug-in's module. The C runtime calls it before it runs the module's
// exit-time destructors, which read what it noted.
#include <windows.h>

#include "os/ProcessExit.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // A non-null reserved argument: the process is ending (ExitProcess, or a return from main),
    // not being asked to unload the module with FreeLibrary.
    if (reason == DLL_PROCESS_DETACH) orvix::os::noteModuleDetach(reserved != nullptr);
    return TRUE;
}
