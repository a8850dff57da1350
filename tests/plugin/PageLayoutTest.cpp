// Parameter layout: user pages on page hosts (padding to whole Flame tabs, overflow pages,
// shared and unreferenced parameters) and the single-page layout everywhere else.
#include <gtest/gtest.h>

#include <algorithm>

#include "ofxParam.h"
#include "plugin/DescribeFixture.h"
#include "plugin/PluginTestSupport.h"

using namespace describe_test;
using plugin_test::contains;

TEST(PageLayout, UserPagesArePaddedToWholeFlameTabs)
{
    auto host = describedHost(DESC_PAGES_BUNDLE, hostProfile("flame"));
    EXPECT_EQ(paramsOfType(*host, kFilter, kOfxParamTypePage),
              (std::vector<std::string> {"Controls", "Look", "Look (2)", "Exact", "Spare", "Settings"}));
    // Controls: the top-level parameter (1 column), Basics (8 floats: 2) and Vectors (3 vec2 and
    // 2 scalars: 2) use 5 columns, padded by one. Look: 31 floats use 7 columns, padded to 12.
    EXPECT_EQ(pageChildren(*host, kFilter, "Controls"),
              (std::vector<std::string> {"gain", "_grp_Basics", "_grp_Vectors", "_pad_0"}));
    EXPECT_EQ(pageChildren(*host, kFilter, "Look"),
              (std::vector<std::string> {"_grp_Wide", "_pad_1", "_pad_2", "_pad_3", "_pad_4", "_pad_5"}));
    EXPECT_TRUE(pageChildren(*host, kFilter, "Look (2)").empty());
    // Exactly one tab's worth needs no padding; an empty page takes no tab at all.
    EXPECT_EQ(pageChildren(*host, kFilter, "Exact"),
              (std::vector<std::string> {"_grp_Vectors", "_grp_Basics", "_grp_Vectors"}));
    EXPECT_TRUE(pageChildren(*host, kFilter, "Spare").empty());
    EXPECT_FALSE(host->hasParam("_pad_6"));
    EXPECT_EQ(host->param(kFilter, "Look (2)").props.getString(kOfxPropLabel), "Look (2)");
    EXPECT_EQ(host->param(kFilter, "_grp_Basics").props.getString(kOfxParamPropHint), "The basics");
    EXPECT_EQ(host->param(kFilter, "_grp_Vectors").props.getInt(kOfxParamPropGroupOpen), 0);

    // A parameter in two groups is made once and ends in the later group.
    EXPECT_EQ(parentOf(*host, kFilter, "shared"), "_grp_Vectors");
    EXPECT_EQ(parentOf(*host, kFilter, "gain"), "");
    EXPECT_EQ(parentOf(*host, kFilter, "w31"), "_grp_Wide");

    // The parameters are created in page order, not definition order.
    const std::vector<std::string> names = host->paramNames(kFilter);
    const auto position = [&](const std::string& name) { return std::find(names.begin(), names.end(), name); };
    EXPECT_LT(position("gain"), position("p01"));
    EXPECT_LT(position("v3"), position("w01"));

    // An effect with its own premultiply control gets no framework one.
    EXPECT_FALSE(host->hasParam("_premultiply_output"));
    EXPECT_EQ(pageChildren(*host, kFilter, "Settings"),
              (std::vector<std::string> {"factoryPresets", "myPresets", "blendHelpGroup"}));

    const std::string log = readLog("desc_pages");
    EXPECT_TRUE(contains(log, "[INFO] Using page layout for Flame (4 pages)\n"));
    EXPECT_TRUE(contains(log, "[INFO]   Page 'Controls': 5 columns used, padding to 6 (1 padding cols, 1 Flame tab)\n"));
    EXPECT_TRUE(contains(log, "[INFO]   Page 'Look': 7 columns used, padding to 12 (5 padding cols, 2 Flame tabs)\n"));
    EXPECT_TRUE(contains(log, "[INFO]     Overflow page 'Look (2)' for tab 2 of 2\n"));
    EXPECT_TRUE(contains(log, "[INFO]   Page 'Exact': 6 columns used, padding to 6 (0 padding cols, 1 Flame tab)\n"));
    EXPECT_TRUE(contains(log, "[INFO]   Page 'Spare': 0 columns used, padding to 0 (0 padding cols, 0 Flame tab)\n"));
    EXPECT_TRUE(contains(log, "[INFO]   Total Flame tabs: 5 (user: 4 + Settings: 1)\n"));
    EXPECT_FALSE(contains(log, "dropdown mode"));
}

// On page hosts a parameter that no group places used to be left out, so the effect read 0 there
// and its default everywhere else. It is now made (outside any group) and still reported.
TEST(PageLayout, UnreferencedParameterStillReachesPageHostsWithItsDefault)
{
    for (const char* profile : {"flame", "resolve"}) {
        SCOPED_TRACE(profile);
        auto host = describedHost(DESC_PAGES_BUNDLE, hostProfile(profile));
        ASSERT_TRUE(host->hasParam("orphan"));
        const auto& orphan = host->param(kFilter, "orphan");
        EXPECT_EQ(orphan.type, kOfxParamTypeDouble);
        EXPECT_DOUBLE_EQ(orphan.props.getDouble(kOfxParamPropDefault), 0.75);
        EXPECT_EQ(parentOf(*host, kFilter, "orphan"), "");
        if (std::string(profile) == "flame") {
            // Each load starts a new log session: read it while this host holds the plug-in.
            const std::string log = readLog("desc_pages");
            // The lines say what happens: the parameter is made, on no page.
            EXPECT_TRUE(contains(log, "[ERROR] WARNING: Parameter 'orphan' defined in <parameters> but not "
                                      "referenced in any <ui> group or top-level \u2014 created with no page, at "
                                      "its default\n"));
            EXPECT_TRUE(contains(log, "[ERROR] WARNING: 1 parameters not referenced in <ui> groups. They are created "
                                      "with no page and appear on none of the plug-in's pages!\n"));
            EXPECT_FALSE(contains(log, "not created"));
        }
    }
}

TEST(PageLayout, PagelessHostsGetOneMainPageWithTheGroups)
{
    auto host = describedHost(DESC_PAGES_BUNDLE, hostProfile("nuke"));
    EXPECT_EQ(paramsOfType(*host, kFilter, kOfxParamTypePage), (std::vector<std::string> {"Main"}));
    EXPECT_EQ(pageChildren(*host, kFilter, "Main"),
              (std::vector<std::string> {"_grp_Basics", "_grp_Vectors", "_grp_Wide"}));
    EXPECT_FALSE(host->hasParam("_pad_0"));
    EXPECT_FALSE(host->hasParam("Settings"));
    // Definition order, framework presets first.
    const std::vector<std::string> names = host->paramNames(kFilter);
    const auto position = [&](const std::string& name) { return std::find(names.begin(), names.end(), name); };
    EXPECT_LT(position("presetsHelp"), position("gain"));
    EXPECT_EQ(position("p01"), position("gain") + 1);
    EXPECT_LT(position("w31"), position("orphan"));
    EXPECT_EQ(parentOf(*host, kFilter, "shared"), "_grp_Vectors");
    EXPECT_EQ(parentOf(*host, kFilter, "gain"), "");
    // An input named Matte needs no synthesised clip, and one auxiliary input needs no routing.
    auto resolve = describedHost(DESC_PAGES_BUNDLE, hostProfile("resolve"));
    EXPECT_EQ(resolve->clipNames(kGeneral), (std::vector<std::string> {"Source", "Matte", "Output"}));
    const std::vector<std::string> general = resolve->paramNames(kGeneral);
    for (const char* absent : {"_aux_input2_feeds", "_alpha_source", "_grp_alpha_matte"}) {
        EXPECT_EQ(std::find(general.begin(), general.end(), absent), general.end()) << absent;
    }
}
