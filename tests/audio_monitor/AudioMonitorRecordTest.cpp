// The visualiser record is a binary interface with the device code: every offset pinned.
#include <gtest/gtest.h>

#include <cstddef>

#include "render/kernels/AudioMonitorParams.h"

namespace {

// The gaps between offsets fix each array's size: stemLevels takes 64 bytes (16 floats),
// stemLabels 96 bytes from 136 to 232, channelValues 96 bytes or 24 floats (matching a
// channelValueCount of 24), and selectedStemName 8 bytes.
TEST(AudioMonitorRecord, SizeAndEveryFieldOffset) {
    // stemsMode at 632 plus its 4 bytes ends exactly at 636, so the record has no tail padding.
    EXPECT_EQ(sizeof(AudioMonitorParams), 636u);
    // An alignment of 4 holds only while no member needs more, such as a double or a pointer.
    EXPECT_EQ(alignof(AudioMonitorParams), 4u);
    const struct {
        const char* field;
        std::size_t offset;
        std::size_t expected;
    } fields[] = {
        {"stemLevels", offsetof(AudioMonitorParams, stemLevels), 0},
        {"stemCount", offsetof(AudioMonitorParams, stemCount), 64},
        {"selectedStem", offsetof(AudioMonitorParams, selectedStem), 68},
        {"stemKinds", offsetof(AudioMonitorParams, stemKinds), 72},
        {"stemLabels", offsetof(AudioMonitorParams, stemLabels), 136},
        {"channelValues", offsetof(AudioMonitorParams, channelValues), 232},
        {"channelValueCount", offsetof(AudioMonitorParams, channelValueCount), 328},
        {"selectedSource", offsetof(AudioMonitorParams, selectedSource), 332},
        {"selectedStemName", offsetof(AudioMonitorParams, selectedStemName), 336},
        {"routeValues", offsetof(AudioMonitorParams, routeValues), 344},
        {"routeSources", offsetof(AudioMonitorParams, routeSources), 408},
        {"routeMuted", offsetof(AudioMonitorParams, routeMuted), 472},
        {"routeStems", offsetof(AudioMonitorParams, routeStems), 536},
        {"routeCount", offsetof(AudioMonitorParams, routeCount), 600},
        {"slotCount", offsetof(AudioMonitorParams, slotCount), 604},
        {"editSlot", offsetof(AudioMonitorParams, editSlot), 608},
        {"shown", offsetof(AudioMonitorParams, shown), 612},
        {"dimmed", offsetof(AudioMonitorParams, dimmed), 616},
        {"analysisRunning", offsetof(AudioMonitorParams, analysisRunning), 620},
        {"progressCurrent", offsetof(AudioMonitorParams, progressCurrent), 624},
        {"progressTotal", offsetof(AudioMonitorParams, progressTotal), 628},
        {"stemsMode", offsetof(AudioMonitorParams, stemsMode), 632},
    };
    // EXPECT rather than ASSERT keeps checking after a mismatch, so one run reports every shifted
    // field by name.
    for (const auto& f : fields) EXPECT_EQ(f.offset, f.expected) << f.field;
}

}  // namespace
