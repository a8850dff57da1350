// Loads long seven-stem analyses (86 frames a second, the eleven default channels) the way the
// plug-in does and reports, for each, the file's size, the load's wall time and the peak resident
// memory of the process that loaded it. The files are written first into a scratch folder (about
// 1 GB for all four; removed at the end), streamed so that writing them costs little memory.
//
//   analysis_load_bench [--hours H]... [--keep DIR]
// Without --hours: one hour and two hours. Each load runs in a child process started from this
// program, so each peak is that load's alone.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "audio/AnalysisSidecar.h"
#include "audio/AudioDataCache.h"

namespace fs = std::filesystem;

namespace {

// Frames per second, matching the "analysis_rate" written into the header; one hour gives 3600 ×
// 86 = 309,600 frames per stem.
constexpr int kRate = 86;
// Values per frame; must agree with the eleven names of "channel_order" below.
constexpr int kChannels = 11;
const char* const kStems[] = {"mix", "drums", "bass", "vocals", "guitar", "piano", "other"};

// Where the text goes: a plain file, or deflate into a sidecar's scrambled payload.
class TextSink {
public:
    // Exits the whole program if the file cannot be created. In packed form a zeroed header goes
    // first as a placeholder so the payload starts at its final offset; close() seeks back and
    // fills it in.
    TextSink(const std::string& path, bool packed) : packed_(packed) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) {
            std::perror(path.c_str());
            std::exit(1);
        }
        if (packed_) {
            const std::vector<char> header(kSidecarHeaderBytes, 0);
            std::fwrite(header.data(), 1, header.size(), file_);
            deflateInit(&zs_, Z_BEST_SPEED);
        }
    }

    // Counts text bytes before compression for the header's size field. In packed form the text
    // goes to zlib and output is written as it is produced, so no compressed copy is held in
    // memory.
    void write(const char* text, std::size_t size) {
        textBytes_ += size;
        if (!packed_) {
            std::fwrite(text, 1, size, file_);
            return;
        }
        // zlib takes a non-const pointer but only reads the input.
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
        zs_.avail_in = static_cast<uInt>(size);
        pump(Z_NO_FLUSH);
    }

    // Call once, after the last write. It drains zlib with Z_FINISH, then overwrites the
    // placeholder: eight fixed bytes, then three 32-bit little-endian fields at offsets 8, 12 and
    // 16 holding payload bytes, text bytes and the CRC of the scrambled payload.
    void close() {
        if (packed_) {
            pump(Z_FINISH);
            deflateEnd(&zs_);
            unsigned char header[kSidecarHeaderBytes] = {'Z', 'P', 'K', '1', 1, 0, 1, 0};
            const auto put32 = [&header](int at, std::uint64_t v) {
                for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
            };
            put32(8, payloadBytes_);
            put32(12, textBytes_);
            put32(16, crc_);
            std::fseek(file_, 0, SEEK_SET);
            std::fwrite(header, 1, sizeof header, file_);
        }
        std::fclose(file_);
    }

    std::uint64_t textBytes() const { return textBytes_; }

private:
    // Repeats while the 64 KiB buffer comes back full, since more output may be pending; with
    // Z_FINISH it repeats until the stream end is reported. Each byte is XORed with the 16-byte
    // key at its absolute payload offset, so the key position carries across calls, and the CRC
    // covers the scrambled bytes.
    void pump(int flush) {
        unsigned char out[1 << 16];
        int rc = Z_OK;
        do {
            zs_.next_out = out;
            zs_.avail_out = sizeof out;
            rc = deflate(&zs_, flush);
            const std::size_t produced = sizeof out - zs_.avail_out;
            for (std::size_t i = 0; i < produced; ++i) out[i] ^= kSidecarKey[(payloadBytes_ + i) % 16];
            crc_ = crc32(crc_, out, static_cast<uInt>(produced));
            std::fwrite(out, 1, produced, file_);
            payloadBytes_ += produced;
        } while (zs_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    std::FILE* file_ = nullptr;
    bool packed_;
    z_stream zs_{};
    // crc32 over no data yields the starting value for the running CRC.
    uLong crc_ = crc32(0, Z_NULL, 0);
    std::uint64_t textBytes_ = 0;
    std::uint64_t payloadBytes_ = 0;
};

// Values with four decimals, like the analysis program's rounded output.
void writeAnalysis(const std::string& path, double hours, bool packed) {
    // Truncates toward zero: 1 h gives 309,600 frames, 0.5 h gives 154,800.
    const std::int64_t frames = static_cast<std::int64_t>(hours * 3600 * kRate);
    TextSink sink(path, packed);
    std::string text = R"({"format":"quillon_vfx_audio_analysis","version":"1.0","metadata":{"source_file":"bench.wav"},)";
    // std::to_string of a double prints six decimals, e.g. 3600.000000 for one hour.
    text += R"("timing":{"analysis_rate":86,"duration_seconds":)" + std::to_string(hours * 3600) +
            R"(,"total_frames":)" + std::to_string(frames) + "},";
    text += R"("channel_order":["onset_strength","rms_energy","beat_confidence","sub_bass","bass","low_mid","mid","high_mid","highs","brilliance","spectral_centroid"],)";
    text += R"("stems":["mix","drums","bass","vocals","guitar","piano","other"],"frames":{)";
    // Every four-decimal value from 0.0000 to 0.9999, formatted once so the frame loop only
    // appends strings.
    std::vector<std::string> values(10000);
    for (int i = 0; i < 10000; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "0.%04d", i);
        values[static_cast<std::size_t>(i)] = number;
    }
    // Fixed seed: the same hours always give the same file, so a kept file matches a fresh one.
    std::minstd_rand random(7);
    for (std::size_t s = 0; s < sizeof kStems / sizeof kStems[0]; ++s) {
        text += (s ? ",\"" : "\"") + std::string(kStems[s]) + "\":[";
        for (std::int64_t f = 0; f < frames; ++f) {
            text += f ? ",[" : "[";
            for (int c = 0; c < kChannels; ++c) {
                if (c) text += ',';
                text += values[random() % 10000];
            }
            text += ']';
            // Flushing past 1 MiB keeps memory near that size however long the analysis is; each
            // frame adds about 79 bytes: eleven six-character values, ten commas, two brackets and
            // the separating comma.
            if (text.size() > (1 << 20)) {
                sink.write(text.data(), text.size());
                text.clear();
            }
        }
        text += ']';
    }
    text += R"(},"beat_times":[)";
    // Two beats a second: 7,200 entries for one hour, each printed with six decimals.
    for (int b = 0; b < hours * 3600 * 2; ++b) text += (b ? "," : "") + std::to_string(b * 0.5);
    text += "]}";
    sink.write(text.data(), text.size());
    sink.close();
}

// The child: loads, then reports its time and its peak resident size on one line.
int loadAndReport(const std::string& path) {
    // The time includes constructing the cache as well as the load.
    const auto start = std::chrono::steady_clock::now();
    AudioDataCache cache;
    const bool loaded = cache.load(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The parent parses exactly these five fields from stdout. ru_maxrss is in KiB on Linux. The
    // error goes to stderr so it cannot spoil the line.
    std::printf("%d %.3f %ld %d %d\n", loaded ? 1 : 0, seconds, usage.ru_maxrss, cache.getTotalFrames(),
                cache.getStemCount());
    if (!loaded) std::fprintf(stderr, "load failed: %s\n", cache.getLastError().c_str());
    return loaded ? 0 : 1;
}

struct Measured {
    bool loaded = false;
    double seconds = 0;
    long peakKiB = 0;
    int frames = 0;
    int stems = 0;
};

// Runs this program again with --load, its stdout moved onto the pipe's write end. If exec fails
// the child exits with 127 and writes nothing.
Measured measureInChild(const char* self, const std::string& path) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        execl(self, self, "--load", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeEnds[1]);
    // Zero-filled and read to at most 255 bytes, so the text stays terminated. End of file comes
    // when the child exits, because the parent has closed its own write end.
    char line[256] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof line - 1 && (n = read(pipeEnds[0], line + got, sizeof line - 1 - got)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // Reaps the child; success is taken from the line's first field, not the exit status.
    waitpid(child, &status, 0);
    Measured m;
    int loaded = 0;
    // A line without all five fields, such as after a crash or a failed exec, leaves m at its
    // defaults and counts as not loaded.
    if (std::sscanf(line, "%d %lf %ld %d %d", &loaded, &m.seconds, &m.peakKiB, &m.frames, &m.stems) == 5) {
        m.loaded = loaded == 1;
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return loadAndReport(argv[2]);
    std::vector<double> hours;
    std::string keep;
    // Options are read in pairs: an unrecognised word skips itself and the next one, and a
    // trailing word without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hours") == 0) hours.push_back(std::atof(argv[i + 1]));
        if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
    }
    if (hours.empty()) hours = {1.0, 2.0};
    const fs::path folder = keep.empty() ? fs::temp_directory_path() / ("analysis_load_bench_" + std::to_string(getpid()))
                                         : fs::path(keep);
    fs::create_directories(folder);

    std::printf("%-8s %-8s %10s %9s %10s %8s %6s\n", "length", "form", "file MB", "load s", "peak MiB", "frames", "stems");
    bool allLoaded = true;
    for (const double h : hours) {
        for (const bool packed : {false, true}) {
            // std::to_string(1.0) is "1.000000", giving "1.00h.json" and "1.00h.quillon_audio";
            // hours that agree in their first four characters share a file.
            const std::string name = std::to_string(h).substr(0, 4) + (packed ? "h.quillon_audio" : "h.json");
            const fs::path path = folder / name;
            // An existing file is reused, so with --keep a later run only loads.
            if (!fs::exists(path)) writeAnalysis(path.string(), h, packed);
            const Measured m = measureInChild(argv[0], path.string());
            allLoaded = allLoaded && m.loaded;
            // Size in decimal megabytes; peak converted from KiB to MiB.
            std::printf("%-8s %-8s %10.1f %9.2f %10.1f %8d %6d%s\n", (std::to_string(h).substr(0, 4) + " h").c_str(),
                        packed ? "sidecar" : "json", static_cast<double>(fs::file_size(path)) / 1e6, m.seconds,
                        static_cast<double>(m.peakKiB) / 1024.0, m.frames, m.stems, m.loaded ? "" : "  NOT LOADED");
            // Each row appears as its load ends, even when stdout is not a terminal.
            std::fflush(stdout);
        }
    }
    if (keep.empty()) fs::remove_all(folder);
    return allLoaded ? 0 : 1;
}
