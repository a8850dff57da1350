/*
 * Starts child programs on Windows with their output read through a pipe, and opens web addresses.
 * ChildProcess::start builds one command line from the program and its arguments, each quoted by
 * quoteArgument. It hands the pipe's write end to the child as standard output, and as standard
 * error unless only stdout is wanted, then wraps the process and the read end in a
 * WindowsChildProcess. That object yields the output line by line, and its terminate and wait
 * share two flags so a kill is told apart from a program's own exit code. openURL goes through the
 * shell, or through a test opener started with no handles, and waits at most two seconds for its
 * verdict.
 */
#include "os/Os.h"

#include <atomic>
#include <mutex>
#include <windows.h>
#include <shellapi.h>

#include "os/windows/WideText.h"

namespace orvix::os {

namespace {

// Quotes one argument by the rules the C runtime uses to split a command line.
std::string quoteArgument(const std::string& arg) {
    // An argument with no space, tab, newline, vertical tab or quote passes unquoted; an empty one
    // is still quoted as "" so it does not vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        // Backslashes are only counted here, because whether they are doubled depends on what
        // follows them.
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            // Backslashes before a quote are doubled and one more escapes the quote itself: one
            // backslash and a quote go out as three backslashes and the quote.
            quoted.append(backslashes * 2 + 1, '\\');
            quoted.push_back('"');
            backslashes = 0;
        } else {
            // Backslashes not followed by a quote are literal and go out as they came.
            quoted.append(backslashes, '\\');
            quoted.push_back(c);
            backslashes = 0;
        }
    }
    // Trailing backslashes are doubled so they cannot escape the closing quote added next: an
    // argument ending in one backslash ends in two before that quote.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

constexpr UINT kKilledExitCode = 0xC0DEDEADu;

class WindowsChildProcess final : public ChildProcess {
public:
    // Takes ownership of both handles; the destructor closes them.
    WindowsChildProcess(HANDLE process, HANDLE readPipe) : process_(process), readPipe_(readPipe) {}
    // A still-running child is killed and waited for before its handles close, so the child does
    // not outlive this object.
    ~WindowsChildProcess() override {
        terminate();
        wait();
        CloseHandle(readPipe_);
        CloseHandle(process_);
    }

    // Returns the next line without its LF and without a trailing CR, so CRLF output reads the
    // same; pending_ keeps the bytes read past that line for later calls.
    bool readLine(std::string& line) override {
        line.clear();
        for (;;) {
            const std::size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            char chunk[4096];
            DWORD got = 0;
            // A failed read or an empty one ends the output. Text left without a final newline is
            // still returned as a last line, and only the call after that returns false.
            if (!ReadFile(readPipe_, chunk, sizeof chunk, &got, nullptr) || got == 0) {
                if (pending_.empty()) return false;
                line.swap(pending_);
                pending_.clear();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            pending_.append(chunk, got);
        }
    }

    // Windows gives a killed process the code passed to TerminateProcess: a code no program
    // returns, asked for before the kill, tells a kill from a program that failed whichever thread
    // waits. A process that already ended on its own keeps its exit code.
    void terminate() override {
        if (finished_.load()) return;
        killRequested_.store(true);
        TerminateProcess(process_, kKilledExitCode);
    }

    int wait() override {
        // The mutex lets one thread at a time wait and fill exitCode_; any later call returns the
        // stored code at once.
        std::lock_guard<std::mutex> lock(waitMutex_);
        if (finished_.load()) return exitCode_;
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        const bool known = GetExitCodeProcess(process_, &code) != 0;
        // Only the kill code together with a request counts as a kill, so a program that exits
        // with that code unasked keeps it.
        const bool killed = killRequested_.load() && code == kKilledExitCode;
        // A killed child, or one whose exit code cannot be read, gives -1.
        exitCode_ = known && !killed ? static_cast<int>(code) : -1;
        finished_.store(true);
        return exitCode_;
    }

private:
    HANDLE process_;
    HANDLE readPipe_;
    std::string pending_;
    std::mutex waitMutex_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> killRequested_{false};
    int exitCode_ = -1;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  std::string* error, ChildOutput output) {
    // The pipe's handles are created inheritable so the child can receive the write end.
    SECURITY_ATTRIBUTES inheritable {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readPipe = nullptr;
    HANDLE writePipe = nullptr;
    if (!CreatePipe(&readPipe, &writePipe, &inheritable, 0)) {
        if (error) *error = "CreatePipe failed";
        return nullptr;
    }
    // The read end is made non-inheritable again, so only the write end goes to the child.
    SetHandleInformation(readPipe, HANDLE_FLAG_INHERIT, 0);

    std::string narrowCommandLine = quoteArgument(program);
    for (const std::string& arg : args) narrowCommandLine += " " + quoteArgument(arg);
    // The quoted program is never empty, so an empty result here can only mean widen refused text
    // that is not valid UTF-8.
    std::wstring commandLine = widen(narrowCommandLine);
    if (commandLine.empty()) {
        CloseHandle(readPipe);
        CloseHandle(writePipe);
        if (error) *error = "the command line for " + program + " is not valid UTF-8";
        return nullptr;
    }

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writePipe;
    // With StdoutOnly the child gets no standard error handle; otherwise both streams share one
    // pipe and their lines interleave in readLine.
    startup.hStdError = output == ChildOutput::StdoutOnly ? nullptr : writePipe;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION info {};
    // CreateProcessW may write into its command line, so it is given the string's mutable buffer.
    // Inheritance is on, so the pipe's write end reaches the child.
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &info);
    // The parent's copy of the write end is closed whether or not the child started: while it
    // stayed open, readLine would never see the output end.
    CloseHandle(writePipe);
    if (!started) {
        CloseHandle(readPipe);
        if (error) *error = "CreateProcess failed for " + program + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // Only the process handle is kept; the thread handle is not needed.
    CloseHandle(info.hThread);
    return std::make_unique<WindowsChildProcess>(info.hProcess, readPipe);
}

// The shell's "open" verb, or the program named by %ORVIX_URL_OPENER% (tests), started directly with
// the address as its one argument and nothing inherited. The opener is not waited for beyond a short
// while: a launcher that keeps running with the browser must never hold the host's thread.
bool openURL(const std::string& url, std::string* failure) {
    // Every failure goes through this lambda, which stores the reason only when the caller asked
    // for one.
    const auto failed = [failure](const std::string& why) {
        if (failure != nullptr) *failure = why;
        return false;
    };
    if (url.empty()) return failed("no address");
    const std::string opener = getEnv("ORVIX_URL_OPENER");
    if (opener.empty()) {
        const std::wstring wideUrl = widen(url);
        if (wideUrl.empty()) return failed("the address is not valid UTF-8");
        // ShellExecuteW reports success as a value above 32; 32 or below is an error code.
        const HINSTANCE result = ShellExecuteW(nullptr, L"open", wideUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        const INT_PTR code = reinterpret_cast<INT_PTR>(result);
        if (code > 32) return true;
        return failed(code == SE_ERR_NOASSOC ? "no program is registered to open web addresses"
                                             : "the Windows shell could not open it (code " + std::to_string(code) + ")");
    }
    // Each part is quoted separately, so an address holding spaces or quotes stays one argument.
    std::wstring commandLine = widen(quoteArgument(opener) + " " + quoteArgument(url));
    if (commandLine.empty()) return failed("the opener or the address is not valid UTF-8");
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    // No standard handles at all: the opener must not hold the host's console or pipes open.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION info {};
    // Inheritance is off, so the opener receives no handle of this process.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return failed("cannot start " + opener + " (error " + std::to_string(GetLastError()) + ")");
    CloseHandle(info.hThread);
    constexpr DWORD kVerdictWaitMs = 2000;
    bool opened = true;  // still running after the wait counts as opened
    // Only an opener that ended within the wait is judged, and then only exit code 0 counts as
    // opened.
    if (WaitForSingleObject(info.hProcess, kVerdictWaitMs) == WAIT_OBJECT_0) {
        DWORD code = 1;
        opened = GetExitCodeProcess(info.hProcess, &code) && code == 0;
    }
    CloseHandle(info.hProcess);
    if (!opened) return failed(opener + " could not open the address");
    return true;
}

}  // namespace orvix::os
