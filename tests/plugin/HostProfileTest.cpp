// Host identification: the profile table row by row, the name edge cases, and what is taken
// from the host rather than from the table.
#include "plugin/HostCapabilities.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Logger.h"
#include "plugin/PluginTestSupport.h"
#include "support/TestEnvironment.h"

namespace {

using plugin_test::contains;
using plugin_test::readText;
using plugin_test::ScratchFolder;

// Each test points the log folder at its own scratch folder and opens a logging session named
// host_profile, which is why log() reads host_profile_plugin_log.txt.
class HostProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::setEnv("ORVIX_PUBLIC_DIR", folder.path.c_str());
        Logger::getInstance().setLevel(LOG_INFO);
        Logger::getInstance().startSession("host_profile");
    }
    // Flushes before reading, so buffered lines reach the file.
    std::string log() const
    {
        Logger::getInstance().flush();
        return readText(folder.file("host_profile_plugin_log.txt"));
    }
    ScratchFolder folder;
};

// Every field but the name is fixed: version 19.1.3 ('19.1.3b'), API 1.5 and overlay support. Each
// profile check can then confirm these values pass through from the host.
HostIdentity hostNamed(const std::string& name)
{
    HostIdentity host;
    host.name = name;
    host.label = "Label of " + name;
    host.versionMajor = 19;
    host.versionMinor = 1;
    host.versionMicro = 3;
    host.versionLabel = "19.1.3b";
    host.apiVersionMajor = 1;
    host.apiVersionMinor = 5;
    host.supportsOverlays = true;
    return host;
}

// The expected profile for one reported name: the host and profile names the detection must
// produce, and the value of each profile flag.
struct ProfileRow {
    const char* reportedName;
    const char* hostName;
    const char* profileName;
    bool resetOptions, pages, drawSuite, showOverlaysToggle, cudaReported, cudaFallback, metalFallback,
        synthesizeMatteClip;
    // Only the Resolve row expects a nonzero tolerance, 15.0.
    double accumulationTimeTolerance;
    // presetPrePop is off only for Resolve and Fusion, and mayCapAuxInputs is on only for Resolve.
    bool presetPrePop, mayCapAuxInputs;
};

// reset pages draw toggle cudaRep cudaFb metalFb matte tolerance prePop mayCap
const ProfileRow kProfileRows[] = {
    {"DaVinciResolve", "DaVinciResolve", "Resolve", 1, 0, 1, 0, 1, 0, 0, 1, 15.0, 0, 1},
    {"com.autodesk.flame", "com.autodesk.flame", "Flame", 0, 1, 1, 1, 0, 1, 1, 0, 0.0, 1, 0},
    {"com.blackmagicdesign.Fusion", "com.blackmagicdesign.Fusion", "Fusion", 1, 0, 0, 0, 1, 1, 1, 0, 0.0, 0, 0},
    {"uk.co.thefoundry.nuke", "uk.co.thefoundry.nuke", "Nuke", 1, 0, 0, 0, 1, 0, 1, 0, 0.0, 1, 0},
    // Anything naming Nuke is Nuke and keeps its own name; the Nuke test comes before Fusion's.
    {"MyNukeX", "MyNukeX", "Nuke", 1, 0, 0, 0, 1, 0, 1, 0, 0.0, 1, 0},
    {"com.xnuke.tools", "com.xnuke.tools", "Nuke", 1, 0, 0, 0, 1, 0, 1, 0, 0.0, 1, 0},
    {"nuke com.blackmagicdesign.Fusion", "nuke com.blackmagicdesign.Fusion", "Nuke", 1, 0, 0, 0, 1, 0, 1, 0, 0.0, 1, 0},
    // Matching is case-sensitive: these are unknown hosts named after themselves.
    {"davinciresolve", "davinciresolve", "davinciresolve", 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 1, 0},
    {"com.blackmagicdesign.fusion", "com.blackmagicdesign.fusion", "com.blackmagicdesign.fusion", 0, 0, 0, 0, 0, 0, 0,
     0, 0.0, 1, 0},
    {"NUKE", "NUKE", "NUKE", 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 1, 0},
    {"org.example.compositor", "org.example.compositor", "org.example.compositor", 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 1, 0},
    {"", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 1, 0},
};

}  // namespace

// All rows share the same identity apart from the name, so any difference between profiles comes
// from name matching alone.
TEST_F(HostProfileTest, EachHostNameGetsItsProfile)
{
    for (const ProfileRow& row : kProfileRows) {
        SCOPED_TRACE(row.reportedName);
        const HostIdentity host = hostNamed(row.reportedName);
        const HostCapabilities profile = HostCapabilities::detectFrom(&host);
        EXPECT_EQ(profile.hostName, row.hostName);
        EXPECT_EQ(profile.profileName, row.profileName);
        EXPECT_EQ(profile.resetOptions, row.resetOptions);
        EXPECT_EQ(profile.pages, row.pages);
        EXPECT_EQ(profile.drawSuite, row.drawSuite);
        EXPECT_EQ(profile.showOverlaysToggle, row.showOverlaysToggle);
        EXPECT_EQ(profile.cudaReported, row.cudaReported);
        EXPECT_EQ(profile.cudaFallback, row.cudaFallback);
        EXPECT_EQ(profile.metalFallback, row.metalFallback);
        EXPECT_EQ(profile.synthesizeMatteClip, row.synthesizeMatteClip);
        EXPECT_DOUBLE_EQ(profile.accumulationTimeTolerance, row.accumulationTimeTolerance);
        EXPECT_EQ(profile.presetPrePop, row.presetPrePop);
        EXPECT_EQ(profile.mayCapAuxInputs, row.mayCapAuxInputs);
        // Identity always comes from the host, whatever the profile.
        EXPECT_TRUE(profile.supportsOverlays);
        EXPECT_EQ(profile.hostVersionMajor, 19);
        EXPECT_EQ(profile.hostVersionMinor, 1);
        EXPECT_EQ(profile.hostVersionMicro, 3);
        EXPECT_EQ(profile.hostVersionLabel, "19.1.3b");
        EXPECT_EQ(profile.apiVersionMajor, 1);
        EXPECT_EQ(profile.apiVersionMinor, 5);
    }
}

// Resolve and flame have drawSuite set in the table. Even so, the host's own false
// supportsOverlays wins for them, as it does for nuke and an unknown name.
TEST_F(HostProfileTest, OverlaySupportIsTheHostsOwnEvenWhereTheTableWouldDraw)
{
    for (const char* name : {"DaVinciResolve", "com.autodesk.flame", "uk.co.thefoundry.nuke", "Foo"}) {
        SCOPED_TRACE(name);
        HostIdentity host = hostNamed(name);
        host.supportsOverlays = false;
        EXPECT_FALSE(HostCapabilities::detectFrom(&host).supportsOverlays);
    }
}

TEST_F(HostProfileTest, NoHostDescriptionGivesTheDefaultProfileAndOneError)
{
    // A null host description gives the default profile: name "unknown", zeroed versions, no
    // overlays, preset pre-population on and no pages.
    const HostCapabilities profile = HostCapabilities::detectFrom(nullptr);
    EXPECT_EQ(profile.hostName, "unknown");
    EXPECT_EQ(profile.profileName, "Unknown Host");
    EXPECT_EQ(profile.hostVersionMajor, 0);
    EXPECT_EQ(profile.apiVersionMajor, 0);
    EXPECT_FALSE(profile.supportsOverlays);
    EXPECT_TRUE(profile.presetPrePop);
    EXPECT_FALSE(profile.pages);

    // The error line is logged but no identity line, since there is no host to report.
    const std::string text = log();
    EXPECT_TRUE(contains(
        text, "[ERROR] HostCapabilities::detect() - no host description available, using default profile\n"));
    EXPECT_FALSE(contains(text, "Host identity"));
}

TEST_F(HostProfileTest, LogsIdentityReportedGpuSupportAndProfile)
{
    // An unknown name that reports CUDA and Metal. The raw host flags are logged as 1, yet the
    // profile line shows cudaReported and metalFallback as 0, taken from the default table values.
    HostIdentity host = hostNamed("org.example.compositor");
    host.cudaRenderSupported = true;
    host.metalRenderSupported = true;
    HostCapabilities::detectFrom(&host);

    const std::string text = log();
    EXPECT_TRUE(contains(text, "[INFO] HostCapabilities: Unknown host 'org.example.compositor' \u2014 using "
                               "conservative default profile\n"));
    EXPECT_TRUE(contains(text, "[INFO] HostCapabilities: Host identity \u2014 name='org.example.compositor', "
                               "label='Label of org.example.compositor', version=19.1.3 ('19.1.3b'), API=1.5\n"));
    EXPECT_TRUE(contains(text, "[INFO] HostCapabilities: RAW OFX host desc \u2014 supportsCudaRender=1, "
                               "supportsCudaStream=0, supportsOpenCLRender=0, supportsMetalRender=1\n"));
    EXPECT_TRUE(contains(text, "[INFO] HostCapabilities: Profile 'org.example.compositor' \u2014 pages=0, "
                               "resetOptions=0, presetPrePop=1, cudaReported=0, cudaFallback=0, metalFallback=0, "
                               "drawSuite=0, mayCapAuxInputs=0\n"));
}

TEST(HostProfileRecord, DefaultRecordIsEmptyAndDiffersFromTheDefaultProfile)
{
    // A default-constructed record is empty and has presetPrePop off, unlike makeDefaultProfile,
    // so the two cannot stand in for each other.
    const HostCapabilities empty;
    EXPECT_TRUE(empty.hostName.empty());
    EXPECT_TRUE(empty.profileName.empty());
    EXPECT_FALSE(empty.presetPrePop);
    EXPECT_FALSE(empty.supportsOverlays);
    EXPECT_TRUE(HostCapabilities::makeDefaultProfile().presetPrePop);
}
