#include "audio/AnalysisSidecar.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

const std::uint8_t kSidecarKey[16] = {0x5e, 0x2c, 0x91, 0xa7, 0xd0, 0x4b, 0x3f, 0x86,
                                      0xc1, 0x7a, 0x29, 0xe0, 0x5b, 0xd4, 0x63, 0x8f};

namespace {

std::uint32_t readLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t readLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file's size, or -1 when it cannot be measured.
long long fileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

std::string tooLarge(const std::string& what, unsigned long long size) {
    return what + " too large: " + std::to_string(size) + " bytes (limit " + std::to_string(kMaxAnalysisBytes) +
           ")";
}

// CRC-32 over any length: zlib takes 32-bit lengths.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes.clear();
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "could not open sidecar: " + path;
        return false;
    }
    const long long size = fileSize(file.get());
    if (size < 0) {
        error = "read error on sidecar: " + path;
        return false;
    }
    if (static_cast<unsigned long long>(size) > kMaxAnalysisBytes) {
        error = tooLarge("sidecar " + path, static_cast<unsigned long long>(size));
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        error = "out of memory reading sidecar: " + path;
        return false;
    }
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        bytes.clear();
        error = "read error on sidecar: " + path;
        return false;
    }
    // A file that shrank while it was read: what was there.
    bytes.resize(got);
    return true;
}

bool loadAnalysisFile(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    {
        // Look at the first bytes before anything is read whole: a video or a random binary
        // chosen by mistake is refused here, whatever its size.
        File file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            error = "could not open sidecar: " + path;
            return false;
        }
        unsigned char head[256];
        const std::size_t got = std::fread(head, 1, sizeof head, file.get());
        if (std::ferror(file.get())) {
            error = "read error on sidecar: " + path;
            return false;
        }
        const bool container = got >= 4 && std::memcmp(head, "ZPK1", 4) == 0;
        std::size_t first = 0;
        if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) first = 3;  // UTF-8 byte order mark
        while (first < got && std::isspace(head[first])) ++first;
        // Short files (fewer than 4 bytes) go to the JSON parser, which gives its own message.
        const bool json = first < got && head[first] == '{';
        if (!container && !json && got >= 4 && first < got) {
            error = "not an analysis file (neither ZPK1 nor JSON): " + path;
            return false;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (!readFileBytes(path, bytes, error)) return false;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ZPK1", 4) == 0) {
        return decodeSidecar(bytes, text, error);
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

bool decodeSidecar(const std::uint8_t* bytes, std::size_t size, std::string& text, std::string& error) {
    text.clear();
    if (size < kSidecarHeaderBytes) {
        error = "sidecar too small to contain ZPK1 header";
        return false;
    }
    const std::uint16_t formatVersion = readLE16(bytes + 4);
    const std::uint8_t mode = bytes[6];
    const std::uint32_t payloadLength = readLE32(bytes + 8);
    const std::uint32_t inflatedLength = readLE32(bytes + 12);
    const std::uint32_t payloadCrc = readLE32(bytes + 16);
    if (formatVersion != 1) {
        error = "unsupported ZPK format_version " + std::to_string(formatVersion);
        return false;
    }
    // In 64 bits: a payload length near 4 GiB must not wrap below the file size.
    const std::uint64_t needed = static_cast<std::uint64_t>(payloadLength) + kSidecarHeaderBytes;
    if (static_cast<std::uint64_t>(size) < needed) {
        error = "sidecar truncated: expected at least " + std::to_string(needed) + " bytes, got " + std::to_string(size);
        return false;
    }
    const std::uint8_t* payload = bytes + kSidecarHeaderBytes;
    if (crc32Of(payload, payloadLength) != payloadCrc) {
        error = "sidecar CRC32 mismatch (file corrupted or tampered)";
        return false;
    }
    try {
        if (mode == 0) {
            text.assign(reinterpret_cast<const char*>(payload), payloadLength);
            return true;
        }
        if (mode == 1) {
            if (inflatedLength > kMaxAnalysisBytes) {
                error = tooLarge("inflated sidecar payload", inflatedLength);
                return false;
            }
            std::vector<std::uint8_t> unscrambled(payload, payload + payloadLength);
            for (std::size_t i = 0; i < unscrambled.size(); ++i) unscrambled[i] ^= kSidecarKey[i % 16];
            // A deflate stream cannot expand beyond 1032 to 1: a header announcing more than the
            // payload can give gets no bigger buffer than that (the outcome is the same: the
            // stream ends early and the lengths differ). One byte more, so an empty result still
            // has a buffer to point at; left uninitialised, since inflate writes what is read.
            const std::uint64_t reachable = static_cast<std::uint64_t>(payloadLength) * 1032u + 4096u;
            const std::size_t capacity =
                static_cast<std::size_t>(inflatedLength < reachable ? inflatedLength : reachable);
            std::unique_ptr<std::uint8_t[]> inflated(new (std::nothrow) std::uint8_t[capacity + 1]);
            if (!inflated) {
                error = "out of memory decoding sidecar";
                return false;
            }
            uLongf inflatedSize = static_cast<uLongf>(capacity);
            const int rc = uncompress(inflated.get(), &inflatedSize, unscrambled.data(),
                                      static_cast<uLong>(unscrambled.size()));
            if (rc != Z_OK) {
                error = "mz_uncompress failed (rc=" + std::to_string(rc) + ")";
                return false;
            }
            if (inflatedSize != inflatedLength) {
                error = "inflate length mismatch: expected " + std::to_string(inflatedLength) + ", got " +
                        std::to_string(inflatedSize);
                return false;
            }
            text.assign(reinterpret_cast<const char*>(inflated.get()), inflatedSize);
            return true;
        }
    } catch (const std::bad_alloc&) {
        text.clear();
        error = "out of memory decoding sidecar";
        return false;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(mode));
    error = std::string("unsupported ZPK mode 0x") + hex;
    return false;
}
