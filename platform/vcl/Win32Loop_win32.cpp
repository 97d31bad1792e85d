#include "platform/vcl/Win32Loop.h"

#include <stdexcept>

namespace vcl {

namespace {
constexpr UINT kWakeMessage = WM_APP + 0x2A1;
constexpr wchar_t kClassName[] = L"VlUiLoopWindow";
}  // namespace

// One wake-up at a time: the handler takes what is queued when it runs.
Win32Loop::Win32Loop()
    : uiThread_(GetCurrentThreadId()),
      queue_([this](std::exception_ptr e) { ReportException(e); },
             [this] {
               if (!wakePosted_) wakePosted_ = PostMessageW(hwnd_, kWakeMessage, 0, 0) != 0;
             }) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Win32Loop::WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the UI loop window class");
  hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  if (!hwnd_) throw std::runtime_error("cannot create the UI loop window");
  // A quit message left over from an earlier loop on this thread would end this one at once.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  previous_ = InstalledUi();
  SetUi(this);
}

Win32Loop::~Win32Loop() {
  Shutdown();
  keyFilter_ = nullptr;
  for (auto& t : timers_) KillTimer(hwnd_, t.first);
  timers_.clear();
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
  if (InstalledUi() == this) SetUi(previous_);
}

LRESULT CALLBACK Win32Loop::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Loop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    // No exception may unwind through the system's frames.
    try {
      if (msg == kWakeMessage) {
        self->RunHandOvers();
        return 0;
      }
      if (msg == WM_TIMER) {
        self->OnTimer(wp);
        return 0;
      }
    } catch (...) {
      self->ReportException(std::current_exception());
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void Win32Loop::Post(Proc fn) {
  queue_.Post(std::move(fn));
}

// Not SendMessage: the call goes through the same queue as posted ones, so a Post followed by a
// Send from one thread keeps its order.
void Win32Loop::Send(Proc fn) {
  queue_.Send(std::move(fn), IsUiThread());
}

Win32Loop* Win32Loop::OfThisThread() {
  auto* loop = dynamic_cast<Win32Loop*>(InstalledUi());
  return loop && loop->IsUiThread() ? loop : nullptr;
}

bool Win32Loop::IsUiThread() const {
  return GetCurrentThreadId() == uiThread_;
}

void Win32Loop::RunHandOvers() {
  std::unique_lock<std::mutex> lock(queue_.Mutex());
  wakePosted_ = false;
  // Only what was queued on entry: hand-overs posted meanwhile get a wake-up of their own, so
  // input and timers are not starved by a hand-over that keeps posting itself.
  for (size_t i = 0, n = queue_.Size(); i < n && queue_.RunOne(lock); ++i) {
  }
  if (!queue_.Empty() && !wakePosted_) wakePosted_ = PostMessageW(hwnd_, kWakeMessage, 0, 0) != 0;
}

void Win32Loop::ProcessHandOvers(unsigned waitMs) {
  std::unique_lock<std::mutex> lock(queue_.Mutex());
  queue_.WaitForCall(lock, waitMs);
  while (queue_.RunOne(lock)) {
  }
}

void Win32Loop::OnTimer(UINT_PTR id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  Proc fn = it->second;  // the tick may stop its own timer
  fn();
}

void Win32Loop::Dispatch(MSG& msg) {
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return;
  }
  try {
    if (keyFilter_ && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && keyFilter_(msg))
      return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  } catch (...) {
    ReportException(std::current_exception());
  }
}

void Win32Loop::ProcessMessages() {
  MSG msg;
  while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
}

void Win32Loop::HandleMessage() {
  MSG msg;
  BOOL r = GetMessageW(&msg, nullptr, 0, 0);
  if (r == -1) return;
  if (r == 0) {
    terminated_ = true;
    return;
  }
  Dispatch(msg);
}

void Win32Loop::Run() {
  while (!terminated_) HandleMessage();
}

void Win32Loop::Terminate() {
  // Terminated turns true when the loop takes the quit message, as with the framework's
  // application object; so no quit message is left behind for a later loop on this thread.
  PostThreadMessageW(uiThread_, WM_QUIT, 0, 0);
}

bool Win32Loop::Terminated() const {
  return terminated_;
}

void Win32Loop::Shutdown() {
  queue_.Shutdown();
}

uint64_t Win32Loop::NowMs() const {
  return GetTickCount64();
}

int Win32Loop::StartTimer(unsigned intervalMs, Proc onTick) {
  UINT_PTR id = nextTimer_++;
  if (!SetTimer(hwnd_, id, intervalMs, nullptr)) throw std::runtime_error("SetTimer failed");
  timers_[id] = std::move(onTick);
  return static_cast<int>(id);
}

void Win32Loop::StopTimer(int id) {
  if (timers_.erase(static_cast<UINT_PTR>(id))) KillTimer(hwnd_, static_cast<UINT_PTR>(id));
}

}  // namespace vcl
