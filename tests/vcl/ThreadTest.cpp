/*
 * Tests TThread with a ManualLoop installed as the UI loop. Start runs Execute on a worker, while
 * Synchronize and Queue hand calls to the UI thread through that loop. After Execute, OnTerminate
 * runs on the UI thread while the worker waits, and Finished stays false until the handler
 * returns. FnThread takes each test's body as a lambda and can flag its own destruction.
 * Self-freeing threads, Terminate, exceptions, deleting a running thread and a shut-down loop are
 * covered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/ManualLoop.h"

namespace {

// A thread whose body is given by the test.
class FnThread : public vcl::TThread {
 public:
  // suspended is passed on to TThread. When destroyed is given, the destructor sets it, so a test
  // can tell when a self-freeing thread is gone.
  FnThread(bool suspended, std::function<void(FnThread&)> body,
           std::atomic<bool>* destroyed = nullptr)
      : TThread(suspended), body_(std::move(body)), destroyed_(destroyed) {}
  ~FnThread() override {
    if (destroyed_) *destroyed_ = true;
  }

  // Set before the body runs, so a test can tell whether Execute was called at all.
  std::atomic<bool> executed{false};
  using TThread::Queue;
  using TThread::Synchronize;

 protected:
  void Execute() override {
    executed = true;
    body_(*this);
  }

 private:
  std::function<void(FnThread&)> body_;
  std::atomic<bool>* destroyed_;
};

class ThreadTest : public ::testing::Test {
 protected:
  vcl::ManualLoop loop;
  std::vector<std::string> log;  // UI thread only
};

TEST_F(ThreadTest, OnTerminateRunsOnTheUiThreadAfterExecuteWhileTheWorkerWaits) {
  std::atomic<bool> bodyDone{false};
  bool onUi = false;
  bool sawBodyDone = false;
  bool finishedDuringHandler = true;
  FnThread t(true, [&](FnThread&) { bodyDone = true; });
  t.OnTerminate = [&](vcl::TThread* sender) {
    EXPECT_EQ(sender, &t);
    onUi = loop.IsUiThread();
    sawBodyDone = bodyDone;
    finishedDuringHandler = t.Finished();
  };
  t.Start();
  // PumpUntil serves the posted OnTerminate. Finished turns true only after the handler has
  // returned, which is why the handler sees false.
  EXPECT_TRUE(loop.PumpUntil([&] { return t.Finished(); }));
  EXPECT_TRUE(onUi);
  EXPECT_TRUE(sawBodyDone);
  EXPECT_FALSE(finishedDuringHandler);
  EXPECT_FALSE(t.FatalException);
}

TEST_F(ThreadTest, WaitForOnTheUiThreadServesSynchronizeAndOnTerminate) {
  auto* t =
      new FnThread(true, [&](FnThread& self) { self.Synchronize([&] { log.push_back("sync"); }); });
  t->OnTerminate = [&](vcl::TThread*) { log.push_back("terminate"); };
  t->Start();
  // WaitFor on the UI thread keeps serving Synchronize and OnTerminate while it waits. Without
  // that, the worker blocked in Synchronize could never finish.
  t->WaitFor();
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(log, (std::vector<std::string>{"sync", "terminate"}));
  delete t;
}

TEST_F(ThreadTest, SynchronizeRunsOnTheUiThreadAndQueueLater) {
  bool syncOnUi = false;
  std::atomic<bool> afterSync{false};
  auto* t = new FnThread(true, [&](FnThread& self) {
    self.Queue([&] { log.push_back("queued"); });
    self.Synchronize([&] {
      syncOnUi = loop.IsUiThread();
      log.push_back("sync");
    });
    afterSync = true;
  });
  t->Start();
  EXPECT_TRUE(loop.PumpUntil([&] { return t->Finished(); }));
  EXPECT_TRUE(afterSync);
  EXPECT_TRUE(syncOnUi);
  // Queue does not wait, yet its call runs before the later Synchronize because both pass through
  // the loop in order.
  EXPECT_EQ(log, (std::vector<std::string>{"queued", "sync"}));
  delete t;
}

TEST_F(ThreadTest, ASelfFreeingThreadDeletesItselfAfterOnTerminate) {
  std::atomic<bool> destroyed{false};
  bool destroyedDuringHandler = true;
  auto* t = new FnThread(
      true, [](FnThread&) {}, &destroyed);
  t->FreeOnTerminate = true;
  t->OnTerminate = [&](vcl::TThread*) { destroyedDuringHandler = destroyed; };
  t->Start();
  // The test never deletes t: with FreeOnTerminate set, the thread deletes itself once its
  // OnTerminate has returned.
  EXPECT_TRUE(loop.PumpUntil([&] { return destroyed.load(); }));
  EXPECT_FALSE(destroyedDuringHandler);
}

TEST_F(ThreadTest, StartNewStartsAThreadCreatedRunning) {
  std::atomic<bool> destroyed{false};
  std::atomic<bool> ran{false};
  auto* t = vcl::StartNew<FnThread>(
      false, [&](FnThread&) { ran = true; }, &destroyed);
  EXPECT_TRUE(loop.PumpUntil([&] { return t->Finished(); }));
  EXPECT_TRUE(ran);
  delete t;
  EXPECT_TRUE(destroyed);
}

TEST_F(ThreadTest, TerminatedBeforeItBeganSkipsExecuteButRaisesOnTerminate) {
  std::atomic<bool> destroyed{false};
  auto* t = new FnThread(
      true, [](FnThread&) {}, &destroyed);
  FnThread* seen = nullptr;
  bool terminatedSeen = false;
  t->FreeOnTerminate = true;
  t->OnTerminate = [&](vcl::TThread* sender) {
    seen = static_cast<FnThread*>(sender);
    terminatedSeen = sender->Terminated();
    EXPECT_FALSE(seen->executed);
  };
  // Terminating before Start skips Execute. OnTerminate still runs and sees Terminated, and the
  // thread still frees itself.
  t->Terminate();
  t->Start();
  EXPECT_TRUE(loop.PumpUntil([&] { return destroyed.load(); }));
  EXPECT_EQ(seen, t);
  EXPECT_TRUE(terminatedSeen);
}

TEST_F(ThreadTest, AnExceptionEscapingExecuteIsKeptAndOnTerminateStillRuns) {
  bool terminated = false;
  FnThread t(true, [](FnThread&) { throw std::runtime_error("open failed"); });
  t.OnTerminate = [&](vcl::TThread* sender) {
    terminated = true;
    EXPECT_TRUE(sender->FatalException);
  };
  t.Start();
  EXPECT_TRUE(loop.PumpUntil([&] { return t.Finished(); }));
  EXPECT_TRUE(terminated);
  // The exception that escaped Execute is kept in FatalException. It is rethrown here to check its
  // message.
  ASSERT_TRUE(t.FatalException);
  try {
    std::rethrow_exception(t.FatalException);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "open failed");
  }
}

TEST_F(ThreadTest, AnExceptionFromOnTerminateGoesToTheUiThreadsHandler) {
  bool handlerOnUi = false;
  loop.OnException = [&](std::exception_ptr) { handlerOnUi = loop.IsUiThread(); };
  FnThread t(true, [](FnThread&) {});
  t.OnTerminate = [](vcl::TThread*) { throw std::runtime_error("handler"); };
  t.Start();
  EXPECT_TRUE(loop.PumpUntil([&] { return t.Finished(); }));
  EXPECT_TRUE(handlerOnUi);
  // An exception from OnTerminate goes to the loop's OnException on the UI thread, not into
  // FatalException.
  EXPECT_FALSE(t.FatalException);
}

TEST_F(ThreadTest, TerminateOnlySetsAFlagThatExecuteReads) {
  std::atomic<bool> started{false};
  FnThread t(true, [&](FnThread& self) {
    started = true;
    while (!self.Terminated()) std::this_thread::yield();
  });
  t.Start();
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(t.Finished());
  // Terminate only sets the flag. The body's loop sees it and returns, and WaitFor then waits for
  // the thread to end.
  t.Terminate();
  EXPECT_TRUE(t.Terminated());
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
}

// Its body uses nothing of the derived object, which is gone by the time the base destructor
// stops the thread.
std::atomic<bool> g_spinStarted{false};
std::atomic<bool> g_spinSawTerminate{false};
class SpinThread : public vcl::TThread {
 public:
  SpinThread() : TThread(true) {}

 protected:
  void Execute() override {
    g_spinStarted = true;
    while (!Terminated()) std::this_thread::yield();
    g_spinSawTerminate = true;
  }
};

TEST_F(ThreadTest, DestroyingARunningThreadTerminatesAndJoinsIt) {
  g_spinStarted = false;
  g_spinSawTerminate = false;
  auto* t = new SpinThread;
  t->Start();
  while (!g_spinStarted) std::this_thread::yield();
  // delete runs the base destructor, which terminates and joins the running thread. So the spin
  // loop has ended by the time delete returns.
  delete t;
  EXPECT_TRUE(g_spinSawTerminate);
}

TEST_F(ThreadTest, ANeverStartedThreadJustGoesAway) {
  bool terminated = false;
  auto* t = new FnThread(true, [](FnThread&) {});
  t->OnTerminate = [&](vcl::TThread*) { terminated = true; };
  t->WaitFor();  // returns at once
  delete t;
  // Processing messages after delete shows that no OnTerminate was queued for a thread that never
  // started.
  loop.ProcessMessages();
  EXPECT_FALSE(terminated);
}

TEST_F(ThreadTest, StartingTwiceThrows) {
  FnThread t(true, [](FnThread&) {});
  t.Start();
  // A second Start throws std::logic_error. WaitFor then lets the first run end before t goes
  // away.
  EXPECT_THROW(t.Start(), std::logic_error);
  t.WaitFor();
}

TEST_F(ThreadTest, ASelfFreeingThreadStillFreesItselfWhenTheLoopIsShutDown) {
  std::atomic<bool> destroyed{false};
  bool terminated = false;
  auto* t = new FnThread(
      true, [](FnThread&) {}, &destroyed);
  t->FreeOnTerminate = true;
  t->OnTerminate = [&](vcl::TThread*) { terminated = true; };
  // With the loop shut down, OnTerminate's hand-over is dropped, yet the thread still deletes
  // itself. The test spins on the flag because the loop no longer runs anything.
  loop.Shutdown();
  t->Start();
  while (!destroyed) std::this_thread::yield();
  EXPECT_FALSE(terminated);
}

}  // namespace
