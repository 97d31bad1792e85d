// The UI loop of the real program: the Win32 message loop of the thread that constructs it, with
// a hidden message-only window that receives hand-overs and timers. Windows only.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "platform/vcl/HandOverQueue.h"
#include "platform/vcl/Vcl.h"

namespace vcl {

class Win32Loop : public UiLoop {
 public:
  Win32Loop();  // installs itself with SetUi; the destructor uninstalls it
  ~Win32Loop() override;
  Win32Loop(const Win32Loop&) = delete;
  Win32Loop& operator=(const Win32Loop&) = delete;

  void Post(Proc fn) override;
  void Send(Proc fn) override;
  bool IsUiThread() const override;
  void ProcessMessages() override;
  void HandleMessage() override;
  void ProcessHandOvers(unsigned waitMs) override;
  void Run() override;
  // Posts WM_QUIT to the UI thread; Terminated turns true once the loop has taken it.
  void Terminate() override;
  bool Terminated() const override;
  void Shutdown() override;
  uint64_t NowMs() const override;
  int StartTimer(unsigned intervalMs, Proc onTick) override;
  void StopTimer(int id) override;

  HWND Window() const { return hwnd_; }

  // Keyboard messages go to this filter before they are translated and dispatched, as a
  // container's message loop gives them to an embedded control first; true: the message is
  // swallowed. A message hook would do the same for every message at the cost of three calls
  // into the system each (under wine, trips to its server), 20 times a second while playing.
  using KeyFilter = std::function<bool(MSG&)>;
  void SetKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }
  // The loop of the calling thread, if it is one of these.
  static Win32Loop* OfThisThread();

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void RunHandOvers();
  void OnTimer(UINT_PTR id);
  void Dispatch(MSG& msg);

  HWND hwnd_ = nullptr;
  DWORD uiThread_ = 0;
  HandOverQueue queue_;
  bool wakePosted_ = false;  // guarded by the queue's lock
  std::atomic<bool> terminated_{false};
  std::map<UINT_PTR, Proc> timers_;  // UI thread only
  UINT_PTR nextTimer_ = 1;
  KeyFilter keyFilter_;
  UiLoop* previous_ = nullptr;
};

}  // namespace vcl
