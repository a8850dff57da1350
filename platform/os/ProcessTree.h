#pragma once
// A child program run with its standard output and standard error on one pipe and no standard
// input, together with every process it starts: POSIX puts it in a process group of its own,
// Windows in a job object that kills its members when closed. Only the pipe's write end reaches
// the child (POSIX: close-on-exec on everything of ours; Windows: an explicit inherited-handle
// list), so a run started at the same time elsewhere in the process cannot hold this pipe open.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orvix::os {

struct ProcessCommand {
    std::string program;                 // path of the program
    std::vector<std::string> arguments;  // POSIX: argv[1..], each one element, never through a shell
    std::string windowsCommandLine;      // Windows: handed to CreateProcess as is
};

// Why a start failed: callers report a pipe that could not be made apart from a program that
// could not be started, whatever the system's own words for either.
enum class ProcessStartFailure {
    None,
    Pipe,     // the output pipe could not be created
    Process,  // the program could not be started (or, on Windows, not confined to its job)
};

struct ProcessStartError {
    ProcessStartFailure kind = ProcessStartFailure::None;
    std::string message;            // for the log
    unsigned long systemError = 0;  // errno or GetLastError()
};

class ProcessTree {
public:
    // Starts the program. Null with `error` set on failure.
    static std::unique_ptr<ProcessTree> start(const ProcessCommand& command, ProcessStartError& error);
    // Terminates whatever still runs of the tree, reaps the child and closes every handle.
    virtual ~ProcessTree() = default;

    // Blocks until output arrives: the number of bytes read (at most `size`), or 0 at the end of
    // the output. The output also ends shortly after the child itself has exited, even when a
    // process it left behind still holds the pipe (that process is terminated).
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Kills every process of the tree with exit code 1. Never blocks; safe from any thread, also
    // while another thread is inside read().
    virtual void terminateTree() = 0;
    // Waits at most timeoutMs (negative: no limit) for the child to end; true with its exit code
    // (1 when it was terminated) when it has ended.
    virtual bool wait(int timeoutMs, int& exitCode) = 0;
    // Closes our end of the pipe.
    virtual void closeOutput() = 0;
    // The child's process id (tests).
    virtual long processId() const = 0;
};

}  // namespace orvix::os
