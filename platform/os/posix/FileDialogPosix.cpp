#include "os/Os.h"

namespace orvix::os {

// zenity, started directly (no shell): it prints the chosen path and exits 0, or exits non-zero
// when the user cancels. Where it is missing the dialog is simply unavailable.
FileDialogResult openFileDialog(const FileDialogRequest& request) {
    std::vector<std::string> args = {"--file-selection", "--title=" + request.title};
    if (!request.patterns.empty()) {
        std::string filter = "--file-filter=" + request.filterDescription + " |";
        for (const std::string& pattern : request.patterns) filter += " " + pattern;
        args.push_back(filter);
    }
    FileDialogResult result;
    std::string error;
    // Only standard output carries the chosen path: GTK writes its notices ("Gtk-Message: ...")
    // on standard error, and one of them must never become the path.
    std::unique_ptr<ChildProcess> dialog = ChildProcess::start("zenity", args, &error, ChildOutput::StdoutOnly);
    if (!dialog) return result;
    std::string chosen;
    std::string line;
    if (dialog->readLine(line)) chosen = line;
    while (dialog->readLine(line)) {
    }
    if (dialog->wait() == 0 && !chosen.empty()) {
        result.outcome = FileDialogResult::Outcome::Chosen;
        result.path = chosen;
    }
    return result;
}

}  // namespace orvix::os
