/*
 * Runs hand-overs through the HandOverQueue and keeps its own timer map and clock under that
 * queue's lock. Every pump takes the lock and runs calls with RunOne, which lets the lock go while
 * a call runs. Timers are chosen by TakeDueTimer with the lock held, and they fire only after the
 * lock is released, so a tick can start or stop timers. The methods differ in how far the clock
 * may move and whether they wait in real time.
 */
#include "platform/vcl/ManualLoop.h"

#include <chrono>

namespace vcl {

namespace {
using Lock = std::unique_lock<std::mutex>;
}

// No wake callback is passed: waits here sleep on the queue's condition variable, which Enqueue
// notifies. previous_ is read before SetUi so the destructor can put it back.
ManualLoop::ManualLoop()
    : queue_([this](std::exception_ptr e) { ReportException(e); }),
      ui_(std::this_thread::get_id()),
      previous_(InstalledUi()) {
  SetUi(this);
}

ManualLoop::~ManualLoop() {
  Shutdown();
  // The earlier loop comes back only if this one is still installed, so a loop installed later
  // stays in place.
  if (InstalledUi() == this) SetUi(previous_);
}

void ManualLoop::Post(Proc fn) {
  queue_.Post(std::move(fn));
}

void ManualLoop::Send(Proc fn) {
  queue_.Send(std::move(fn), IsUiThread());
}

bool ManualLoop::IsUiThread() const {
  return std::this_thread::get_id() == ui_;
}

void ManualLoop::RunAll() {
  Lock lock(queue_.Mutex());
  while (queue_.RunOne(lock)) {
  }
}

// The earliest due time wins. On a tie the lowest id wins, because the map runs in id order and
// only a strictly earlier time replaces next. With timers due at 10 and 5 and a limit of 8, the
// one at 5 is taken, the clock moves to 5 and that timer's next due is 5 plus its interval.
Proc ManualLoop::TakeDueTimer(uint64_t limit) {
  auto next = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it)
    if (it->second.due <= limit && (next == timers_.end() || it->second.due < next->second.due))
      next = it;
  if (next == timers_.end()) return nullptr;
  // The clock never moves back: a timer already overdue fires at the current time.
  if (next->second.due > now_) now_ = next->second.due;
  next->second.due += next->second.interval;
  return next->second.fn;  // a copy: the tick may stop its own timer
}

void ManualLoop::Fire(const Proc& fn) {
  ++ticks_;
  try {
    fn();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

void ManualLoop::ProcessMessages() {
  RunAll();
  for (;;) {
    Proc fn;
    {
      Lock lock(queue_.Mutex());
      // The limit is the current time, so only overdue timers fire. Each firing moves a timer on
      // by at least 1 ms, so the loop ends.
      fn = TakeDueTimer(now_);
    }
    if (!fn) break;
    Fire(fn);
  }
  RunAll();
}

void ManualLoop::HandleMessage() {
  Lock lock(queue_.Mutex());
  if (queue_.RunOne(lock)) return;
  // The limit is unbounded, so the clock jumps to the next timer, however far away it is.
  if (Proc fn = TakeDueTimer(UINT64_MAX)) {
    lock.unlock();
    Fire(fn);
    return;
  }
  // Woken by a queued call, by Shutdown or by Terminate. In the last two cases RunOne below finds
  // nothing to run and returns false.
  queue_.Cond().wait(lock,
                     [this] { return !queue_.Empty() || queue_.IsShutDown() || terminated_; });
  queue_.RunOne(lock);
}

void ManualLoop::ProcessHandOvers(unsigned waitMs) {
  Lock lock(queue_.Mutex());
  queue_.WaitForCall(lock, waitMs);
  while (queue_.RunOne(lock)) {
  }
}

void ManualLoop::Run() {
  while (!Terminated()) HandleMessage();
}

void ManualLoop::Terminate() {
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  terminated_ = true;
  queue_.Cond().notify_all();
}

bool ManualLoop::Terminated() const {
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  return terminated_;
}

void ManualLoop::Shutdown() {
  queue_.Shutdown();
}

uint64_t ManualLoop::NowMs() const {
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  return now_;
}

int ManualLoop::StartTimer(unsigned intervalMs, Proc onTick) {
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  unsigned interval = intervalMs > 0 ? intervalMs : 1;  // a zero interval would never let time pass
  int id = nextTimer_++;
  timers_[id] = Timer{interval, now_ + interval, std::move(onTick)};
  return id;
}

void ManualLoop::StopTimer(int id) {
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  timers_.erase(id);
}

void ManualLoop::Advance(uint64_t ms) {
  uint64_t target;
  {
    std::lock_guard<std::mutex> lock(queue_.Mutex());
    // The target is fixed once. Timers are then taken up to it in time order, with the calls they
    // queue run between firings.
    target = now_ + ms;
  }
  for (;;) {
    RunAll();
    Proc fn;
    {
      Lock lock(queue_.Mutex());
      fn = TakeDueTimer(target);
      if (!fn) {
        // The clock reaches the target only once no timer is due by then. For example, with the
        // clock at 0 and a 30 ms timer, Advance(100) fires at 30, 60 and 90, then leaves the clock
        // at 100 with the next tick due at 120.
        now_ = target;
        break;
      }
    }
    Fire(fn);
  }
  RunAll();
}

bool ManualLoop::PumpUntil(const std::function<bool()>& done, unsigned realTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  for (;;) {
    if (done()) return true;
    Lock lock(queue_.Mutex());
    // continue checks done() again after each call.
    if (queue_.RunOne(lock)) continue;
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      // The deadline is in real time. done() gets one last check without the lock.
      return done();
    }
    // Short slices: done() may turn true without a hand-over (a worker setting a flag).
    queue_.WaitForCall(lock, 2);
  }
}

size_t ManualLoop::Pending() const {
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  return queue_.Size();
}

size_t ManualLoop::Timers() const {
  std::lock_guard<std::mutex> lock(queue_.Mutex());
  return timers_.size();
}

}  // namespace vcl
