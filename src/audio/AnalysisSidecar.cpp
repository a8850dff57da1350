#include "audio/AnalysisSidecar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include <zlib.h>

#include "os/RegularFile.h"

const std::uint8_t kSidecarKey[16] = {0x5e, 0x2c, 0x91, 0xa7, 0xd0, 0x4b, 0x3f, 0x86,
                                      0xc1, 0x7a, 0x29, 0xe0, 0x5b, 0xd4, 0x63, 0x8f};

namespace {

using orvix::os::FileReadStatus;

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Enough of the start of a file to tell a container, JSON and anything else apart.
constexpr std::size_t kHeadBytes = 256;

std::uint32_t readLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t readLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string tooLarge(const std::string& what, unsigned long long size) {
    return what + " too large: " + std::to_string(size) + " bytes (limit " + std::to_string(kMaxAnalysisBytes) +
           ")";
}

std::string openError(const std::string& path, FileReadStatus status) {
    std::string error = "could not open analysis file: " + path;
    if (status != FileReadStatus::NotFound) error += std::string(" (") + orvix::os::describe(status) + ")";
    return error;
}

// The bytes of an analysis file, from the file itself or from memory.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    // Opens from the first byte, again when called again.
    virtual bool open(std::string& error) = 0;
    virtual std::uint64_t size() const = 0;
    // The number of bytes read, 0 at the end, -1 on an error.
    virtual std::int64_t read(std::uint8_t* buffer, std::size_t count) = 0;
    virtual std::string name() const = 0;
};

class FileInput : public ByteInput {
public:
    explicit FileInput(std::string path) : path_(std::move(path)) {}
    // Every reading after the first reads the same open file again, and only when it has not
    // changed meanwhile: a run rewriting the analysis between two readings would otherwise give
    // one analysis made of two files.
    bool open(std::string& error) override {
        if (file_.isOpen()) {
            if (file_.rewindUnchanged()) return true;
            error = "the analysis file changed while it was read: " + path_;
            return false;
        }
        FileReadStatus status = FileReadStatus::Ok;
        file_ = orvix::os::RegularFile::open(path_, &status);
        if (!file_.isOpen()) {
            error = openError(path_, status);
            return false;
        }
        return true;
    }
    std::uint64_t size() const override { return file_.size(); }
    std::int64_t read(std::uint8_t* buffer, std::size_t count) override { return file_.read(buffer, count); }
    std::string name() const override { return path_; }

private:
    std::string path_;
    orvix::os::RegularFile file_;
};

class MemoryInput : public ByteInput {
public:
    MemoryInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool open(std::string&) override {
        at_ = 0;
        return true;
    }
    std::uint64_t size() const override { return size_; }
    std::int64_t read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, size_ - at_);
        if (n > 0) std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::string name() const override { return "memory"; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The text of an analysis file, decoded as it is read. A container's CRC covers the payload as
// stored and is known only once every payload byte has gone by, so it is checked when the reader
// is finished; its verdict (and a truncated or unreadable file's) then stands over whatever the
// text gave. When the parser stops early, the rest of the payload is still read for the CRC but
// no longer inflated.
class AnalysisFileText : public AnalysisTextSource {
public:
    // `containerOnly`: the bytes are a container whatever their first four say.
    AnalysisFileText(std::unique_ptr<ByteInput> input, bool containerOnly, const std::atomic<bool>* stop = nullptr)
        : input_(std::move(input)), containerOnly_(containerOnly), stop_(stop), in_(kChunkBytes), out_(kChunkBytes) {}
    ~AnalysisFileText() override { endInflate(); }

    bool start(std::string& error) override;
    std::size_t next(const char*& chunk) override;
    bool finish(std::string& error) override;
    bool isContainer() const override { return container_; }

private:
    enum class Kind { Plain, Stored, Packed };

    bool startContainer(std::string& error);
    std::string impossibleLengths(std::uint8_t mode) const;
    std::size_t nextPlain(const char*& chunk);
    std::size_t nextPacked(const char*& chunk);
    // Reads up to `count` payload bytes (the head's first), adding them to the CRC and
    // unscrambling them when packed: the number read, 0 when the payload is done, -1 on a failure.
    std::int64_t readPayload(std::uint8_t* to, std::size_t count);
    void drainPayload();
    bool rewindToPayload(std::string& error);
    void endInflate();
    void failBytes(const std::string& error) {
        if (byteError_.empty()) byteError_ = error;
    }
    void failDecode(const std::string& error) {
        if (decodeError_.empty()) decodeError_ = error;
    }
    void failInflate(int rc) { failDecode("mz_uncompress failed (rc=" + std::to_string(rc) + ")"); }

    std::unique_ptr<ByteInput> input_;
    bool containerOnly_;
    const std::atomic<bool>* stop_;  // a reader no longer wanted: every payload chunk checks it
    std::vector<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    std::uint8_t head_[kHeadBytes] = {};
    std::size_t headSize_ = 0;
    std::size_t headUsed_ = 0;
    Kind kind_ = Kind::Plain;
    std::uint64_t textBytes_ = 0;
    std::uint64_t payloadLength_ = 0;
    std::uint64_t payloadRead_ = 0;
    std::uint32_t inflatedLength_ = 0;
    std::uint32_t expectedCrc_ = 0;
    std::uint32_t crc_ = 0;
    z_stream zs_{};
    bool inflating_ = false;
    bool inflateDone_ = false;
    bool container_ = false;
    std::string byteError_;    // the file: unreadable, truncated, grown too large
    std::string decodeError_;  // the packed stream
};

bool AnalysisFileText::start(std::string& error) {
    endInflate();
    headSize_ = headUsed_ = 0;
    textBytes_ = payloadRead_ = payloadLength_ = 0;
    inflatedLength_ = expectedCrc_ = 0;
    crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    inflateDone_ = false;
    byteError_.clear();
    decodeError_.clear();
    container_ = containerOnly_;
    if (!input_->open(error)) return false;
    // The whole head, or the whole file when it is shorter: a read may return less than asked.
    while (headSize_ < kHeadBytes) {
        const std::int64_t got = input_->read(head_ + headSize_, kHeadBytes - headSize_);
        if (got < 0) {
            error = "read error on analysis file: " + input_->name();
            return false;
        }
        if (got == 0) break;
        headSize_ += static_cast<std::size_t>(got);
    }
    if (containerOnly_ || (headSize_ >= 4 && std::memcmp(head_, "ZPK1", 4) == 0)) {
        container_ = true;
        return startContainer(error);
    }

    kind_ = Kind::Plain;
    std::size_t first = 0;
    if (headSize_ >= 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) first = 3;  // UTF-8 byte order mark
    while (first < headSize_ && std::isspace(head_[first])) ++first;
    // Short files (fewer than 4 bytes) go to the JSON parser, which gives its own message; so
    // does a top level that is an array, which the loader refuses in its own words.
    const bool json = first < headSize_ && (head_[first] == '{' || head_[first] == '[');
    if (!json && headSize_ >= 4 && first < headSize_) {
        error = "not an analysis file (neither ZPK1 nor JSON): " + input_->name();
        return false;
    }
    if (input_->size() > kMaxAnalysisBytes) {
        error = tooLarge("analysis file " + input_->name(), input_->size());
        return false;
    }
    return true;
}

bool AnalysisFileText::startContainer(std::string& error) {
    if (headSize_ < kSidecarHeaderBytes) {
        error = "sidecar too small to contain ZPK1 header";
        return false;
    }
    const std::uint16_t formatVersion = readLE16(head_ + 4);
    const std::uint8_t mode = head_[6];
    payloadLength_ = readLE32(head_ + 8);
    inflatedLength_ = readLE32(head_ + 12);
    expectedCrc_ = readLE32(head_ + 16);
    if (formatVersion != 1) {
        error = "unsupported ZPK format_version " + std::to_string(formatVersion);
        return false;
    }
    const std::uint64_t needed = payloadLength_ + kSidecarHeaderBytes;
    if (input_->size() < needed) {
        error = "sidecar truncated: expected at least " + std::to_string(needed) + " bytes, got " +
                std::to_string(input_->size());
        return false;
    }
    headUsed_ = kSidecarHeaderBytes;
    kind_ = mode == 1 ? Kind::Packed : Kind::Stored;
    // Lengths no payload can have are refused from the header alone, before a byte of the
    // payload is read: a sparse file can announce gigabytes that would take minutes to check.
    const std::string impossible = impossibleLengths(mode);
    if (!impossible.empty()) {
        error = impossible;
        return false;
    }
    std::string refusal;
    if (mode > 1) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(mode));
        refusal = std::string("unsupported ZPK mode 0x") + hex;
    }
    if (!refusal.empty()) {
        // Checked after the CRC, so that a damaged file says so first.
        kind_ = Kind::Stored;
        drainPayload();
        error = !byteError_.empty() ? byteError_
                : crc_ != expectedCrc_ ? "sidecar CRC32 mismatch (file corrupted or tampered)"
                                       : refusal;
        return false;
    }
    // The payload's CRC is checked before anything is built from it: a damaged file is refused
    // without being inflated and parsed. finish() checks it again for the reading itself.
    drainPayload();
    if (!byteError_.empty()) {
        error = byteError_;
        return false;
    }
    if (crc_ != expectedCrc_) {
        error = "sidecar CRC32 mismatch (file corrupted or tampered)";
        return false;
    }
    if (!rewindToPayload(error)) return false;
    if (kind_ == Kind::Packed) {
        if (inflateInit(&zs_) != Z_OK) {
            error = "out of memory decoding sidecar";
            return false;
        }
        inflating_ = true;
    }
    return true;
}

// What the header announces that no payload can be: more text than the limit, a packed payload
// longer than zlib makes any stream of the announced inflated length (deflate adds at most a few
// bytes per block of stored data and a small header and trailer, far less than a byte per KiB),
// or an inflated length beyond what the payload can inflate to.
std::string AnalysisFileText::impossibleLengths(std::uint8_t mode) const {
    if (mode == 0 && payloadLength_ > kMaxAnalysisBytes) return tooLarge("sidecar payload", payloadLength_);
    if (mode != 1) return "";
    if (inflatedLength_ > kMaxAnalysisBytes) return tooLarge("inflated sidecar payload", inflatedLength_);
    const std::uint64_t inflated = inflatedLength_;
    const std::uint64_t longestStream = inflated + inflated / 1024 + 64;
    if (payloadLength_ > longestStream || inflated > payloadLength_ * kMaxDeflateRatio) {
        return "sidecar payload of " + std::to_string(payloadLength_) + " bytes cannot inflate to the announced " +
               std::to_string(inflated) + " bytes";
    }
    return "";
}

// Back to the payload's first byte after the CRC pass, through the same open input, whose
// header must read as before.
bool AnalysisFileText::rewindToPayload(std::string& error) {
    std::uint8_t header[kSidecarHeaderBytes];
    std::memcpy(header, head_, kSidecarHeaderBytes);
    if (!input_->open(error)) return false;
    headSize_ = 0;
    while (headSize_ < kHeadBytes) {
        const std::int64_t got = input_->read(head_ + headSize_, kHeadBytes - headSize_);
        if (got < 0) {
            error = "read error on sidecar: " + input_->name();
            return false;
        }
        if (got == 0) break;
        headSize_ += static_cast<std::size_t>(got);
    }
    if (headSize_ < kSidecarHeaderBytes || std::memcmp(header, head_, kSidecarHeaderBytes) != 0) {
        error = "the analysis file changed while it was read: " + input_->name();
        return false;
    }
    headUsed_ = kSidecarHeaderBytes;
    payloadRead_ = 0;
    crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    return true;
}

std::int64_t AnalysisFileText::readPayload(std::uint8_t* to, std::size_t count) {
    if (!byteError_.empty()) return -1;
    // Every pass over a payload (the CRC pass, the inflation, the stored text) comes through
    // here one chunk at a time, so a reader that is no longer wanted ends within a chunk.
    if (stop_ != nullptr && stop_->load()) {
        failBytes(kAnalysisLoadStopped);
        return -1;
    }
    const std::uint64_t left = payloadLength_ - payloadRead_;
    if (left == 0) return 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    std::int64_t got = 0;
    if (headUsed_ < headSize_) {
        got = static_cast<std::int64_t>(std::min(n, headSize_ - headUsed_));
        std::memcpy(to, head_ + headUsed_, static_cast<std::size_t>(got));
        headUsed_ += static_cast<std::size_t>(got);
    } else {
        got = input_->read(to, n);
        if (got < 0) {
            failBytes("read error on sidecar: " + input_->name());
            return -1;
        }
        if (got == 0) {  // the file shrank while it was read
            failBytes("sidecar truncated: expected at least " + std::to_string(payloadLength_ + kSidecarHeaderBytes) +
                      " bytes, got " + std::to_string(payloadRead_ + kSidecarHeaderBytes));
            return -1;
        }
    }
    n = static_cast<std::size_t>(got);
    crc_ = static_cast<std::uint32_t>(crc32(crc_, to, static_cast<uInt>(n)));
    if (kind_ == Kind::Packed) {
        for (std::size_t i = 0; i < n; ++i) to[i] ^= kSidecarKey[(payloadRead_ + i) % 16];
    }
    payloadRead_ += n;
    return got;
}

void AnalysisFileText::drainPayload() {
    const Kind kind = kind_;
    kind_ = Kind::Stored;  // no unscrambling for bytes that are only counted
    while (readPayload(in_.data(), in_.size()) > 0) {
    }
    kind_ = kind;
}

std::size_t AnalysisFileText::next(const char*& chunk) {
    switch (kind_) {
        case Kind::Plain: return nextPlain(chunk);
        case Kind::Stored: {
            const std::int64_t got = readPayload(out_.data(), out_.size());
            if (got <= 0) return 0;
            chunk = reinterpret_cast<const char*>(out_.data());
            return static_cast<std::size_t>(got);
        }
        case Kind::Packed: return nextPacked(chunk);
    }
    return 0;
}

std::size_t AnalysisFileText::nextPlain(const char*& chunk) {
    if (!byteError_.empty()) return 0;
    std::size_t count = 0;
    if (headUsed_ < headSize_) {
        std::memcpy(out_.data(), head_ + headUsed_, headSize_ - headUsed_);
        count = headSize_ - headUsed_;
        headUsed_ = headSize_;
    } else {
        const std::int64_t got = input_->read(out_.data(), out_.size());
        if (got < 0) {
            failBytes("read error on analysis file: " + input_->name());
            return 0;
        }
        count = static_cast<std::size_t>(got);
    }
    textBytes_ += count;
    if (textBytes_ > kMaxAnalysisBytes) {  // it grew while it was read
        failBytes(tooLarge("analysis file " + input_->name(), textBytes_));
        return 0;
    }
    chunk = reinterpret_cast<const char*>(out_.data());
    return count;
}

// Inflates into a window of exactly the announced length, as zlib's uncompress would: a stream
// that would write past it fails with the buffer error, one that ends before it with the length
// mismatch, and input that runs out before the stream's end with the data error.
std::size_t AnalysisFileText::nextPacked(const char*& chunk) {
    if (inflateDone_ || !decodeError_.empty() || !byteError_.empty()) return 0;
    for (;;) {
        const std::uint64_t room = static_cast<std::uint64_t>(inflatedLength_) - zs_.total_out + 1;
        const uInt window = static_cast<uInt>(std::min<std::uint64_t>(out_.size(), room));
        zs_.next_out = out_.data();
        zs_.avail_out = window;
        if (zs_.avail_in == 0) {
            const std::int64_t got = readPayload(in_.data(), in_.size());
            if (got < 0) return 0;
            zs_.next_in = in_.data();
            zs_.avail_in = static_cast<uInt>(got);
        }
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        const std::size_t produced = window - zs_.avail_out;
        if (zs_.total_out > inflatedLength_) {
            failInflate(Z_BUF_ERROR);
            return 0;
        }
        if (rc == Z_STREAM_END) {
            inflateDone_ = true;
            if (zs_.total_out != inflatedLength_) {
                failDecode("inflate length mismatch: expected " + std::to_string(inflatedLength_) + ", got " +
                           std::to_string(zs_.total_out));
            }
        } else if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
            failInflate(Z_DATA_ERROR);
            return 0;
        } else if (rc == Z_BUF_ERROR && zs_.avail_in == 0 && payloadRead_ == payloadLength_) {
            failInflate(zs_.total_out < inflatedLength_ ? Z_DATA_ERROR : Z_BUF_ERROR);
            return 0;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            failInflate(rc);
            return 0;
        }
        if (produced > 0) {
            chunk = reinterpret_cast<const char*>(out_.data());
            return produced;
        }
        if (inflateDone_) return 0;
    }
}

bool AnalysisFileText::finish(std::string& error) {
    if (kind_ != Kind::Plain) drainPayload();
    endInflate();
    if (!byteError_.empty()) {
        error = byteError_;
    } else if (kind_ != Kind::Plain && crc_ != expectedCrc_) {
        error = "sidecar CRC32 mismatch (file corrupted or tampered)";
    } else if (!decodeError_.empty()) {
        error = decodeError_;
    } else {
        return true;
    }
    return false;
}

void AnalysisFileText::endInflate() {
    if (inflating_) inflateEnd(&zs_);
    inflating_ = false;
    zs_ = z_stream{};
}

// Collects a whole text source into `text`.
bool readWholeText(AnalysisTextSource& source, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    if (!source.start(error)) return false;
    try {
        const char* chunk = nullptr;
        for (std::size_t n = source.next(chunk); n > 0; n = source.next(chunk)) text.append(chunk, n);
    } catch (const std::bad_alloc&) {
        text.clear();
        error = "out of memory decoding sidecar";
        return false;
    }
    if (!source.finish(error)) {
        text.clear();
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<AnalysisTextSource> analysisFileSource(const std::string& path, const std::atomic<bool>* stop) {
    return std::make_unique<AnalysisFileText>(std::make_unique<FileInput>(path), false, stop);
}

bool loadAnalysisFile(const std::string& path, std::string& text, std::string& error) {
    AnalysisFileText source(std::make_unique<FileInput>(path), false);
    return readWholeText(source, text, error);
}

bool decodeSidecar(const std::uint8_t* bytes, std::size_t size, std::string& text, std::string& error) {
    AnalysisFileText source(std::make_unique<MemoryInput>(bytes, size), true);
    return readWholeText(source, text, error);
}
