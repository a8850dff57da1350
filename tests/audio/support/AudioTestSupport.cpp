/*
 * Helpers for the audio tests: scratch folders removed when they go out of scope, whole-file reads
 * and writes, sparse growth, sidecars built in the packed layout, a log pointed at a folder and
 * read back, and the fake analysis program copied to analysisProgramLocation().
 */
#include "AudioTestSupport.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <iterator>

#include <zlib.h>

#include "audio/AnalysisProgram.h"
#include "audio/AnalysisSidecar.h"
#include "core/Logger.h"

namespace fs = std::filesystem;

namespace audio_test {

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter {0};
    // The clock count and a process-wide counter together name the folder, so two made in the same
    // tick still differ.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() /
                            ("orvix_audio_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    fs::create_directories(folder);
    path = folder.string();
}

ScratchFolder::~ScratchFolder() {
    // Errors are ignored, so the destructor never throws.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string ScratchFolder::file(const std::string& name) const {
    return (fs::path(path) / name).string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool growSparse(const std::string& path, std::uint64_t size, std::string& refusal) {
    std::error_code failure;
    std::filesystem::resize_file(path, size, failure);
    if (!failure) return true;
    // Only a full or size-limited file system becomes a reported refusal; any other failure
    // throws.
    if (failure == std::errc::file_too_large || failure == std::errc::no_space_on_device) {
        refusal = "the file system here takes no file of " + std::to_string(size) + " bytes (" + failure.message() + ")";
        return false;
    }
    throw std::filesystem::filesystem_error("cannot grow test file", path, failure);
}

std::string packedSidecar(const std::string& json, int mode) {
    std::string payload = json;
    // Any mode other than 1 stores the JSON as is.
    if (mode == 1) {
        uLongf size = compressBound(static_cast<uLong>(json.size()));
        payload.assign(size, '\0');
        compress(reinterpret_cast<Bytef*>(&payload[0]), &size, reinterpret_cast<const Bytef*>(json.data()),
                 static_cast<uLong>(json.size()));
        payload.resize(size);
        // The compressed bytes are XORed with kSidecarKey in turn; the CRC below covers these
        // XORed bytes.
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ kSidecarKey[i % 16]);
    }
    std::string header(kSidecarHeaderBytes, '\0');
    const auto put32 = [&header](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(v >> (8 * i));
    };
    // Layout: magic at 0, 1 at byte 4, mode at byte 6, then little-endian 32-bit payload size at
    // 8, JSON size at 12, payload CRC32 at 16; put32 writes 0x01020304 as 04 03 02 01.
    header.replace(0, 4, "ZPK1");
    header[4] = 1;
    header[6] = static_cast<char>(mode);
    put32(8, static_cast<std::uint32_t>(payload.size()));
    put32(12, static_cast<std::uint32_t>(json.size()));
    put32(16, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(payload.data()),
                                               static_cast<uInt>(payload.size()))));
    return header + payload;
}

void startLog(const std::string& folder, const std::string& session) {
    // Joining an empty name leaves a trailing separator on the folder path.
    std::string withSeparator = (fs::path(folder) / "").string();
    setEnv("ORVIX_PUBLIC_DIR", withSeparator);
    Logger::getInstance().startSession(session);
    Logger::getInstance().setLevel(LOG_DEBUG);
}

std::string logText() {
    // Flushing first puts lines still buffered into the file that is read.
    Logger::getInstance().flush();
    return readFile(Logger::getInstance().getLogPath());
}

void installFakeProgram(const std::string& appData) {
    setEnv("APPDATA", appData);
    const fs::path target = analysisProgramLocation();
    fs::create_directories(target.parent_path());
    // Replaces any earlier copy, and owner read, write and execute are added so it can be started.
    fs::copy_file(FAKE_ANALYSIS_PROGRAM, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace audio_test
