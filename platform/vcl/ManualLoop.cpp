#include "platform/vcl/ManualLoop.h"

#include <chrono>

#include "platform/vcl/SendState.h"

namespace vcl {

ManualLoop::ManualLoop() : ui_(std::this_thread::get_id()), previous_(InstalledUi()) {
  SetUi(this);
}

ManualLoop::~ManualLoop() {
  Shutdown();
  {
    // A released sender still has to take the lock once more before it leaves Send.
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return inSend_ == 0; });
  }
  if (InstalledUi() == this) SetUi(previous_);
}

void ManualLoop::Post(Proc fn) {
  std::lock_guard<std::mutex> lock(mu_);
  if (shutdown_) return;
  queue_.push_back(Item{std::move(fn), nullptr});
  cv_.notify_all();
}

void ManualLoop::Send(Proc fn) {
  if (IsUiThread()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (shutdown_) return;
    }
    fn();
    return;
  }
  auto state = std::make_shared<SendState>();
  std::unique_lock<std::mutex> lock(mu_);
  if (shutdown_) return;
  queue_.push_back(Item{std::move(fn), state});
  ++inSend_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return state->done; });
  --inSend_;
  cv_.notify_all();
  if (state->error) std::rethrow_exception(state->error);
}

bool ManualLoop::IsUiThread() const {
  return std::this_thread::get_id() == ui_;
}

bool ManualLoop::RunOne(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  Item item = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  RunItem(item);
  lock.lock();
  if (item.send) {
    item.send->done = true;
    cv_.notify_all();
  }
  return true;
}

void ManualLoop::RunItem(Item& item) {
  try {
    item.fn();
  } catch (...) {
    if (item.send)
      item.send->error = std::current_exception();  // read by the sender once done is set
    else
      ReportException(std::current_exception());
  }
}

void ManualLoop::FireDueTimers() {
  for (;;) {
    Proc fn;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= now_ && (next == timers_.end() || it->second.due < next->second.due))
          next = it;
      if (next == timers_.end()) return;
      next->second.due += next->second.interval;
      fn = next->second.fn;
    }
    try {
      fn();
    } catch (...) {
      ReportException(std::current_exception());
    }
  }
}

void ManualLoop::ProcessMessages() {
  {
    std::unique_lock<std::mutex> lock(mu_);
    while (RunOne(lock)) {
    }
  }
  FireDueTimers();
  std::unique_lock<std::mutex> lock(mu_);
  while (RunOne(lock)) {
  }
}

void ManualLoop::HandleMessage() {
  std::unique_lock<std::mutex> lock(mu_);
  if (RunOne(lock)) return;
  if (!timers_.empty()) {
    auto next = timers_.begin();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.due < next->second.due) next = it;
    if (next->second.due > now_) now_ = next->second.due;
    next->second.due += next->second.interval;
    Proc fn = next->second.fn;
    lock.unlock();
    try {
      fn();
    } catch (...) {
      ReportException(std::current_exception());
    }
    return;
  }
  cv_.wait(lock, [this] { return !queue_.empty() || shutdown_ || terminated_; });
  RunOne(lock);
}

void ManualLoop::ProcessHandOvers(unsigned waitMs) {
  std::unique_lock<std::mutex> lock(mu_);
  if (queue_.empty())
    cv_.wait_for(lock, std::chrono::milliseconds(waitMs),
                 [this] { return !queue_.empty() || shutdown_; });
  while (RunOne(lock)) {
  }
}

void ManualLoop::Run() {
  while (!Terminated()) HandleMessage();
}

void ManualLoop::Terminate() {
  std::lock_guard<std::mutex> lock(mu_);
  terminated_ = true;
  cv_.notify_all();
}

bool ManualLoop::Terminated() const {
  std::lock_guard<std::mutex> lock(mu_);
  return terminated_;
}

void ManualLoop::Shutdown() {
  std::lock_guard<std::mutex> lock(mu_);
  shutdown_ = true;
  for (auto& item : queue_)
    if (item.send) item.send->done = true;
  queue_.clear();
  cv_.notify_all();
}

uint64_t ManualLoop::NowMs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return now_;
}

int ManualLoop::StartTimer(unsigned intervalMs, Proc onTick) {
  std::lock_guard<std::mutex> lock(mu_);
  unsigned interval = intervalMs > 0 ? intervalMs : 1;  // a zero interval would never let time pass
  int id = nextTimer_++;
  timers_[id] = Timer{interval, now_ + interval, std::move(onTick)};
  return id;
}

void ManualLoop::StopTimer(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  timers_.erase(id);
}

void ManualLoop::Advance(uint64_t ms) {
  uint64_t target;
  {
    std::lock_guard<std::mutex> lock(mu_);
    target = now_ + ms;
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      while (RunOne(lock)) {
      }
    }
    Proc fn;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= target &&
            (next == timers_.end() || it->second.due < next->second.due))
          next = it;
      if (next == timers_.end()) {
        now_ = target;
        break;
      }
      if (next->second.due > now_) now_ = next->second.due;
      next->second.due += next->second.interval;
      fn = next->second.fn;
    }
    try {
      fn();
    } catch (...) {
      ReportException(std::current_exception());
    }
  }
  std::unique_lock<std::mutex> lock(mu_);
  while (RunOne(lock)) {
  }
}

bool ManualLoop::PumpUntil(const std::function<bool()>& done, unsigned realTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  for (;;) {
    if (done()) return true;
    std::unique_lock<std::mutex> lock(mu_);
    if (RunOne(lock)) continue;
    if (std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      return done();
    }
    // Short slices: done() may turn true without a hand-over (a worker setting a flag).
    cv_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !queue_.empty(); });
  }
}

size_t ManualLoop::Pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.size();
}

}  // namespace vcl
