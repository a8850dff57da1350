// fetchSuite and the service suites: threads, mutexes, messages, time line,
// parametric curves, memory and the draw suite's action rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "host/HostCore.h"
#include "host/OverlayInteract.h"
#include "host/TestHost.h"
#include "ofxDrawSuite.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxTimeLine.h"

using namespace orvix::testhost;

namespace {

// Each case checks two things: whether a suite is offered, and whether a second fetch gives the
// identical pointer. The message suite answers versions 1 and 2 but not 3. The property suite
// answers only version 1.
TEST(FetchSuite, OffersKnownVersionsOnlyAndTheSamePointerEachTime) {
  TestHost host;
  const struct {
    const char* name;
    int version;
    bool offered;
  } cases[] = {
      {kOfxPropertySuite, 1, true},         {kOfxPropertySuite, 2, false},      {kOfxImageEffectSuite, 1, true},
      {kOfxParameterSuite, 1, true},        {kOfxMemorySuite, 1, true},         {kOfxMultiThreadSuite, 1, true},
      {kOfxMessageSuite, 1, true},          {kOfxMessageSuite, 2, true},        {kOfxMessageSuite, 3, false},
      {kOfxProgressSuite, 2, true},         {kOfxInteractSuite, 1, true},       {kOfxDrawSuite, 1, true},
      {kOfxTimeLineSuite, 1, true},         {kOfxParametricParameterSuite, 1, true},
      {"OfxImageEffectOpenGLRenderSuite", 1, false}, {"NoSuchSuite", 1, false},
  };
  for (const auto& c : cases) {
    const void* suite = host.fetchSuite(c.name, c.version);
    EXPECT_EQ(suite != nullptr, c.offered) << c.name << " v" << c.version;
    // For refused suites this compares null with null, so it holds only if they are refused every
    // time.
    EXPECT_EQ(suite, host.fetchSuite(c.name, c.version));
  }
  // With the three offer flags cleared on a copy of the unknown config, those suites must be
  // refused even though the versions match.
  HostConfig bare = HostConfig::unknown();
  bare.offerDrawSuite = bare.offerTimeLineSuite = bare.offerParametricSuite = false;
  TestHost bareHost(bare);
  EXPECT_EQ(bareHost.fetchSuite(kOfxDrawSuite, 1), nullptr);
  EXPECT_EQ(bareHost.fetchSuite(kOfxTimeLineSuite, 1), nullptr);
  EXPECT_EQ(bareHost.fetchSuite(kOfxParametricParameterSuite, 1), nullptr);
}

// A call through the OfxHost struct with its own host handle must return the same pointer as
// host.fetchSuite, with no violation. Any other handle, whether a real property set or null, gets
// null and one BadHandle report each.
TEST(FetchSuite, AnswersOnlyTheHostHandleItGaveOut) {
  TestHost host(HostConfig::unknown());
  ASSERT_TRUE(host.loadBinary(FAKE_CROSSDISSOLVE_BINARY));
  const OfxHost* ofx = host.ofxHost();
  EXPECT_EQ(ofx->fetchSuite(ofx->host, kOfxPropertySuite, 1), host.fetchSuite(kOfxPropertySuite, 1));
  EXPECT_TRUE(host.violations().empty()) << host.violations().describe();

  PropertySet other("not the host");
  EXPECT_EQ(ofx->fetchSuite(other.handle(), kOfxPropertySuite, 1), nullptr);
  EXPECT_EQ(ofx->fetchSuite(nullptr, kOfxPropertySuite, 1), nullptr);
  EXPECT_EQ(host.violations().ofKind(ViolationKind::BadHandle).size(), 2u);
}

// indices is guarded by mutex because the body runs on several threads. nestedStatus stays -1
// unless the body for index 2 runs.
struct ThreadRun {
  const OfxMultiThreadSuiteV1* suite;
  std::mutex mutex;
  std::set<unsigned int> indices;
  std::atomic<int> nestedStatus{-1};
};

TEST(MultiThreadSuite, RunsEveryIndexOnceAndRefusesRecursion) {
  TestHost host;
  ThreadRun run;
  run.suite = static_cast<const OfxMultiThreadSuiteV1*>(host.fetchSuite(kOfxMultiThreadSuite, 1));
  // The lambda captures nothing, so it converts to the plain function pointer multiThread takes.
  // Its state reaches it through arg.
  auto body = [](unsigned int index, unsigned int max, void* arg) {
    auto* r = static_cast<ThreadRun*>(arg);
    // 99 matches none of the indices 0 to 3, so a multiThreadIndex that writes nothing cannot pass
    // the check below.
    unsigned int reported = 99;
    r->suite->multiThreadIndex(&reported);
    std::lock_guard<std::mutex> lock(r->mutex);
    // An index counts only if multiThreadIndex reports that same index and max is the requested 4.
    // A set records each index once, so repeats would not show here.
    if (reported == index && max == 4) r->indices.insert(index);
    // A multiThread call from inside a running body must be refused with ErrExists.
    if (index == 2) r->nestedStatus = r->suite->multiThread([](unsigned int, unsigned int, void*) {}, 2, nullptr);
  };
  ASSERT_EQ(run.suite->multiThread(body, 4, &run), kOfxStatOK);
  EXPECT_EQ(run.indices, (std::set<unsigned int>{0, 1, 2, 3}));
  EXPECT_EQ(run.nestedStatus.load(), kOfxStatErrExists);
  // The calling thread, after multiThread returns, is not a spawned thread, so the answer is 0.
  EXPECT_EQ(run.suite->multiThreadIsSpawnedThread(), 0);

  OfxMutexHandle m = nullptr;
  ASSERT_EQ(run.suite->mutexCreate(&m, 0), kOfxStatOK);
  EXPECT_EQ(run.suite->mutexLock(m), kOfxStatOK);
  std::atomic<int> otherThread{-1};
  // The thread is joined before the check, so its tryLock has already returned. It must fail while
  // this thread holds the mutex.
  std::thread([&] { otherThread = run.suite->mutexTryLock(m); }).join();
  EXPECT_EQ(otherThread.load(), kOfxStatFailed);
  EXPECT_EQ(run.suite->mutexUnLock(m), kOfxStatOK);
  EXPECT_EQ(run.suite->mutexDestroy(m), kOfxStatOK);
}

// A plug-in entry that takes a host lock and returns without releasing it.
OfxMutexHandle gLeftLocked = nullptr;
// The entry signature carries no user pointer, so the suite and the mutex reach it through
// globals.
const OfxMultiThreadSuiteV1* gThreads = nullptr;
OfxStatus entryLeavingALockHeld(const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
  gThreads->mutexLock(gLeftLocked);
  return kOfxStatOK;
}

// Three misuses must each return ErrBadHandle and add one UnbalancedLock report: unlocking a mutex
// nobody holds, unlocking from another thread, and destroying it while held. This thread still
// holds the lock from the mutexLock call, so the later unlock succeeds.
TEST(MultiThreadSuite, UnbalancedLocksAreReportedNotUndefined) {
  TestHost host;
  host.core().makeActive();
  gThreads = static_cast<const OfxMultiThreadSuiteV1*>(host.fetchSuite(kOfxMultiThreadSuite, 1));
  ASSERT_NE(gThreads, nullptr);
  OfxMutexHandle m = nullptr;
  ASSERT_EQ(gThreads->mutexCreate(&m, 0), kOfxStatOK);

  EXPECT_EQ(gThreads->mutexUnLock(m), kOfxStatErrBadHandle) << "unlock without a lock";
  ASSERT_EQ(gThreads->mutexLock(m), kOfxStatOK);
  std::atomic<int> otherUnlock{-1};
  std::thread([&] { otherUnlock = gThreads->mutexUnLock(m); }).join();
  EXPECT_EQ(otherUnlock.load(), kOfxStatErrBadHandle) << "unlock by a thread that does not hold it";
  EXPECT_EQ(gThreads->mutexDestroy(m), kOfxStatErrBadHandle) << "destroyed while held";
  EXPECT_EQ(host.violations().ofKind(ViolationKind::UnbalancedLock).size(), 3u) << host.violations().describe();
  EXPECT_EQ(gThreads->mutexUnLock(m), kOfxStatOK);

  // Clearing the earlier reports lets the next check see only what callEntry reports.
  host.violations().clear();
  gLeftLocked = m;
  // The entry locks m on this thread and returns without unlocking. The host must report a lock
  // held past the action. Because this thread holds the lock, the following unlock and destroy
  // succeed.
  host.core().callEntry(&entryLeavingALockHeld, kOfxActionPurgeCaches, nullptr, nullptr, nullptr, nullptr,
                        ActionKind::Main, nullptr);
  EXPECT_TRUE(host.violations().any(ViolationKind::UnbalancedLock)) << "a lock held past the action";
  EXPECT_EQ(gThreads->mutexUnLock(m), kOfxStatOK);
  EXPECT_EQ(gThreads->mutexDestroy(m), kOfxStatOK);
}

// questionReply is set to No, so the question returns ReplyNo. The error message is formatted
// printf-style into "bad thing at 3". The persistent message is kept on the instance until it is
// cleared.
TEST(MessageSuite, RecordsMessagesAndAnswersQuestions) {
  HostConfig config = HostConfig::unknown();
  config.questionReply = kOfxStatReplyNo;
  TestHost host(config);
  host.core().makeActive();
  const auto* suite = static_cast<const OfxMessageSuiteV2*>(host.fetchSuite(kOfxMessageSuite, 2));
  Effect instance{&host.core(), false, "OfxImageEffectContextFilter"};
  EXPECT_EQ(suite->message(nullptr, kOfxMessageError, "id.1", "bad %s at %d", "thing", 3), kOfxStatOK);
  EXPECT_EQ(suite->message(instance.handle(), kOfxMessageQuestion, nullptr, "sure?"), kOfxStatReplyNo);
  // A persistent message needs an instance, so a null handle is refused.
  EXPECT_EQ(suite->setPersistentMessage(nullptr, kOfxMessageError, "", "x"), kOfxStatErrBadHandle);
  EXPECT_EQ(suite->setPersistentMessage(instance.handle(), kOfxMessageWarning, "", "careful"), kOfxStatOK);
  const auto messages = host.messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].type, kOfxMessageError);
  EXPECT_EQ(messages[0].id, "id.1");
  EXPECT_EQ(messages[0].text, "bad thing at 3");
  EXPECT_EQ(instance.persistentMessages, std::vector<std::string>{"careful"});
  EXPECT_EQ(suite->clearPersistentMessage(instance.handle()), kOfxStatOK);
  EXPECT_TRUE(instance.persistentMessages.empty());
}

// 42 is taken to lie within the bounds read first. A time one past the last bound is refused with
// ErrValue and does not move the current time. The suite and host.currentTime must both then give
// 42.
TEST(TimeLineSuite, GoesToTimesInsideTheBoundsOnly) {
  TestHost host;
  const auto* suite = static_cast<const OfxTimeLineSuiteV1*>(host.fetchSuite(kOfxTimeLineSuite, 1));
  Effect instance{&host.core(), false, "OfxImageEffectContextFilter"};
  double first = -1, last = -1, now = -1;
  EXPECT_EQ(suite->getTimeBounds(instance.handle(), &first, &last), kOfxStatOK);
  EXPECT_EQ(suite->gotoTime(instance.handle(), 42), kOfxStatOK);
  EXPECT_EQ(suite->gotoTime(instance.handle(), last + 1), kOfxStatErrValue);
  EXPECT_EQ(suite->getTime(instance.handle(), &now), kOfxStatOK);
  EXPECT_EQ(now, 42);
  EXPECT_EQ(host.currentTime(), 42);
}

TEST(ParametricSuite, ControlPointsStaySortedAndANewCurveIsTheIdentity) {
  TestHost host;
  const auto* suite =
      static_cast<const OfxParametricParameterSuiteV1*>(host.fetchSuite(kOfxParametricParameterSuite, 1));
  Effect descriptor{&host.core(), true, "OfxImageEffectContextFilter"};
  Param curve(&descriptor, "shape", kOfxParamTypeParametric, true);
  curve.props.defineInt(kOfxParamPropParametricDimension, {2});
  // The Param object's address is used directly as the parameter handle.
  auto h = reinterpret_cast<OfxParamHandle>(&curve);
  double v = -1, key = -1;
  EXPECT_EQ(suite->parametricParamGetValue(h, 1, 0, 0.3, &v), kOfxStatOK);
  EXPECT_DOUBLE_EQ(v, 0.3);
  suite->parametricParamAddControlPoint(h, 0, 0, 1.0, 1.0, false);
  suite->parametricParamAddControlPoint(h, 0, 0, 0.0, 0.5, false);
  int count = 0;
  suite->parametricParamGetNControlPoints(h, 0, 0, &count);
  EXPECT_EQ(count, 2);
  suite->parametricParamGetNthControlPoint(h, 0, 0, 0, &key, &v);
  EXPECT_EQ(key, 0.0);
  suite->parametricParamGetValue(h, 0, 0, 0.5, &v);
  EXPECT_DOUBLE_EQ(v, 0.75);
  // The parametric dimension is 2, so curve index 2 is past the end. Point 5 does not exist among
  // the two added points.
  EXPECT_EQ(suite->parametricParamGetValue(h, 2, 0, 0.5, &v), kOfxStatErrBadIndex);
  EXPECT_EQ(suite->parametricParamDeleteControlPoint(h, 0, 5), kOfxStatErrBadIndex);
}

// Both the general memory suite and locked image memory must give blocks whose addresses are
// multiples of 16.
TEST(MemorySuites, AllocationsAreAlignedForAnyUse) {
  TestHost host;
  const auto* memory = static_cast<const OfxMemorySuiteV1*>(host.fetchSuite(kOfxMemorySuite, 1));
  const auto* effects = static_cast<const OfxImageEffectSuiteV1*>(host.fetchSuite(kOfxImageEffectSuite, 1));
  void* block = nullptr;
  ASSERT_EQ(memory->memoryAlloc(nullptr, 1000, &block), kOfxStatOK);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
  EXPECT_EQ(memory->memoryFree(block), kOfxStatOK);
  OfxImageMemoryHandle image = nullptr;
  void* locked = nullptr;
  ASSERT_EQ(effects->imageMemoryAlloc(nullptr, 64, &image), kOfxStatOK);
  EXPECT_EQ(effects->imageMemoryLock(image, &locked), kOfxStatOK);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(locked) % 16, 0u);
  EXPECT_EQ(effects->imageMemoryUnlock(image), kOfxStatOK);
  EXPECT_EQ(effects->imageMemoryFree(image), kOfxStatOK);
}

// Drawing with an inactive context must fail and be reported as DrawOutsideDraw. Once the context
// is active, a two-point line is recorded. A one-point line and an unnamed stipple value are
// refused and not recorded, so exactly one call remains, with both points.
TEST(DrawSuite, CallsOutsideTheDrawActionFail) {
  TestHost host;
  host.core().makeActive();
  const auto* draw = static_cast<const OfxDrawSuiteV1*>(host.fetchSuite(kOfxDrawSuite, 1));
  std::vector<DrawCall> calls;
  DrawContextState context;
  context.core = &host.core();
  context.calls = &calls;
  auto h = reinterpret_cast<OfxDrawContextHandle>(&context);
  const OfxPointD points[2] = {{0, 0}, {1, 1}};
  EXPECT_EQ(draw->draw(h, kOfxDrawPrimitiveLines, points, 2), kOfxStatFailed);
  EXPECT_TRUE(host.violations().any(ViolationKind::DrawOutsideDraw));
  context.active = true;
  EXPECT_EQ(draw->draw(h, kOfxDrawPrimitiveLines, points, 2), kOfxStatOK);
  EXPECT_EQ(draw->draw(h, kOfxDrawPrimitiveLines, points, 1), kOfxStatErrValue);
  EXPECT_EQ(draw->setLineStipple(h, static_cast<OfxDrawLineStipplePattern>(9)), kOfxStatErrValue);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].points.size(), 2u);
}

}  // namespace
