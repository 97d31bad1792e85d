// The hand-over queue both UI loops share: posted and sent calls wait in one FIFO, so a Post
// followed by a Send from one thread keep their order; a sender blocks until its call has run on
// the UI thread (and gets its exception), or until Shutdown releases it.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace vcl {

class HandOverQueue {
 public:
  using Proc = std::function<void()>;
  using Report = std::function<void(std::exception_ptr)>;
  // report gets what a posted call throws (a sent call's exception goes back to its sender).
  // wake runs with the lock held each time a call is queued: the loop's cue to come and run it.
  explicit HandOverQueue(Report report, Proc wake = nullptr);
  ~HandOverQueue();  // shuts down and waits until every released sender has left Send
  HandOverQueue(const HandOverQueue&) = delete;
  HandOverQueue& operator=(const HandOverQueue&) = delete;

  // The loop may guard its own state with this lock; the calls below that take a unique_lock
  // expect it held.
  std::mutex& Mutex() const { return mu_; }
  std::condition_variable& Cond() { return cv_; }

  void Post(Proc fn);
  // On the UI thread the call runs at once; from any other it waits its turn in the queue.
  void Send(Proc fn, bool onUiThread);
  // Runs the first waiting call with the lock released meanwhile; false when none waits.
  bool RunOne(std::unique_lock<std::mutex>& lock);
  // Waits up to ms for a call when none waits.
  void WaitForCall(std::unique_lock<std::mutex>& lock, unsigned ms);
  bool Empty() const { return queue_.empty(); }  // lock held
  size_t Size() const { return queue_.size(); }  // lock held
  bool IsShutDown() const { return shutdown_; }  // lock held
  // Drops what waits, releases the senders and refuses later calls.
  void Shutdown();

 private:
  struct SendState {
    bool done = false;  // run, or released by Shutdown
    std::exception_ptr error;
  };
  struct Item {
    Proc fn;
    std::shared_ptr<SendState> send;  // set for Send
  };
  void Enqueue(Item item);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  Report report_;
  Proc wake_;
  bool shutdown_ = false;
  int inSend_ = 0;  // threads blocked in Send
};

}  // namespace vcl
