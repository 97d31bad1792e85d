// The update window's Windows side: the borderless per-pixel-alpha window that shows the form's
// scene, centred on the screen and dragged by the panel, and its modal run.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/scene/win32/SceneHost.h"
#include "update/untUpdate.h"

class TfrmUpdateWindow : public TfrmUpdateHost {
 public:
  // Creates the form (its FormCreate starts the download of newFilePath) and its window, hidden.
  // owner may be null. Sets frmUpdate.
  TfrmUpdateWindow(HWND owner, const std::u16string& newFilePath);
  // Destroys the form (releasing its download) and the window; clears frmUpdate.
  ~TfrmUpdateWindow() override;
  TfrmUpdateWindow(const TfrmUpdateWindow&) = delete;
  TfrmUpdateWindow& operator=(const TfrmUpdateWindow&) = delete;

  // Shows the window with its fade-in and handles the UI loop's messages (those of every other
  // window of the program too) until the form closes or the loop is terminated; then hides it.
  // The owner is disabled meanwhile. Returns 1 when the form closed itself, 0 otherwise.
  int ShowModal();

  TfrmUpdate& Form() { return *form_; }
  HWND Handle() const { return host_ ? host_->Handle() : nullptr; }
  scene::win32::SceneHost* Host() const { return host_.get(); }

  std::vector<uint8_t> ReadResource(const std::u16string& name) override;
  void CloseWindow() override;

 private:
  HWND owner_;
  bool closed_ = false;
  std::unique_ptr<TfrmUpdate> form_;
  std::unique_ptr<scene::win32::SceneHost> host_;
};

// The main window's update step: creates the update window for newFilePath, shows it modally and
// frees it. The caller hides its own window before and closes it after.
void RunUpdateWindow(HWND owner, const std::u16string& newFilePath);
