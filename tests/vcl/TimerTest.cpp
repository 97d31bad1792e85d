/*
 * Tests TTimer on a ManualLoop whose clock moves only through Advance, so every tick count is
 * exact. A new timer starts enabled with a 1000 ms interval. Changing the interval or re-enabling
 * the timer counts from that moment. An interval of 0, a missing handler or a freed timer produces
 * no calls.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/ManualLoop.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  vcl::ManualLoop loop;
};

TEST_F(TimerTest, StartsEnabledWithOneSecond) {
  vcl::TTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  int ticks = 0;
  timer.OnTimer = [&](vcl::TTimer* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  loop.Advance(2500);
  // Ticks come at 1000 and 2000; at 2500 the clock is short of the third.
  EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, ChangingTheIntervalReArmsFromNow) {
  vcl::TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&](vcl::TTimer*) { ++ticks; };
  loop.Advance(30);
  timer.SetInterval(50);
  loop.Advance(49);
  EXPECT_EQ(ticks, 0);
  loop.Advance(1);
  EXPECT_EQ(ticks, 1);
  loop.Advance(150);
  // Set at 30, the timer fires at 80, 130, 180 and 230, which is four ticks by 230.
  EXPECT_EQ(ticks, 4);
}

TEST_F(TimerTest, DisablingStopsAndEnablingReArms) {
  vcl::TTimer timer;
  timer.SetInterval(50);
  int ticks = 0;
  timer.OnTimer = [&](vcl::TTimer*) { ++ticks; };
  loop.Advance(100);
  EXPECT_EQ(ticks, 2);
  timer.SetEnabled(false);
  loop.Advance(500);
  EXPECT_EQ(ticks, 2);
  loop.Advance(20);
  // Re-enabled at 620, the timer counts from there and fires at 670.
  timer.SetEnabled(true);
  loop.Advance(49);
  EXPECT_EQ(ticks, 2);
  loop.Advance(1);
  EXPECT_EQ(ticks, 3);
}

TEST_F(TimerTest, ZeroIntervalNeverFires) {
  vcl::TTimer timer;
  timer.SetInterval(0);
  int ticks = 0;
  timer.OnTimer = [&](vcl::TTimer*) { ++ticks; };
  loop.Advance(5000);
  EXPECT_EQ(ticks, 0);
}

TEST_F(TimerTest, WithoutAHandlerTicksDoNothingAndAFreedTimerStops) {
  auto timer = std::make_unique<vcl::TTimer>();
  timer->SetInterval(50);
  loop.Advance(100);
  int ticks = 0;
  timer->OnTimer = [&](vcl::TTimer*) { ++ticks; };
  loop.Advance(50);
  EXPECT_EQ(ticks, 1);
  timer.reset();
  loop.Advance(500);
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, ATimerMayFreeItselfInItsOwnHandler) {
  auto* timer = new vcl::TTimer;
  timer->SetInterval(10);
  int ticks = 0;
  timer->OnTimer = [&](vcl::TTimer* sender) {
    ++ticks;
    // Deleting itself in OnTimer stops it, so no later due time fires.
    delete sender;
  };
  loop.Advance(100);
  EXPECT_EQ(ticks, 1);
}

}  // namespace
