/*
 * Shows the Windows open-file dialog and turns its outcome into a FileDialogResult: a chosen path
 * in UTF-8, a cancellation, or an error message. runFileDialog builds the filter and the
 * OPENFILENAMEW and calls the dialog through the given function table while a CurrentFolderKeeper
 * holds the process's current folder. It then reads either the error code or the chosen path.
 * openFileDialog passes in the real system calls.
 */
#include "os/windows/FileDialogWindows.h"

#include <cstdio>
#include <vector>
#include "os/windows/WideText.h"

namespace orvix::os {

namespace {

// The open-file dialog changes the process's current folder whatever its flags say; the host
// and everything else in the process keep theirs.
class CurrentFolderKeeper {
public:
    // The first call returns the size needed including the terminator; the second returns the
    // length written without it, so written < size means success. Anything else, such as the
    // folder name growing between the calls, leaves nothing to restore.
    CurrentFolderKeeper() {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        if (size == 0) return;
        folder.assign(size, L'\0');
        const DWORD written = GetCurrentDirectoryW(size, &folder[0]);
        folder.resize(written < size ? written : 0);
    }
    ~CurrentFolderKeeper() {
        if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
    }
    CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
    CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

private:
    std::wstring folder;
};

// The host's window where it named one, else the window the user is working in. Owned, the
// dialog is modal: the host's UI cannot delete the instance or press Browse again under it.
HWND ownerFor(void* hostWindow) {
    HWND owner = static_cast<HWND>(hostWindow);
    if (owner != nullptr && IsWindow(owner)) return owner;
    return GetActiveWindow();
}

FileDialogResult failed(std::string error) {
    FileDialogResult result;
    result.outcome = FileDialogResult::Outcome::Failed;
    result.error = std::move(error);
    return result;
}

}  // namespace

namespace detail {

FileDialogResult runFileDialog(const FileDialogRequest& request, const FileDialogCalls& calls) {
    // Filter format: "Description\0*.a;*.b\0\0".
    std::wstring filter = widen(request.filterDescription);
    filter.push_back(L'\0');
    std::string patterns;
    // Patterns are joined with ';', e.g. {"*.png", "*.jpg"} gives "*.png;*.jpg"; with no patterns
    // the filter is "*.*".
    for (std::size_t i = 0; i < request.patterns.size(); ++i) {
        if (i) patterns.push_back(';');
        patterns += request.patterns[i];
    }
    filter += request.patterns.empty() ? std::wstring(L"*.*") : widen(patterns);
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    const std::wstring title = widen(request.title);

    // The buffer holds kFileDialogPathCapacity characters including the terminator, so the longest
    // path is one less, as the error below reports.
    std::vector<wchar_t> chosen(kFileDialogPathCapacity, L'\0');
    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ownerFor(request.ownerWindow);
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = kFileDialogPathCapacity;
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;

    BOOL picked = FALSE;
    {
        CurrentFolderKeeper keeper;
        picked = calls.getOpenFileName(&dialog);
    }
    if (!picked) {
        const DWORD code = calls.extendedError();
        if (code == 0) return FileDialogResult {};  // the user cancelled
        if (code == FNERR_BUFFERTOOSMALL) {
            return failed("the selected path is longer than " + std::to_string(kFileDialogPathCapacity - 1) +
                          " characters");
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(code));
        return failed(std::string("the file dialog failed (error ") + hex + ")");
    }
    // Forces a terminator so the wide string below stops inside the buffer.
    chosen.back() = L'\0';
    const std::wstring wide(chosen.data());
    FileDialogResult result;
    if (!narrowExactly(wide, result.path)) {
        return failed("the selected path holds a broken UTF-16 sequence and has no UTF-8 form");
    }
    // An empty path after a successful return is also reported as cancelled.
    result.outcome = result.path.empty() ? FileDialogResult::Outcome::Cancelled : FileDialogResult::Outcome::Chosen;
    return result;
}

}  // namespace detail

FileDialogResult openFileDialog(const FileDialogRequest& request) {
    return detail::runFileDialog(request, {&GetOpenFileNameW, &CommDlgExtendedError});
}

}  // namespace orvix::os
