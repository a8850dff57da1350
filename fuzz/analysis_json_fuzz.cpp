// libFuzzer harness for the analysis JSON loader: any text must load or fail with an error text,
// never crash, throw or hold memory out of proportion to what it loads; a loaded analysis answers
// every accessor at any time without a crash. An input that is a "ZPK1" container is unpacked
// first, as the plug-in would, so that a small container declaring a huge analysis (among the
// seeds) is loaded in full. Run at libFuzzer's default memory limit, any amplification shows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "audio/AnalysisSidecar.h"
#include "audio/AudioDataCache.h"

namespace {

void exercise(const std::string& text) {
    AudioDataCache cache;
    if (!cache.loadFromText(text)) {
        if (cache.getLastError().empty()) __builtin_trap();
        return;
    }
    const double times[] = {0.0, 0.37, 1.0, 7.5, 1e9, -1.0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (std::int32_t stem = -1; stem <= cache.getStemCount() && stem < 16; ++stem) {
        for (std::int32_t channel = -1; channel <= cache.getChannelCount() && channel < 16; ++channel) {
            for (double t : times) {
                cache.getValueAtTime(stem, t, channel);
                cache.getWindowedValue(stem, t, channel, 0.25);
                cache.getWindowedValue(stem, t, channel, 1e12);
            }
            for (std::int32_t frame : {-1, 0, 1, cache.getTotalFrames() - 1, cache.getTotalFrames()}) {
                cache.getFrameValue(stem, frame, channel);
            }
        }
    }
    for (double t : times) cache.getBeatCount(t);
    for (const std::string& name : cache.getChannelNames()) cache.getChannelIndex(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size >= 4 && std::memcmp(data, "ZPK1", 4) == 0) {
        std::string error;
        const std::string packed = std::move(text);
        if (!decodeSidecar(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size(), text, error)) {
            if (error.empty()) __builtin_trap();
            return 0;
        }
    }
    exercise(text);
    return 0;
}
