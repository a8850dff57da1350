#include "os/ProcessTree.h"

#include <windows.h>

#include <vector>

#include "os/windows/WideText.h"

namespace orvix::os {

namespace {

// How long the output may stay open after the child itself has exited before what it left
// behind in its job is terminated, so the reader is never held by a process that keeps the pipe.
constexpr DWORD kLingerAfterExitMs = 300;
// A process outside the job that holds the pipe cannot be reached; the output counts as ended
// a little later all the same.
constexpr DWORD kGiveUpAfterExitMs = 1300;
constexpr DWORD kPollMs = 50;

class WindowsProcessTree final : public ProcessTree {
public:
    WindowsProcessTree(HANDLE process, HANDLE thread, HANDLE job, HANDLE readEnd, DWORD id)
        : process_(process), thread_(thread), job_(job), readEnd_(readEnd), id_(id) {}

    ~WindowsProcessTree() override {
        terminateTree();
        WaitForSingleObject(process_, 5000);
        closeOutput();
        if (thread_ != nullptr) CloseHandle(thread_);
        if (process_ != nullptr) CloseHandle(process_);
        // Kill-on-close: anything of the tree still running ends with the job.
        if (job_ != nullptr) CloseHandle(job_);
    }

    std::size_t read(char* buffer, std::size_t size) override {
        if (readEnd_ == nullptr || size == 0) return 0;
        DWORD exitSeen = 0;
        bool lingerKilled = false;
        for (;;) {
            DWORD available = 0;
            // A pipe whose every write end is closed fails here: the end of the output.
            if (!PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr)) return 0;
            if (available > 0) {
                DWORD got = 0;
                const DWORD want = static_cast<DWORD>(size < available ? size : available);
                if (!ReadFile(readEnd_, buffer, want, &got, nullptr) || got == 0) return 0;
                return got;
            }
            if (WaitForSingleObject(process_, kPollMs) != WAIT_OBJECT_0) continue;
            const DWORD now = GetTickCount();
            if (exitSeen == 0) {
                exitSeen = now == 0 ? 1 : now;
            } else if (now - exitSeen >= kGiveUpAfterExitMs) {
                return 0;
            } else if (!lingerKilled && now - exitSeen >= kLingerAfterExitMs) {
                if (job_ != nullptr) TerminateJobObject(job_, 1);
                lingerKilled = true;
            }
            Sleep(kPollMs);
        }
    }

    void terminateTree() override {
        if (job_ != nullptr) TerminateJobObject(job_, 1);
        TerminateProcess(process_, 1);
    }

    bool wait(int timeoutMs, int& exitCode) override {
        const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (WaitForSingleObject(process_, limit) != WAIT_OBJECT_0) return false;
        DWORD code = 0;
        exitCode = GetExitCodeProcess(process_, &code) ? static_cast<int>(code) : -1;
        // What the child left behind ends with it.
        if (job_ != nullptr) TerminateJobObject(job_, 1);
        return true;
    }

    void closeOutput() override {
        if (readEnd_ != nullptr) CloseHandle(readEnd_);
        readEnd_ = nullptr;
    }

    long processId() const override { return static_cast<long>(id_); }

private:
    HANDLE process_;
    HANDLE thread_;
    HANDLE job_;
    HANDLE readEnd_;
    DWORD id_;
};

HANDLE createKillOnCloseJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

std::unique_ptr<ProcessTree> ProcessTree::start(const ProcessCommand& command, ProcessStartError& error) {
    error = ProcessStartError {};
    auto fail = [&error](ProcessStartFailure kind, unsigned long code, const char* message) {
        error.kind = kind;
        error.systemError = code;
        error.message = message;
    };
    SECURITY_ATTRIBUTES security {};
    security.nLength = sizeof security;
    security.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &security, 0)) {
        fail(ProcessStartFailure::Pipe, GetLastError(), "Failed to create pipe");
        return nullptr;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // Only the write end is inherited, whatever else is inheritable in the host at this moment
    // (another instance's pipe among them).
    SIZE_T listBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    std::vector<unsigned char> listStorage(listBytes);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listStorage.data());
    HANDLE inherited[1] = {writeEnd};
    const bool listReady = InitializeProcThreadAttributeList(attributes, 1, 0, &listBytes) &&
                           UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                     sizeof inherited, nullptr, nullptr);
    if (!listReady) {
        fail(ProcessStartFailure::Process, GetLastError(), "Failed to limit inherited handles");
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return nullptr;
    }

    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = writeEnd;
    startup.StartupInfo.hStdError = writeEnd;
    startup.lpAttributeList = attributes;

    std::wstring commandLine = widen(command.windowsCommandLine);
    PROCESS_INFORMATION info {};
    // Suspended until it is in the job, so nothing it starts can escape the job.
    const BOOL created = !commandLine.empty() && CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, nullptr, &startup.StartupInfo, &info);
    const DWORD createError = created ? 0 : commandLine.empty() ? ERROR_NO_UNICODE_TRANSLATION : GetLastError();
    CloseHandle(writeEnd);
    DeleteProcThreadAttributeList(attributes);
    if (!created) {
        CloseHandle(readEnd);
        fail(ProcessStartFailure::Process, createError, "CreateProcess failed");
        return nullptr;
    }

    HANDLE job = createKillOnCloseJob();
    if (job != nullptr && !AssignProcessToJobObject(job, info.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    if (job == nullptr) {
        // Without a job the tree could not be stopped as a whole: refuse the run.
        fail(ProcessStartFailure::Process, GetLastError(), "Failed to put the process in a job");
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        CloseHandle(readEnd);
        return nullptr;
    }
    ResumeThread(info.hThread);
    return std::make_unique<WindowsProcessTree>(info.hProcess, info.hThread, job, readEnd, info.dwProcessId);
}

}  // namespace orvix::os
