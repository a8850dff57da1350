// Memory, multi-thread, message, progress and time-line suites, and fetchSuite.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "host/HostCore.h"
#include "os/AlignedMemory.h"
#include "ofxDialog.h"
#include "ofxDrawSuite.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxTimeLine.h"

namespace orvix::testhost {

namespace {

// --- Memory ---------------------------------------------------------------------------------
OfxStatus memoryAlloc(void*, size_t bytes, void** out) {
  // Allocates 16 bytes more than asked on a 16-byte boundary. The SIZE_MAX - 16 test keeps bytes +
  // 16 from wrapping, so a request of SIZE_MAX gives null and kOfxStatErrMemory rather than a tiny
  // block.
  if (!out) return kOfxStatErrBadHandle;
  *out = bytes > SIZE_MAX - 16 ? nullptr : orvix::os::alignedAlloc(16, bytes + 16);
  return *out ? kOfxStatOK : kOfxStatErrMemory;
}
OfxStatus memoryFree(void* data) {
  // Every block must come from memoryAlloc, since only alignedFree is paired with alignedAlloc;
  // the status is kOfxStatOK whatever is passed.
  orvix::os::alignedFree(data);
  return kOfxStatOK;
}
const OfxMemorySuiteV1 kMemory = {memoryAlloc, memoryFree};

// --- Multi-thread -----------------------------------------------------------------------------
thread_local unsigned int tThreadIndex = 0;
// Set on worker threads, and on the calling thread while it runs its own share, so index and
// spawned queries answer correctly from inside the thread function.
thread_local bool tSpawned = false;
// Marks the thread that called multiThread, so a nested call from that thread after its share is
// still refused.
thread_local bool tInMultiThread = false;

OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* arg) {
  if (!func) return kOfxStatErrBadHandle;
  // A nested call from a worker (tSpawned) or from the caller (tInMultiThread) is refused with
  // kOfxStatErrExists.
  if (tInMultiThread || tSpawned) return kOfxStatErrExists;
  // Zero threads is treated as one, which runs func(0, 1, arg) on the calling thread only.
  if (nThreads == 0) nThreads = 1;
  tInMultiThread = true;
  std::vector<std::thread> threads;
  try {
    for (unsigned int i = 1; i < nThreads; ++i)
      threads.emplace_back([=] {
        tThreadIndex = i;
        tSpawned = true;
        func(i, nThreads, arg);
      });
  } catch (...) {
    // Threads that did start still run func to the end and are joined before kOfxStatFailed is
    // returned, so no std::thread is destroyed while joinable.
    for (auto& t : threads) t.join();
    tInMultiThread = false;
    return kOfxStatFailed;
  }
  // The calling thread does the first share of the work.
  tSpawned = true;
  tThreadIndex = 0;
  func(0, nThreads, arg);
  // Cleared before joining so that, once multiThread returns, the caller is no longer seen as a
  // spawned thread.
  tSpawned = false;
  for (auto& t : threads) t.join();
  tInMultiThread = false;
  return kOfxStatOK;
}
OfxStatus multiThreadNumCPUs(unsigned int* n) {
  if (!n) return kOfxStatErrBadHandle;
  *n = std::max(1u, std::thread::hardware_concurrency());
  return kOfxStatOK;
}
OfxStatus multiThreadIndex(unsigned int* index) {
  if (!index) return kOfxStatErrBadHandle;
  *index = tSpawned ? tThreadIndex : 0;
  return kOfxStatOK;
}
int multiThreadIsSpawnedThread() { return tSpawned ? 1 : 0; }

// Host mutexes are recursive, as the API allows; the host also tracks who holds them so that an
// unlock by a thread that does not hold the lock, a mutex destroyed while held, or a lock still
// held when an action returns is reported instead of being undefined behaviour.
struct HostMutex {
  HandleTag tag_ = HandleTag::Mutex;
  std::recursive_mutex mutex;
  // Guards owner and depth, which several threads read and write alongside the recursive mutex
  // itself.
  std::mutex stateMutex;
  std::thread::id owner;
  // Recursion count for the owner: two nested locks give depth 2, and owner is cleared only when
  // it drops back to 0.
  int depth = 0;
  ~HostMutex() { tag_ = HandleTag::Dead; }
};
// Count of host mutex locks this thread holds across all mutexes, read through
// hostLocksHeldByThisThread.
thread_local int tHostLocksHeld = 0;

void reportUnbalancedLock(const std::string& text) {
  // Reports to the core running the current action, or else the active core; with neither, the
  // report is dropped.
  HostCore* core = ActionScope::current() ? ActionScope::current()->core : HostCore::active();
  if (core) core->violations.add(ViolationKind::UnbalancedLock, text);
}
// Called only after the recursive mutex is acquired, so the current thread is the rightful owner
// when it is recorded.
void noteLocked(HostMutex* m) {
  std::lock_guard<std::mutex> state(m->stateMutex);
  m->owner = std::this_thread::get_id();
  ++m->depth;
  ++tHostLocksHeld;
}

// The lock-count argument is ignored; a failed nothrow allocation turns into kOfxStatErrMemory.
OfxStatus mutexCreate(OfxMutexHandle* out, int) {
  if (!out) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<OfxMutexHandle>(new (std::nothrow) HostMutex);
  return *out ? kOfxStatOK : kOfxStatErrMemory;
}
HostMutex* mutexOf(OfxMutexHandle h) { return handleCast<HostMutex>(h, HandleTag::Mutex); }
OfxStatus mutexDestroy(const OfxMutexHandle h) {
  HostMutex* m = mutexOf(h);
  if (!m) return kOfxStatErrBadHandle;
  {
    std::lock_guard<std::mutex> state(m->stateMutex);
    if (m->depth > 0) {
      // Destroying a held mutex is undefined; keep it alive and report it.
      reportUnbalancedLock("mutexDestroy of a mutex that is still locked");
      return kOfxStatErrBadHandle;
    }
  }
  // Deleted after the inner scope ends, so stateMutex is released before the object holding it is
  // freed.
  delete m;
  return kOfxStatOK;
}
OfxStatus mutexLock(const OfxMutexHandle h) {
  HostMutex* m = mutexOf(h);
  if (!m) return kOfxStatErrBadHandle;
  m->mutex.lock();
  noteLocked(m);
  return kOfxStatOK;
}
OfxStatus mutexUnLock(const OfxMutexHandle h) {
  HostMutex* m = mutexOf(h);
  if (!m) return kOfxStatErrBadHandle;
  {
    std::lock_guard<std::mutex> state(m->stateMutex);
    // Rejects an unlock when nothing is held or another thread holds the lock; the mutex stays
    // untouched.
    if (m->depth == 0 || m->owner != std::this_thread::get_id()) {
      reportUnbalancedLock("mutexUnLock of a mutex this thread does not hold");
      return kOfxStatErrBadHandle;
    }
    // Bookkeeping is updated before the real unlock, so a thread that acquires the mutex next
    // records itself as owner without this thread's decrement landing afterwards.
    if (--m->depth == 0) m->owner = std::thread::id();
    --tHostLocksHeld;
  }
  m->mutex.unlock();
  return kOfxStatOK;
}
OfxStatus mutexTryLock(const OfxMutexHandle h) {
  HostMutex* m = mutexOf(h);
  if (!m) return kOfxStatErrBadHandle;
  // The recursive mutex lets a thread that already holds it succeed here, which raises depth like
  // mutexLock does.
  if (!m->mutex.try_lock()) return kOfxStatFailed;
  noteLocked(m);
  return kOfxStatOK;
}
const OfxMultiThreadSuiteV1 kMultiThread = {multiThread, multiThreadNumCPUs, multiThreadIndex,
                                            multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
                                            mutexLock, mutexUnLock, mutexTryLock};

// --- Messages ---------------------------------------------------------------------------------
HostCore* coreForHandle(void* handle) {
  // An effect handle wins; otherwise the core of the running action, then the active core, so
  // messages with a null handle are still recorded.
  if (Effect* e = handleCast<Effect>(handle, HandleTag::Effect)) return e->core;
  if (ActionScope* scope = ActionScope::current()) return scope->core;
  return HostCore::active();
}

std::string format(const char* fmt, va_list args) {
  if (!fmt) return {};
  va_list copy;
  // The first vsnprintf consumes its list, so it works on a copy and leaves args for the second
  // pass.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // An encoding error (negative) or empty output gives an empty string.
  if (size <= 0) return {};
  // One extra byte for vsnprintf's terminator, removed by the resize: "%d items" with 12 measures
  // 8, fills 9 bytes, keeps 8.
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<std::size_t>(size));
  return out;
}

OfxStatus message(void* handle, const char* type, const char* id, const char* fmt, ...) {
  HostCore* core = coreForHandle(handle);
  if (!core) return kOfxStatFailed;
  va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  const std::string kind = type ? type : "";
  core->addMessage({kind, id ? id : "", text, handle});
  // A question is answered with the configured reply; every other message type gets kOfxStatOK.
  if (kind == kOfxMessageQuestion) return core->config.questionReply;
  return kOfxStatOK;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* fmt, ...) {
  Effect* e = handleCast<Effect>(handle, HandleTag::Effect);
  if (!e) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  // Logged with a "persistent:" prefix on the type, and also kept on the effect until cleared.
  e->core->addMessage({std::string("persistent:") + (type ? type : ""), id ? id : "", text, handle});
  std::lock_guard<std::mutex> lock(e->stateMutex);
  e->persistentMessages.push_back(text);
  return kOfxStatOK;
}

OfxStatus clearPersistentMessage(void* handle) {
  Effect* e = handleCast<Effect>(handle, HandleTag::Effect);
  if (!e) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> lock(e->stateMutex);
  // Only the effect's list is emptied; entries already in the core's message log remain.
  e->persistentMessages.clear();
  return kOfxStatOK;
}
const OfxMessageSuiteV2 kMessage = {message, setPersistentMessage, clearPersistentMessage};

// --- Progress ---------------------------------------------------------------------------------
OfxStatus progressStartV1(void* instance, const char*) { return instance ? kOfxStatOK : kOfxStatErrBadHandle; }
OfxStatus progressStartV2(void* instance, const char*, const char*) {
  return instance ? kOfxStatOK : kOfxStatErrBadHandle;
}
OfxStatus progressUpdate(void* instance, double) { return instance ? kOfxStatOK : kOfxStatErrBadHandle; }
OfxStatus progressEnd(void* instance) { return instance ? kOfxStatOK : kOfxStatErrBadHandle; }
const OfxProgressSuiteV1 kProgressV1 = {progressStartV1, progressUpdate, progressEnd};
// Versions 1 and 2 share the update and end functions; they differ only in the start signature.
const OfxProgressSuiteV2 kProgressV2 = {progressStartV2, progressUpdate, progressEnd};

// --- Time line ----------------------------------------------------------------------------------
HostCore* coreForInstance(void* instance) {
  // Unlike coreForHandle there is no fallback, so the time-line calls need an effect handle.
  if (Effect* e = handleCast<Effect>(instance, HandleTag::Effect)) return e->core;
  return nullptr;
}
OfxStatus getTime(void* instance, double* time) {
  HostCore* core = coreForInstance(instance);
  if (!core || !time) return kOfxStatErrBadHandle;
  std::lock_guard<std::mutex> lock(core->timeMutex);
  *time = core->currentTime;
  return kOfxStatOK;
}
OfxStatus gotoTime(void* instance, double time) {
  HostCore* core = coreForInstance(instance);
  if (!core) return kOfxStatErrBadHandle;
  // Bounds are inclusive: with a timeline of 0 to 100, 100 is accepted and 100.5 returns
  // kOfxStatErrValue, leaving the current time unchanged.
  if (time < core->config.timelineFirst || time > core->config.timelineLast) return kOfxStatErrValue;
  // currentTime is shared with TestHost::currentTime and setCurrentTime, which take the same
  // timeMutex.
  std::lock_guard<std::mutex> lock(core->timeMutex);
  core->currentTime = time;
  return kOfxStatOK;
}
OfxStatus getTimeBounds(void* instance, double* first, double* last) {
  HostCore* core = coreForInstance(instance);
  if (!core || !first || !last) return kOfxStatErrBadHandle;
  *first = core->config.timelineFirst;
  *last = core->config.timelineLast;
  return kOfxStatOK;
}
const OfxTimeLineSuiteV1 kTimeLine = {getTime, gotoTime, getTimeBounds};

}  // namespace

int hostLocksHeldByThisThread() { return tHostLocksHeld; }

// The tables have static storage, so these pointers stay valid for the whole run.
const void* memorySuite() { return &kMemory; }
const void* multiThreadSuite() { return &kMultiThread; }
const void* messageSuiteV2() { return &kMessage; }
const void* progressSuiteV1() { return &kProgressV1; }
const void* progressSuiteV2() { return &kProgressV2; }
const void* timeLineSuite() { return &kTimeLine; }

const void* fetchSuiteFor(HostCore* core, const char* name, int version) {
  if (!name) return nullptr;
  const std::string n = name;
  // Without a core there is no config, and every optional suite is offered.
  const HostConfig* c = core ? &core->config : nullptr;
  if (n == kOfxPropertySuite && version == 1) return propertySuite();
  if (n == kOfxImageEffectSuite && version == 1) return imageEffectSuite();
  if (n == kOfxParameterSuite && version == 1) return parameterSuite();
  if (n == kOfxMemorySuite && version == 1) return memorySuite();
  if (n == kOfxMultiThreadSuite && version == 1) return multiThreadSuite();
  // Both message versions get the version 2 table, whose first two functions are the version 1
  // layout.
  if (n == kOfxMessageSuite && (version == 1 || version == 2)) return messageSuiteV2();
  if (n == kOfxInteractSuite && version == 1) return interactSuite();
  // Other progress versions, or a config that withholds the suite, fall through to the final null.
  if (n == kOfxProgressSuite && (!c || c->offerProgressSuite)) {
    if (version == 1) return progressSuiteV1();
    if (version == 2) return progressSuiteV2();
  }
  // The optional suites are handed out only when the config allows them; a config with
  // offerDrawSuite false gets null for the draw suite.
  if (n == kOfxDrawSuite && version == 1 && (!c || c->offerDrawSuite)) return drawSuite();
  if (n == kOfxTimeLineSuite && version == 1 && (!c || c->offerTimeLineSuite)) return timeLineSuite();
  if (n == kOfxParametricParameterSuite && version == 1 && (!c || c->offerParametricSuite)) return parametricSuite();
  return nullptr;
}

}  // namespace orvix::testhost
