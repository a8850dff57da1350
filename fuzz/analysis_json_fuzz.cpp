// libFuzzer harness for the analysis JSON loader: any text must load or fail with an error text,
// never crash or throw; a loaded analysis answers every accessor at any time without a crash.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "audio/AudioDataCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AudioDataCache cache;
    if (!cache.loadFromText(text)) {
        if (cache.getLastError().empty()) __builtin_trap();
        return 0;
    }
    const double times[] = {0.0, 0.37, 1.0, 7.5, 1e9, -1.0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (std::int32_t stem = -1; stem <= cache.getStemCount(); ++stem) {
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
    return 0;
}
