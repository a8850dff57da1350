// The analysis file reader: the container's checks and their messages, the golden scrambled
// file, the check order, and plain JSON passing through.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <future>
#include <tuple>
#include <string>
#include <vector>

#include <zlib.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "audio/AnalysisSidecar.h"
#include "audio/AudioDataCache.h"
#include "os/RegularFile.h"
#include "support/AudioTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A mode-1 file made outside this code base (Python's zlib and struct), so the key, its order
// and the header layout are checked against something our own writer did not produce. Its JSON:
const char* const kGoldenJson =
    R"({"format":"quillon_vfx_audio_analysis","frames":[[0.5,1]],"channel_order":["a","b"]})";
const char* const kGoldenHex =
    "5a504b31010001005700000054000000fcdcd29b000000000000000000000000"
    "26f69c6d9141bfa6d17ff95ba76127a2845884b6491976d646bca5c2e1afcd50"
    "253dc9954d134f3259683e9bde0f31fccf0184ed9fc62a8c8052d26a1e3f1217"
    "8b481d65661816b8986cce45507cdc9ab8d790ad7d57db";

Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t crcOf(const Bytes& bytes, std::size_t from) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data() + from, static_cast<uInt>(bytes.size() - from)));
}

// A mode-0 container around `payload` with a correct CRC.
Bytes storedContainer(const std::string& payload) {
    // Sized once and filled: GCC 12 for Windows warns falsely on an insert into the header's vector.
    Bytes bytes(32 + payload.size(), 0);
    bytes[0] = 'Z';
    bytes[1] = 'P';
    bytes[2] = 'K';
    bytes[3] = '1';
    bytes[4] = 1;
    std::copy(payload.begin(), payload.end(), bytes.begin() + 32);
    put32(bytes, 8, static_cast<std::uint32_t>(payload.size()));
    put32(bytes, 12, static_cast<std::uint32_t>(payload.size()));
    put32(bytes, 16, crcOf(bytes, 32));
    return bytes;
}

std::string decodeError(const Bytes& bytes) {
    std::string text;
    std::string error;
    EXPECT_FALSE(decodeSidecar(bytes, text, error));
    return error;
}

}  // namespace

TEST(Sidecar, GoldenScrambledFileDecodes) {
    std::string text;
    std::string error;
    ASSERT_TRUE(decodeSidecar(fromHex(kGoldenHex), text, error)) << error;
    EXPECT_EQ(text, kGoldenJson);
}

TEST(Sidecar, EveryErrorHasItsMessage) {
    const Bytes golden = fromHex(kGoldenHex);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"31 bytes", Bytes(golden.begin(), golden.begin() + 31), "sidecar too small to contain ZPK1 header"});
    {
        Bytes b = golden;
        b[4] = 2;
        cases.push_back({"version 2", b, "unsupported ZPK format_version 2"});
    }
    {
        Bytes b = storedContainer(std::string(88, ' '));  // 120 bytes
        put32(b, 8, 100);
        cases.push_back({"100 in 120", b, "sidecar truncated: expected at least 132 bytes, got 120"});
    }
    {
        // Near 4 GiB: computed in 32 bits this would wrap below the file size.
        Bytes b = golden;
        put32(b, 8, 0xFFFFFFF0u);
        cases.push_back({"huge payload", b, "sidecar truncated: expected at least 4294967312 bytes, got 119"});
    }
    {
        Bytes b = golden;
        b[40] ^= 0x04;
        cases.push_back({"bit flip", b, "sidecar CRC32 mismatch (file corrupted or tampered)"});
    }
    {
        Bytes b = golden;
        put32(b, 12, 85);
        cases.push_back({"inflated +1", b, "inflate length mismatch: expected 85, got 84"});
    }
    {
        Bytes b = golden;
        put32(b, 12, 83);
        cases.push_back({"inflated -1", b, "mz_uncompress failed (rc=-5)"});
    }
    {
        Bytes b = golden;
        b[6] = 2;
        cases.push_back({"mode 2", b, "unsupported ZPK mode 0x2"});
    }
    {
        // A huge announced length is refused as text, never allocated or aborted on.
        Bytes b = golden;
        put32(b, 12, 0xFFFFFFFFu);
        cases.push_back({"huge inflated", b, "inflated sidecar payload too large: 4294967295 bytes (limit 2147483648)"});
    }
    {
        // The 87-byte payload of 84 inflated bytes, announced as 10 or as 100,000 bytes: no zlib
        // stream of 10 bytes is that long, and 87 bytes never inflate to 100,000.
        Bytes b = golden;
        put32(b, 12, 10);
        cases.push_back({"payload too long for its inflated length", b,
                         "sidecar payload of 87 bytes cannot inflate to the announced 10 bytes"});
        put32(b, 12, 100000);
        cases.push_back({"inflated length beyond the payload", b,
                         "sidecar payload of 87 bytes cannot inflate to the announced 100000 bytes"});
    }
    {
        // Scrambled garbage: zlib's data error.
        Bytes b = storedContainer("not a zlib stream");
        b[6] = 1;
        cases.push_back({"bad stream", b, "mz_uncompress failed (rc=-3)"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(decodeError(c.bytes), c.message) << c.what;
    }
}

TEST(Sidecar, CrcIsCheckedBeforeTheMode) {
    Bytes b = fromHex(kGoldenHex);
    b[6] = 7;
    b[50] ^= 0x80;
    EXPECT_EQ(decodeError(b), "sidecar CRC32 mismatch (file corrupted or tampered)");
}

TEST(Sidecar, StoredPayloadIgnoresInflatedLengthAndTrailingBytes) {
    Bytes b = storedContainer("{\"x\":1}");
    put32(b, 12, 0);
    b.push_back('!');
    std::string text;
    std::string error;
    ASSERT_TRUE(decodeSidecar(b, text, error)) << error;
    EXPECT_EQ(text, "{\"x\":1}");

    // An empty stored payload and an empty inflated one are fine, with nothing to point at.
    Bytes empty = storedContainer("");
    ASSERT_TRUE(decodeSidecar(empty, text, error)) << error;
    EXPECT_EQ(text, "");
}

TEST(Sidecar, FilesAreToldApartBeforeTheyAreReadWhole) {
    audio_test::ScratchFolder folder;
    struct Case {
        const char* name;
        std::string content;
        bool ok;
        std::string result;  // text, or the start of the error
    };
    const Bytes golden = fromHex(kGoldenHex);
    const std::vector<Case> cases = {
        {"plain.quillon_audio", "  \n{\"format\":1}", true, "  \n{\"format\":1}"},
        {"three.bin", "abc", true, "abc"},
        {"golden.quillon_audio", std::string(golden.begin(), golden.end()), true, kGoldenJson},
        {"movie.mov", std::string("\0\0\0\x18" "ftypqt  ", 12), false, "not an analysis file (neither ZPK1 nor JSON): "},
        {"short.quillon_audio", std::string(golden.begin(), golden.begin() + 31), false,
         "sidecar too small to contain ZPK1 header"},
    };
    for (const Case& c : cases) {
        audio_test::writeFile(folder.file(c.name), c.content);
        std::string text;
        std::string error;
        EXPECT_EQ(loadAnalysisFile(folder.file(c.name), text, error), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(text, c.result) << c.name;
        } else {
            EXPECT_EQ(error.rfind(c.result, 0), 0u) << c.name << ": " << error;
        }
    }
    std::string text;
    std::string error;
    EXPECT_FALSE(loadAnalysisFile(folder.file("missing.json"), text, error));
    EXPECT_EQ(error, "could not open analysis file: " + folder.file("missing.json"));
}

TEST(Sidecar, OversizedFilesAreRefusedBeforeTheyAreRead) {
    audio_test::ScratchFolder folder;
    const std::string path = folder.file("huge.json");
    audio_test::writeFile(path, "{");
    // Sparse where the file system allows it: nothing is written beyond the first byte.
    std::string refusal;
    if (!audio_test::growSparse(path, kMaxAnalysisBytes + 1, refusal)) GTEST_SKIP() << refusal;
    std::string text;
    std::string error;
    EXPECT_FALSE(loadAnalysisFile(path, text, error));
    EXPECT_NE(error.find("too large: 2147483649 bytes"), std::string::npos) << error;
    EXPECT_TRUE(text.empty());
}

// Lengths no payload can have are refused from the header, without reading the payload: sparse
// files announcing gigabytes of payload (reading them for the CRC took minutes on a loaded
// machine) are refused at once.
TEST(Sidecar, ImpossibleAnnouncedLengthsAreRefusedFromTheHeaderAtOnce) {
    audio_test::ScratchFolder folder;
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint32_t payload;
        std::uint32_t inflated;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"4 GiB packed into 1,000 bytes", 1, 0xFFFFFF00u, 1000,
         "Failed to load sidecar: sidecar payload of 4294967040 bytes cannot inflate to the announced 1000 bytes"},
        {"3 GiB stored", 0, 0xC0000000u, 0,
         "Failed to load sidecar: sidecar payload too large: 3221225472 bytes (limit 2147483648)"},
        {"3 GiB packed into 3 GiB", 1, 0xC0000000u, 0xC0000000u,
         "Failed to load sidecar: inflated sidecar payload too large: 3221225472 bytes (limit 2147483648)"},
    };
    std::vector<std::string> notRun;
    for (const Case& c : cases) {
        Bytes header = fromHex(kGoldenHex);
        header.resize(kSidecarHeaderBytes);
        header[6] = c.mode;
        put32(header, 8, c.payload);
        put32(header, 12, c.inflated);
        const std::string path = folder.file("sparse.quillon_audio");
        audio_test::writeFile(path, std::string(header.begin(), header.end()));
        // Sparse where the file system allows it: only the header is written.
        std::string refusal;
        if (!audio_test::growSparse(path, kSidecarHeaderBytes + static_cast<std::uint64_t>(c.payload), refusal)) {
            notRun.push_back(std::string(c.what) + ": " + refusal);
            std::filesystem::remove(path);
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        AudioDataCache cache;
        EXPECT_FALSE(cache.load(path)) << c.what;
        EXPECT_EQ(cache.getLastError(), c.message) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.what;
        std::filesystem::remove(path);
    }
    for (const std::string& line : notRun) std::printf("not run: %s\n", line.c_str());
    if (notRun.size() == cases.size()) GTEST_SKIP() << "no case's file could be made here";
}

TEST(Sidecar, AFileThatIsNotARegularFileIsRefusedAtOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "plants a FIFO with mkfifo";
#else
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "sidecar_fifo");
    for (const char* name : {"analysis.json", "song.quillon_audio"}) {
        const std::string path = folder.file(name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Run aside: a reader that blocks is released by a writer, so that the test reports it
        // rather than hanging.
        auto attempt = std::async(std::launch::async, [path]() {
            AudioDataCache cache;
            const bool loaded = cache.load(path);
            std::string text;
            std::string error;
            const bool read = loadAnalysisFile(path, text, error);
            std::string content;
            const orvix::os::FileReadStatus whole = orvix::os::readRegularFile(path, kMaxAnalysisBytes, content);
            return std::make_tuple(loaded || read, cache.getLastError(), error, whole);
        });
        if (attempt.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Each blocked open is released by a writer that comes and goes.
            for (int i = 0; i < 100 && attempt.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
            ADD_FAILURE() << name << ": reading a FIFO blocked";
            continue;
        }
        const auto [anyRead, cacheError, textError, wholeStatus] = attempt.get();
        const std::string refused = "could not open analysis file: " + path + " (not a regular file)";
        EXPECT_FALSE(anyRead) << name;
        EXPECT_EQ(cacheError, "Failed to load analysis: " + refused) << name;
        EXPECT_EQ(textError, refused) << name;
        EXPECT_EQ(wholeStatus, orvix::os::FileReadStatus::NotRegularFile) << name;
    }
#endif
}

TEST(Sidecar, TheFilesOwnVerdictStandsOverWhatItsTextGave) {
    audio_test::ScratchFolder folder;
    audio_test::startLog(folder.path, "sidecar_verdicts");
    const std::string json =
        R"({"format":"quillon_vfx_audio_analysis","channel_order":["v"],"frames":[[0.25],[0.5]]})";
    const std::string packed = audio_test::packedSidecar(json);
    struct Case {
        const char* what;
        std::string content;
        std::string error;  // "" when it loads
    };
    std::string flipped = packed;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x10);  // the stream breaks where the parser reads
    std::string longer = packed;
    longer[12] = static_cast<char>(longer[12] + 1);  // announces one byte more than the stream holds
    std::string stored = audio_test::packedSidecar(json, 0);
    stored[kSidecarHeaderBytes + 5] = 'X';  // the text no longer parses
    const std::vector<Case> cases = {
        {"packed", packed, ""},
        {"stored", audio_test::packedSidecar(json, 0), ""},
        {"bit flip in the stream", flipped, "Failed to load sidecar: sidecar CRC32 mismatch (file corrupted or tampered)"},
        {"bit flip in stored text", stored, "Failed to load sidecar: sidecar CRC32 mismatch (file corrupted or tampered)"},
        {"announced length one more", longer, "Failed to load sidecar: inflate length mismatch: expected "},
        {"truncated", packed.substr(0, packed.size() - 3), "Failed to load sidecar: sidecar truncated: expected at least "},
    };
    for (const Case& c : cases) {
        audio_test::writeFile(folder.file("song.quillon_audio"), c.content);
        AudioDataCache cache;
        const bool ok = cache.load(folder.file("song.quillon_audio"));
        EXPECT_EQ(ok, c.error.empty()) << c.what << ": " << cache.getLastError();
        if (ok) {
            EXPECT_EQ(cache.getFrameValue(0, 1, 0), 0.5f) << c.what;
        } else {
            EXPECT_EQ(cache.getLastError().rfind(c.error, 0), 0u) << c.what << ": " << cache.getLastError();
        }
    }
}
