#pragma once
// What the fuzz harnesses share about loading an analysis: a file in memory with a path the
// loader opens (nothing is ever left on disk, however a run ends), and the most heap memory a
// load held at once, counted through the sanitizer's allocation hooks, against the bound the
// README states.
#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/AnalysisSidecar.h"
#include "audio/AudioDataCache.h"

namespace load_peak {

// One memory file for the whole run, rewritten for each input: it has no name in any folder, so
// a run that libFuzzer ends on a report (with no exit handlers) leaves nothing behind.
inline std::string memoryFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = [] {
        const int made = memfd_create("orvix_analysis_fuzz", 0);
        if (made < 0) std::abort();
        return made;
    }();
    if (ftruncate(fd, 0) != 0) std::abort();
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) std::abort();
        written += static_cast<std::size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

inline std::atomic<bool> counting{false};
inline std::atomic<std::int64_t> held{0};
inline std::atomic<std::int64_t> peak{0};

inline void onMalloc(const volatile void*, std::size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const std::int64_t now = held.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    std::int64_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

inline void onFree(const volatile void* pointer) {
    if (pointer == nullptr || !counting.load(std::memory_order_relaxed)) return;
    held.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

// The bytes of JSON text an input yields at most: a container's announced lengths, else its size.
inline std::uint64_t textBytes(const std::uint8_t* data, std::size_t size) {
    if (size < kSidecarHeaderBytes || data[0] != 'Z' || data[1] != 'P' || data[2] != 'K' || data[3] != '1') return size;
    const auto le32 = [data](std::size_t at) {
        return static_cast<std::uint64_t>(data[at]) | static_cast<std::uint64_t>(data[at + 1]) << 8 |
               static_cast<std::uint64_t>(data[at + 2]) << 16 | static_cast<std::uint64_t>(data[at + 3]) << 24;
    };
    return data[6] == 1 ? le32(12) : le32(8);
}

// The matrices a loaded analysis holds: frames x channels floats for each distinct stem name.
inline std::uint64_t matrixBytes(const AudioDataCache& cache) {
    std::uint64_t bytes = 0;
    const auto& names = cache.getStemNames();
    for (std::int32_t stem = 0; stem < cache.getStemCount(); ++stem) {
        bool seen = false;
        for (std::int32_t earlier = 0; earlier < stem && !seen; ++earlier) {
            seen = static_cast<std::size_t>(stem) < names.size() && names[earlier] == names[stem];
        }
        if (!seen) bytes += static_cast<std::uint64_t>(cache.getStemFrameCount(stem)) * cache.getChannelCount() * sizeof(float);
    }
    return bytes;
}

// Whether a JSON text gives some object a member twice (JSON allows it, the last one counts).
class DuplicateMembers : public nlohmann::json_sax<nlohmann::json> {
public:
    bool found = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        found = found || !keys_.back().insert(name).second;
        return !found;
    }
    bool end_object() override {
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<std::set<std::string>> keys_;
};

inline bool givesAMemberTwice(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size >= 4 && std::memcmp(data, "ZPK1", 4) == 0) {
        const std::string packed = std::move(text);
        std::string error;
        if (!decodeSidecar(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size(), text, error)) return false;
    }
    DuplicateMembers members;
    nlohmann::json::sax_parse(text, &members, nlohmann::json::input_format_t::json, false, false);
    return members.found;
}

// What the README says a load costs at most: its matrices and 2 MiB (a block of the matrix being
// built, the read buffers, the token being read, the header values, zlib's state) with its names
// and beat times (a list grows by doubling). A load that fails, or
// that reads a member given twice (its earlier value is held until the later one is read), may
// also hold what its text builds before that: at most 16 bytes per byte of text.
inline std::uint64_t loadedBound(const AudioDataCache& cache) {
    std::uint64_t names = 0;
    for (const std::string& name : cache.getChannelNames()) names += 8 * (64 + name.size());
    for (const std::string& name : cache.getStemNames()) names += 8 * (64 + name.size());
    return matrixBytes(cache) + names + 2 * sizeof(double) * cache.getBeatTimes().size() + 2 * 1024 * 1024;
}

// Loads `path` (the input's bytes) into `cache`, and traps when the load held more than the bound.
inline bool loadWithinBound(AudioDataCache& cache, const std::string& path, const std::uint8_t* data, std::size_t size) {
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!hooked) std::abort();
    held = 0;
    peak = 0;
    counting = true;
    const bool loaded = cache.load(path);
    counting = false;
    const std::uint64_t most = static_cast<std::uint64_t>(peak.load());
    const std::uint64_t textBound = 16 * textBytes(data, size) + 4 * 1024 * 1024;
    if (!loaded && most > textBound) __builtin_trap();
    if (loaded && most > loadedBound(cache) && (most > textBound + loadedBound(cache) || !givesAMemberTwice(data, size))) {
        __builtin_trap();
    }
    return loaded;
}

}  // namespace load_peak
