// A UI loop that a test drives: the thread that constructs it is the UI thread, its clock stands
// still until the test moves it, and hand-overs from other threads wait until the test pumps.
// Portable: it runs natively and on Windows.
#pragma once

#include <map>
#include <mutex>
#include <thread>

#include "platform/vcl/HandOverQueue.h"
#include "platform/vcl/Vcl.h"

namespace vcl {

class ManualLoop : public UiLoop {
 public:
  ManualLoop();  // installs itself with SetUi; the destructor uninstalls it
  ~ManualLoop() override;

  void Post(Proc fn) override;
  void Send(Proc fn) override;
  bool IsUiThread() const override;
  // Runs the hand-overs that are waiting (and those they post) and the timers due now.
  void ProcessMessages() override;
  // Runs one waiting hand-over; with none waiting, moves the clock to the next due timer and
  // fires it; with no timer either, waits in real time for a hand-over.
  void HandleMessage() override;
  void ProcessHandOvers(unsigned waitMs) override;
  void Run() override;
  void Terminate() override;
  bool Terminated() const override;
  void Shutdown() override;
  uint64_t NowMs() const override;
  int StartTimer(unsigned intervalMs, Proc onTick) override;
  void StopTimer(int id) override;

  // Moves the clock forward by ms, firing due timers in time order and running hand-overs
  // between them.
  void Advance(uint64_t ms);
  // Handles hand-overs as they arrive, waiting in real time for other threads, until done()
  // holds or realTimeoutMs passes. The clock does not move. Returns done().
  bool PumpUntil(const std::function<bool()>& done, unsigned realTimeoutMs = 10000);
  // Number of hand-overs waiting.
  size_t Pending() const;
  // Number of timers running: an idle program runs none.
  size_t Timers() const;
  // Number of timer ticks run so far: the wake-ups a timer would cost.
  uint64_t TimerTicks() const { return ticks_; }

 private:
  struct Timer {
    unsigned interval;
    uint64_t due;
    Proc fn;
  };
  void RunAll();
  // Takes the earliest timer due by limit (the lock held), moving the clock to it; null if none.
  Proc TakeDueTimer(uint64_t limit);
  void Fire(const Proc& fn);

  HandOverQueue queue_;  // its lock guards the timers, the clock and terminated_ too
  std::map<int, Timer> timers_;
  int nextTimer_ = 1;
  uint64_t now_ = 0;
  uint64_t ticks_ = 0;  // UI thread only
  bool terminated_ = false;
  std::thread::id ui_;
  UiLoop* previous_ = nullptr;
};

}  // namespace vcl
