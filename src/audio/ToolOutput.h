#pragma once
// Turns the analysis program's output chunks into lines: "PROGRESS:<current>/<total>" lines
// become progress reports, every line is kept for the failure log. Bounded: the collected output
// keeps only its last kMaxCollectedBytes, and a "line" without a line feed is cut at
// kMaxLineBytes.

#include <cstddef>
#include <functional>
#include <string>

class ToolOutput {
public:
    static constexpr std::size_t kMaxCollectedBytes = 16 * 1024;
    static constexpr std::size_t kMaxLineBytes = 4 * 1024;

    using ProgressSink = std::function<void(int current, int total)>;

    explicit ToolOutput(ProgressSink progress) : progress(std::move(progress)) {}

    // One chunk as read from the pipe; it counts up to its first zero byte.
    void append(const char* chunk, std::size_t size);
    // The collected lines, each ended by a line feed, plus what is pending without one.
    std::string collected() const;

    // "PROGRESS:%d/%d" at the start of the line; false when it is not a progress report.
    static bool parseProgressLine(const std::string& line, int& current, int& total);

private:
    void takeLine(std::string line);

    ProgressSink progress;
    std::string pending;
    std::string output;
    bool cutting = false;  // the pending line reached kMaxLineBytes; the rest up to LF is dropped
};
