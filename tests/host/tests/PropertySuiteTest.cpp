// The property suite as the plug-in sees it: values, dimensions, reset, and
// the answers and reports a strict host gives for bad calls.
#include <gtest/gtest.h>

#include "host/PropertySchemas.h"
#include "host/TestHost.h"
#include "ofxParametricParam.h"
#include "ofxProperty.h"

using namespace orvix::testhost;

namespace {

// Members are initialised in declaration order. suite needs host, props reports into
// host.violations(), and h needs props, so moving a member above the one it reads would use it
// uninitialised.
class PropertySuiteTest : public ::testing::Test {
 protected:
  TestHost host{HostConfig::unknown()};
  const OfxPropertySuiteV1* suite =
      static_cast<const OfxPropertySuiteV1*>(host.fetchSuite(kOfxPropertySuite, 1));
  PropertySet props{"test set", &host.violations()};
  OfxPropertySetHandle h = props.handle();

  // ASSERT in SetUp stops the test before any call through a null suite. "ints" is fixed at
  // dimension 3 with defaults 1, 2, 3. "strings" starts empty and takes whatever count is set.
  // "hostOwned", declared with false, is the one the suite refuses to write.
  void SetUp() override {
    ASSERT_NE(suite, nullptr);
    props.defineInt("ints", {1, 2, 3}, 3);
    props.defineDouble("doubles", {0.5}, 1);
    props.defineString("strings", {}, 0);
    props.definePointer("pointer", {nullptr});
    props.defineString("hostOwned", {"fixed"}, 1, false);
  }
};

// Each value type is written through the suite and read back. The write to "ints" at index 1
// changes only the middle value, so the read gives 1, 20, 3.
TEST_F(PropertySuiteTest, EveryTypeRoundTripsWithItsDimension) {
  int marker = 0;
  EXPECT_EQ(suite->propSetInt(h, "ints", 1, 20), kOfxStatOK);
  EXPECT_EQ(suite->propSetDouble(h, "doubles", 0, 2.25), kOfxStatOK);
  const char* names[] = {"a", "bb", "ccc"};
  EXPECT_EQ(suite->propSetStringN(h, "strings", 3, names), kOfxStatOK);
  EXPECT_EQ(suite->propSetPointer(h, "pointer", 0, &marker), kOfxStatOK);

  int ints[3] = {};
  double d = 0;
  char* s = nullptr;
  void* p = nullptr;
  int dim = 0;
  EXPECT_EQ(suite->propGetIntN(h, "ints", 3, ints), kOfxStatOK);
  EXPECT_EQ(ints[0], 1);
  EXPECT_EQ(ints[1], 20);
  EXPECT_EQ(ints[2], 3);
  EXPECT_EQ(suite->propGetDouble(h, "doubles", 0, &d), kOfxStatOK);
  EXPECT_EQ(d, 2.25);
  // The dimension of "strings" follows the count set above, 0 to 3.
  EXPECT_EQ(suite->propGetDimension(h, "strings", &dim), kOfxStatOK);
  EXPECT_EQ(dim, 3);
  EXPECT_EQ(suite->propGetString(h, "strings", 2, &s), kOfxStatOK);
  EXPECT_STREQ(s, "ccc");
  EXPECT_EQ(suite->propGetPointer(h, "pointer", 0, &p), kOfxStatOK);
  EXPECT_EQ(p, &marker);
  // A run of valid calls must record no violation at all.
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();
}

// Setting one string after three must leave dimension 1, not three values with a stale tail.
// propReset must bring "ints" back to the defaults from SetUp, not only undo index 0.
TEST_F(PropertySuiteTest, ListsShrinkToTheCountSetAndResetRestoresDefaults) {
  const char* three[] = {"a", "b", "c"};
  const char* one[] = {"z"};
  ASSERT_EQ(suite->propSetStringN(h, "strings", 3, three), kOfxStatOK);
  ASSERT_EQ(suite->propSetStringN(h, "strings", 1, one), kOfxStatOK);
  int dim = 0;
  suite->propGetDimension(h, "strings", &dim);
  EXPECT_EQ(dim, 1);

  suite->propSetInt(h, "ints", 0, 99);
  EXPECT_EQ(suite->propReset(h, "ints"), kOfxStatOK);
  EXPECT_EQ(props.getInts("ints"), (std::vector<int>{1, 2, 3}));
}

// The statuses are captured while the array is initialised, so all seven bad calls run before any
// check. Each one gets the status listed beside it. The refused write must leave "hostOwned" at
// "fixed".
TEST_F(PropertySuiteTest, BadCallsGetTheDocumentedStatusAndAreReported) {
  int i = 0;
  double d = 0;
  char* s = nullptr;
  const struct {
    const char* what;
    OfxStatus status;
    OfxStatus expected;
  } cases[] = {
      {"get unknown", suite->propGetInt(h, "nope", 0, &i), kOfxStatErrUnknown},
      {"set unknown", suite->propSetInt(h, "nope", 0, 1), kOfxStatErrUnknown},
      {"set wrong type", suite->propSetString(h, "doubles", 0, "x"), kOfxStatErrValue},
      {"get wrong type", suite->propGetDouble(h, "ints", 0, &d), kOfxStatErrValue},
      {"set past a fixed dimension", suite->propSetInt(h, "ints", 3, 1), kOfxStatErrBadIndex},
      {"get past the end", suite->propGetString(h, "strings", 0, &s), kOfxStatErrBadIndex},
      {"write host-owned", suite->propSetString(h, "hostOwned", 0, "x"), kOfxStatErrValue},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // Only these four kinds are counted. Their totals (1, 2, 1, 1) add up to five, not seven.
  EXPECT_EQ(host.violations().ofKind(ViolationKind::UnknownProperty).size(), 1u);
  EXPECT_EQ(host.violations().ofKind(ViolationKind::WrongPropertyType).size(), 2u);
  EXPECT_EQ(host.violations().ofKind(ViolationKind::BadPropertyIndex).size(), 1u);
  EXPECT_EQ(host.violations().ofKind(ViolationKind::ReadOnlyProperty).size(), 1u);
  EXPECT_EQ(props.getString("hostOwned"), "fixed");
}

// Instance sets are built from describe-time descriptors for a 2D double param and a parametric
// param. Label, enabled, data pointer and display max stay writable. The other six writes must
// return ErrValue, and each must be reported as ReadOnlyProperty.
TEST_F(PropertySuiteTest, ParameterInstancesKeepWhatDescribeFixed) {
  PropertySet descriptor("param descriptor", &host.violations());
  ASSERT_TRUE(declareParamDescriptorProps(descriptor, kOfxParamTypeDouble2D, "centre", host.config()));
  PropertySet curve("curve descriptor", &host.violations());
  ASSERT_TRUE(declareParamDescriptorProps(curve, kOfxParamTypeParametric, "curve", host.config()));
  PropertySet instance("param instance", &host.violations()), curveInstance("curve instance", &host.violations());
  declareParamInstanceProps(instance, descriptor);
  declareParamInstanceProps(curveInstance, curve);
  int dummy = 0;
  const struct {
    const char* what;
    OfxStatus status;
    OfxStatus expected;
  } cases[] = {
      {"label", suite->propSetString(instance.handle(), kOfxPropLabel, 0, "Centre"), kOfxStatOK},
      {"enabled", suite->propSetInt(instance.handle(), kOfxParamPropEnabled, 0, 0), kOfxStatOK},
      {"data pointer", suite->propSetPointer(instance.handle(), kOfxParamPropDataPtr, 0, &dummy), kOfxStatOK},
      {"display max", suite->propSetDouble(instance.handle(), kOfxParamPropDisplayMax, 1, 5.0), kOfxStatOK},
      {"cache invalidation",
       suite->propSetString(instance.handle(), kOfxParamPropCacheInvalidation, 0, kOfxParamInvalidateAll),
       kOfxStatErrValue},
      {"dimension label", suite->propSetString(instance.handle(), kOfxParamPropDimensionLabel, 1, "v"),
       kOfxStatErrValue},
      {"interact minimum size", suite->propSetDouble(instance.handle(), kOfxParamPropInteractMinimumSize, 0, 20),
       kOfxStatErrValue},
      {"interact entry", suite->propSetPointer(instance.handle(), kOfxParamPropInteractV1, 0, &dummy),
       kOfxStatErrValue},
      {"layout hint", suite->propSetInt(instance.handle(), kOfxParamPropLayoutHint, 0, 1), kOfxStatErrValue},
      {"curve colour", suite->propSetDouble(curveInstance.handle(), kOfxParamPropParametricUIColour, 0, 0.5),
       kOfxStatErrValue},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  EXPECT_EQ(host.violations().ofKind(ViolationKind::ReadOnlyProperty).size(), 6u) << host.violations().describe();
  // The refused write to dimension label 1 leaves the "y" set at describe time.
  EXPECT_EQ(instance.getString(kOfxParamPropDimensionLabel, 1), "y");
}

// Each refused multi-value read must leave the caller's buffer untouched. The cases are an unknown
// name, the wrong type, a count of 4 against dimension 3, and a count of -1. Only the wrong-type
// read is counted here as WrongPropertyType.
TEST_F(PropertySuiteTest, RefusedMultiValueReadsLeaveTheBufferAsItWas) {
  int ints[4] = {7, 7, 7, 7};
  double d[1] = {7.0};
  EXPECT_EQ(suite->propGetIntN(h, "nope", 1, ints), kOfxStatErrUnknown);
  EXPECT_EQ(suite->propGetDoubleN(h, "ints", 1, d), kOfxStatErrValue);
  EXPECT_EQ(suite->propGetIntN(h, "ints", 4, ints), kOfxStatErrBadIndex);
  // A negative count is refused with the same status as an oversized one.
  EXPECT_EQ(suite->propGetIntN(h, "ints", -1, ints), kOfxStatErrBadIndex);
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(d[0], 7.0);
  EXPECT_EQ(host.violations().ofKind(ViolationKind::WrongPropertyType).size(), 1u);
}

// A zeroed block of ints passed as a handle, and a null handle, must both be refused with
// ErrBadHandle rather than read as a property set.
TEST_F(PropertySuiteTest, HandlesThatAreNotPropertySetsAreRefused) {
  int i = 0;
  int notASet[16] = {};
  EXPECT_EQ(suite->propGetInt(reinterpret_cast<OfxPropertySetHandle>(notASet), "ints", 0, &i), kOfxStatErrBadHandle);
  EXPECT_EQ(suite->propGetInt(nullptr, "ints", 0, &i), kOfxStatErrBadHandle);
}

// The pointer from reading index 0 must stay valid after later reads of index 1 and of another
// property. other is overwritten on purpose, and only first is checked.
TEST_F(PropertySuiteTest, ReturnedStringsOutliveLaterReadsOfOtherProperties) {
  const char* values[] = {"first", "second"};
  suite->propSetStringN(h, "strings", 2, values);
  char* first = nullptr;
  char* other = nullptr;
  suite->propGetString(h, "strings", 0, &first);
  suite->propGetString(h, "strings", 1, &other);
  suite->propGetString(h, "hostOwned", 0, &other);
  EXPECT_STREQ(first, "first");
}

// With strict mode off, writing an undeclared name at index 1 creates it and reads back 4.0. No
// violation is recorded.
TEST_F(PropertySuiteTest, LooseHostsCreateUndeclaredPropertiesOnWrite) {
  props.setStrict(false);
  EXPECT_EQ(suite->propSetDouble(h, "invented", 1, 4.0), kOfxStatOK);
  EXPECT_EQ(props.getDouble("invented", 1), 4.0);
  EXPECT_TRUE(host.violations().empty());
}

}  // namespace
