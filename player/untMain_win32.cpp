/*
 * Builds the Windows side of the main window. TVlMainWindow registers the window and panel
 * classes, then creates the top-level window, the panel that holds the browser, the scene's child
 * window and the notification-area icon. It then builds the portable TVlMain and runs its
 * FormCreate. As TVlMainHost it turns the form's requests into system calls: ControlsChanged
 * copies the bounds and visibility of pnlWeb and dxscnMain onto the panel and the scene window,
 * and Close hides the window and ends the loop. WndProc finds the object through the window's user
 * data, set at WM_NCCREATE, and sends every exception to the loop's handler.
 */
#include "player/untMain_win32.h"

#include <shellapi.h>

#include <stdexcept>

#include "platform/scene/win32/Graphics.h"
#include "platform/vcl/Vcl.h"
#include "player/mapshare.h"
#include "update/untUpdate_win32.h"

namespace {

const wchar_t kWindowClass[] = L"TVlMain";
const wchar_t kPanelClass[] = L"TPanel";
const wchar_t kTitle[] = L"Veloro音乐盒";
const wchar_t kTrayHint[] = L"Veloro音乐盒 Beta 1";

// Reinterprets the UTF-16 buffer as wchar_t, which is also 16 bits on Windows; the pointer is
// valid only while s lives unchanged.
const wchar_t* W(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

// Exceptions must not unwind through the system's window code: they go to the loop's handler.
void HandleException() {
  vcl::Ui().ReportException(std::current_exception());
}

// Handles WM_SIZE itself; every other message gets default handling.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) {
    // The browser's host window fills the panel.
    HWND child = GetWindow(hwnd, GW_CHILD);
    if (child) MoveWindow(child, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Registers each class once per process: when GetClassInfoExW already finds the name in this
// module, it returns true and leaves that registration as it is.
bool RegisterWindowClass(HINSTANCE inst, const wchar_t* name, WNDPROC proc, HICON icon) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (GetClassInfoExW(inst, name, &wc)) return true;
  // The structure is cleared again so that nothing the failed lookup wrote into it stays.
  wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

void CreateRunMutex() {
  HANDLE h = CreateMutexW(nullptr, FALSE, W(kRunMarkerName));
  RunMutex = reinterpret_cast<uintptr_t>(h);
  // Owned when free, freed within 100 ms or abandoned; otherwise kept without owning it.
  if (h) WaitForSingleObject(h, 100);
}

void FreeRunMutex() {
  HANDLE h = reinterpret_cast<HANDLE>(RunMutex);
  ReleaseMutex(h);
  CloseHandle(h);
}

std::vector<uint8_t> ReadProgramResource(const std::u16string& name) {
  HMODULE module = GetModuleHandleW(nullptr);
  // Resource type 10 is the raw-data type (RT_RCDATA).
  HRSRC res = FindResourceW(module, W(name), MAKEINTRESOURCEW(10));
  HGLOBAL data = res ? LoadResource(module, res) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  // A missing resource, a failed load and a failed lock all end in the same exception.
  if (!bytes) {
    std::string n;
    // The name is narrowed for the message, with each unit above 0x7F turned into '?'.
    for (char16_t c : name) n += c < 0x80 ? static_cast<char>(c) : '?';
    throw std::runtime_error("resource " + n + " not found");
  }
  auto* p = static_cast<const uint8_t*>(bytes);
  // The bytes are copied out of the module's resource memory into the returned vector.
  return std::vector<uint8_t>(p, p + SizeofResource(module, res));
}

TVlMainWindow::TVlMainWindow() {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  scene::win32::StartGraphics();
  icon_ = LoadIconW(inst, L"MAINICON");
  // When either class cannot be registered, the constructor returns with form_ empty, so Created()
  // is false and wWinMain shows nothing.
  if (!RegisterWindowClass(inst, kWindowClass, &TVlMainWindow::WndProc, icon_) ||
      !RegisterWindowClass(inst, kPanelClass, &PanelProc, nullptr))
    return;

  // A sizeable window whose client area is 836 by 619, centred on the screen.
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT r{0, 0, TVlMain::kClientWidth, TVlMain::kClientHeight};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  int w = r.right - r.left, h = r.bottom - r.top;
  // For example, on a screen 1920 wide with an outer width of 852, x is (1920 - 852) / 2 = 534.
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  // this is the creation parameter; WndProc stores it at WM_NCCREATE, so messages sent during
  // creation already reach HandleMessage while form_ is still empty.
  hwnd_ = CreateWindowExW(0, kWindowClass, kTitle, style, x, y, w, h, nullptr, nullptr, inst, this);
  if (!hwnd_) return;
  // A height of -11 asks for a character height of 11 units; the window and the panel share this
  // font, and the destructor deletes it.
  font_ =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  RECT client{};
  GetClientRect(hwnd_, &client);
  panel_ = CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           client.right, client.bottom, hwnd_, nullptr, inst, nullptr);
  if (panel_) {
    SendMessageW(panel_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Without a panel, browser_ stays empty and the form gets a null browser.
    browser_ = browser::Win32WebBrowser::Create(panel_);
  }
  AddTrayIcon();

  // VlMain is set here, before the scene window exists and before FormCreate, so the form is
  // reachable as the module's global from this point on.
  form_ = std::make_unique<TVlMain>(this, browser_.get());
  VlMain = form_.get();
  sceneHost_ = scene::win32::SceneHost::CreateChild(form_->dxscnMain.Scene, hwnd_, 0, 0,
                                                    client.right, client.bottom);
  // The controls are placed for the real client size before FormCreate runs.
  form_->Resize(client.right, client.bottom);
  // An exception from FormCreate goes to the loop's handler, and the window still counts as
  // created because form_ is already set.
  try {
    form_->FormCreate(form_.get());
  } catch (...) {
    HandleException();
  }
}

TVlMainWindow::~TVlMainWindow() {
  if (form_) {
    try {
      // FormDestroy runs while the scene window, the browser and the window still exist.
      form_->FormDestroy(form_.get());
    } catch (...) {
      HandleException();
    }
  }
  if (trayIcon_) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hwnd_;
    nid.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &nid);
  }
  // The scene's window draws the form's scene, and the form unhooks itself from the browser when
  // it goes: the scene's window first, the browser last.
  sceneHost_.reset();
  form_.reset();
  browser_.reset();
  if (hwnd_) {
    // With the user data cleared, messages sent during DestroyWindow go to DefWindowProcW and
    // never to this object.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (font_) DeleteObject(font_);
}

// Closing the main window ends the loop; the window goes when the program ends.
void TVlMainWindow::Close() {
  closed_ = true;
  ShowWindow(hwnd_, SW_HIDE);
  // With no loop installed, only the hide takes effect.
  if (vcl::UiLoop* loop = vcl::InstalledUi()) loop->Terminate();
}

void TVlMainWindow::HideMainWindow() {
  ShowWindow(hwnd_, SW_HIDE);
}

// With no owner the update window gets a task bar button of its own while the main window is
// hidden.
void TVlMainWindow::ShowUpdateWindow() {
  // RunUpdateWindow receives a null owner.
  if (form_) RunUpdateWindow(nullptr, form_->NewFilePath);
}

void TVlMainWindow::Show() {
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
}

// The notification-area icon: the program's icon and hint, no menu and no handler.
void TVlMainWindow::AddTrayIcon() {
  // uID 1 together with hwnd_ names this icon, and the destructor removes the icon by the same
  // pair.
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = hwnd_;
  nid.uID = 1;
  nid.uFlags = NIF_ICON | NIF_TIP;
  nid.hIcon = icon_;
  lstrcpynW(nid.szTip, kTrayHint, ARRAYSIZE(nid.szTip));
  if (Shell_NotifyIconW(NIM_ADD, &nid)) trayIcon_ = true;
}

std::u16string TVlMainWindow::ExeName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A truncated path returns the full buffer size, so n equal to the size doubles the buffer
    // (260, then 520) and the call is tried again.
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::u16string(path.begin(), path.end());
}

std::vector<uint8_t> TVlMainWindow::ReadResource(const std::u16string& name) {
  return ReadProgramResource(name);
}

void TVlMainWindow::ControlsChanged() {
  if (!form_) return;
  const TFormControl& p = form_->pnlWeb;
  if (panel_) {
    MoveWindow(panel_, p.Left, p.Top, p.Width, p.Height, TRUE);
    // SW_SHOWNA shows the panel without activating it.
    ShowWindow(panel_, p.Visible ? SW_SHOWNA : SW_HIDE);
  }
  const TFormControl& s = form_->dxscnMain;
  if (sceneHost_) {
    sceneHost_->SetBounds(s.Left, s.Top, s.Width, s.Height);
    sceneHost_->Show(s.Visible);
  }
  // The whole client area is repainted, so the parts no control covers are cleared to the class
  // background.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

LRESULT CALLBACK TVlMainWindow::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<TVlMainWindow*>(cs->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<TVlMainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE, or after the destructor clears the user data, get
  // default handling.
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  try {
    return self->HandleMessage(msg, wp, lp);
  } catch (...) {
    HandleException();
    return 0;
  }
}

LRESULT TVlMainWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // A restarted task bar has lost every notification-area icon: ours comes back.
  static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  if (msg == taskbarCreated && taskbarCreated != 0) {
    AddTrayIcon();
    return 0;
  }
  switch (msg) {
    case WM_SIZE:
      // A minimized window reports a size of 0 by 0; skipping it keeps the last layout.
      if (form_ && wp != SIZE_MINIMIZED) form_->Resize(LOWORD(lp), HIWORD(lp));
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SHAREDATA: {
      // Also reached while a flip waits: that wait goes on dispatching the window's messages.
      TMessage m{msg, wp, lp, 0};
      if (form_) form_->WMShareData(m);
      // The value WMShareData leaves in Result goes back to the sender.
      return m.Result;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}
