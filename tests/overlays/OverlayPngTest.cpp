// ofx_test_host's overlay command: the handles land in the PNG where the parameters put them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/CliArgs.h"
#include "cli/PngFiles.h"
#include "host/OverlayRaster.h"
#include "os/Os.h"
#include "render_instance/InstanceTestSupport.h"

using namespace orvix::testhost;

namespace {

bool isRed(const RGBA& p) { return p.r > 0.9f && p.g < 0.1f && p.b < 0.1f; }

}  // namespace

TEST(OverlayCli, SettingsAreRead)
{
    const char* args[] = {"ofx_test_host", "overlay", "x.ofx", "--set", "center=0.25,0.75", "--set", "radius=0.3",
                          "--time", "2.5", "--png", "a/b.png"};
    cli::CliOptions o;
    std::string error;
    ASSERT_TRUE(cli::parseArguments(11, args, o, error)) << error;
    EXPECT_EQ(o.command, cli::CliOptions::Command::Overlay);
    ASSERT_EQ(o.settings.size(), 2u);
    EXPECT_EQ(o.settings[0].first, "center");
    EXPECT_EQ(o.settings[0].second, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(o.settings[1].second, (std::vector<double>{0.3}));
    EXPECT_EQ(o.time, 2.5);
    EXPECT_EQ(o.pngFile, "a/b.png");
    for (const char* bad : {"center", "=1", "center=", "center=1,", "center=a"}) {
        const char* refused[] = {"ofx_test_host", "overlay", "x.ofx", "--set", bad};
        EXPECT_FALSE(cli::parseArguments(5, refused, o, error)) << bad;
    }
}

TEST(OverlayCli, TheDrawnHandlesSitWhereTheParametersSay)
{
    const std::string png = instancetest::scratchFolder() + "overlay.png";
    // Started directly, with no shell, on every OS; its output is read and dropped.
    std::string failure;
    std::unique_ptr<orvix::os::ChildProcess> cli = orvix::os::ChildProcess::start(
        OFX_TEST_HOST_CLI,
        {"overlay", OVL_FILTER_BUNDLE, "--width", "400", "--height", "300", "--set", "center=0.25,0.75", "--png", png},
        &failure);
    ASSERT_TRUE(cli) << failure;
    for (std::string line; cli->readLine(line);) {
    }
    ASSERT_EQ(cli->wait(), 0);
    HostImage image;
    std::string error;
    ASSERT_TRUE(cli::readPng(png, image, error)) << error;
    ASSERT_EQ(image.width(), 400);
    // The red crosshair of the point overlay: its arms through (100, 225), none at the default centre.
    EXPECT_TRUE(isRed(image.at(110, 225)));
    EXPECT_TRUE(isRed(image.at(100, 235)));
    EXPECT_FALSE(isRed(image.at(210, 150)));
    EXPECT_FALSE(isRed(image.at(200, 160)));
}

// The draw suite's rectangle is a filled one: the PNG shows it as a host's viewer does, with the
// colour's alpha, and the pen's line width plays no part.
TEST(OverlayRaster, RectanglesAreFilled)
{
    HostImage image(40, 30);
    image.fill(RGBA{0, 0, 0, 0});
    DrawCall colour;
    colour.kind = DrawCall::Kind::SetColour;
    colour.colour = OfxRGBAColourF{1, 0, 0, 1};
    DrawCall width;
    width.kind = DrawCall::Kind::SetLineWidth;
    width.lineWidth = 1.0f;
    DrawCall rectangle;
    rectangle.kind = DrawCall::Kind::Draw;
    rectangle.primitive = kOfxDrawPrimitiveRectangle;
    rectangle.points = {{30, 25}, {10, 5}};  // corners in either order
    DrawCall tinted = colour;
    tinted.colour = OfxRGBAColourF{0, 0, 1, 0.5f};
    DrawCall small = rectangle;
    small.points = {{2, 2}, {6, 4}};
    rasteriseDrawCalls(image, {colour, width, rectangle, tinted, small});

    for (const auto& inside : {std::pair{20, 15}, std::pair{11, 6}, std::pair{29, 24}})
        EXPECT_TRUE(isRed(image.at(inside.first, inside.second))) << inside.first << "," << inside.second;
    for (const auto& outside : {std::pair{8, 15}, std::pair{32, 15}, std::pair{20, 3}, std::pair{20, 27}})
        EXPECT_EQ(image.at(outside.first, outside.second).a, 0.0f) << outside.first << "," << outside.second;
    const RGBA& half = image.at(4, 3);
    EXPECT_FLOAT_EQ(half.b, 0.5f);
    EXPECT_FLOAT_EQ(half.a, 0.5f);
}
