// libFuzzer harness for the analysis JSON loader: any text must load or fail with an error text,
// never crash or throw, and never hold more memory than the README states a load costs (its
// matrices, a fixed allowance, and what padding may build from its text): the load's own peak is
// measured and checked, so amplification shows however small the input. A loaded analysis
// answers every accessor at any time without a crash. The input is loaded as the plug-in loads a
// file, from a file in memory: a "ZPK1" container is unpacked as it streams, never held whole.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "LoadPeak.h"
#include "audio/AudioDataCache.h"

namespace {

void exercise(const std::uint8_t* data, std::size_t size) {
    AudioDataCache cache;
    if (!load_peak::loadWithinBound(cache, load_peak::memoryFile(data, size), data, size)) {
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
    exercise(data, size);
    return 0;
}
