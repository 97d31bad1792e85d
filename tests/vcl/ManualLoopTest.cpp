/*
 * Exercises ManualLoop, a UI loop whose clock moves only when Advance or HandleMessage moves it.
 * Constructing a loop installs it as vcl::Ui() until it is destroyed, and the previous loop then
 * comes back. Post queues hand-overs that ProcessMessages runs in order. Send runs at once on the
 * UI thread, but from a worker it blocks until the UI thread has run it, and it rethrows to the
 * sender. Exceptions escaping posts and timers go to OnException. Timers, Shutdown, the loop's
 * lifetime and TCriticalSection's re-entry are covered as well.
 */
#include "platform/vcl/ManualLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class ManualLoopTest : public ::testing::Test {
 protected:
  vcl::ManualLoop loop;
  std::vector<std::string> log;  // UI thread only
};

TEST_F(ManualLoopTest, InstallsItselfAndRestoresThePreviousLoop) {
  EXPECT_EQ(&vcl::Ui(), &loop);
  {
    vcl::ManualLoop inner;
    EXPECT_EQ(&vcl::Ui(), &inner);
  }
  EXPECT_EQ(&vcl::Ui(), &loop);
}

TEST_F(ManualLoopTest, PostsRunInOrderWithThoseTheyPost) {
  loop.Post([&] {
    log.push_back("a");
    loop.Post([&] { log.push_back("c"); });
  });
  loop.Post([&] { log.push_back("b"); });
  // The nested post of "c" is not counted yet, because it is queued only when "a" runs. The same
  // ProcessMessages call still reaches it, after "b".
  EXPECT_EQ(loop.Pending(), 2u);
  EXPECT_TRUE(log.empty());
  loop.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(loop.Pending(), 0u);
}

TEST_F(ManualLoopTest, SendOnTheUiThreadRunsAtOnce) {
  loop.Post([&] { log.push_back("posted"); });
  // Send on the UI thread does not drain the queue first, so the earlier post stays queued and
  // only "sent" is logged.
  loop.Send([&] { log.push_back("sent"); });
  EXPECT_EQ(log, (std::vector<std::string>{"sent"}));
  // Because the function runs at once, its exception reaches the caller directly.
  EXPECT_THROW(loop.Send([] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST_F(ManualLoopTest, SendFromAWorkerWaitsUntilTheUiThreadRanIt) {
  std::atomic<bool> returned{false};
  bool ranOnUi = false;
  std::thread worker([&] {
    loop.Send([&] { ranOnUi = loop.IsUiThread(); });
    returned = true;
  });
  // PumpUntil serves the queue on this thread until the predicate holds. It returns true once the
  // worker's Send was served and has returned. The join then orders the plain bool read after it.
  EXPECT_TRUE(loop.PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(ranOnUi);
}

TEST_F(ManualLoopTest, SendRethrowsToTheSenderWhatTheFunctionThrew) {
  std::string caught;
  std::atomic<bool> returned{false};
  bool handlerCalled = false;
  loop.OnException = [&](std::exception_ptr) { handlerCalled = true; };
  std::thread worker([&] {
    try {
      loop.Send([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    returned = true;
  });
  EXPECT_TRUE(loop.PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(caught, "refused");
  // OnException is set only to show that it is not used: an exception from Send goes back to the
  // sender and nowhere else.
  EXPECT_FALSE(handlerCalled);
}

TEST_F(ManualLoopTest, PostThenSendFromOneThreadKeepTheirOrder) {
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    loop.Post([&] { log.push_back("report"); });
    loop.Send([&] { log.push_back("completion"); });
    returned = true;
  });
  // Nothing runs until the test pumps, so both are queued by the time it does.
  while (loop.Pending() < 2) std::this_thread::yield();
  // ProcessMessages runs the post and then the send in the order the worker queued them. PumpUntil
  // then waits for the worker to see Send return.
  loop.ProcessMessages();
  EXPECT_TRUE(loop.PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(log, (std::vector<std::string>{"report", "completion"}));
}

TEST_F(ManualLoopTest, ExceptionsEscapingPostsAndTimersGoToOnException) {
  std::vector<std::string> seen;
  loop.OnException = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      seen.push_back(ex.what());
    }
  };
  loop.Post([] { throw std::runtime_error("posted"); });
  loop.Post([&] { log.push_back("next"); });
  // The timer's exception also reaches OnException. With an interval of 10, Advance(10) fires it
  // exactly once before it is stopped.
  int id = loop.StartTimer(10, [] { throw std::runtime_error("tick"); });
  loop.Advance(10);
  loop.StopTimer(id);
  EXPECT_EQ(seen, (std::vector<std::string>{"posted", "tick"}));
  // The throwing post does not keep the post after it from running.
  EXPECT_EQ(log, (std::vector<std::string>{"next"}));

  loop.OnException = nullptr;  // unset: dropped
  loop.Post([] { throw std::runtime_error("dropped"); });
  EXPECT_NO_THROW(loop.ProcessMessages());
}

TEST_F(ManualLoopTest, AdvanceFiresTimersInDueOrderAndReArmsFromTheDueTime) {
  std::vector<std::pair<std::string, uint64_t>> fired;
  int fast = loop.StartTimer(50, [&] { fired.push_back({"fast", loop.NowMs()}); });
  loop.StartTimer(80, [&] { fired.push_back({"slow", loop.NowMs()}); });
  // Each timer re-arms from its due time, and fires interleave by due time. Fast fires at 50, 100,
  // 150 and 200, and slow at 80 and 160; slow's next due time, 240, lies past the end.
  loop.Advance(200);
  EXPECT_EQ(loop.NowMs(), 200u);
  std::vector<std::pair<std::string, uint64_t>> expected = {
      {"fast", 50}, {"slow", 80}, {"fast", 100}, {"fast", 150}, {"slow", 160}, {"fast", 200}};
  EXPECT_EQ(fired, expected);

  fired.clear();
  loop.StopTimer(fast);
  loop.Advance(100);  // slow at 240
  EXPECT_EQ(fired, (std::vector<std::pair<std::string, uint64_t>>{{"slow", 240}}));
}

TEST_F(ManualLoopTest, AFiftyMillisecondTimerFiresFourTimesInTwoHundred) {
  int ticks = 0;
  int id = loop.StartTimer(50, [&] { ++ticks; });
  // At 199 the ticks due at 50, 100 and 150 have fired. The tick due at 200 needs the last
  // millisecond.
  loop.Advance(199);
  EXPECT_EQ(ticks, 3);
  loop.Advance(1);
  EXPECT_EQ(ticks, 4);

  // Stopped and started again: the interval counts from the new start.
  loop.StopTimer(id);
  loop.Advance(30);
  EXPECT_EQ(ticks, 4);
  // Started at 230, the new timer is due at 280, so 49 ms later it has not fired yet.
  loop.StartTimer(50, [&] { ++ticks; });
  loop.Advance(49);
  EXPECT_EQ(ticks, 4);
  loop.Advance(1);
  EXPECT_EQ(ticks, 5);
}

TEST_F(ManualLoopTest, HandOversRunBetweenTimersDuringAdvance) {
  int id = loop.StartTimer(50, [&] {
    log.push_back("tick@" + std::to_string(loop.NowMs()));
    loop.Post([&] { log.push_back("after@" + std::to_string(loop.NowMs())); });
  });
  // Advance runs the hand-overs a tick posts before it moves the clock to the next due time. That
  // is why each "after" entry sees the same time as its tick.
  loop.Advance(100);
  loop.StopTimer(id);
  EXPECT_EQ(log, (std::vector<std::string>{"tick@50", "after@50", "tick@100", "after@100"}));
}

TEST_F(ManualLoopTest, ATimerStoppingItselfFiresOnce) {
  int ticks = 0;
  int id = 0;
  id = loop.StartTimer(10, [&] {
    ++ticks;
    // Stopping its own id inside the callback keeps the timer from re-arming. id is captured by
    // reference, so it holds the value StartTimer returned.
    loop.StopTimer(id);
  });
  loop.Advance(100);
  EXPECT_EQ(ticks, 1);
}

TEST_F(ManualLoopTest, HandleMessageRunsAHandOverFirstThenMovesTheClockToTheNextTimer) {
  loop.StartTimer(500, [&] { log.push_back("tick@" + std::to_string(loop.NowMs())); });
  loop.Post([&] { log.push_back("posted"); });
  // With a hand-over waiting, HandleMessage runs it and leaves the clock at 0. With none waiting,
  // each call moves the clock to the next timer's due time and fires that timer.
  loop.HandleMessage();
  EXPECT_EQ(log, (std::vector<std::string>{"posted"}));
  EXPECT_EQ(loop.NowMs(), 0u);
  loop.HandleMessage();
  loop.HandleMessage();
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "tick@500", "tick@1000"}));
}

TEST_F(ManualLoopTest, AWaitLoopOnHandleMessageEndsWithoutSleeping) {
  // An animation wait: handle messages until the animation's timer says it has ended.
  bool ended = false;
  int id = loop.StartTimer(16, [&] { ended = loop.NowMs() >= 500; });
  while (!ended) loop.HandleMessage();
  loop.StopTimer(id);
  // Ticks come at multiples of 16, and the first at or past 500 is 512 (32 × 16). No real time
  // passes while the loop runs.
  EXPECT_EQ(loop.NowMs(), 512u);
}

TEST_F(ManualLoopTest, HandleMessageWaitsInRealTimeForAWorker) {
  std::thread worker([&] { loop.Post([&] { log.push_back("late"); }); });
  // Nothing is queued and no timer is running, so HandleMessage blocks in real time until the
  // worker's post arrives, then runs it.
  loop.HandleMessage();
  worker.join();
  EXPECT_EQ(log, (std::vector<std::string>{"late"}));
}

TEST_F(ManualLoopTest, RunEndsOnTerminate) {
  loop.Post([&] { log.push_back("a"); });
  loop.Post([&] { loop.Terminate(); });
  loop.Post([&] { log.push_back("b"); });
  // Run handles messages until Terminate. The post queued after Terminate is left unrun.
  loop.Run();
  EXPECT_TRUE(loop.Terminated());
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST_F(ManualLoopTest, ShutdownReleasesABlockedSendWithoutRunningIt) {
  std::atomic<bool> returned{false};
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    loop.Send([&] { ran = true; });
    returned = true;
  });
  while (loop.Pending() < 1) std::this_thread::yield();
  // Shutdown releases the worker's blocked Send without running its function.
  loop.Shutdown();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(ran);

  // Afterwards posts are dropped and sends return at once, on any thread.
  loop.Post([&] { ran = true; });
  loop.Send([&] { ran = true; });
  std::thread([&] { loop.Send([&] { ran = true; }); }).join();
  loop.ProcessMessages();
  EXPECT_EQ(loop.Pending(), 0u);
  EXPECT_FALSE(ran);
}

// Freed when the last hand-over that holds it goes; a call posted from a destructor, like a timer
// freed there, needs the loop's lock.
class PostsWhenFreed {
 public:
  explicit PostsWhenFreed(std::vector<std::string>& log) : log_(log) {}
  // The lambda captures the log's address rather than this, because the object is already gone
  // when the post runs.
  ~PostsWhenFreed() {
    std::vector<std::string>* log = &log_;
    vcl::Ui().Post([log] { log->push_back("posted when freed"); });
  }

 private:
  std::vector<std::string>& log_;
};

TEST_F(ManualLoopTest, AHandOverIsFreedOutsideTheLoopsLockWhenRunOrDropped) {
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped by Shutdown" : "run");
    log.clear();
    vcl::ManualLoop inner;
    auto timer = std::make_shared<vcl::TTimer>();  // stops its timer when freed
    auto poster = std::make_shared<PostsWhenFreed>(log);
    // Once the locals are reset, the post holds the only references to the timer and the poster.
    // Both are then freed only when the hand-over is run or dropped.
    inner.Post([this, timer, poster] { log.push_back("ran"); });
    timer.reset();
    poster.reset();
    if (dropped) {
      inner.Shutdown();
      // When the hand-over is dropped, its lambda never runs, and the poster's post made during
      // Shutdown is dropped too, so nothing is logged.
      EXPECT_TRUE(log.empty());
    } else {
      inner.ProcessMessages();
      // When the hand-over runs, the freed poster's post lands behind it, and the same
      // ProcessMessages call handles that post as well.
      EXPECT_EQ(log, (std::vector<std::string>{"ran", "posted when freed"}));
    }
    EXPECT_EQ(inner.Pending(), 0u);
  }
}

TEST_F(ManualLoopTest, PumpUntilGivesUpAfterItsTimeout) {
  // The second argument is the timeout. A predicate that never holds makes PumpUntil return false
  // once the timeout ends.
  EXPECT_FALSE(loop.PumpUntil([] { return false; }, 20));
}

TEST(ManualLoopLifetime, DestroyingTheLoopReleasesABlockedSender) {
  std::atomic<bool> returned{false};
  std::thread worker;
  {
    // Leaving the scope destroys the loop while the worker still waits in Send. Destruction must
    // let that Send return, or the join would hang.
    vcl::ManualLoop loop;
    worker = std::thread([&] {
      loop.Send([] {});
      returned = true;
    });
    while (loop.Pending() < 1) std::this_thread::yield();
  }
  worker.join();
  EXPECT_TRUE(returned);
}

TEST(CriticalSection, IsReEnteredByItsOwnerAndKeepsOthersOut) {
  vcl::TCriticalSection cs;
  cs.Enter();
  // The owner may enter again, and each successful entry needs its own Leave. That is why two
  // Leaves come before another thread can get in.
  EXPECT_TRUE(cs.TryEnter());
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  cs.Leave();
  cs.Leave();
  std::thread([&] {
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

}  // namespace
