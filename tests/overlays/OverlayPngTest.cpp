// ofx_test_host's overlay command: the handles land in the PNG where the parameters put them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/CliArgs.h"
#include "cli/PngFiles.h"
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
