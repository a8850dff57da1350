// libFuzzer harness for the analysis sidecar: any bytes give text or an error text, never a crash,
// an abort, an unbounded allocation or an exception, both from the decoder and when the plug-in
// loads them from a file (read in chunks, unpacked and parsed as they stream; the load's own peak
// is checked against the bound the README states). The file lives in memory only, so nothing is
// left on disk however a run ends. Inputs that pass the CRC, or hold a zlib stream under the key,
// are rare by chance, so each input is also decoded and loaded twice more: with its real payload
// length and CRC announced, and with its payload packed the way the analysis program packs it
// (byte 7 shifts the announced inflated length).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "LoadPeak.h"
#include "audio/AnalysisSidecar.h"
#include "audio/AudioDataCache.h"

namespace {

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void announceRealPayload(std::vector<std::uint8_t>& bytes) {
    const std::size_t payload = bytes.size() - kSidecarHeaderBytes;
    bytes[4] = 1;
    bytes[5] = 0;
    put32(bytes, 8, static_cast<std::uint32_t>(payload));
    put32(bytes, 16, static_cast<std::uint32_t>(crc32(0, bytes.data() + kSidecarHeaderBytes, static_cast<uInt>(payload))));
}

void decode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    std::string error;
    const bool decoded = decodeSidecar(bytes, text, error);
    if (!decoded && error.empty()) __builtin_trap();  // a failure always says why

    AudioDataCache cache;
    const std::string path = load_peak::memoryFile(bytes.data(), bytes.size());
    if (!load_peak::loadWithinBound(cache, path, bytes.data(), bytes.size())) {
        if (cache.getLastError().empty()) __builtin_trap();
        return;
    }
    // A container loads from its file as its decoded text does.
    const bool container = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "ZPK1");
    if (!container) return;
    AudioDataCache fromText;
    if (!decoded || !fromText.loadFromText(text) || fromText.getTotalFrames() != cache.getTotalFrames() ||
        fromText.getStemCount() != cache.getStemCount() || fromText.getChannelCount() != cache.getChannelCount()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    decode(bytes);
    if (bytes.size() < kSidecarHeaderBytes) return 0;

    announceRealPayload(bytes);
    decode(bytes);

    const std::size_t plainSize = size - kSidecarHeaderBytes;
    uLongf packedSize = compressBound(static_cast<uLong>(plainSize));
    std::vector<std::uint8_t> packed(kSidecarHeaderBytes + packedSize);
    if (compress(packed.data() + kSidecarHeaderBytes, &packedSize, data + kSidecarHeaderBytes,
                 static_cast<uLong>(plainSize)) != Z_OK) {
        return 0;
    }
    packed.resize(kSidecarHeaderBytes + packedSize);
    for (std::size_t i = 0; i < packedSize; ++i) packed[kSidecarHeaderBytes + i] ^= kSidecarKey[i % 16];
    std::copy(data, data + 4, packed.begin());
    packed[6] = 1;
    put32(packed, 12, static_cast<std::uint32_t>(plainSize + static_cast<std::int8_t>(data[7])));
    announceRealPayload(packed);
    decode(packed);
    return 0;
}
