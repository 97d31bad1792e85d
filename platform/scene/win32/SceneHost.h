// The window that shows a scene: its controls drawn by GDI+ into kept bitmaps, its frames
// composed by our own code into a DIB section and blitted once, only while something changes
// (idle: no timer, no drawing). Mouse input goes to the scene's layers: hover, press to the
// topmost hit-testable object, clicks, double clicks, wheel, drags of a list's scroll bar (the
// window keeps the mouse while pressed); the hovered control's hint shows in a tooltip, in a
// font that has the hint's glyphs, when its ShowHint is on. Two forms:
//   - a child window of a parent window, laid out by the parent or following its client area;
//   - a borderless top-level window with per-pixel alpha (UpdateLayeredWindow) for a
//     see-through scene, dragged by a press that no control takes.
//
// Threads: UI thread only. The host takes the scene's OnChange while it lives (and hands changes
// on to the handler that was set before); destroy the host before its scene.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/scene/compose/SceneRenderer.h"
#include "platform/scene/model/Scene.h"

namespace scene::win32 {

class GdiRasterizer;

class SceneHost {
 public:
  // How a child host follows its parent's client area.
  enum class Follow {
    None,    // placed by SetBounds only
    Client,  // fills the parent's client area
    Top,     // across the top of it, FollowHeight high
  };

  // A child window of parent at (x, y, w, h) in the parent's client pixels.
  static std::unique_ptr<SceneHost> CreateChild(TdxScene& scene, HWND parent, int x, int y, int w,
                                                int h);
  // A hidden borderless layered window of w x h, centred on the screen; owner may be null.
  static std::unique_ptr<SceneHost> CreateLayered(TdxScene& scene, HWND owner, int w, int h);
  ~SceneHost();  // destroys the window
  SceneHost(const SceneHost&) = delete;
  SceneHost& operator=(const SceneHost&) = delete;

  HWND Handle() const { return hwnd_; }
  TdxScene& Scene() const { return scene_; }
  bool Layered() const { return layered_; }

  void SetBounds(int x, int y, int w, int h);
  void SetFollow(Follow f, int height = 0);
  Follow GetFollow() const { return follow_; }
  void Show(bool visible);

  // Draws a frame now when the scene changed (frames otherwise come from a message the window
  // posts itself after each change; while animating, the animation clock changes the scene once
  // a frame interval). Returns what was drawn.
  compose::FrameStats DrawNow();
  // The last composed frame (premultiplied BGRA, top row first).
  compose::ConstView Pixels() const;
  compose::SceneRenderer& Renderer() { return *renderer_; }
  // Frames drawn since the window was made, and the frame pixels the last one drew (for tests
  // and measurements).
  int FrameCount() const { return frames_; }
  const compose::DamageRegion& LastFrameDamage() const { return lastFrameDamage_; }
  // The hint the window's tooltip shows for the object under the pointer (empty: none).
  const std::u16string& CurrentHint() const { return hint_; }
  // The tooltip window (null until a hint was first shown).
  HWND TipWindow() const { return tip_; }

  // The window was asked to close (Alt+F4 on the layered window, the system's close command).
  // The window stays until the host is destroyed; the handler decides what closing means.
  std::function<void()> OnClose;

 private:
  SceneHost(TdxScene& scene, bool layered);
  static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK ParentProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  // Takes the new window's messages and makes its frame; false when the window was not made.
  bool Attach(int w, int h);
  void Resize(int w, int h);
  void SceneChanged();
  void Present(const compose::DamageRegion& damage);
  void FollowParent();
  void MouseMove(int x, int y);
  void MouseDown(int x, int y, bool doubleClick);
  void MouseUp(int x, int y);
  PointF PressedPoint(int x, int y) const;
  void UpdateHint();
  void SetTipFont();

  TdxScene& scene_;
  bool layered_;
  HWND hwnd_ = nullptr;
  HWND parent_ = nullptr;
  std::unique_ptr<GdiRasterizer> raster_;
  std::unique_ptr<compose::SceneRenderer> renderer_;
  HDC memDc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  compose::SurfaceView frame_;
  std::function<void()> oldOnChange_;
  Follow follow_ = Follow::None;
  int followHeight_ = 0;
  bool drawPosted_ = false;
  bool tracking_ = false;
  bool dragging_ = false;
  POINT dragStart_{};
  RECT dragWindow_{};
  TdxGUIObjectLayer* hoverLayer_ = nullptr;
  TdxGUIObjectLayer* pressedLayer_ = nullptr;
  int frames_ = 0;
  HWND tip_ = nullptr;
  HFONT tipFont_ = nullptr;
  std::u16string tipFamily_;
  std::u16string hint_;
  compose::DamageRegion lastFrameDamage_;
};

}  // namespace scene::win32
