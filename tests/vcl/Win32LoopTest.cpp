/*
 * Runs hand-overs, exceptions, timers and a thread against Win32Loop, which drives a real message
 * loop with a real clock. Each test ends the loop by calling Terminate from a hand-over, a timer
 * or OnTerminate. RunWithWatchdog bounds Run with a timer, so a missed Terminate fails the test
 * instead of hanging it.
 */
#include "platform/vcl/Win32Loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class Win32LoopTest : public ::testing::Test {
 protected:
  // A run that never ends would hang the test: stop it after a while whatever happens.
  void RunWithWatchdog(unsigned ms = 10000) {
    int id = loop.StartTimer(ms, [this] {
      timedOut = true;
      loop.Terminate();
    });
    loop.Run();
    // The watchdog is stopped so that it cannot fire later.
    loop.StopTimer(id);
    // A watchdog that fired means the test's own Terminate never came.
    EXPECT_FALSE(timedOut);
  }

  vcl::Win32Loop loop;
  bool timedOut = false;
  std::vector<std::string> log;  // UI thread only
};

TEST_F(Win32LoopTest, HandOversFromAWorkerRunInOrderOnTheUiThreadDuringRun) {
  EXPECT_EQ(&vcl::Ui(), &loop);
  std::atomic<bool> sendReturned{false};
  bool onUi = true;
  std::thread worker([&] {
    loop.Post([&] {
      onUi = onUi && loop.IsUiThread();
      log.push_back("posted");
    });
    loop.Send([&] {
      onUi = onUi && loop.IsUiThread();
      log.push_back("sent");
    });
    sendReturned = true;
    loop.Post([&] {
      log.push_back("last");
      loop.Terminate();
    });
  });
  RunWithWatchdog();
  worker.join();
  EXPECT_TRUE(sendReturned);
  EXPECT_TRUE(onUi);
  EXPECT_TRUE(loop.Terminated());
  // The worker's post, send and final post arrive in that order. Send returns only after the UI
  // thread has run its function.
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "sent", "last"}));
}

TEST_F(Win32LoopTest, SendRethrowsToTheWorkerAndPostedExceptionsReachOnException) {
  std::vector<std::string> seen;
  loop.OnException = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      seen.push_back(ex.what());
    }
  };
  std::string caught;
  std::thread worker([&] {
    loop.Post([] { throw std::runtime_error("posted"); });
    try {
      loop.Send([] { throw std::runtime_error("sent"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    loop.Post([&] { loop.Terminate(); });
  });
  RunWithWatchdog();
  worker.join();
  EXPECT_EQ(caught, "sent");
  // Only the posted exception reaches OnException; the one from Send goes back to the worker.
  EXPECT_EQ(seen, (std::vector<std::string>{"posted"}));
}

TEST_F(Win32LoopTest, ATimerFiresAFewTimesUntilTerminate) {
  vcl::TTimer timer;
  timer.SetInterval(10);
  int ticks = 0;
  uint64_t start = loop.NowMs();
  timer.OnTimer = [&](vcl::TTimer* sender) {
    EXPECT_EQ(sender, &timer);
    if (++ticks == 3) {
      sender->SetEnabled(false);
      loop.Terminate();
    }
  };
  RunWithWatchdog();
  EXPECT_EQ(ticks, 3);
  // The clock is real here, so three ticks of a 10 ms timer leave at least 20 ms elapsed since
  // start.
  EXPECT_GE(loop.NowMs() - start, 20u);
}

TEST_F(Win32LoopTest, AThreadsOnTerminateRunsOnTheUiThread) {
  class Worker : public vcl::TThread {
   public:
    Worker() : TThread(true) {}
    std::atomic<bool> synced{false};

   protected:
    void Execute() override {
      Synchronize([this] { synced = true; });
    }
  };
  auto* t = new Worker;
  bool onUi = false;
  t->OnTerminate = [&](vcl::TThread*) {
    onUi = loop.IsUiThread();
    loop.Terminate();
  };
  t->Start();
  RunWithWatchdog();
  // OnTerminate already ran inside Run; WaitFor then waits for the worker to finish.
  t->WaitFor();
  EXPECT_TRUE(t->synced);
  EXPECT_TRUE(onUi);
  delete t;
}

TEST_F(Win32LoopTest, ProcessMessagesHandlesWhatIsWaitingAndReturns) {
  loop.Post([&] { log.push_back("a"); });
  loop.Post([&] { log.push_back("b"); });
  loop.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(loop.Terminated());
}

TEST(Win32LoopShutdown, ReleasesABlockedSend) {
  std::atomic<bool> ran{false};
  std::thread worker;
  {
    vcl::Win32Loop loop;
    worker = std::thread([&] { loop.Send([&] { ran = true; }); });
    Sleep(20);  // nothing pumps, so the send waits in the queue (or comes after the shutdown)
    // Shutdown releases the Send without running its function, whether the Send was already queued
    // or arrives afterwards.
    loop.Shutdown();
    worker.join();
  }
  EXPECT_FALSE(ran);
}

}  // namespace
