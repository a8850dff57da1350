// <ui>, <pages> and page synthesis.
#include <gtest/gtest.h>

#include "DefinitionFixture.h"

using testing_support::DefinitionTest;
using testing_support::effectXml;

namespace {

// Parameters p0, p1, ... of the given types, and groups each listing the parameters it is given.
struct LayoutShape {
    // One type string per parameter; the parameter at index i is named "p" followed by i, which is
    // how the groups and topLevel numbers refer to it.
    std::vector<std::string> types;
    std::vector<std::vector<int>> groups;  // parameter numbers per group
    // Parameter numbers referenced directly under <ui>, outside any group; they are written before
    // every group.
    std::vector<int> topLevel;
};

// Builds <parameters> from the types, then <ui> with the top-level references first and groups
// named G0, G1, ... in order, so the "*" item always comes before the groups in the expected text.
std::string layoutXml(const LayoutShape& shape) {
    std::string xml = "<parameters>";
    for (std::size_t i = 0; i < shape.types.size(); ++i)
        xml += "<parameter name=\"p" + std::to_string(i) + "\" type=\"" + shape.types[i] + "\"/>";
    xml += "</parameters><ui>";
    for (const int p : shape.topLevel) xml += "<parameter>p" + std::to_string(p) + "</parameter>";
    for (std::size_t g = 0; g < shape.groups.size(); ++g) {
        xml += "<group name=\"G" + std::to_string(g) + "\">";
        for (const int p : shape.groups[g]) xml += "<parameter>p" + std::to_string(p) + "</parameter>";
        xml += "</group>";
    }
    // effectXml adds the minimal pipeline, so the only layout a case controls is what lies in
    // <ui>.
    return effectXml(xml + "</ui>");
}

// Consecutive numbers from first, for example range(0, 12) gives 0 to 11; a count of zero or less
// gives an empty list.
std::vector<int> range(int first, int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(first + i);
    return numbers;
}

// "Main: G0 G1 | Page 2: G2" ("*" is the top-level item).
std::string describePages(const std::vector<PageDefinition>& pages) {
    std::string text;
    for (const PageDefinition& page : pages) {
        if (!text.empty()) text += " | ";
        text += page.name + ":";
        // Top-level items print as "*" and groups by name; a page without items prints only
        // "Name:", as the "Empty:" page expects.
        for (const PageItem& item : page.items) text += " " + (item.kind == PageItem::TopLevel ? "*" : item.name);
    }
    return text;
}

}  // namespace

// The expectations show a six-column page budget: one-column groups fill Main six at a time, and
// each case sums to six, e.g. "3 vec2 take 2 columns" has G0 at 2 plus G1..G4 at 1 each, so G5
// moves to Page 2. A 40-float group over budget still gets Main to itself. Groups may repeat a
// parameter, as p12 and p3 do.
TEST_F(DefinitionTest, PageSynthesisPacksGroupsIntoSixColumnPages) {
    struct Case {
        const char* what;
        LayoutShape shape;
        const char* pages;
    };
    const Case cases[] = {
        {"seven one-column groups",
         {std::vector<std::string>(7, "float"), {{0}, {1}, {2}, {3}, {4}, {5}, {6}}, {}},
         "Main: G0 G1 G2 G3 G4 G5 | Page 2: G6"},
        {"12 floats take 3 columns",
         {std::vector<std::string>(15, "float"), {range(0, 12), {12}, {13}, {14}, {12}}, {}},
         "Main: G0 G1 G2 G3 | Page 2: G4"},
        {"3 vec2 take 2 columns",
         {{"vec2", "vec2", "vec2", "float", "float", "float", "float"}, {{0, 1, 2}, {3}, {4}, {5}, {6}, {3}}, {}},
         "Main: G0 G1 G2 G3 G4 | Page 2: G5"},
        {"choice counts 2 slots",
         {{"choice", "choice", "choice", "float"}, {{0, 1, 2}, {3}, {3}, {3}, {3}, {3}}, {}},
         "Main: G0 G1 G2 G3 G4 | Page 2: G5"},
        {"a wide first group stays alone",
         {std::vector<std::string>(40, "float"), {range(0, 40), {0}}, {}},
         "Main: G0 | Page 2: G1"},
        {"top-level first",
         {{"float", "float"}, {{1}}, {0}},
         "Main: * G0"},
        {"top-level only",
         {{"float"}, {}, {0}},
         "Main: *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ASSERT ends the whole test at the first case that fails to parse, printing the parse
        // log.
        ASSERT_TRUE(parse(layoutXml(c.shape))) << parseLog;
        // Pages are not made during the parse; synthesis is called explicitly afterwards.
        definition->synthesizeDefaultPages();
        EXPECT_EQ(describePages(definition->pages), c.pages);
    }
}

TEST_F(DefinitionTest, PageSynthesisLogsAndLeavesWrittenPagesAlone) {
    ASSERT_TRUE(parse(layoutXml({std::vector<std::string>(7, "float"), {{0}, {1}, {2}, {3}, {4}, {5}, {6}}, {}})));
    // Only the log written from here on is searched, so the parse's own entries cannot satisfy the
    // synthesis checks.
    const std::size_t before = currentLog().size();
    definition->synthesizeDefaultPages();
    const std::string log = currentLog().substr(before);
    EXPECT_NE(log.find("[INFO] synthesizeDefaultPages: auto-generating page layout from 7 groups\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO]   Synthesized page 'Main' with 6 group(s), 6 columns\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO]   Synthesized page 'Page 2' with 1 group(s), 1 columns\n"), std::string::npos);
    EXPECT_NE(log.find("[INFO] synthesizeDefaultPages: created 2 page(s) from 7 groups\n"), std::string::npos);

    // A definition with its own <pages>: "a" is both top-level and in group G, both in a column
    // and directly, and the page repeats G.
    ASSERT_TRUE(parse(effectXml(R"(<parameters><parameter name="a" type="float"/></parameters>
        <ui><parameter>a</parameter><group name="G"><column name="c1" tooltip="t"><parameter>a</parameter></column>
            <column name="empty"/><parameter>a</parameter></group></ui>
        <pages><page name="Look"> <group>G</group><top-level/><group>G</group></page><page name="Empty"/></pages>)")))
        << parseLog;
    const UIGroup& group = definition->getGroups().at(0);
    // The nameless-content column "empty" is still counted, giving two columns.
    EXPECT_EQ(group.columns.size(), 2u);
    EXPECT_EQ(group.columns[0].tooltip, "t");
    EXPECT_EQ(group.parameters, std::vector<std::string> {"a"});
    // Written page items keep their order and duplicates, and an empty page is kept.
    EXPECT_EQ(describePages(definition->pages), "Look: G * G | Empty:");
    EXPECT_TRUE(logged("[INFO]   Page 'Look': 3 items"));
    EXPECT_TRUE(logged("[INFO] XMLEffectDefinition::parsePages completed, parsed 2 pages"));
    EXPECT_TRUE(logged("[INFO] Parsed 1 top-level parameters in <ui>"));
    EXPECT_TRUE(logged("[INFO] XMLEffectDefinition::parseUI completed, parsed 1 groups"));
    definition->synthesizeDefaultPages();
    // With pages already written, synthesis leaves them as they were.
    EXPECT_EQ(describePages(definition->pages), "Look: G * G | Empty:");

    ASSERT_TRUE(parse(effectXml("")));
    definition->synthesizeDefaultPages();
    // No <ui> at all means no groups and no synthesized pages.
    EXPECT_TRUE(definition->pages.empty());
}

TEST_F(DefinitionTest, ColumnWidthsAndGroupNames) {
    ASSERT_TRUE(parse(effectXml(R"(<parameters>
        <parameter name="v2" type="vec2"/><parameter name="ch" type="choice"/>
        <parameter name="v3" type="vec3"/><parameter name="col" type="color"/>
      </parameters>
      <ui><group name="b"><parameter>v2</parameter></group><group name="B"><parameter>v2</parameter></group>
          <group name="a"><parameter>v2</parameter></group></ui>)")));
    EXPECT_EQ(definition->getParameterColumnWidth("v2"), 2);
    EXPECT_EQ(definition->getParameterColumnWidth("ch"), 2);
    EXPECT_EQ(definition->getParameterColumnWidth("v3"), 1);
    EXPECT_EQ(definition->getParameterColumnWidth("col"), 1);
    EXPECT_EQ(definition->getParameterColumnWidth("nothing"), 1);
    // The names come out sorted with 'B' before 'a', i.e. uppercase first, and groups differing
    // only in case are both kept.
    EXPECT_EQ(definition->joinGroupNames(), "'B', 'a', 'b'");
}
