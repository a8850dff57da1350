#pragma once
// The analysis JSON as a run of chunks, from wherever it comes (a plain file, a sidecar unpacked
// as it is read, text in memory): the loader parses it as it arrives, so the whole text is never
// held at once.

#include <cstddef>
#include <cstdint>
#include <string>

// The error of a read its reader stopped (a newer choice, a destroy), wherever it stopped.
inline constexpr const char* kAnalysisLoadStopped = "the load was stopped";

class AnalysisTextSource {
public:
    virtual ~AnalysisTextSource() = default;

    // Starts from the first byte of the text, again when called again. False with `error` set
    // when the text cannot be had.
    virtual bool start(std::string& error) = 0;
    // The next chunk, valid until the next call; 0 at the end of the text or when reading failed
    // (finish() tells which).
    virtual std::size_t next(const char*& chunk) = 0;
    // The verdict on the bytes themselves once the parser is done with them: false with `error`
    // set when they were unreadable or corrupt. Such a verdict stands over whatever the parser
    // made of the text, which was then not what the analysis program wrote.
    virtual bool finish(std::string& error) = 0;
    // The bytes were found to be a "ZPK1" container (a sidecar) rather than the JSON itself: the
    // messages call it so only then.
    virtual bool isContainer() const { return false; }
};

// Text already in memory; it must outlive the source.
class MemoryAnalysisText : public AnalysisTextSource {
public:
    explicit MemoryAnalysisText(const std::string& text) : text_(text) {}
    bool start(std::string&) override {
        done_ = false;
        return true;
    }
    std::size_t next(const char*& chunk) override {
        if (done_) return 0;
        done_ = true;
        chunk = text_.data();
        return text_.size();
    }
    bool finish(std::string&) override { return true; }

private:
    const std::string& text_;
    bool done_ = false;
};
