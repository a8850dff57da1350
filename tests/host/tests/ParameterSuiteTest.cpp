// The parameter suite over a hand-built instance: values by type, keyframes,
// copies, undo blocks, and the writes a strict host refuses.
#include <gtest/gtest.h>

#include "host/HostCore.h"
#include "host/PropertySchemas.h"
#include "host/TestHost.h"
#include "ofxParam.h"

using namespace orvix::testhost;

namespace {

// Tests the parameter suite against a hand-built filter instance, without loading any plug-in. add
// builds its parameters directly.
class ParameterSuiteTest : public ::testing::Test {
 protected:
  TestHost host{HostConfig::unknown()};
  // The suite comes from the host, so its calls check against this host's violations and
  // configuration.
  const OfxParameterSuiteV1* suite = static_cast<const OfxParameterSuiteV1*>(host.fetchSuite(kOfxParameterSuite, 1));
  Effect instance{&host.core(), false, "OfxImageEffectContextFilter"};

  // Declares the descriptor properties for the type, routes property violations to the host and
  // sets the default value. It then looks the handle up by name through the suite, which gives the
  // same handle a plug-in would receive.
  OfxParamHandle add(const std::string& name, const std::string& type) {
    auto p = std::make_unique<Param>(&instance, name, type, false);
    declareParamDescriptorProps(p->props, type, name, host.config());
    p->props.setViolations(&host.violations());
    p->resetToDefault();
    instance.params.params.push_back(std::move(p));
    OfxParamHandle h = nullptr;
    EXPECT_EQ(suite->paramGetHandle(paramSet(), name.c_str(), &h, nullptr), kOfxStatOK);
    return h;
  }
  // The set handle is the address of the instance's params member.
  OfxParamSetHandle paramSet() { return reinterpret_cast<OfxParamSetHandle>(&instance.params); }

  // Runs body inside an action of the given kind, as the plug-in would see it.
  template <class F>
  OfxStatus inAction(const char* action, ActionKind kind, F body) {
    // A lambda that captures nothing converts to an entry point function pointer, so it reaches
    // body through this static instead. Each lambda type F gets its own static, which is set
    // before every call.
    static F* current;
    current = &body;
    OfxPluginEntryPoint* entry = [](const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
      return (*current)();
    };
    // Runs through callEntry with the given kind, so the suite sees that action as the one in
    // progress while body runs.
    return host.core().callEntry(entry, action, instance.handle(), nullptr, nullptr, &instance, kind);
  }
};

TEST_F(ParameterSuiteTest, ValuesTravelThroughTheVariadicCallsByType) {
  OfxParamHandle d = add("amount", kOfxParamTypeDouble);
  OfxParamHandle i2 = add("offset", kOfxParamTypeInteger2D);
  OfxParamHandle rgba = add("tint", kOfxParamTypeRGBA);
  OfxParamHandle s = add("label", kOfxParamTypeString);
  OfxStatus status = inAction(kOfxActionInstanceChanged, ActionKind::InstanceChange, [&] {
    // Each type takes its own variadic arguments: one double, two ints for Integer2D, four doubles
    // for RGBA, a char pointer for a string.
    EXPECT_EQ(suite->paramSetValue(d, 0.75), kOfxStatOK);
    EXPECT_EQ(suite->paramSetValue(i2, 3, -4), kOfxStatOK);
    EXPECT_EQ(suite->paramSetValue(rgba, 0.1, 0.2, 0.3, 0.4), kOfxStatOK);
    EXPECT_EQ(suite->paramSetValue(s, "hello"), kOfxStatOK);
    return kOfxStatOK;
  });
  ASSERT_EQ(status, kOfxStatOK);
  double v = 0, r = 0, g = 0, b = 0, a = 0;
  int x = 0, y = 0;
  char* text = nullptr;
  EXPECT_EQ(suite->paramGetValue(d, &v), kOfxStatOK);
  EXPECT_EQ(v, 0.75);
  // A parameter without keys gives its value at any time, so time 7 returns what was set.
  EXPECT_EQ(suite->paramGetValueAtTime(i2, 7.0, &x, &y), kOfxStatOK);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, -4);
  EXPECT_EQ(suite->paramGetValue(rgba, &r, &g, &b, &a), kOfxStatOK);
  EXPECT_DOUBLE_EQ(a, 0.4);
  EXPECT_EQ(suite->paramGetValue(s, &text), kOfxStatOK);
  EXPECT_STREQ(text, "hello");
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}

TEST_F(ParameterSuiteTest, KeyframesInterpolateAndAreIndexedInTimeOrder) {
  OfxParamHandle d = add("amount", kOfxParamTypeDouble);
  OfxParamHandle n = add("count", kOfxParamTypeInteger);
  inAction(kOfxActionInstanceChanged, ActionKind::InstanceChange, [&] {
    // The keys are set out of time order. They are still indexed by time: index 0 is time 0 and
    // index 1 is time 10.
    suite->paramSetValueAtTime(d, 10.0, 1.0);
    suite->paramSetValueAtTime(d, 0.0, 0.0);
    suite->paramSetValueAtTime(n, 0.0, 2);
    suite->paramSetValueAtTime(n, 10.0, 8);
    return kOfxStatOK;
  });
  double v = 0;
  int k = 0;
  // The doubles interpolate linearly, so 2.5 of 10 gives 0.25. Past the last key the last value,
  // 1.0, holds.
  suite->paramGetValueAtTime(d, 2.5, &v);
  EXPECT_DOUBLE_EQ(v, 0.25);
  suite->paramGetValueAtTime(d, 50.0, &v);
  EXPECT_DOUBLE_EQ(v, 1.0);
  suite->paramGetValueAtTime(n, 9.0, &k);
  EXPECT_EQ(k, 2) << "integers hold their value until the next key";

  unsigned int count = 0;
  OfxTime t = -1;
  int index = 99;
  EXPECT_EQ(suite->paramGetNumKeys(d, &count), kOfxStatOK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(suite->paramGetKeyTime(d, 1, &t), kOfxStatOK);
  EXPECT_EQ(t, 10.0);
  // With two keys, index 2 is out of range.
  EXPECT_EQ(suite->paramGetKeyTime(d, 2, &t), kOfxStatErrBadIndex);
  // Direction 1 finds the next key after time 5, which is index 1. Direction -1 finds the previous
  // one, index 0. Direction 0 asks for a key at exactly time 5; there is none, so the call fails
  // and the index is set to -1.
  EXPECT_EQ(suite->paramGetKeyIndex(d, 5.0, 1, &index), kOfxStatOK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(suite->paramGetKeyIndex(d, 5.0, -1, &index), kOfxStatOK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(suite->paramGetKeyIndex(d, 5.0, 0, &index), kOfxStatFailed);
  EXPECT_EQ(index, -1);

  inAction(kOfxActionInstanceChanged, ActionKind::InstanceChange, [&] {
    // No key sits at time 4, so deleting there is refused.
    EXPECT_EQ(suite->paramDeleteKey(d, 4.0), kOfxStatErrBadIndex);
    EXPECT_EQ(suite->paramDeleteKey(d, 10.0), kOfxStatOK);
    EXPECT_EQ(suite->paramDeleteAllKeys(n), kOfxStatOK);
    return kOfxStatOK;
  });
  suite->paramGetNumKeys(d, &count);
  EXPECT_EQ(count, 1u);
  suite->paramGetNumKeys(n, &count);
  EXPECT_EQ(count, 0u);
}

TEST_F(ParameterSuiteTest, CopyShiftsKeysAndRefusesOtherTypes) {
  OfxParamHandle from = add("from", kOfxParamTypeDouble);
  OfxParamHandle to = add("to", kOfxParamTypeDouble);
  OfxParamHandle other = add("other", kOfxParamTypeInteger);
  inAction(kOfxActionInstanceChanged, ActionKind::InstanceChange, [&] {
    suite->paramSetValueAtTime(from, 0.0, 1.0);
    suite->paramSetValueAtTime(from, 4.0, 5.0);
    // The copy shifts every key by 10. Keys (0,1) and (4,5) become (10,1) and (14,5), so time 12
    // reads 3.0.
    EXPECT_EQ(suite->paramCopy(to, from, 10.0, nullptr), kOfxStatOK);
    // A double cannot be copied into an integer parameter.
    EXPECT_EQ(suite->paramCopy(other, from, 0.0, nullptr), kOfxStatErrValue);
    return kOfxStatOK;
  });
  double v = 0;
  suite->paramGetValueAtTime(to, 12.0, &v);
  EXPECT_DOUBLE_EQ(v, 3.0);
}

TEST_F(ParameterSuiteTest, WritesDuringRenderAreRefusedAndFlagged) {
  OfxParamHandle d = add("amount", kOfxParamTypeDouble);
  inAction(kOfxImageEffectActionRender, ActionKind::Main, [&] {
    // Both kinds of set are refused and each is flagged once. The value keeps its default of 0.
    EXPECT_EQ(suite->paramSetValue(d, 0.5), kOfxStatErrUnsupported);
    EXPECT_EQ(suite->paramSetValueAtTime(d, 1.0, 0.5), kOfxStatErrUnsupported);
    return kOfxStatOK;
  });
  EXPECT_EQ(host.violations().ofKind(ViolationKind::ParamSetDuringRender).size(), 2u);
  double v = -1;
  suite->paramGetValue(d, &v);
  EXPECT_EQ(v, 0.0);

  // A thread outside any action (a plug-in worker) is flagged but not refused.
  EXPECT_EQ(suite->paramSetValue(d, 0.25), kOfxStatOK);
  EXPECT_TRUE(host.violations().any(ViolationKind::ParamSetOutsideAction));
}

// Every set in this table returns OK. A disallowed action is only flagged as WrongAction; the
// write is not refused.
TEST_F(ParameterSuiteTest, ValuesAreSetOnlyInTheActionsThatAllowIt) {
  OfxParamHandle d = add("amount", kOfxParamTypeDouble);
  const struct {
    const char* action;
    ActionKind kind;
    bool allowed;
  } cases[] = {
      {kOfxActionCreateInstance, ActionKind::Main, true},
      {kOfxActionSyncPrivateData, ActionKind::Main, true},
      {kOfxActionEndInstanceChanged, ActionKind::InstanceChange, true},
      {kOfxInteractActionPenUp, ActionKind::Interact, true},
      {kOfxInteractActionLoseFocus, ActionKind::Interact, true},
      {kOfxImageEffectActionGetClipPreferences, ActionKind::Main, false},
      {kOfxActionPurgeCaches, ActionKind::Main, false},
      {kOfxActionBeginInstanceEdit, ActionKind::Main, false},
      {kOfxInteractActionDraw, ActionKind::Interact, false},
      {kOfxInteractActionGainFocus, ActionKind::Interact, false},
      {kOfxActionCreateInstanceInteract, ActionKind::Interact, false},
  };
  for (const auto& c : cases) {
    host.violations().clear();
    inAction(c.action, c.kind, [&] {
      EXPECT_EQ(suite->paramSetValue(d, 0.5), kOfxStatOK) << c.action;
      return kOfxStatOK;
    });
    EXPECT_EQ(host.violations().any(ViolationKind::WrongAction), !c.allowed)
        << c.action << "\n" << host.violations().describe();
  }

  // Undo blocks belong to instance changes and interact events only.
  host.violations().clear();
  // Opening and closing an undo block in sync private data is flagged, even with a balanced pair.
  inAction(kOfxActionSyncPrivateData, ActionKind::Main, [&] {
    suite->paramEditBegin(paramSet(), "sync");
    suite->paramEditEnd(paramSet());
    return kOfxStatOK;
  });
  EXPECT_TRUE(host.violations().any(ViolationKind::WrongAction)) << host.violations().describe();
}

TEST_F(ParameterSuiteTest, UndoBlocksRecordTheirEditsAndImbalanceIsFlagged) {
  OfxParamHandle d = add("radius", kOfxParamTypeDouble);
  // A pen motion interact may open an undo block. The block records its label and each parameter
  // changed inside it.
  inAction(kOfxInteractActionPenMotion, ActionKind::Interact, [&] {
    EXPECT_EQ(suite->paramEditBegin(paramSet(), "Drag radius"), kOfxStatOK);
    suite->paramSetValue(d, 2.0);
    EXPECT_EQ(suite->paramEditEnd(paramSet()), kOfxStatOK);
    return kOfxStatOK;
  });
  ASSERT_EQ(instance.undoBlocks.size(), 1u);
  EXPECT_EQ(instance.undoBlocks[0].label, "Drag radius");
  EXPECT_EQ(instance.undoBlocks[0].paramsChanged, std::vector<std::string>{"radius"});
  EXPECT_TRUE(instance.undoBlocks[0].closed);
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();

  inAction(kOfxActionInstanceChanged, ActionKind::InstanceChange, [&] {
    // An end without a begin fails. The two begins that follow are never closed, two unbalanced
    // blocks are flagged, and the open depth stays 2.
    EXPECT_EQ(suite->paramEditEnd(paramSet()), kOfxStatFailed);
    suite->paramEditBegin(paramSet(), "outer");
    suite->paramEditBegin(paramSet(), "inner");
    return kOfxStatOK;
  });
  EXPECT_EQ(host.violations().ofKind(ViolationKind::UnbalancedUndoBlock).size(), 2u);
  EXPECT_EQ(instance.openUndoDepth, 2);
}

TEST_F(ParameterSuiteTest, DefineOnlyInDescribeWithUniqueNamesAndKnownTypes) {
  Effect descriptor{&host.core(), true, "OfxImageEffectContextFilter"};
  OfxParamSetHandle set = reinterpret_cast<OfxParamSetHandle>(&descriptor.params);
  // Defining on a descriptor outside any describe action is refused and flagged.
  EXPECT_EQ(suite->paramDefine(set, kOfxParamTypeDouble, "early", nullptr), kOfxStatErrUnsupported);
  EXPECT_TRUE(host.violations().any(ViolationKind::WrongAction));

  // The entry reads the handle as the Effect and fetches the suite through fetchSuiteFor, because
  // a lambda without captures cannot use the fixture's members. Inside it, the first define must
  // succeed with properties, the same name again must give kOfxStatErrExists, and an unknown type
  // must give kOfxStatErrUnknown.
  OfxPluginEntryPoint* entry = [](const char*, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    auto* e = static_cast<Effect*>(const_cast<void*>(handle));
    auto* s = reinterpret_cast<OfxParamSetHandle>(&e->params);
    const auto* p = static_cast<const OfxParameterSuiteV1*>(fetchSuiteFor(e->core, kOfxParameterSuite, 1));
    OfxPropertySetHandle props = nullptr;
    if (p->paramDefine(s, kOfxParamTypeChoice, "mode", &props) != kOfxStatOK || !props) return kOfxStatFailed;
    if (p->paramDefine(s, kOfxParamTypeChoice, "mode", nullptr) != kOfxStatErrExists) return kOfxStatFailed;
    if (p->paramDefine(s, "OfxParamTypeSomethingElse", "x", nullptr) != kOfxStatErrUnknown) return kOfxStatFailed;
    return kOfxStatOK;
  };
  EXPECT_EQ(host.core().callEntry(entry, kOfxImageEffectActionDescribeInContext, descriptor.handle(), nullptr,
                                  nullptr, &descriptor, ActionKind::DescribeInContext),
            kOfxStatOK);
  // Only the first definition of "mode" remains, with its type recorded as Choice.
  ASSERT_NE(descriptor.findParam("mode"), nullptr);
  EXPECT_EQ(descriptor.findParam("mode")->props.getString(kOfxParamPropType), kOfxParamTypeChoice);
}

}  // namespace
