// The frame's maps set their entries aside between frames: each frame must still see exactly the
// keys it set, and a frame repeating the keys of the one before must get the same entries back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "render/FrameMaps.h"

namespace {

using Map = std::map<std::string, int>;

TEST(FrameMaps, EachFrameHoldsExactlyWhatItSetAndRepeatedKeysKeepTheirEntries) {
    struct Frame {
        std::vector<std::string> keys;
    };
    // Same keys, fewer, a new long one, an old one back, the same again, none.
    const std::vector<Frame> frames = {
        {{"output", "SourceFrom", "SourceTo"}},
        {{"output", "SourceFrom", "SourceTo"}},
        {{"output"}},
        {{"output", "pipelineOutput_0_with_a_long_name"}},
        {{"SourceTo", "output", "SourceFrom"}},
        {{"SourceTo", "output", "SourceFrom"}},
        {{}},
    };
    Map map;
    RecycledEntries<Map> entries;
    std::map<std::string, const int*> previousAddresses;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        entries.setAside(map);
        EXPECT_TRUE(map.empty());
        Map expected;
        int value = static_cast<int>(f) * 10;
        for (const std::string& key : frames[f].keys) {
            entries.set(map, key, value);
            expected[key] = value++;
        }
        entries.set(map, frames[f].keys.empty() ? "late" : frames[f].keys.front(), -1);   // a key set twice
        expected[frames[f].keys.empty() ? "late" : frames[f].keys.front()] = -1;
        EXPECT_EQ(map, expected);

        std::map<std::string, const int*> addresses;
        for (const auto& entry : map) addresses[entry.first] = &entry.second;
        if (f > 0 && frames[f].keys == frames[f - 1].keys) {
            for (const auto& address : addresses) EXPECT_EQ(address.second, previousAddresses[address.first]) << address.first;
        }
        previousAddresses = addresses;
    }
}

}  // namespace
