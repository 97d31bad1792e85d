#include "platform/vcl/HandOverQueue.h"

#include <chrono>

namespace vcl {

HandOverQueue::HandOverQueue(Report report, Proc wake)
    : report_(std::move(report)), wake_(std::move(wake)) {}

HandOverQueue::~HandOverQueue() {
  Shutdown();
  // A released sender still has to take the lock once more before it leaves Send.
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return inSend_ == 0; });
}

void HandOverQueue::Enqueue(Item item) {
  queue_.push_back(std::move(item));
  cv_.notify_all();  // a loop may be waiting for a call
  if (wake_) wake_();
}

void HandOverQueue::Post(Proc fn) {
  std::lock_guard<std::mutex> lock(mu_);
  if (shutdown_) return;
  Enqueue(Item{std::move(fn), nullptr});
}

void HandOverQueue::Send(Proc fn, bool onUiThread) {
  if (onUiThread) {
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
  Enqueue(Item{std::move(fn), state});
  ++inSend_;
  cv_.wait(lock, [&] { return state->done; });
  --inSend_;
  cv_.notify_all();
  if (state->error) std::rethrow_exception(state->error);
}

bool HandOverQueue::RunOne(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  Item item = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  try {
    item.fn();
  } catch (...) {
    if (item.send)
      item.send->error = std::current_exception();  // read by the sender once done is set
    else
      report_(std::current_exception());
  }
  // What the call holds goes before the lock is taken again: a destructor there may hand over
  // another call or stop a timer, and both need this lock.
  item.fn = nullptr;
  lock.lock();
  if (item.send) {
    item.send->done = true;
    cv_.notify_all();
  }
  return true;
}

void HandOverQueue::WaitForCall(std::unique_lock<std::mutex>& lock, unsigned ms) {
  if (queue_.empty())
    cv_.wait_for(lock, std::chrono::milliseconds(ms),
                 [this] { return !queue_.empty() || shutdown_; });
}

void HandOverQueue::Shutdown() {
  std::deque<Item> dropped;  // freed after the lock is let go, as in RunOne
  std::lock_guard<std::mutex> lock(mu_);
  shutdown_ = true;
  for (auto& item : queue_)
    if (item.send) item.send->done = true;
  dropped.swap(queue_);
  cv_.notify_all();
}

}  // namespace vcl
