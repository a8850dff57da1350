#pragma once
// The analysis file as the analysis program leaves it beside an audio file: either the analysis
// JSON itself or the "ZPK1" container around it (32-byte header, CRC-32 of the stored payload,
// payload stored as is or scrambled and zlib-compressed). The file is read in chunks and a
// container is checked and unpacked as it is read, so a long analysis never sits in memory as
// text. Nothing here throws or logs: every failure comes back as an error text, which the
// analysis loader prefixes and logs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AnalysisLimits.h"
#include "audio/AnalysisText.h"

// The container's header, all integers little-endian.
struct AnalysisSidecarHeader {
    char magic[4];                // "ZPK1"
    std::uint16_t formatVersion;  // must be 1
    std::uint8_t mode;            // 0 stored, 1 scrambled then zlib-compressed
    std::uint8_t reserved0;
    std::uint32_t payloadLength;   // payload bytes after the header
    std::uint32_t inflatedLength;  // length of the JSON text after decompression (mode 1)
    std::uint32_t payloadCrc;      // CRC-32 of the payload exactly as stored
    std::uint8_t reserved[12];
};
static_assert(sizeof(AnalysisSidecarHeader) == 32, "the container header is 32 bytes");

constexpr std::size_t kSidecarHeaderBytes = 32;
// Neither an analysis file nor an inflated payload may exceed this many bytes of text.
constexpr std::uint64_t kMaxAnalysisBytes = analysis_limits::kMaxTextBytes;

// The scrambling key shared with the analysis program.
extern const std::uint8_t kSidecarKey[16];

// The analysis file at `path` as text in chunks. Each start() opens it without blocking and only
// when it is a regular file, and tells it apart by its first bytes: a file that is neither a
// container nor starts with '{' or '[' after white space is refused before it is read further.
// When `stop` is given and becomes true, every pass over the bytes (the CRC pass included) ends
// at its next chunk of at most 64 KiB and the reading fails.
std::unique_ptr<AnalysisTextSource> analysisFileSource(const std::string& path,
                                                       const std::atomic<bool>* stop = nullptr);

// The whole JSON text of an analysis file: a container is decoded, any other file is returned
// unchanged. Only the tests use it, to see what the chunked reader yields end to end; the
// loader itself reads through analysisFileSource.
bool loadAnalysisFile(const std::string& path, std::string& text, std::string& error);

// Checks and unpacks a container held in memory (the magic is not tested again).
bool decodeSidecar(const std::uint8_t* bytes, std::size_t size, std::string& text, std::string& error);
inline bool decodeSidecar(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& error) {
    return decodeSidecar(bytes.data(), bytes.size(), text, error);
}
