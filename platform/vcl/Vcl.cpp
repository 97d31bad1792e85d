/*
 * Holds the installed-loop pointer, the exception reporter shared by all loops, a platform
 * re-entrant lock, worker threads and UI timers. Start hands ThreadAccess::Run to a NativeThread.
 * Run executes the thread, raises OnTerminate through Ui().Send, then marks the thread finished
 * under its lock, which releases WaitFor and the destructor; a self-freeing thread then deletes
 * itself. TTimer registers with the installed loop and remembers that loop, so it stops its timer
 * only on that same loop.
 */
#include "platform/vcl/Vcl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace vcl {

namespace {
// The release store in SetUi pairs with the acquire loads below, so a thread that sees the pointer
// also sees the loop fully constructed.
std::atomic<UiLoop*> g_ui{nullptr};
}  // namespace

UiLoop& Ui() {
  UiLoop* loop = g_ui.load(std::memory_order_acquire);
  if (!loop) throw std::logic_error("no UI loop installed");
  return *loop;
}

void SetUi(UiLoop* loop) {
  g_ui.store(loop, std::memory_order_release);
}

UiLoop* InstalledUi() {
  return g_ui.load(std::memory_order_acquire);
}

void UiLoop::ReportException(std::exception_ptr e) noexcept {
  if (!e || !OnException) return;
  try {
    auto handler = OnException;  // the handler may replace OnException
    handler(e);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------------

#ifdef _WIN32
struct TCriticalSection::Impl {
  CRITICAL_SECTION cs;
};
TCriticalSection::TCriticalSection() : impl_(new Impl) {
  InitializeCriticalSection(&impl_->cs);
}
TCriticalSection::~TCriticalSection() {
  DeleteCriticalSection(&impl_->cs);
}
void TCriticalSection::Enter() {
  EnterCriticalSection(&impl_->cs);
}
void TCriticalSection::Leave() {
  LeaveCriticalSection(&impl_->cs);
}
bool TCriticalSection::TryEnter() {
  return TryEnterCriticalSection(&impl_->cs) != 0;
}
#else
struct TCriticalSection::Impl {
  // A recursive mutex matches the re-entrant critical section used on Windows.
  std::recursive_mutex mu;
};
TCriticalSection::TCriticalSection() : impl_(new Impl) {}
TCriticalSection::~TCriticalSection() = default;
void TCriticalSection::Enter() {
  impl_->mu.lock();
}
void TCriticalSection::Leave() {
  impl_->mu.unlock();
}
bool TCriticalSection::TryEnter() {
  return impl_->mu.try_lock();
}
#endif

// ---------------------------------------------------------------------------------------------

// The system thread under a TThread, created with the stack reservation asked for (which
// std::thread cannot pass on).
class NativeThread {
 public:
  NativeThread() = default;
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;
  // Detaches rather than joins, so destroying a NativeThread never blocks. TThread joins the
  // thread itself before this runs.
  ~NativeThread() { Detach(); }

  void Start(void (*fn)(void*), void* arg, size_t stackSize) {
    fn_ = fn;
    arg_ = arg;
#ifdef _WIN32
    // Entry reads fn_ and arg_ through this, which is why they are set before the thread exists. A
    // stackSize of 0 passes no reservation flag, which gives the default stack.
    const uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stackSize), &Entry, this,
                                       stackSize ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, &id_);
    if (!h) throw std::system_error(errno, std::generic_category(), "thread not created");
    handle_ = reinterpret_cast<HANDLE>(h);
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // pthread_attr_setstacksize rejects sizes below PTHREAD_STACK_MIN, so a smaller request is
    // raised to it.
    if (stackSize) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    const int rc = pthread_create(&th_, &attr, &Entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "thread not created");
    joinable_ = true;
#endif
  }
  bool Joinable() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return joinable_;
#endif
  }
  bool IsCurrent() const {
#ifdef _WIN32
    return id_ == GetCurrentThreadId();
#else
    // th_ means nothing until a thread was created, hence the check on joinable_ first.
    return joinable_ && pthread_equal(th_, pthread_self());
#endif
  }
  void Join() {
    if (!Joinable()) return;
#ifdef _WIN32
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
#else
    pthread_join(th_, nullptr);
    joinable_ = false;
#endif
  }
  void Detach() {
    if (!Joinable()) return;
#ifdef _WIN32
    CloseHandle(handle_);
    handle_ = nullptr;
#else
    pthread_detach(th_);
    joinable_ = false;
#endif
  }

 private:
#ifdef _WIN32
  static unsigned __stdcall Entry(void* self) {
    auto* t = static_cast<NativeThread*>(self);
    t->fn_(t->arg_);
    return 0;
  }
  HANDLE handle_ = nullptr;
  unsigned id_ = 0;
#else
  static void* Entry(void* self) {
    auto* t = static_cast<NativeThread*>(self);
    t->fn_(t->arg_);
    return nullptr;
  }
  pthread_t th_{};
  bool joinable_ = false;
#endif
  void (*fn_)(void*) = nullptr;
  void* arg_ = nullptr;
};

struct TThread::Impl {
  std::atomic<bool> terminated{false};
  mutable std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool finished = false;
  NativeThread th;
};

struct ThreadAccess {
  static void Run(TThread* t) {
    try {
      // A thread terminated before it began skips Execute but still reaches OnTerminate below.
      if (!t->Terminated()) t->Execute();
    } catch (...) {
      t->FatalException = std::current_exception();
    }
    if (t->OnTerminate) {
      // Raised on the UI thread while this thread waits; what escapes it belongs to the UI
      // thread's exception handler, not to this thread.
      try {
        // Send blocks this worker until the handler has run on the UI thread. The outer catch
        // absorbs Ui() throwing when no loop is installed.
        Ui().Send([t] {
          try {
            t->OnTerminate(t);
          } catch (...) {
            Ui().ReportException(std::current_exception());
          }
        });
      } catch (...) {
      }
    }
    bool selfFree;
    {
      std::lock_guard<std::mutex> lock(t->impl_->mu);
      // finished is set and FreeOnTerminate is read in the same locked section that wakes WaitFor.
      t->impl_->finished = true;
      t->impl_->cv.notify_all();
      selfFree = t->FreeOnTerminate;
      // Detaching first makes the destructor see no joinable thread and return early. The delete
      // waits until the lock is let go, because it destroys that mutex.
      if (selfFree) t->impl_->th.Detach();
    }
    if (selfFree) delete t;
  }
};

TThread::TThread(bool createSuspended) : impl_(new Impl) {
  // Running at once would start Execute before the derived constructor has run; StartNew
  // starts the thread right after construction instead.
  (void)createSuspended;
}

TThread::~TThread() {
  if (!impl_->th.Joinable()) return;  // never started, or self-freeing
  if (impl_->th.IsCurrent()) {
    impl_->th.Detach();  // deleted from its own Execute
    return;
  }
  // WaitFor runs before Join because, on the UI thread, it keeps serving this worker's OnTerminate
  // Send. A plain Join there would wait on a worker blocked in Send.
  Terminate();
  WaitFor();
  impl_->th.Join();
}

void TThread::Start() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->started) throw std::logic_error("thread already started");
  // A lambda without captures converts to the plain function pointer that NativeThread takes.
  impl_->th.Start([](void* t) { ThreadAccess::Run(static_cast<TThread*>(t)); }, this, StackSize);
  // started turns true only when thread creation did not throw.
  impl_->started = true;
}

bool TThread::Started() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->started;
}

void TThread::Terminate() {
  impl_->terminated.store(true);
}

bool TThread::Terminated() const {
  return impl_->terminated.load();
}

bool TThread::Finished() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->finished;
}

void TThread::WaitFor() {
  UiLoop* ui = InstalledUi();
  // On the UI thread it polls in 2 ms slices and runs hand-overs between checks. A thread never
  // started returns at once.
  if (ui && ui->IsUiThread()) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(impl_->mu);
        if (impl_->finished || !impl_->started) return;
      }
      ui->ProcessHandOvers(2);
    }
  }
  std::unique_lock<std::mutex> lock(impl_->mu);
  // Woken by the notify_all in ThreadAccess::Run.
  impl_->cv.wait(lock, [this] { return impl_->finished || !impl_->started; });
}

void TThread::Synchronize(Proc fn) {
  Ui().Send(std::move(fn));
}

void TThread::Queue(Proc fn) {
  Ui().Post(std::move(fn));
}

// ---------------------------------------------------------------------------------------------

TTimer::TTimer() {
  // The defaults (enabled, 1000 ms) start a timer at once, so Ui() must have a loop installed, or
  // this throws.
  Update();
}

TTimer::~TTimer() {
  // The timer is stopped only on the loop it was started on, and only while that loop is still
  // installed.
  if (id_ && loop_ && loop_ == InstalledUi()) loop_->StopTimer(id_);
}

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  Update();
}

void TTimer::Update() {
  // Every change stops the timer and starts it again, so a new interval counts from the loop's
  // current time.
  if (id_ && loop_ && loop_ == InstalledUi()) loop_->StopTimer(id_);
  id_ = 0;
  loop_ = nullptr;
  // A disabled timer or a zero interval leaves no timer registered, with id_ and loop_ cleared.
  if (!enabled_ || interval_ == 0) return;
  loop_ = &Ui();
  // The tick captures this; the destructor and Update stop the timer before the TTimer is gone.
  id_ = loop_->StartTimer(interval_, [this] {
    auto handler = OnTimer;  // the handler may free this timer
    if (handler) handler(this);
  });
}

}  // namespace vcl
