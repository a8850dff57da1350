// The records are read by device code at fixed byte offsets: these tests look at the raw bytes
// the packing helpers produce, not at the field names.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <cstring>
#include <limits>

#include "render/kernels/KernelArguments.h"

namespace {

// memcpy rather than a pointer cast, so reading any type at any byte offset, aligned or not, is
// well defined.
template <class T>
T readAt(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof(T));
    return value;
}

// Checks the half-open byte range [from, to), so the padding checks below name the first byte
// after each field as their end.
bool bytesAreZero(const void* record, size_t from, size_t to) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    for (size_t i = from; i < to; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Each expected value is read at its byte offset, so moving, resizing or reordering a field fails
// here even if the field names still compile.
TEST(SystemParametersBytes, FreshRecordHoldsConstantsAndDefaultsAtTheirOffsets) {
    const SystemParameters s = makeSystemParameters(1920, 1080);
    EXPECT_EQ(readAt<int32_t>(&s, 0), 1920);
    EXPECT_EQ(readAt<int32_t>(&s, 4), 1080);
    EXPECT_EQ(readAt<float>(&s, 20), 100.0f);
    EXPECT_EQ(readAt<float>(&s, 32), 1.0f);  // render scale without render arguments
    EXPECT_EQ(readAt<float>(&s, 36), 1.0f);
    EXPECT_EQ(readAt<int32_t>(&s, 112), 32);
    EXPECT_EQ(readAt<int32_t>(&s, 116), 32);
    EXPECT_EQ(readAt<int32_t>(&s, 120), 3);
    EXPECT_EQ(readAt<float>(&s, 128), 1.0f);
    EXPECT_EQ(readAt<float>(&s, 140), 1.0f);  // global blend without a "Blend" parameter
    EXPECT_EQ(readAt<int32_t>(&s, 160), -1);
    EXPECT_EQ(readAt<int32_t>(&s, 164), -1);
    EXPECT_EQ(readAt<float>(&s, 168), -1.0f);
    EXPECT_EQ(readAt<uint8_t>(&s, 172), 1);
    // One execution at every level of the pipeline.
    for (size_t totalOffset : {68u, 76u, 84u, 92u, 100u, 108u}) {
        EXPECT_EQ(readAt<int32_t>(&s, totalOffset), 1) << "offset " << totalOffset;
    }
    EXPECT_TRUE(bytesAreZero(&s, 132, 140));
    EXPECT_TRUE(bytesAreZero(&s, 144, 160));
    EXPECT_TRUE(bytesAreZero(&s, 176, 236));
    EXPECT_EQ(sizeof s, 236u);
}

TEST(SystemParametersBytes, Frame24TruncatesTowardZeroAndSaturates) {
    struct Case {
        double time;
        int32_t frame24;
    } cases[] = {
        {10.5, 252},
        {-0.49, -11},
        {0.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, std::numeric_limits<int32_t>::max()},
        {-1e300, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(frame24Of(c.time), c.frame24) << c.time;
}

// Aspect is width * pixel aspect / height, e.g. 720 * 1.5 / 576 = 1.875; a zero height yields 0
// rather than infinity or NaN.
TEST(SystemParametersBytes, ImageAspectUsesPixelAspectAndSurvivesEmptyHeight) {
    EXPECT_FLOAT_EQ(imageAspectOf(1920, 1.0f, 1080), 1920.0f / 1080.0f);
    EXPECT_FLOAT_EQ(imageAspectOf(720, 1.5f, 576), 720.0f * 1.5f / 576.0f);
    EXPECT_EQ(imageAspectOf(720, 1.0f, 0), 0.0f);
}

// The first entry is added without the two trailing arguments and the second with 2 and 3, so each
// entry's defaulted and explicit fields can be compared at their offsets.
TEST(SourceConnectionsBytes, EntriesCarryTheirFixedFieldsAndStopAtSixteen) {
    SourceConnections sources{};
    ASSERT_TRUE(addSourceConnection(sources, 0x1234, true, "SourceFrom"));
    ASSERT_TRUE(addSourceConnection(sources, 0, false, "SourceTo", 2, 3));

    const size_t second = sizeof(SourceConnection);
    EXPECT_EQ(readAt<uint64_t>(&sources, 0), 0x1234u);
    EXPECT_EQ(readAt<uint8_t>(&sources, 8), 1);
    EXPECT_STREQ(readAt<const char*>(&sources, 16), "SourceFrom");
    // Without the trailing arguments the first entry holds -1 at byte 36 and 4 at byte 48.
    EXPECT_EQ(readAt<int32_t>(&sources, 36), -1);
    EXPECT_EQ(readAt<int32_t>(&sources, 48), 4);
    EXPECT_EQ(readAt<uint8_t>(&sources, second + 8), 0);
    EXPECT_EQ(readAt<int32_t>(&sources, second + 24), 2);
    EXPECT_EQ(readAt<int32_t>(&sources, second + 28), 3);
    // The record's count is read at byte 896, and addSourceConnection must have raised it to 2.
    EXPECT_EQ(readAt<int32_t>(&sources, 896), 2);

    for (int i = 2; i < MAX_SOURCE_CONNECTIONS; ++i) {
        ASSERT_TRUE(addSourceConnection(sources, 100 + i, true, "extra"));
    }
    // The seventeenth add returns false and leaves both the count field and the byte at 896 at 16.
    EXPECT_FALSE(addSourceConnection(sources, 999, true, "one too many"));
    EXPECT_EQ(sources.count, 16);
    EXPECT_EQ(readAt<int32_t>(&sources, 896), 16);
}

// Each value type has its own fixed group: floats from byte 0 (64 slots), ints from 256, bools
// from 384, vec2 from 416 and RGBA colours from 928, with per-group counts from 1184.
TEST(AnimatedParametersBytes, GroupsFillInOrderAndDropWhatDoesNotFit) {
    AnimatedParameters a{};
    // Seventy floats are appended without checking the result, so the last six must be dropped
    // while the count stops at 64 and slot 63 still holds 63.
    for (int i = 0; i < 70; ++i) appendFloat(a, static_cast<float>(i));
    ASSERT_TRUE(appendInt(a, 3));
    ASSERT_TRUE(appendBool(a, true));
    ASSERT_TRUE(appendVec2(a, 0.25f, 0.75f));
    ASSERT_TRUE(appendColorRGBA(a, 1, 2, 3, 4));

    EXPECT_EQ(readAt<int32_t>(&a, 1184), 64);  // floatCount: the first 64 kept
    EXPECT_EQ(readAt<float>(&a, 63 * 4), 63.0f);
    EXPECT_EQ(readAt<int32_t>(&a, 256), 3);
    EXPECT_EQ(readAt<uint8_t>(&a, 384), 1);
    EXPECT_EQ(readAt<float>(&a, 420), 0.75f);
    EXPECT_EQ(readAt<float>(&a, 928 + 12), 4.0f);
    EXPECT_EQ(readAt<int32_t>(&a, 1188), 1);   // intCount
    EXPECT_EQ(readAt<int32_t>(&a, 1196), 1);   // vec2Count
    EXPECT_EQ(readAt<int32_t>(&a, 1208), 1);   // colorRGBACount

    // The vec2 group fills at MAX_ANIMATED_VECTORS (16) entries; the next append fails and the
    // count stays 16.
    for (int i = 1; i < MAX_ANIMATED_VECTORS; ++i) ASSERT_TRUE(appendVec2(a, 0, 0));
    EXPECT_FALSE(appendVec2(a, 9, 9));
    EXPECT_EQ(a.vec2Count, 16);
}

// Two entries share the name "points", so the lookup must return the first one added (0x1000);
// prefixes, extensions and a null name find nothing.
TEST(DeviceBuffersLookup, MatchesWholeNamesOnlyAndTakesTheFirst) {
    DeviceBuffers buffers{};
    ASSERT_TRUE(addDeviceBuffer(buffers, 0x1000, 10, 16, "points"));
    ASSERT_TRUE(addDeviceBuffer(buffers, 0x2000, 0, 4, "pts"));
    ASSERT_TRUE(addDeviceBuffer(buffers, 0x3000, 7, 4, "points"));

    EXPECT_EQ(readAt<int32_t>(&buffers, 192), 3);
    EXPECT_EQ(readAt<int32_t>(&buffers, 8), 10);
    EXPECT_EQ(readAt<int32_t>(&buffers, 12), 16);

    const DeviceBufferBinding* found = findDeviceBuffer(buffers, "points");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->devicePointer, 0x1000u);
    EXPECT_EQ(findDeviceBuffer(buffers, "point"), nullptr);
    EXPECT_EQ(findDeviceBuffer(buffers, "pointsX"), nullptr);
    EXPECT_EQ(findDeviceBuffer(buffers, nullptr), nullptr);

    // With the count forced to 99, the lookup must stop at the table's own capacity instead of
    // trusting the count.
    buffers.count = 99;  // a corrupt count must not walk past the table
    EXPECT_EQ(findDeviceBuffer(buffers, "missing"), nullptr);
}

TEST(KernelParameterBlock, MatchesTheDeviceSignatureLayout) {
    OrvixMainKernelParameterBlock block{};
    const auto* base = reinterpret_cast<const unsigned char*>(&block);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&block.pipeline) - base, 240);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&block.inputTexture) - base, 256);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&block.sources) - base, 264);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&block.outputSurface) - base, 1168);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&block.animated) - base, 1176);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&block.bundled) - base, 2392);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&block.deviceBuffers) - base, 3040);
    EXPECT_LE(sizeof block, 4096u);  // the classic kernel parameter limit
}

}  // namespace
