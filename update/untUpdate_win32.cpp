/*
 * Creates the update form and its layered window, then runs a modal message loop until the form
 * calls CloseWindow or the UI loop terminates. CloseWindow sets closed_ and posts a null message
 * so the waiting loop rechecks it. Teardown frees the window before the form.
 */
#include "update/untUpdate_win32.h"

#include <stdexcept>

#include "platform/scene/win32/Graphics.h"
#include "platform/vcl/Vcl.h"

TfrmUpdateWindow::TfrmUpdateWindow(HWND owner, const std::u16string& newFilePath) : owner_(owner) {
  scene::win32::StartGraphics();
  form_ = std::make_unique<TfrmUpdate>(this, newFilePath);
  frmUpdate = form_.get();
  // CreateLayered may give null; later uses check host_, and ShowModal then returns 0 without
  // looping.
  host_ = scene::win32::SceneHost::CreateLayered(form_->dxScene1, owner, TfrmUpdate::kClientWidth,
                                                 TfrmUpdate::kClientHeight);
  // Alt+F4 closes the window like its close button; the update does not go on then.
  if (host_) host_->OnClose = [this] { form_->Close(); };
}

TfrmUpdateWindow::~TfrmUpdateWindow() {
  // Clears the global only while it still names this form.
  if (frmUpdate == form_.get()) frmUpdate = nullptr;
  host_.reset();  // before the scene it shows
  form_.reset();
}

int TfrmUpdateWindow::ShowModal() {
  if (!host_) return 0;
  // Only an owner this call disabled is re-enabled afterwards.
  bool ownerEnabled = owner_ && IsWindowEnabled(owner_);
  if (ownerEnabled) EnableWindow(owner_, FALSE);
  host_->Show(true);
  SetForegroundWindow(host_->Handle());
  form_->Loaded();
  vcl::UiLoop& ui = vcl::Ui();
  while (!closed_ && !ui.Terminated()) ui.HandleMessage();
  if (ownerEnabled) EnableWindow(owner_, TRUE);
  host_->Show(false);
  // closed_ is set only through CloseWindow, so a terminated UI loop gives 0.
  return closed_ ? 1 : 0;
}

std::vector<uint8_t> TfrmUpdateWindow::ReadResource(const std::u16string& name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(module, reinterpret_cast<const wchar_t*>(name.c_str()),
                            MAKEINTRESOURCEW(10));  // raw data
  HGLOBAL data = res ? LoadResource(module, res) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) throw std::runtime_error("resource not found");
  auto* p = static_cast<const uint8_t*>(bytes);
  return std::vector<uint8_t>(p, p + SizeofResource(module, res));
}

void TfrmUpdateWindow::CloseWindow() {
  closed_ = true;
  // Wakes the modal loop, which may be waiting for a message.
  if (host_) PostMessageW(host_->Handle(), WM_NULL, 0, 0);
}

void RunUpdateWindow(HWND owner, const std::u16string& newFilePath) {
  TfrmUpdateWindow window(owner, newFilePath);
  window.ShowModal();
}
