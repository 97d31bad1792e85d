// The UI thread's loop, hand-overs to it, threads, timers and locks: what the program's own code
// needs of an application framework. Two loops implement UiLoop: the Win32 message loop
// (Win32Loop) and a loop that a test pumps with a controllable clock (ManualLoop).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace vcl {

using Proc = std::function<void()>;

// The program's one UI thread. Everything that touches the engine state, a window or a control
// runs here; other threads hand work over with Post or Send.
class UiLoop {
 public:
  virtual ~UiLoop() = default;

  // Any thread. Runs fn on the UI thread later. Post and Send share one queue, so hand-overs
  // from one thread run in the order they were made.
  virtual void Post(Proc fn) = 0;
  // Any thread. Runs fn on the UI thread and waits until it has run; an exception from fn is
  // rethrown here. On the UI thread it runs fn at once. After Shutdown it returns at once
  // without running fn.
  virtual void Send(Proc fn) = 0;
  virtual bool IsUiThread() const = 0;

  // UI thread. Handles every hand-over and due timer that is waiting, then returns.
  virtual void ProcessMessages() = 0;
  // UI thread. Waits for at least one message (hand-over, timer, input) and handles it.
  virtual void HandleMessage() = 0;
  // UI thread. Runs the hand-overs that are waiting; with none, waits up to waitMs for one and
  // runs it. No timers and no input: a wait on the UI thread (TThread::WaitFor) uses it to keep
  // serving Synchronize, Queue and OnTerminate without re-entering the rest of the program.
  virtual void ProcessHandOvers(unsigned waitMs) = 0;
  // UI thread. Runs the loop until Terminate.
  virtual void Run() = 0;
  virtual void Terminate() = 0;
  virtual bool Terminated() const = 0;
  // Any thread. Later Posts are dropped and Sends return without running; pending ones are
  // released. Called when the program's loop is over for good.
  virtual void Shutdown() = 0;

  // The loop's clock in milliseconds (real time for Win32Loop, test-driven for ManualLoop).
  virtual uint64_t NowMs() const = 0;
  // UI thread. A repeating timer; onTick runs on the UI thread every intervalMs.
  virtual int StartTimer(unsigned intervalMs, Proc onTick) = 0;
  virtual void StopTimer(int id) = 0;

  // Called with every exception that escapes a hand-over, timer or message handler run by the
  // loop. Unset: the exception is dropped.
  std::function<void(std::exception_ptr)> OnException;
  // UI thread. Passes e to OnException, or drops it; an exception from OnException is dropped.
  // A window procedure must not let an exception escape into the system: it catches it and
  // reports it here.
  void ReportException(std::exception_ptr e) noexcept;
};

// The installed loop. The program entry or a test fixture installs one before anything else.
UiLoop& Ui();
void SetUi(UiLoop* loop);
// The installed loop, or null when none is.
UiLoop* InstalledUi();

// A re-entrant lock: its owning thread may enter it again.
class TCriticalSection {
 public:
  TCriticalSection();
  ~TCriticalSection();
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  void Enter();
  void Leave();
  bool TryEnter();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A worker thread with the framework's contract: created suspended or running, Start,
// Terminate/Terminated (a flag only), Synchronize and Queue to the UI thread, OnTerminate raised
// on the UI thread after Execute (the worker waits for it), and optional self-freeing.
// A thread told to terminate before it began skips Execute but still raises OnTerminate.
// Exceptions that escape Execute are caught and kept in FatalException.
class TThread {
 public:
  // With createSuspended false the thread starts once the most derived constructor has run:
  // create it through vcl::StartNew<T>(...) (or call Start yourself).
  explicit TThread(bool createSuspended);
  // A thread that is not self-freeing is told to terminate and waited for. That happens after
  // the derived parts are gone, so a derived class whose Execute uses its own members calls
  // Terminate and WaitFor in its own destructor. A thread never started just goes away.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread created suspended; a second Start throws std::logic_error.
  void Start();
  void Terminate();
  bool Terminated() const;
  // True once Start has been called (a thread created suspended is not started yet).
  bool Started() const;
  // True once Execute and OnTerminate are over.
  bool Finished() const;
  // Waits until Finished. On the UI thread it goes on running hand-overs meanwhile, so the
  // thread's Synchronize calls and OnTerminate are served. Not for a self-freeing thread.
  void WaitFor();

  bool FreeOnTerminate = false;
  // Address space reserved for the thread's stack, in bytes, set before Start; 0 takes the
  // system's default. Many threads at once fit in a 32-bit process only with small stacks.
  size_t StackSize = 0;
  std::function<void(TThread* sender)> OnTerminate;
  std::exception_ptr FatalException;

 protected:
  virtual void Execute() = 0;
  void Synchronize(Proc fn);
  void Queue(Proc fn);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct ThreadAccess;
};

// Constructs a T (derived from TThread, created not suspended) and starts it.
template <class T, class... Args>
T* StartNew(Args&&... args) {
  T* t = new T(std::forward<Args>(args)...);
  t->Start();
  return t;
}

// A repeating UI-thread timer. Enabled with a 1000 ms interval when created, like the framework's.
class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);

  std::function<void(TTimer* sender)> OnTimer;

 private:
  void Update();
  unsigned interval_ = 1000;
  bool enabled_ = true;
  int id_ = 0;
  UiLoop* loop_ = nullptr;  // the loop that id_ belongs to
};

}  // namespace vcl
