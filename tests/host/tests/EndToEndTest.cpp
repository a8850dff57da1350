// The fake cross dissolve driven through every step a host takes: describe,
// instance, clip preferences, renders with padded rows, windows, keyframes and
// concurrent instances.
#include <gtest/gtest.h>

#include <thread>

#include "host/HostCore.h"
#include "host/TestHost.h"
#include "ofxParam.h"

using namespace orvix::testhost;

namespace {

// Loads the fake bundle and describes it before every test, so each test starts from a described
// plug-in.
class EndToEnd : public ::testing::Test {
 protected:
  TestHost host{HostConfig::resolve()};
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.loadBinary(FAKE_CROSSDISSOLVE_BUNDLE, &error)) << error;
    ASSERT_EQ(host.describeAll(), kOfxStatOK);
  }
  // Returns null when the transition context cannot be instanced. Each input is filled with one
  // colour.
  std::unique_ptr<EffectInstance> transition(int w, int h, RGBA from, RGBA to) {
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    if (!instance) return nullptr;
    HostImage a(w, h, 32), b(w, h, 16);
    a.fill(from);
    b.fill(to);
    instance->setInputImage(kOfxImageEffectTransitionSourceFromClipName, a);
    instance->setInputImage(kOfxImageEffectTransitionSourceToClipName, b);
    return instance;
  }
};

TEST_F(EndToEnd, TheDescriptionIsRecorded) {
  EXPECT_EQ(host.effectProp<std::string>(kOfxPropLabel), "Fake Cross Dissolve");
  EXPECT_EQ(host.effectProp<std::string>(kOfxImageEffectPluginPropGrouping), "Orvix Tests");
  EXPECT_EQ(host.describedContexts(), std::vector<std::string>{kOfxImageEffectContextTransition});
  EXPECT_EQ(host.clipNames(), (std::vector<std::string>{"SourceFrom", "SourceTo", "Output"}));
  EXPECT_EQ(host.clip("SourceTo").props.getStrings(kOfxImageEffectPropSupportedComponents),
            std::vector<std::string>{kOfxImageComponentRGBA});
  const Param& t = host.param(kOfxImageEffectTransitionParamName);
  EXPECT_EQ(t.type, kOfxParamTypeDouble);
  EXPECT_EQ(t.props.getDouble(kOfxParamPropMax), 1.0);
  EXPECT_EQ(host.overlayInteractEntry(), nullptr);
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}

TEST_F(EndToEnd, RenderMixesTheClipsAndRespectsRowPadding) {
  // Red into blue at 0.25 gives r 0.75 and b 0.25 at every pixel. Rows hold 8 pixels of 16 bytes
  // plus 48 bytes of padding, which is 176 bytes. paddingUntouched shows the plug-in stepped rows
  // by rowBytes and wrote no padding byte.
  auto instance = transition(8, 6, {1, 0, 0, 1}, {0, 0, 1, 1});
  ASSERT_NE(instance, nullptr);
  instance->setValue(kOfxImageEffectTransitionParamName, 0.25);
  instance->setOutputRowPadding(48);
  const OfxStatus preferences = instance->getClipPreferences();
  // Either status counts as success, because the plug-in may leave clip preferences to the host.
  ASSERT_TRUE(preferences == kOfxStatOK || preferences == kOfxStatReplyDefault) << preferences;
  ASSERT_EQ(instance->renderFrame({}), kOfxStatOK);
  const HostImage& out = instance->output();
  ASSERT_EQ(out.width(), 8);
  EXPECT_EQ(out.rowBytes(), 8 * 16 + 48);
  EXPECT_FLOAT_EQ(out.at(7, 5).r, 0.75f);
  EXPECT_FLOAT_EQ(out.at(0, 0).b, 0.25f);
  EXPECT_TRUE(out.paddingUntouched());
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}

TEST_F(EndToEnd, OnlyTheRenderWindowIsWritten) {
  auto instance = transition(10, 10, {1, 1, 1, 1}, {1, 1, 1, 1});
  ASSERT_NE(instance, nullptr);
  RenderRequest request;
  // The window x 2 to 5 and y 3 to 7 has exclusive upper edges. So (4,6) is written, while (5,6)
  // and (1,3) keep alpha 0.
  request.window = {2, 3, 5, 7};
  ASSERT_EQ(instance->render(request), kOfxStatOK);
  EXPECT_EQ(instance->output().at(2, 3).a, 1.0f);
  EXPECT_EQ(instance->output().at(4, 6).a, 1.0f);
  EXPECT_EQ(instance->output().at(5, 6).a, 0.0f);
  EXPECT_EQ(instance->output().at(1, 3).a, 0.0f);
}

TEST_F(EndToEnd, ARenderScaleThatLeavesNoPixelsIsRefusedBeforeThePluginIsCalled) {
  auto instance = transition(640, 360, {1, 1, 1, 1}, {1, 1, 1, 1});
  ASSERT_NE(instance, nullptr);
  const std::size_t before = host.actionLog().size();
  // At 640 by 360, a scale of 0.0001 leaves less than one pixel on an axis. A scale of 0 or below
  // leaves none. Each is refused with kOfxStatErrValue.
  for (const auto& [sx, sy] : std::vector<std::pair<double, double>>{{0.0001, 1}, {1, 0.0001}, {0, 1}, {-1, 1}}) {
    RenderRequest request;
    request.scaleX = sx;
    request.scaleY = sy;
    EXPECT_EQ(instance->render(request), kOfxStatErrValue) << sx << " x " << sy;
  }
  // An unchanged log shows the refusal came before any action reached the plug-in.
  EXPECT_EQ(host.actionLog().size(), before) << "the plug-in must not see such a render";
  RenderRequest tiny;
  tiny.scaleX = tiny.scaleY = 0.01;  // 6x4 pixels: a real, small render
  EXPECT_EQ(instance->render(tiny), kOfxStatOK);
}

TEST_F(EndToEnd, KeyframedTransitionIsReadAtTheRenderTime) {
  auto instance = transition(4, 4, {0, 0, 0, 1}, {1, 1, 1, 1});
  ASSERT_NE(instance, nullptr);
  // Keys at time 0 with 0 and time 20 with 1 give 0.25 at time 5. Mixing black into white, green
  // is then 0.25.
  instance->setValueAtTime(kOfxImageEffectTransitionParamName, 0, {0.0});
  instance->setValueAtTime(kOfxImageEffectTransitionParamName, 20, {1.0});
  RenderRequest request;
  request.time = 5;
  ASSERT_EQ(instance->renderFrame(request), kOfxStatOK);
  EXPECT_FLOAT_EQ(instance->output().at(1, 1).g, 0.25f);
}

TEST_F(EndToEnd, InstancesRenderConcurrentlyWithoutSharingOutputs) {
  auto first = transition(64, 64, {1, 0, 0, 1}, {0, 1, 0, 1});
  auto second = transition(64, 64, {0, 0, 1, 1}, {1, 1, 1, 1});
  ASSERT_TRUE(first && second);
  first->setValue(kOfxImageEffectTransitionParamName, 1.0);
  second->setValue(kOfxImageEffectTransitionParamName, 0.0);
  OfxStatus a = kOfxStatFailed, b = kOfxStatFailed;
  std::thread ta([&] {
    // Each thread renders up to 20 times. It stops at the first status that is not OK, and that
    // status stays in a or b.
    for (int i = 0; i < 20 && (a = first->renderFrame({})) == kOfxStatOK;) ++i;
  });
  std::thread tb([&] {
    for (int i = 0; i < 20 && (b = second->renderFrame({})) == kOfxStatOK;) ++i;
  });
  ta.join();
  tb.join();
  EXPECT_EQ(a, kOfxStatOK);
  EXPECT_EQ(b, kOfxStatOK);
  // With mix 1 the first output is its SourceTo, green. With mix 0 the second output is its
  // SourceFrom, blue.
  EXPECT_FLOAT_EQ(first->output().at(10, 10).g, 1.0f);
  EXPECT_FLOAT_EQ(second->output().at(10, 10).b, 1.0f);
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}

TEST_F(EndToEnd, InstanceLifeIsBracketedByCreateAndDestroy) {
  host.clearActionLog();
  {
    auto instance = host.createInstance(kOfxImageEffectContextTransition);
    ASSERT_NE(instance, nullptr);
    // The fake plug-in answers kOfxStatReplyDefault to instance changes, and that reply is passed
    // back from userEdit.
    EXPECT_EQ(instance->userEdit(kOfxImageEffectTransitionParamName, std::vector<double>{0.5}), kOfxStatReplyDefault);
  }
  std::vector<std::string> actions;
  for (const auto& a : host.actionLog()) actions.push_back(a.action);
  // One user edit is bracketed by Begin, InstanceChanged and End. Create and destroy enclose the
  // instance's whole life, and destroy comes when the instance leaves its scope.
  EXPECT_EQ(actions, (std::vector<std::string>{kOfxActionCreateInstance, kOfxActionBeginInstanceChanged,
                                               kOfxActionInstanceChanged, kOfxActionEndInstanceChanged,
                                               kOfxActionDestroyInstance}));
  // Only the transition context was described, so asking for a filter instance gives null.
  EXPECT_EQ(host.createInstance(kOfxImageEffectContextFilter), nullptr) << "the filter context was never described";
}

}  // namespace

namespace {

TEST_F(EndToEnd, CudaRendersHandOutDeviceCopiesAndReadTheOutputBack) {
  if (!deviceAvailable()) GTEST_SKIP() << "built without the CUDA library";
  auto instance = transition(16, 8, {1, 0, 0, 1}, {0, 1, 0, 1});
  ASSERT_NE(instance, nullptr);
  // Red and green mixed at 0.5 read back as 0.5 in both channels. That can only be seen if the
  // device output is copied back to the host image.
  instance->setValue(kOfxImageEffectTransitionParamName, 0.5);
  RenderRequest request;
  request.cuda = true;
  ASSERT_EQ(instance->renderFrame(request), kOfxStatOK);
  EXPECT_FLOAT_EQ(instance->output().at(15, 7).r, 0.5f);
  EXPECT_FLOAT_EQ(instance->output().at(0, 0).g, 0.5f);
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}

TEST(EndToEndCuda, ARenderOnCudaThatTheHostNeverOfferedIsFlagged) {
  if (!deviceAvailable()) GTEST_SKIP() << "built without the CUDA library";
  TestHost noCuda(HostConfig::unknown());  // reports CUDA render support "false"
  ASSERT_TRUE(noCuda.loadBinary(FAKE_CROSSDISSOLVE_BUNDLE));
  ASSERT_EQ(noCuda.describeAll(), kOfxStatOK);
  auto instance = noCuda.createInstance(kOfxImageEffectContextTransition);
  ASSERT_NE(instance, nullptr);
  instance->setInputImage(kOfxImageEffectTransitionSourceFromClipName, HostImage(4, 4));
  instance->setInputImage(kOfxImageEffectTransitionSourceToClipName, HostImage(4, 4));
  RenderRequest request;
  request.cuda = true;
  instance->renderFrame(request);
  // Begin, Render and End each carried CudaEnabled = 1.
  EXPECT_EQ(noCuda.violations().ofKind(ViolationKind::WrongAction).size(), 3u) << noCuda.violations().describe();
}

}  // namespace
