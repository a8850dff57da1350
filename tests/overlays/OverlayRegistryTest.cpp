// The process-wide registry of overlay definitions by effect.
#include <gtest/gtest.h>

#include "overlays/OverlayRegistry.h"

// The registry outlives each test, so this test uses effect names that only it registers.
TEST(OverlayRegistry, RegisteringAgainReplacesTheEntryAndTheActiveEffectIsTheLastSet)
{
    OverlayRegistry& registry = OverlayRegistry::instance();
    OverlayDefinition point;
    point.param = "center";
    registry.registerOverlays("Registry Test", {point, point}, OverlayCoordinates::Centered);
    // The same name is registered again. The entry found below holds only this one definition and
    // CenteredAspect, so a repeat registration replaces the entry rather than appending to it.
    registry.registerOverlays("Registry Test", {point}, OverlayCoordinates::CenteredAspect);
    // An empty definition list still creates an entry: find succeeds for it and returns no
    // definitions.
    registry.registerOverlays("Registry Other", {}, OverlayCoordinates::UV);
    registry.setActiveEffect("Registry Test");

    OverlayRegistry::Entry entry;
    ASSERT_TRUE(registry.find("Registry Test", entry));
    EXPECT_EQ(entry.definitions.size(), 1u);
    EXPECT_EQ(entry.coordinates, OverlayCoordinates::CenteredAspect);
    ASSERT_TRUE(registry.find("Registry Other", entry));
    EXPECT_TRUE(entry.definitions.empty());
    EXPECT_FALSE(registry.find("Never Registered", entry));
    EXPECT_EQ(registry.getActiveEffect(), "Registry Test");
    // instance() hands back the same object on each call.
    EXPECT_EQ(&registry, &OverlayRegistry::instance());
}
