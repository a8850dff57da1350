// libFuzzer harness for the analysis sidecar decoder: any bytes give text or an error text,
// never a crash, an abort, an unbounded allocation or an exception. Inputs that pass the CRC, or
// hold a zlib stream under the key, are rare by chance, so each input is also decoded twice more:
// with its real payload length and CRC announced, and with its payload packed the way the
// analysis program packs it (byte 7 shifts the announced inflated length).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "audio/AnalysisSidecar.h"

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
    if (!decodeSidecar(bytes, text, error) && error.empty()) __builtin_trap();  // a failure always says why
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
