// The host must get a status for every exception, whatever its kind.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "LogCapture.h"
#include "ofxsCore.h"

namespace {

// One exception kind: how to raise it, the status the host must get back, and a fragment the error
// log must contain.
struct Case {
  const char* name;
  std::function<void()> raise;
  OfxStatus expected;
  const char* logged;
};

TEST(ExceptionStatus, EachKindMapsToItsStatusAndIsLogged) {
  const Case cases[] = {
      {"suite", [] { throw OFX::Exception::Suite(kOfxStatErrValue, "output"); }, kOfxStatErrValue, "output"},
      {"suite claiming OK", [] { throw OFX::Exception::Suite(kOfxStatOK); }, kOfxStatFailed, "kOfxStatOK"},
      {"unknown property", [] { throw OFX::Exception::PropertyUnknownToHost("OfxPropFoo"); }, kOfxStatErrUnknown,
       "OfxPropFoo"},
      {"host inadequate", [] { OFX::throwHostMissingSuiteException("OfxDrawSuite"); },
       kOfxStatErrMissingHostFeature, "OfxDrawSuite"},
      {"out of memory", [] { throw std::bad_alloc(); }, kOfxStatErrMemory, "out of memory"},
      {"standard", [] { throw std::runtime_error("Failed to parse embedded XML"); }, kOfxStatFailed,
       "Failed to parse embedded XML"},
      {"type request", [] { throw OFX::Exception::TypeRequest("blend"); }, kOfxStatFailed, "blend"},
      {"not an exception", [] { throw 42; }, kOfxStatFailed, "unknown exception"},
  };
  // A fresh capture for each case clears the shared entries, so a message logged by an earlier
  // case cannot satisfy this case's check.
  for (const Case& c : cases) {
    LogCapture log;
    OfxStatus status = kOfxStatOK;
    try {
      c.raise();
    } catch (...) {
      // Called inside catch(...) so it can inspect the exception in flight; "render" is the action
      // name it must include in its log message.
      status = OFX::Exception::statusForCurrentException("render");
    }
    EXPECT_EQ(status, c.expected) << c.name;
    EXPECT_TRUE(log.hasError(c.logged)) << c.name;
    EXPECT_TRUE(log.hasError("render")) << c.name;
  }
}

TEST(ExceptionStatus, ThrowSuiteStatusPassesRepliesAndThrowsFailures) {
  // The replies, like OK, are not failures, so nothing is thrown for them.
  for (OfxStatus quiet : {kOfxStatOK, kOfxStatReplyYes, kOfxStatReplyNo, kOfxStatReplyDefault})
    EXPECT_NO_THROW(OFX::throwSuiteStatusException(quiet)) << quiet;
  for (OfxStatus failure : {kOfxStatFailed, kOfxStatErrUnsupported, kOfxStatErrValue, kOfxStatErrImageFormat}) {
    try {
      OFX::throwSuiteStatusException(failure);
      ADD_FAILURE() << "no exception for " << failure;
    } catch (const OFX::Exception::Suite& e) {
      EXPECT_EQ(e.status(), failure);
    }
  }
}

}  // namespace
