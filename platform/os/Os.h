#pragma once
// The operating-system layer: every OS call the plug-in makes goes through here, with one
// implementation for Windows and one for POSIX systems. Nothing here throws. Every text, path and
// environment value here is UTF-8 (Windows converts at each system call).

#include <memory>
#include <string>
#include <vector>

namespace orvix::os {

char pathSeparator();
// Joins with exactly one separator between the parts (either separator counts as present).
std::string joinPath(const std::string& dir, const std::string& name);

std::string getEnv(const std::string& name);  // "" when unset
bool hasEnv(const std::string& name);

// The shared folder that holds the plug-in log. "C:\Users\Public\" on Windows, "/var/tmp/" elsewhere;
// $ORVIX_PUBLIC_DIR overrides both (tests). Always ends with a separator.
std::string publicFolder();
// The system-wide OpenFX plug-in folder. "C:\Program Files\Common Files\OFX\Plugins\" on Windows,
// "/usr/OFX/Plugins/" elsewhere. Always ends with a separator.
std::string ofxPluginFolder();
// The user's application-data folder: on Windows %APPDATA%, else the user's roaming folder as the
// shell knows it; elsewhere $APPDATA, then $XDG_CONFIG_HOME, then $HOME/.config. "" when none is
// known.
std::string appDataFolder();
// Where user data goes when appDataFolder() knows none. Windows: "C:\" (only when the shell names
// no roaming folder either). Elsewhere: ".config" in
// the home folder the user database gives this user, when that home is the user's own (see
// os/posix/PrivateFolder.h); otherwise "" with `problem` (when given) saying why, naming the
// folder. Never a shared folder that another user could have made first.
std::string fallbackDataFolder(std::string* problem = nullptr);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool createDirectories(const std::string& path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;
};
// The entries of a folder without "." and "..", sorted by name; empty when it cannot be read.
std::vector<DirEntry> listDirectory(const std::string& dir);

// A text no other process's call gives and this process's next call does not repeat (the process
// id and a count), for names of files that only one caller may use (a rotation, a save).
std::string uniqueNameTag();

// Moves a file, replacing an existing target.
bool renameFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);

// Writes `bytes` as the whole new content of `path` without ever leaving a half-written file
// there: the bytes go to a temporary file in the same folder (its name never ends in the
// target's extension), every write is checked, the file is flushed to disk and closed, and only
// then moved over `path` in one step (rename; MoveFileEx with replace and write-through). On
// Windows a move refused with access denied or a sharing violation (an indexer, a virus scanner,
// a sync client or another host holding one of the files for a moment) is tried again for up to
// about a second and a half before it counts as a failure. On any failure the temporary is
// removed, an existing `path` keeps its old content, `error` (when given) says which step
// failed, and the result is false.
bool replaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// Steps of replaceFileAtomically, for tests that must see each one fail.
enum class FileReplaceStep { None, Create, Write, Flush, Close, Replace };
// Test hook: the next `times` attempts at `step` fail as if the system had refused them (a
// negative count: every attempt until cleared; None clears a pending injection). A refused
// replace reads as access denied, which Windows retries for a short while. Process-wide;
// shipping code never calls it.
void injectFileReplaceFailure(FileReplaceStep step, int times = 1);

// Local time formatted with strftime; safe to call from any thread.
std::string localTimeString(const char* strftimeFormat);
unsigned long currentThreadId();

// Opens a web address in the default browser. Windows: the shell's "open" verb. Elsewhere:
// `xdg-open <url>` (or the program named by $ORVIX_URL_OPENER) started directly, without a
// shell, so the address reaches it as a single argument and can never run a command. On failure
// `failure` (when given) says what was missing or went wrong, for the log.
bool openURL(const std::string& url, std::string* failure = nullptr);

struct FileDialogRequest {
    std::string title;
    std::vector<std::string> patterns;  // e.g. {"*.wav", "*.mp3"}
    std::string filterDescription;
    // The host's main window (the OpenFX host's OS handle), which owns the dialog and is disabled
    // while it is open. Null: the calling thread's active window.
    void* ownerWindow = nullptr;
};

struct FileDialogResult {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    std::string path;   // Chosen: the selected file
    std::string error;  // Failed: what went wrong, for the log
};

// A native open-file dialog, modal to its owner. The process's current folder is the same
// afterwards. A selection the plug-in cannot take whole is Failed, never a silent Cancel.
// Unavailable (no dialog program): Cancelled.
FileDialogResult openFileDialog(const FileDialogRequest& request);

// What of a child's output its pipe carries.
enum class ChildOutput {
    StdoutAndStderr,  // both, merged as the child writes them
    StdoutOnly,       // standard error goes nowhere: notices a program writes there never mix in
};

// A running child process whose standard output (with standard error merged, unless asked
// otherwise) is read through a pipe.
class ChildProcess {
public:
    // Starts program with the given arguments (no shell involved). Null and *error set on failure.
    static std::unique_ptr<ChildProcess> start(const std::string& program,
                                               const std::vector<std::string>& args,
                                               std::string* error,
                                               ChildOutput output = ChildOutput::StdoutAndStderr);
    virtual ~ChildProcess() = default;  // implementations terminate and reap a process still running

    // Reads one line without its line ending; blocks until one is available. False at end of output.
    virtual bool readLine(std::string& line) = 0;
    // Kills the process, so a blocked readLine on another thread returns.
    virtual void terminate() = 0;
    // Waits for the process to end; its exit code, or -1 when it was killed or is unknown.
    virtual int wait() = 0;
};

}  // namespace orvix::os
