// <overlays> and overlay colours.
#include <gtest/gtest.h>

#include "DefinitionFixture.h"

using testing_support::DefinitionTest;
using testing_support::effectXml;

// Each row gives the text, expected components and specified flag; empty text gives unspecified
// white, while any other text is specified even when nothing could be read.
TEST_F(DefinitionTest, OverlayColours) {
    struct Case {
        const char* text;
        float r, g, b;
        bool specified;
    };
    // The short hex form doubles each digit, so "#f80" gives 0x88 = 136/255 for green; a missing
    // comma-list component stays at 1.0, as "0.2,0.4" keeps blue at 1.0.
    const Case cases[] = {
        {"", 1.0f, 1.0f, 1.0f, false},
        {"#ff8000", 1.0f, 128 / 255.0f, 0.0f, true},
        {"#f80", 1.0f, 136 / 255.0f, 0.0f, true},
        {"#12345", 1.0f, 1.0f, 1.0f, true},
        {"#zz8000", 1.0f, 1.0f, 1.0f, true},      // reading stops at the first bad component
        {"#80zz00", 128 / 255.0f, 1.0f, 1.0f, true},
        {"#f8z", 1.0f, 1.0f, 1.0f, true},         // short form: all three or none
        {"0.2,0.4", 0.2f, 0.4f, 1.0f, true},
        {"0.2 ,0.4", 0.2f, 1.0f, 1.0f, true},     // the comma must follow the number directly
        {"0.1, 0.2, 0.3", 0.1f, 0.2f, 0.3f, true},
        {"2,-1,0.5", 2.0f, -1.0f, 0.5f, true},    // not clamped
        {"Red", 1.0f, 0.0f, 0.0f, true},
        {"grey", 0.5f, 0.5f, 0.5f, true},
        {"ORANGE", 1.0f, 0.5f, 0.0f, true},
        {"teal", 1.0f, 1.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        // The quotes make the empty-text case visible in failure output.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const OverlayColor color = XMLEffectDefinition::parseOverlayColor(c.text);
        EXPECT_FLOAT_EQ(color.r, c.r);
        EXPECT_FLOAT_EQ(color.g, c.g);
        EXPECT_FLOAT_EQ(color.b, c.b);
        EXPECT_EQ(color.specified, c.specified);
    }
    // Only the log written after this offset is searched, so an earlier entry cannot match.
    const std::size_t before = currentLog().size();
    XMLEffectDefinition::parseOverlayColor("Teal");
    // The unknown name is logged with its original casing.
    EXPECT_NE(currentLog().find("[INFO] Unknown overlay color 'Teal', using white\n", before), std::string::npos);
}

// The parameterless <point> is dropped and <arrow> is skipped as an unknown type, leaving three
// top-level overlays; the radius counts via its centre and param.
TEST_F(DefinitionTest, OverlaysKeepOnlyThoseWithAParameterOrCentre) {
    ASSERT_TRUE(parse(effectXml(R"(<overlays coordinates="centered_aspect">
        <point param="center" color="#00ff00" label="Centre" visible_when="show" fixed_x="0.25"/>
        <arrow param="center"/>
        <point style="dot"/>
        <radius center="center" param="size" magnitude="len" fixed_magnitude="0.3" angle="rot" direction="dir"/>
        <qualifier param="mask">
          <vector param="a"/>
          <point param="ignored"/>
          <scale2d/>
        </qualifier>
      </overlays>)"))) << parseLog;
    EXPECT_EQ(definition->overlayCoordinates, OverlayCoordinates::CenteredAspect);
    EXPECT_TRUE(logged("[INFO] Overlay coordinate system: centered_aspect (aspect-corrected)"));
    EXPECT_TRUE(logged("[INFO] Unknown overlay type 'arrow', skipping"));
    // No style was written on this point, so "crosshair" is the default that gets logged.
    EXPECT_TRUE(logged("[INFO] Parsed overlay: type=point, param=center, style=crosshair"));
    EXPECT_TRUE(logged("[INFO] Parsed 3 overlays"));

    const std::vector<OverlayDefinition>& overlays = definition->overlays;
    ASSERT_EQ(overlays.size(), 3u);
    EXPECT_EQ(overlays[0].type, OverlayType::Point);
    EXPECT_EQ(overlays[0].label, "Centre");
    EXPECT_EQ(overlays[0].visibleWhen, "show");
    EXPECT_FLOAT_EQ(overlays[0].fixedX, 0.25f);
    EXPECT_FLOAT_EQ(overlays[0].color.g, 1.0f);
    EXPECT_FLOAT_EQ(overlays[0].color.r, 0.0f);
    EXPECT_EQ(overlays[1].type, OverlayType::Radius);
    EXPECT_EQ(overlays[1].center, "center");
    EXPECT_EQ(overlays[1].magnitude, "len");
    EXPECT_FLOAT_EQ(overlays[1].fixedMagnitude, 0.3f);
    // fixed_x was given only on the point; the radius expects 0.5 for it.
    EXPECT_FLOAT_EQ(overlays[1].fixedX, 0.5f);
    EXPECT_EQ(overlays[1].angle, "rot");
    EXPECT_EQ(overlays[1].direction, "dir");
    EXPECT_FALSE(overlays[1].color.specified);
    EXPECT_EQ(overlays[2].type, OverlayType::Qualifier);
    // The nested <point> is not among the children, while <scale2d> with no param is.
    ASSERT_EQ(overlays[2].children.size(), 2u);  // nested handles are kept whatever they name
    EXPECT_EQ(overlays[2].children[0].type, OverlayType::Vector);
    EXPECT_EQ(overlays[2].children[1].type, OverlayType::Scale2D);
    EXPECT_EQ(overlays[2].children[1].param, "");
}

// The coordinate name is matched case-sensitively: "Centered" falls back to UV, as does a missing
// attribute.
TEST_F(DefinitionTest, OverlayCoordinateSystems) {
    const std::pair<const char*, OverlayCoordinates> cases[] = {
        {R"(<overlays coordinates="centered"/>)", OverlayCoordinates::Centered},
        {R"(<overlays coordinates="Centered"/>)", OverlayCoordinates::UV},
        {R"(<overlays/>)", OverlayCoordinates::UV},
    };
    for (const auto& [xml, expected] : cases) {
        SCOPED_TRACE(xml);
        ASSERT_TRUE(parse(effectXml(xml)));
        EXPECT_EQ(definition->overlayCoordinates, expected);
        EXPECT_TRUE(definition->overlays.empty());
    }
}
