// PropertySet over a strict fake host: failures surface as the right
// exceptions, or as defaults when the caller tolerates them.
#include <gtest/gtest.h>

#include "FakeHost.h"
#include "ofxsHost.h"
#include "ofxsPropertySet.h"

namespace {

// Binds the support layer to a fresh fake host and runs its load action, so property calls can
// find the property suite. The wrapper writes straight into storage.
class PropertySetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OFX::Private::setHost(host.ofxHost());
    OFX::Private::loadAction();
  }
  // Pairs with the load in SetUp, so each test starts without a loaded host.
  void TearDown() override { OFX::Private::unloadAction(); }

  fakehost::Host host;
  fakehost::PropertySet storage;
  // Members initialise in declaration order, so storage exists before the wrapper takes its
  // handle.
  OFX::PropertySet props{host.handle(storage)};
};

TEST_F(PropertySetTest, FailuresThrowTheMatchingException) {
  // The property holds one value, so the read at index 3 below fails with bad index.
  props.propSetInt("OfxPropKnown", 1);
  host.unknownProperties.insert("OfxPropUnknown");
  host.refusedProperties.insert("OfxPropRefused");

  EXPECT_THROW(props.propSetString("OfxPropUnknown", "x"), OFX::Exception::PropertyUnknownToHost);
  // The fake host reports an absent name as unknown, so the same exception as for a switched-off
  // property is expected.
  EXPECT_THROW(props.propGetInt("OfxPropAbsent"), OFX::Exception::PropertyUnknownToHost);
  EXPECT_THROW(props.propSetDouble("OfxPropRefused", 1.0), OFX::Exception::PropertyValueIllegalToHost);
  try {
    props.propGetInt("OfxPropKnown", 3);
    ADD_FAILURE() << "reading past the end did not throw";
  } catch (const OFX::Exception::Suite& e) {
    EXPECT_EQ(e.status(), kOfxStatErrBadIndex);
  }
  OFX::PropertySet noHandle;
  try {
    noHandle.propGetInt("OfxPropKnown");
    ADD_FAILURE() << "a null property set did not throw";
  } catch (const OFX::Exception::Suite& e) {
    EXPECT_EQ(e.status(), kOfxStatErrBadHandle);
  }
}

TEST_F(PropertySetTest, ToleratedFailuresGiveDefaultsAndChangeNothing) {
  host.unknownProperties.insert("OfxPropUnknown");
  EXPECT_NO_THROW(props.propSetString("OfxPropUnknown", "x", false));
  EXPECT_EQ(props.propGetInt("OfxPropAbsent", false), 0);
  EXPECT_EQ(props.propGetDouble("OfxPropAbsent", false), 0.0);
  EXPECT_EQ(props.propGetString("OfxPropAbsent", false), "");
  EXPECT_EQ(props.propGetPointer("OfxPropAbsent", false), nullptr);
  EXPECT_EQ(props.propGetDimension("OfxPropAbsent", false), 0);
  EXPECT_TRUE(props.propGetDoubleN("OfxPropAbsent", false).empty());
  // An empty store proves that the tolerated set wrote nothing, because the unknown check returns
  // before any write, and that failed reads created no entries.
  EXPECT_TRUE(storage.values.empty());
}

TEST_F(PropertySetTest, StringsSurviveTheHostReusingItsBuffer) {
  props.propSetString("OfxPropA", "first");
  props.propSetString("OfxPropB", "second");
  const std::string a = props.propGetString("OfxPropA");
  const std::string b = props.propGetString("OfxPropB");  // overwrites the host's buffer
  // a was copied into a std::string before the second read reused the host's buffer.
  EXPECT_EQ(a, "first");
  EXPECT_EQ(b, "second");
}

TEST_F(PropertySetTest, CapabilityReadsStringsAndLegacyInts) {
  props.propSetString("CudaTrue", "true");
  props.propSetString("CudaNeeded", "needed");
  props.propSetString("CudaFalse", "false");
  props.propSetInt("LegacyInt", 1);
  EXPECT_TRUE(props.propGetCapability("CudaTrue"));
  EXPECT_TRUE(props.propGetCapability("CudaNeeded"));
  EXPECT_FALSE(props.propGetCapability("CudaFalse"));
  // A legacy int of 1 counts as true, and an absent property reads as false without throwing.
  EXPECT_TRUE(props.propGetCapability("LegacyInt"));
  EXPECT_FALSE(props.propGetCapability("Absent"));
}

// Without a loaded host the property suite was never fetched, so a strict read throws
// HostInadequate and a tolerant read gives 0.
TEST(PropertySetWithoutHost, ThrowsHostInadequateOrToleratesBeforeLoad) {
  fakehost::PropertySet storage;
  OFX::PropertySet props(reinterpret_cast<OfxPropertySetHandle>(&storage));
  EXPECT_THROW(props.propGetInt("OfxPropAny"), OFX::Exception::HostInadequate);
  EXPECT_EQ(props.propGetInt("OfxPropAny", false), 0);
}

}  // namespace
