#include "platform/vcl/Vcl.h"

#include <condition_variable>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vcl {

namespace {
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

struct TThread::Impl {
  std::atomic<bool> terminated{false};
  mutable std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool finished = false;
  std::thread th;
};

struct ThreadAccess {
  static void Run(TThread* t) {
    try {
      if (!t->Terminated()) t->Execute();
    } catch (...) {
      t->FatalException = std::current_exception();
    }
    if (t->OnTerminate) {
      // Raised on the UI thread while this thread waits; what escapes it belongs to the UI
      // thread's exception handler, not to this thread.
      try {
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
      t->impl_->finished = true;
      t->impl_->cv.notify_all();
      selfFree = t->FreeOnTerminate;
      if (selfFree) t->impl_->th.detach();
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
  if (!impl_->th.joinable()) return;  // never started, or self-freeing
  if (impl_->th.get_id() == std::this_thread::get_id()) {
    impl_->th.detach();  // deleted from its own Execute
    return;
  }
  Terminate();
  WaitFor();
  impl_->th.join();
}

void TThread::Start() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->started) throw std::logic_error("thread already started");
  impl_->started = true;
  impl_->th = std::thread(&ThreadAccess::Run, this);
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
  Update();
}

TTimer::~TTimer() {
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
  if (id_ && loop_ && loop_ == InstalledUi()) loop_->StopTimer(id_);
  id_ = 0;
  loop_ = nullptr;
  if (!enabled_ || interval_ == 0) return;
  loop_ = &Ui();
  id_ = loop_->StartTimer(interval_, [this] {
    auto handler = OnTimer;  // the handler may free this timer
    if (handler) handler(this);
  });
}

}  // namespace vcl
