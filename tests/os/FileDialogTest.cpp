// The Windows open-file dialog, with the dialog itself stood in for: who owns it, how much of a
// selection it takes, what it leaves of the process's current folder, and how its failures read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/TempFolder.h"
#include "os/windows/FileDialogWindows.h"

using orvix::os::FileDialogRequest;
using orvix::os::FileDialogResult;
using testing_support::TempFolder;

namespace {

// What the stand-in dialog saw and what it does, for the one dialog open at a time.
struct StandInDialog {
    HWND owner = nullptr;
    DWORD room = 0;
    std::wstring select;           // copied into the caller's buffer when it fits
    std::wstring wanderTo;         // the current folder the dialog leaves behind, as the real one does
    DWORD errorWhenRefused = 0;    // with no selection: 0 is a Cancel
} dialog;

BOOL WINAPI standInGetOpenFileName(OPENFILENAMEW* request) {
    dialog.owner = request->hwndOwner;
    dialog.room = request->nMaxFile;
    if (!dialog.wanderTo.empty()) SetCurrentDirectoryW(dialog.wanderTo.c_str());
    if (dialog.select.empty() || dialog.select.size() + 1 > request->nMaxFile) {
        if (!dialog.select.empty()) dialog.errorWhenRefused = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    dialog.select.copy(request->lpstrFile, dialog.select.size());
    request->lpstrFile[dialog.select.size()] = L'\0';
    return TRUE;
}

DWORD WINAPI standInExtendedError() { return dialog.errorWhenRefused; }

const orvix::os::detail::FileDialogCalls kStandIn {&standInGetOpenFileName, &standInExtendedError};

FileDialogRequest audioRequest(void* owner = nullptr) {
    FileDialogRequest request;
    request.title = "Select Audio File";
    request.patterns = {"*.wav", "*.mp3"};
    request.filterDescription = "Audio Files (wav, mp3)";
    request.ownerWindow = owner;
    return request;
}

}  // namespace

TEST(FileDialog, TakesALongSelectionWholeAndKeepsTheCurrentFolder) {
    TempFolder home;
    TempFolder elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(home.path);

    std::string longPath = "C:\\music";
    while (longPath.size() < 700) longPath += "\\a folder with a long name";
    longPath += "\\song.wav";
    dialog = StandInDialog {};
    dialog.select = std::wstring(longPath.begin(), longPath.end());
    dialog.wanderTo = std::filesystem::path(elsewhere.path).wstring();
    const FileDialogResult result = orvix::os::detail::runFileDialog(audioRequest(), kStandIn);

    const std::filesystem::path after = std::filesystem::current_path();
    std::filesystem::current_path(before);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Chosen) << result.error;
    EXPECT_EQ(result.path, longPath);
    EXPECT_GE(dialog.room, 32768u);
    EXPECT_TRUE(std::filesystem::equivalent(after, home.path)) << after;
}

// The host's parameter takes UTF-8: a name outside any ANSI code page comes back whole, and only a
// name with no UTF-8 form at all (a lone surrogate) is refused.
TEST(FileDialog, HandsTheSelectionBackInUtf8) {
    dialog = StandInDialog {};
    dialog.select = L"C:\\\u0141ukasz\\\u65e5\u672c\\\u00e9.wav";
    FileDialogResult result = orvix::os::detail::runFileDialog(audioRequest(), kStandIn);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Chosen) << result.error;
    EXPECT_EQ(result.path, "C:\\\xc5\x81ukasz\\\xe6\x97\xa5\xe6\x9c\xac\\\xc3\xa9.wav");

    dialog = StandInDialog {};
    dialog.select = std::wstring(L"C:\\") + wchar_t(0xD800) + L".wav";
    result = orvix::os::detail::runFileDialog(audioRequest(), kStandIn);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Failed);
    EXPECT_TRUE(result.path.empty());
}

TEST(FileDialog, ASelectionThatDoesNotFitIsAFailureNotACancel) {
    dialog = StandInDialog {};
    dialog.select = std::wstring(40000, L'x');
    FileDialogResult result = orvix::os::detail::runFileDialog(audioRequest(), kStandIn);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Failed);
    EXPECT_EQ(result.error, "the selected path is longer than 32767 characters");

    dialog = StandInDialog {};
    result = orvix::os::detail::runFileDialog(audioRequest(), kStandIn);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Cancelled);
    EXPECT_TRUE(result.error.empty());

    dialog = StandInDialog {};
    dialog.errorWhenRefused = CDERR_DIALOGFAILURE;
    result = orvix::os::detail::runFileDialog(audioRequest(), kStandIn);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Failed);
    EXPECT_EQ(result.error, "the file dialog failed (error 0xffff)");
}

TEST(FileDialog, IsOwnedByTheHostsWindow) {
    HWND host = CreateWindowExW(0, L"STATIC", L"host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (host == nullptr) GTEST_SKIP() << "no window can be made here";
    dialog = StandInDialog {};
    orvix::os::detail::runFileDialog(audioRequest(host), kStandIn);
    EXPECT_EQ(dialog.owner, host);

    // A handle that is no window is never handed to the dialog (which would then fail to open).
    DestroyWindow(host);
    dialog = StandInDialog {};
    orvix::os::detail::runFileDialog(audioRequest(host), kStandIn);
    EXPECT_NE(dialog.owner, host);
}
