/*
 * Shows a scene in a Win32 window, either a child of another window or a layered popup that
 * carries its own alpha. The constructor pairs a GdiRasterizer with a SceneRenderer and chains the
 * scene's OnChange so that each burst of changes posts one private draw message. Resize keeps a
 * top-down 32-bit DIB, selected into a memory DC, as the renderer's frame. DrawNow renders damage
 * into that frame and presents it: a child window invalidates the damaged rects and WM_PAINT blits
 * them, while a layered window is pushed whole with UpdateLayeredWindow. Mouse messages go to the
 * pressed layer while a press lasts, otherwise to the hovered layer, whose objects' hints drive a
 * single tooltip.
 */
#include "platform/scene/win32/SceneHost.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cmath>

#include "platform/scene/win32/GdiRasterizer.h"
#include "platform/vcl/Vcl.h"

namespace scene::win32 {
namespace {

constexpr wchar_t kClassName[] = L"VlSceneHost";
// Posted by SceneChanged; drawPosted_ keeps at most one of these in the queue at a time.
constexpr UINT kDrawMessage = WM_APP + 0x5C1;
// The same id must be passed to remove the parent's subclass that was set with it.
constexpr UINT_PTR kSubclassId = 0x5C1;

void RegisterClassOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window once its host is attached
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
  done = true;
}

}  // namespace

// raster_ is made before renderer_ because the renderer is given a reference to it. The previous
// OnChange runs after ours, and the destructor puts it back.
SceneHost::SceneHost(TdxScene& scene, bool layered) : scene_(scene), layered_(layered) {
  raster_ = std::make_unique<GdiRasterizer>();
  renderer_ = std::make_unique<compose::SceneRenderer>(scene_, *raster_);
  oldOnChange_ = scene_.OnChange;
  scene_.OnChange = [this] {
    SceneChanged();
    if (oldOnChange_) oldOnChange_();
  };
}

std::unique_ptr<SceneHost> SceneHost::CreateChild(TdxScene& scene, HWND parent, int x, int y, int w,
                                                  int h) {
  RegisterClassOnce();
  std::unique_ptr<SceneHost> host(new SceneHost(scene, false));
  host->parent_ = parent;
  host->hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y,
                                w, h, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  // A failed CreateWindowExW leaves hwnd_ null, Attach then fails, and the host is dropped.
  // Negative sizes become an empty frame.
  if (!host->Attach(std::max(w, 0), std::max(h, 0))) return nullptr;
  return host;
}

std::unique_ptr<SceneHost> SceneHost::CreateLayered(TdxScene& scene, HWND owner, int w, int h) {
  RegisterClassOnce();
  std::unique_ptr<SceneHost> host(new SceneHost(scene, true));
  // Falls back to the whole screen when the work area cannot be read. The window is centred: a
  // 400-wide window in a 0..1920 work area gets x = 760.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - w) / 2;
  const int y = work.top + (work.bottom - work.top - h) / 2;
  host->hwnd_ = CreateWindowExW(WS_EX_LAYERED, kClassName, L"", WS_POPUP, x, y, w, h, owner,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!host->Attach(w, h)) return nullptr;
  return host;
}

bool SceneHost::Attach(int w, int h) {
  if (!hwnd_) return false;
  // The user data is set before the window procedure is swapped, so WndProc finds the host from
  // its first message on.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, LONG_PTR(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, LONG_PTR(&SceneHost::WndProc));
  Resize(w, h);
  return true;
}

SceneHost::~SceneHost() {
  // The parent is unhooked first so that ParentProc cannot call into a host that is going away.
  if (parent_ && follow_ != Follow::None)
    RemoveWindowSubclass(parent_, &SceneHost::ParentProc, kSubclassId);
  if (tip_) DestroyWindow(tip_);
  if (tipFont_) DeleteObject(tipFont_);
  if (hwnd_) {
    // Cleared before DestroyWindow so the messages sent while the window is destroyed reach
    // DefWindowProcW and not this half-destroyed host.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  scene_.OnChange = oldOnChange_;
  if (dib_) {
    SelectObject(memDc_, oldBitmap_);
    DeleteObject(dib_);
  }
  if (memDc_) DeleteDC(memDc_);
}

void SceneHost::SetBounds(int x, int y, int w, int h) {
  SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SceneHost::SetFollow(Follow f, int height) {
  if (!parent_ || layered_) return;
  // The subclass is only added on the change from None and only removed on the change back, so it
  // is never installed twice.
  if (follow_ == Follow::None && f != Follow::None)
    SetWindowSubclass(parent_, &SceneHost::ParentProc, kSubclassId, DWORD_PTR(this));
  if (follow_ != Follow::None && f == Follow::None)
    RemoveWindowSubclass(parent_, &SceneHost::ParentProc, kSubclassId);
  follow_ = f;
  followHeight_ = height;
  FollowParent();
}

void SceneHost::FollowParent() {
  if (follow_ == Follow::None) return;
  RECT rc;
  GetClientRect(parent_, &rc);
  // With a height of 40, a parent 300 tall gives 40 and a parent 30 tall gives 30; Client always
  // takes the full height.
  const int h = follow_ == Follow::Client ? rc.bottom : std::min<int>(followHeight_, rc.bottom);
  SetBounds(0, 0, rc.right, h);
}

LRESULT CALLBACK SceneHost::ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR data) {
  // The parent handles its own message first, so its client rect is already the new one when we
  // follow it.
  LRESULT r = DefSubclassProc(h, msg, wp, lp);
  // A minimised parent keeps its scene as it was: nothing to lay out or draw again.
  if (msg == WM_SIZE && wp != SIZE_MINIMIZED) reinterpret_cast<SceneHost*>(data)->FollowParent();
  return r;
}

void SceneHost::Show(bool visible) {
  // A layered window gets no WM_PAINT drawing; it shows only what UpdateLayeredWindow gave it, so
  // a frame is drawn before it appears.
  if (visible && layered_) DrawNow();
  ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
}

void SceneHost::Resize(int w, int h) {
  // The memDc_ check lets the first call, even with an unchanged 0x0 size, create the DC and size
  // the scene.
  if (w == frame_.width && h == frame_.height && memDc_) return;
  if (!memDc_) memDc_ = CreateCompatibleDC(nullptr);
  if (dib_) {
    SelectObject(memDc_, oldBitmap_);
    DeleteObject(dib_);
    dib_ = nullptr;
  }
  // A zero size or a failed DIB leaves frame_ without data, which DrawNow and WM_PAINT test before
  // touching pixels.
  frame_ = {};
  if (w > 0 && h > 0) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top row first, like our surfaces
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib_) {
      // Rows are w pixels apart: 32-bit DIB rows need no padding.
      frame_ = {static_cast<compose::Pixel*>(bits), w, h, w};
      oldBitmap_ = SelectObject(memDc_, dib_);
    }
  }
  scene_.SetSize(float(w), float(h));
  // A new frame holds nothing yet, so the next frame repaints everything.
  renderer_->InvalidateAll();
  SceneChanged();
}

void SceneHost::SceneChanged() {
  if (!hwnd_) return;
  // One frame follows each burst of changes. While something moves, the animation clock makes
  // one change a frame interval, so frames come at that rate with no timer of the window's own.
  if (!drawPosted_) drawPosted_ = PostMessageW(hwnd_, kDrawMessage, 0, 0);
}

compose::FrameStats SceneHost::DrawNow() {
  if (!frame_.data) return {};
  GdiFlush();  // GDI must be done with the DIB before we write to it
  compose::FrameStats s = renderer_->DrawFrame(frame_);
  // Only frames with damage are counted and presented; WM_PAINT uses the count to tell whether any
  // frame was drawn.
  if (!renderer_->LastDamage().Empty()) {
    ++frames_;
    lastFrameDamage_ = renderer_->LastDamage();
    Present(renderer_->LastDamage());
  }
  return s;
}

compose::ConstView SceneHost::Pixels() const {
  return frame_;
}

void SceneHost::Present(const compose::DamageRegion& damage) {
  if (layered_) {
    SIZE size{frame_.width, frame_.height};
    POINT src{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = GetDC(nullptr);
    UpdateLayeredWindow(hwnd_, screen, nullptr, &size, memDc_, &src, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return;
  }
  // No erase; WM_PAINT copies these rects from the memory DC.
  for (const compose::IRect& r : damage.Rects()) {
    RECT rc{r.left, r.top, r.right, r.bottom};
    InvalidateRect(hwnd_, &rc, FALSE);
  }
}

PointF SceneHost::PressedPoint(int x, int y) const {
  PointF p;
  // The point is made relative to the pressed layer even when the pointer is outside it, so a drag
  // keeps tracking. When the renderer cannot map the point, a flat layer with no rotation just
  // subtracts its scene offset.
  if (renderer_->FrameToLayer(*pressedLayer_, float(x), float(y), &p)) return p;
  const RectF r = pressedLayer_->SceneRect();
  if (pressedLayer_->RotateAngle() == TvxPoint3D{} && pressedLayer_->Position().Z == 0)
    return {x - r.Left, y - r.Top};
  return {-1e6f, -1e6f};  // off the turned layer: over nothing
}

void SceneHost::MouseMove(int x, int y) {
  if (dragging_) {
    POINT now{x, y};
    ClientToScreen(hwnd_, &now);
    HWND top = GetAncestor(hwnd_, GA_ROOT);
    // The top-level window is moved by how far the pointer has gone in screen coordinates since
    // the press; client coordinates would shift as the window moves under the pointer.
    SetWindowPos(top, nullptr, dragWindow_.left + now.x - dragStart_.x,
                 dragWindow_.top + now.y - dragStart_.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (pressedLayer_) {
    // While a press lasts, hover and hints stay as they were.
    pressedLayer_->MouseMove(PressedPoint(x, y));
    return;
  }
  PointF local;
  TdxGUIObjectLayer* layer = renderer_->LayerAt(float(x), float(y), &local);
  if (hoverLayer_ && hoverLayer_ != layer) hoverLayer_->MouseLeave();
  hoverLayer_ = layer;
  if (layer) layer->MouseMove(local);
  UpdateHint();
}

void SceneHost::UpdateHint() {
  std::u16string text;
  if (hoverLayer_) {
    // The nearest object with a hint decides: when that object hides its hint, nothing shows, and
    // its parents are not asked.
    for (const TvxObject* o = hoverLayer_->HoverObject(); o; o = o->Parent()) {
      if (o->Hint().empty()) continue;
      if (o->ShowHint()) text = o->Hint();
      break;
    }
  }
  if (text == hint_) return;
  hint_ = text;
  // The tooltip is only created once there is a hint to show.
  if (!tip_) {
    if (text.empty()) return;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
    if (!tip_) return;
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_SUBCLASS lets the tooltip see the host window's own mouse messages.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = UINT_PTR(hwnd_);
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip_, TTM_ADDTOOLW, 0, LPARAM(&ti));
  }
  if (!hint_.empty()) SetTipFont();
  // One tool for the whole window; its text follows the control under the pointer.
  TTTOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.hwnd = hwnd_;
  ti.uId = UINT_PTR(hwnd_);
  ti.lpszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(hint_.c_str()));
  // The shown tip is popped so the new text appears afresh; the tool stays inactive while the text
  // is empty.
  SendMessageW(tip_, TTM_POP, 0, 0);
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, LPARAM(&ti));
  SendMessageW(tip_, TTM_ACTIVATE, !hint_.empty(), 0);
}

// The system's tooltip font at its size, in the family the scene's texts would use for the
// hint: the default face may have no Chinese glyphs and show the hints as empty boxes.
void SceneHost::SetTipFont() {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  LOGFONTW lf{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    lf = ncm.lfStatusFont;
  } else {
    lf.lfHeight = -12;
    lf.lfCharSet = DEFAULT_CHARSET;
  }
  if (!lf.lfFaceName[0]) lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
  const std::u16string face = reinterpret_cast<const char16_t*>(lf.lfFaceName);
  const std::u16string family = TextFamily(face, hint_);
  // The font is kept while the family is unchanged, so changing hints do not make a new HFONT each
  // time.
  if (tipFont_ && family == tipFamily_) return;
  lstrcpynW(lf.lfFaceName, reinterpret_cast<const wchar_t*>(family.c_str()), LF_FACESIZE);
  lf.lfCharSet = DEFAULT_CHARSET;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  // The new font is set before the old one is deleted, so the tooltip never holds a deleted font.
  SendMessageW(tip_, WM_SETFONT, WPARAM(font), TRUE);
  if (tipFont_) DeleteObject(tipFont_);
  tipFont_ = font;
  tipFamily_ = family;
}

void SceneHost::MouseDown(int x, int y, bool doubleClick) {
  // Like any control, the scene takes the keyboard focus when pressed: systems that send the
  // wheel to the focused window then send it here.
  if (GetFocus() != hwnd_) SetFocus(hwnd_);
  PointF local;
  TdxGUIObjectLayer* layer = renderer_->LayerAt(float(x), float(y), &local);
  // A press on an object captures the mouse so its release arrives even outside the window. Empty
  // space drags the window when the scene allows it; otherwise the layer hears of the press
  // without capture.
  if (layer && layer->ObjectAtPoint(local)) {
    SetCapture(hwnd_);
    pressedLayer_ = layer;
    layer->MouseDown(local, doubleClick);
    return;
  }
  if (scene_.DragWindow()) {
    dragging_ = true;
    dragStart_ = {x, y};
    ClientToScreen(hwnd_, &dragStart_);
    GetWindowRect(GetAncestor(hwnd_, GA_ROOT), &dragWindow_);
    SetCapture(hwnd_);
    return;
  }
  if (layer) layer->MouseDown(local, doubleClick);
}

void SceneHost::MouseUp(int x, int y) {
  if (dragging_) {
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise end the press a
    // second time.
    dragging_ = false;
    ReleaseCapture();
    return;
  }
  if (!pressedLayer_) return;
  TdxGUIObjectLayer* layer = pressedLayer_;
  const PointF p = PressedPoint(x, y);
  // Cleared before ReleaseCapture so WM_CAPTURECHANGED does not send the layer a second, off-point
  // MouseUp.
  pressedLayer_ = nullptr;
  ReleaseCapture();
  layer->MouseUp(p);
}

LRESULT CALLBACK SceneHost::WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<SceneHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!self) return DefWindowProcW(h, msg, wp, lp);
  // Exceptions cannot cross the Win32 callback; they go to the installed UI loop if there is one.
  try {
    return self->Handle(msg, wp, lp);
  } catch (...) {
    if (vcl::UiLoop* loop = vcl::InstalledUi()) loop->ReportException(std::current_exception());
    return 0;
  }
}

LRESULT SceneHost::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      // The background is never erased: every painted rect comes from the frame, so nothing
      // flickers.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      if (frames_ == 0) DrawNow();  // shown before its first frame: draw it now, not black
      if (frame_.data) {
        const RECT& r = ps.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memDc_, r.left, r.top,
               SRCCOPY);
      }
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_SIZE:
      // A layered window's size is set only through CreateLayered and Resize.
      if (!layered_) Resize(LOWORD(lp), HIWORD(lp));
      return 0;
    case kDrawMessage:
      // Cleared before drawing, so a change made during DrawNow posts a new frame.
      drawPosted_ = false;
      DrawNow();
      return 0;
    case WM_MOUSEMOVE: {
      MouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      // The leave is wanted only while something shows the pointer over it: under wine the
      // system finds it by asking where the pointer is, several times a second for as long as
      // it is tracked, even while the pointer rests.
      const bool want = pressedLayer_ || dragging_ || (hoverLayer_ && hoverLayer_->HoverObject()) ||
                        !hint_.empty();
      if (want != tracking_) {
        // TME_CANCEL stops the tracking that TME_LEAVE started.
        TRACKMOUSEEVENT t{sizeof t, DWORD(want ? TME_LEAVE : TME_LEAVE | TME_CANCEL), hwnd_, 0};
        if (TrackMouseEvent(&t)) tracking_ = want;
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking_ = false;
      // While a press lasts, the pressed layer keeps its hover.
      if (hoverLayer_ && !pressedLayer_) {
        hoverLayer_->MouseLeave();
        hoverLayer_ = nullptr;
        UpdateHint();
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_LBUTTONUP:
      MouseUp(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
    case WM_CAPTURECHANGED:
      // lp is the window that takes the capture; when it is another window, the drag or press is
      // given up.
      if (HWND(lp) != hwnd_) {
        dragging_ = false;
        if (pressedLayer_) {
          TdxGUIObjectLayer* layer = pressedLayer_;
          pressedLayer_ = nullptr;
          layer->MouseUp({-1e6f, -1e6f});  // the press ends over nothing: no click
        }
      }
      return 0;
    case WM_MOUSEWHEEL: {
      // Wheel coordinates arrive in screen space.
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd_, &pt);
      PointF local;
      if (TdxGUIObjectLayer* layer = renderer_->LayerAt(float(pt.x), float(pt.y), &local))
        layer->MouseWheel(local, GET_WHEEL_DELTA_WPARAM(wp));
      return 0;
    }
    case WM_CLOSE:
      // Not destroyed behind the host's back: the owner of the host hears of it instead.
      if (OnClose) {
        // The copy keeps the handler alive even if the call replaces OnClose or destroys the host.
        auto handler = OnClose;
        handler();
      }
      return 0;
    case WM_NCDESTROY:
      // This is the window's last message: the host forgets it so the destructor does not destroy
      // it again, and DefWindowProcW still finishes the message.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace scene::win32
