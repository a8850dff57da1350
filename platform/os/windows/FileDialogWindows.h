#pragma once
// The Windows open-file dialog, with the two system calls it makes passed in, so that tests can
// stand in for the dialog itself (which needs a desktop and a user).

#include <windows.h>
#include <commdlg.h>

#include "os/Os.h"

namespace orvix::os::detail {

struct FileDialogCalls {
    BOOL(WINAPI* getOpenFileName)(OPENFILENAMEW*);
    DWORD(WINAPI* extendedError)();
};

// The room the dialog gets for the selection, in characters with the terminating zero: the
// longest path Windows has.
constexpr DWORD kFileDialogPathCapacity = 32768;

FileDialogResult runFileDialog(const FileDialogRequest& request, const FileDialogCalls& calls);

}  // namespace orvix::os::detail
