/*
 * Splits the pipe's output chunks into lines, keeping a partial line in `pending` across calls.
 */
#include "audio/ToolOutput.h"

#include <cstdio>
#include <cstring>

void ToolOutput::append(const char* chunk, std::size_t size) {
    // Anything after a zero byte in the chunk is ignored.
    const void* zero = std::memchr(chunk, '\0', size);
    if (zero != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(zero) - chunk);
    std::size_t begin = 0;
    while (begin < size) {
        const void* found = std::memchr(chunk + begin, '\n', size - begin);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk) : size;
        if (!cutting) {
            // pending never grows past kMaxLineBytes, so room cannot underflow.
            const std::size_t room = kMaxLineBytes - pending.size();
            const std::size_t take = end - begin < room ? end - begin : room;
            pending.append(chunk + begin, take);
            // A line without a line feed is cut at the limit: reported as it stands, the rest up
            // to the next line feed dropped.
            if (pending.size() >= kMaxLineBytes && (found == nullptr || take < end - begin)) {
                takeLine(std::move(pending));
                pending.clear();
                cutting = true;
            }
        }
        if (found == nullptr) break;
        if (cutting) {
            // The line feed ends a line that was already reported at the limit, so nothing more is
            // reported for it.
            cutting = false;
        } else {
            takeLine(std::move(pending));
            pending.clear();
        }
        begin = end + 1;
    }
}

void ToolOutput::takeLine(std::string line) {
    // Drops a carriage return, so CRLF output parses like LF output.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int current = 0;
    int total = 0;
    if (progress && parseProgressLine(line, current, total)) progress(current, total);
    output.append(line);
    output.push_back('\n');
    if (output.size() > kMaxCollectedBytes) {
        // Keep the last part, from a line start when there is one.
        std::size_t cut = output.size() - kMaxCollectedBytes;
        const std::size_t lineStart = output.find('\n', cut);
        // With no later line feed the cut stays mid-line, so the kept part is exactly
        // kMaxCollectedBytes.
        if (lineStart != std::string::npos && lineStart + 1 < output.size()) cut = lineStart + 1;
        output.erase(0, cut);
    }
}

std::string ToolOutput::collected() const {
    // The unfinished last line is included, so a failure log shows output that ended without a
    // line feed.
    return output + pending;
}

bool ToolOutput::parseProgressLine(const std::string& line, int& current, int& total) {
    // The prefix check lets sscanf see only progress lines, and both numbers must parse.
    if (line.size() < 9 || line.compare(0, 9, "PROGRESS:") != 0) return false;
    return std::sscanf(line.c_str(), "PROGRESS:%d/%d", &current, &total) == 2;
}
