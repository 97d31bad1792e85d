// The main window's Windows side: the top-level window of class "TVlMain" with the browser panel,
// the scene's window and the notification-area icon, around the portable TVlMain.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/browser/WebBrowser_win32.h"
#include "platform/scene/win32/SceneHost.h"
#include "player/untMain.h"

class TVlMainWindow : public TVlMainHost {
 public:
  // Creates the window (hidden), its controls and the form, and runs FormCreate. Created() is
  // false when the window could not be made.
  TVlMainWindow();
  // Runs FormDestroy, then destroys the window.
  ~TVlMainWindow() override;
  TVlMainWindow(const TVlMainWindow&) = delete;
  TVlMainWindow& operator=(const TVlMainWindow&) = delete;

  bool Created() const { return form_ != nullptr; }
  // The window was closed; when that happened while it was created, it is not to be shown.
  bool Closed() const { return closed_; }
  void Show();
  HWND Window() const { return hwnd_; }

  uintptr_t Handle() override { return reinterpret_cast<uintptr_t>(hwnd_); }
  std::u16string ExeName() override;
  std::vector<uint8_t> ReadResource(const std::u16string& name) override;
  void ControlsChanged() override;
  void Close() override;
  void HideMainWindow() override;
  void ShowUpdateWindow() override;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  void AddTrayIcon();

  HWND hwnd_ = nullptr;
  HWND panel_ = nullptr;
  HFONT font_ = nullptr;
  HICON icon_ = nullptr;
  bool trayIcon_ = false;
  bool closed_ = false;
  std::unique_ptr<browser::Win32WebBrowser> browser_;
  std::unique_ptr<TVlMain> form_;
  std::unique_ptr<scene::win32::SceneHost> sceneHost_;
};

// The raw-data resource of that name in the running program; throws std::runtime_error when
// there is none.
std::vector<uint8_t> ReadProgramResource(const std::u16string& name);
