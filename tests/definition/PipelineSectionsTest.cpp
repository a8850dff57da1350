// Accumulation and device buffers, audio routing, processes, identity conditions, host compatibility.
#include <gtest/gtest.h>

#include "DefinitionFixture.h"

using testing_support::DefinitionTest;
using testing_support::effectXml;

// Parses a two-process pipeline and checks which child elements become kernels, how absent
// attributes default, and what the parse log reports for each process and kernel.
TEST_F(DefinitionTest, ProcessesAndKernels) {
    // The parse log is streamed into the failure message so a refused document shows why; the note
    // element and the vulkan kernel are there to be dropped.
    ASSERT_TRUE(parse(effectXml("", R"(<pipeline executions="2">
        <process>
          <note/>
          <cuda file="a.cu" executions="0x3"/>
          <opencl file="a.cl"/>
          <vulkan file="ignored.spv"/>
          <cuda file="scatter.cu" dispatch="count" buffer="points"/>
          <cuda file="odd.cu" dispatch="tiles"/>
        </process>
        <process name="second" executions="param:steps" initialization="clear"/>
      </pipeline>)"))) << parseLog;
    // The pipeline's executions attribute is kept as text, and its presence is what produces the
    // INFO line checked next.
    EXPECT_EQ(definition->executions, "2");
    EXPECT_TRUE(logged("[INFO] Effect executions (from <pipeline>): 2"));
    ASSERT_EQ(definition->processes.size(), 2u);
    const ProcessDefinition& first = definition->processes[0];
    // A process without a name attribute is given this placeholder name.
    EXPECT_EQ(first.name, "unnamed_process");
    // Six children but four kernels: the note element and the vulkan kernel are not kept, so
    // indices 0 to 3 are a.cu, a.cl, scatter.cu and odd.cu.
    ASSERT_EQ(first.kernels.size(), 4u);
    // The count written as 0x3 is read as 3.
    EXPECT_EQ(first.kernels[0].executions, 3);
    EXPECT_EQ(first.kernels[1].platform, "opencl");
    // A kernel without an executions attribute runs once.
    EXPECT_EQ(first.kernels[1].executions, 1);
    EXPECT_EQ(first.kernels[2].buffer, "points");
    EXPECT_EQ(first.kernels[3].dispatch, "tiles");  // stored as written
    EXPECT_TRUE(logged("[INFO]   Process 'unnamed_process': 4 kernels, executions=1, init=none"));
    // The process log prints executions=1 and init=none when those attributes are absent, while
    // the second process's text values are printed unchanged.
    EXPECT_TRUE(logged("[INFO]   Process 'second': 0 kernels, executions=param:steps, init=clear"));
    EXPECT_TRUE(logged("[DEBUG]     Kernel: a.cu (platform=cuda, executions=3)"));
    // dispatch and buffer appear in a kernel's log line only when set, as the a.cu and scatter.cu
    // lines differ.
    EXPECT_TRUE(logged("[DEBUG]     Kernel: scatter.cu (platform=cuda, executions=1, dispatch=count, buffer=points)"));
    EXPECT_TRUE(logged("[INFO] Parsed 2 processes from <pipeline> section"));
}

// Accumulation buffers keep their optional strobe parameter; device buffers keep type and count as
// written.
TEST_F(DefinitionTest, AccumulationAndDeviceBuffers) {
    ASSERT_TRUE(parse(effectXml(R"(
        <accumulation_buffers><buffer name="trail" strobe_param="strobe"/><buffer name="plain"/></accumulation_buffers>
        <device_buffers><buffer name="points" type="float2" count="width*height"/></device_buffers>)")));
    ASSERT_EQ(definition->accumulationBuffers.size(), 2u);
    EXPECT_EQ(definition->accumulationBuffers[0].strobeParam, "strobe");  // not checked against the parameters
    // Only a buffer with a strobe parameter gets the detailed log line, which also reports an
    // empty source process.
    EXPECT_TRUE(logged("[INFO]   Accumulation buffer: 'trail' (strobe_param='strobe', source_process='')"));
    EXPECT_TRUE(logged("[INFO]   Accumulation buffer: 'plain'"));
    EXPECT_TRUE(logged("[INFO] Parsed 2 accumulation buffer(s)"));
    ASSERT_EQ(definition->deviceBuffers.size(), 1u);
    EXPECT_EQ(definition->deviceBuffers[0].type, "float2");
    // The count expression stays unevaluated text.
    EXPECT_TRUE(logged("[INFO]   Device buffer: 'points' (type=float2, count=width*height)"));
}

// Four parses against one declared parameter: zero slots with targets, negative slots, four slots
// with mixed targets, and a count above the limit.
TEST_F(DefinitionTest, AudioReactiveSlotsAndTargets) {
    const std::string parameters = R"(<parameters><parameter name="glow" type="float"/></parameters>)";
    const std::string targets = R"(<target name="glow"/><target name="ghost"/><target/>)";

    // With zero slots the targets are dropped, even the one that names a declared parameter.
    ASSERT_TRUE(parse(effectXml(parameters + R"(<audio_reactive slots="0">)" + targets + "</audio_reactive>")));
    EXPECT_EQ(definition->audioReactive.slots, 0);
    EXPECT_TRUE(definition->audioReactive.targets.empty());
    EXPECT_TRUE(logged("[INFO]   <audio_reactive> has no slots (slots=0)"));

    // A negative slot count is clamped to zero.
    ASSERT_TRUE(parse(effectXml(parameters + R"(<audio_reactive slots="-3"/>)")));
    EXPECT_EQ(definition->audioReactive.slots, 0);

    ASSERT_TRUE(parse(effectXml(parameters + R"(<audio_reactive slots="4">)" + targets + "</audio_reactive>")));
    EXPECT_EQ(definition->audioReactive.slots, 4);
    // Of the three targets only glow is kept: ghost names no declared parameter and the last has
    // no name, and each skip is logged.
    EXPECT_EQ(definition->audioReactive.targets, std::vector<std::string> {"glow"});
    EXPECT_TRUE(logged("[INFO]   Audio reactive target: 'glow'"));
    EXPECT_TRUE(logged("[INFO]   Audio reactive target 'ghost' not found in <parameters> \xE2\x80\x94 skipping"));
    EXPECT_TRUE(logged("[INFO]   Skipping <target> with no name attribute"));
    EXPECT_TRUE(logged("[INFO] Parsed audio_reactive: 4 slots, 1 targets"));

    // The routing state has room for 16 slots; more would index past it.
    ASSERT_TRUE(parse(effectXml(parameters + R"(<audio_reactive slots="1000"/>)")));
    EXPECT_EQ(definition->audioReactive.slots, AudioReactiveConfig::kMaxSlots);
    // The log reports both the requested count and the cap that replaced it.
    EXPECT_TRUE(logged("[INFO]   <audio_reactive> slots=1000 exceeds the maximum of 16, using 16"));
}

// Checks that condition values are read leniently and that a host flag set to no clears only that
// host.
TEST_F(DefinitionTest, IdentityConditionsAndHostCompatibility) {
    ASSERT_TRUE(parse(effectXml(R"(<parameters><parameter name="amount" type="float"/></parameters>
        <identity_conditions>
          <condition><parameter name="amount" operator="lessEqual" value="0.5x"/></condition>
          <condition><parameter name="amount" operator="equal"/></condition>
        </identity_conditions>
        <host_compatibility><ofx supported="no"/></host_compatibility>)")));
    const std::vector<IdentityCondition>& conditions = definition->getIdentityConditions();
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].parameter, "amount");
    EXPECT_EQ(conditions[0].op, "lessEqual");
    // The trailing x in 0.5x is ignored and the numeric prefix kept.
    EXPECT_DOUBLE_EQ(conditions[0].value, 0.5);
    // A condition with no value attribute compares against 0.
    EXPECT_DOUBLE_EQ(conditions[1].value, 0.0);
    EXPECT_FALSE(definition->ofxSupported);
    // The other host flag, not mentioned in the section, stays true.
    EXPECT_TRUE(definition->adobeSupported);
}
