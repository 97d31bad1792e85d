// The Windows renderer and host under a real window: pixels in the DIB section, and mouse
// input posted as window messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/win32/Graphics.h"
#include "platform/scene/win32/SceneHost.h"
#include "platform/vcl/ManualLoop.h"

namespace scene::win32 {
namespace {

using compose::Pixel;
using compose::PixelA;
using compose::PixelB;
using compose::PixelG;
using compose::PixelR;

// A PNG of straight RGBA rows, its image data in stored (uncompressed) deflate blocks.
std::vector<uint8_t> MakePng(int w, int h, const std::vector<uint32_t>& rgba) {
  auto crc = [](const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
  };
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
  };
  std::vector<uint8_t> ihdr;
  be32(ihdr, uint32_t(w));
  be32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      uint32_t p = rgba[size_t(y) * w + x];  // 0xAARRGGBB
      raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - off);
    z.push_back(off + n >= raw.size() ? 1 : 0);
    z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), raw.begin() + ptrdiff_t(off), raw.begin() + ptrdiff_t(off + n));
    if (off + n >= raw.size()) break;
  }
  be32(z, (b << 16) | a);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}

class HostTest : public ::testing::Test {
 protected:
  // One parent window for all the tests: destroying a shown window waits on the display.
  static void SetUpTestSuite() {
    StartGraphics();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SceneDrawTestParent";
    RegisterClassW(&wc);
    parent = CreateWindowW(L"SceneDrawTestParent", L"scene", WS_OVERLAPPEDWINDOW, 40, 40, 300, 250,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(parent, SW_SHOWNORMAL);
  }
  static void TearDownTestSuite() {
    DestroyWindow(parent);
    parent = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(parent);
    RECT rc{0, 0, 200, 150};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(parent, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOMOVE | SWP_NOZORDER);

    scene.SetFill(0xFF000000);
    top = scene.AddLayer();
    top->SetAlign(dxLayerTop);
    top->SetHeight(40);
    top->SetRoot(new TvxLayout());
    middle = scene.AddLayer();
    middle->SetAlign(dxLayerClient);
    middle->SetTwoSide(true);
    middle->SetRoot(new TvxLayout());

    button = new TvxRectangle();
    button->SetParent(top->Root());
    button->SetBounds(10, 5, 40, 30);
    button->SetStroke(TvxBrush::None());
    button->SetFill(TvxBrush::Solid(0xFF00A000));
    button->OnClick = [this](TvxObject*) { ++clicks; };
    button->OnDblClick = [this](TvxObject*) { ++doubleClicks; };
    button->OnMouseEnter = [this](TvxObject*) { ++enters; };
    button->SetHint(u"播放");
    button->SetShowHint(true);
    auto* glow = new TvxGlowEffect();
    glow->SetParent(button);
    glow->SetTrigger(u"IsMouseOver=true");

    label = new TvxText();
    label->SetParent(top->Root());
    label->SetBounds(60, 5, 130, 30);
    label->SetText(u"00:00 / 03:25");
    label->SetColor(0xFFFFFFFF);
    label->SetFontBold(true);
    label->SetFontSize(16);
    label->SetHitTest(false);

    panel = new TvxRectangle();
    panel->SetParent(middle->Root());
    panel->SetAlign(vaClient);
    panel->SetHitTest(false);
    panel->SetStroke(TvxBrush::None());
    panel->SetFill(TvxBrush::Gradient({{0xFFFF0000, 0}, {0xFF0000FF, 1}}));

    image = new TvxImage();
    image->SetParent(middle->Root());
    image->SetBounds(120, 10, 40, 20);
    image->SetWrapMode(vgImageStretch);
    image->SetHitTest(false);
    std::vector<uint32_t> px(40 * 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) px[size_t(y) * 40 + x] = x < 20 ? 0xFF00FF00u : 0x0000FF00u;
    std::vector<uint8_t> png = MakePng(40, 20, px);
    image->Bitmap().LoadFromStream(png.data(), png.size());

    list = new TvxListBox();
    list->SetParent(middle->Root());
    list->SetBounds(10, 10, 60, 50);
    for (int i = 0; i < 20; ++i) {
      auto* item = new TvxListBoxItem();
      item->SetHeight(16);
      item->SetText(u"row");
      item->SetParent(list);
    }

    host = SceneHost::CreateChild(scene, parent, 0, 0, 200, 150);
    ASSERT_TRUE(host);
    Pump();
  }
  void TearDown() override { host.reset(); }

  void Pump() {
    for (int round = 0; round < 5; ++round) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      loop.ProcessMessages();
    }
    host->DrawNow();
  }
  Pixel At(int x, int y) const { return host->Pixels().At(x, y); }
  int LitWidth(int y) const {
    int n = 0;
    for (int x = 0; x < 200; ++x) n += At(x, y) != 0xFF000000u;
    return n;
  }
  // Puts the real pointer there too, so the window's leave tracking agrees with the messages.
  void Post(UINT msg, int x, int y, WPARAM keys = 0) {
    POINT pt{x, y};
    ClientToScreen(host->Handle(), &pt);
    SetCursorPos(pt.x, pt.y);
    PostMessageW(host->Handle(), msg, keys, MAKELPARAM(x, y));
    Pump();
  }

  vcl::ManualLoop loop;
  TdxScene scene;
  static HWND parent;
  TdxGUIObjectLayer* top = nullptr;
  TdxGUIObjectLayer* middle = nullptr;
  TvxRectangle* button = nullptr;
  TvxText* label = nullptr;
  TvxRectangle* panel = nullptr;
  TvxImage* image = nullptr;
  TvxListBox* list = nullptr;
  std::unique_ptr<SceneHost> host;
  int clicks = 0, doubleClicks = 0, enters = 0;
};

HWND HostTest::parent = nullptr;

TEST_F(HostTest, DrawsGradientTextAndPictureWithAlpha) {
  ASSERT_GE(host->FrameCount(), 1);
  EXPECT_EQ(scene.Width(), 200);
  // Gradient: red at the top of the middle layer, blue at its bottom.
  Pixel first = At(100, 41), last = At(100, 148);
  EXPECT_GT(PixelR(first), 220u);
  EXPECT_LT(PixelB(first), 35u);
  EXPECT_GT(PixelB(last), 220u);
  EXPECT_LT(PixelR(last), 35u);
  EXPECT_EQ(At(20, 20), 0xFF00A000u);
  // Text: white pixels inside the label's box, none outside it in the top layer.
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool white = PixelR(At(x, y)) > 200 && PixelB(At(x, y)) > 200;
      (x >= 60 && x < 190 && y >= 5 && y < 35 ? inside : outside) += white;
    }
  EXPECT_GT(inside, 30);
  EXPECT_EQ(outside, 0);
  // The picture's opaque half shows green; its transparent half shows the gradient.
  Pixel opaque = At(125, 60), clear = At(155, 60);
  EXPECT_GT(PixelG(opaque), 240u);
  EXPECT_LT(PixelR(opaque), 20u);
  EXPECT_LT(PixelG(clear), 20u);
  EXPECT_GT(PixelR(clear) + PixelB(clear), 200u);
}

TEST_F(HostTest, GradientWithStopsOfEqualOffset) {
  // The update window's panel: three stops at 1; the first of them is reached at the bottom.
  panel->SetFill(TvxBrush::Gradient({{0xFF6C6C6C, 0},
                                     {0xFF656565, 0.12f},
                                     {0xFF535353, 0.7527f},
                                     {0xFF373737, 1},
                                     {0xFF052D4A, 1},
                                     {0xFF09558D, 1}}));
  Pump();
  auto similar = [](Pixel p, uint32_t want) {
    return std::abs(int(PixelR(p)) - int(PixelR(want))) <= 4 &&
           std::abs(int(PixelG(p)) - int(PixelG(want))) <= 4 &&
           std::abs(int(PixelB(p)) - int(PixelB(want))) <= 4;
  };
  EXPECT_TRUE(similar(At(100, 40), 0xFF6C6C6C)) << std::hex << At(100, 40);
  EXPECT_TRUE(similar(At(100, 149), 0xFF373737)) << std::hex << At(100, 149);
  // Three quarters down (y 40 + 0.7527 * 110) the third stop.
  EXPECT_TRUE(similar(At(100, 40 + 83), 0xFF535353)) << std::hex << At(100, 123);
}

TEST_F(HostTest, IdleDrawsNothingAndAChangeOnlyItsRegion) {
  EXPECT_EQ(loop.Timers(), 0u);
  EXPECT_EQ(host->DrawNow().pixelsComposed, 0);
  const int frames = host->FrameCount();
  label->SetText(u"00:01 / 03:25");
  Pump();
  EXPECT_EQ(host->FrameCount(), frames + 1);
  const compose::IRect b = host->LastFrameDamage().Bounds();
  EXPECT_TRUE(b.Contains(compose::IRect::XYWH(60, 5, 130, 30)))
      << b.left << "," << b.top << "," << b.right << "," << b.bottom;
  EXPECT_LE(host->LastFrameDamage().Area(), 134 * 34);
}

TEST_F(HostTest, HiddenControlIsAbsent) {
  button->SetVisible(false);
  Pump();
  EXPECT_EQ(At(20, 20), 0xFF000000u);
}

TEST_F(HostTest, TurnedLayerIsNarrower) {
  const int y = 100;
  EXPECT_EQ(LitWidth(y), 200);
  middle->SetFloatProperty("RotateAngle.Y", 45);
  Pump();
  EXPECT_LT(LitWidth(y), 180);
  EXPECT_GT(LitWidth(y), 100);
}

// The window has no timer of its own: each step of the animation clock brings one frame, and the
// frames end with the animation.
TEST_F(HostTest, EachAnimationStepDrawsOneFrameAndTheLastEndsThem) {
  middle->AnimateFloat("RotateAngle.X", 60, 0.1f);
  int frames = host->FrameCount();
  for (unsigned t = kFrameIntervalMs; t < 100; t += kFrameIntervalMs) {
    loop.Advance(kFrameIntervalMs);
    Pump();
    EXPECT_EQ(host->FrameCount(), ++frames) << "at " << t << " ms";
  }
  loop.Advance(100 % kFrameIntervalMs);  // the step on the animation's end
  Pump();
  EXPECT_EQ(host->FrameCount(), ++frames);
  float v = 0;
  middle->GetFloatProperty("RotateAngle.X", &v);
  EXPECT_EQ(v, 60);
  EXPECT_EQ(loop.Timers(), 0u);
  loop.Advance(500);
  Pump();
  EXPECT_EQ(host->FrameCount(), frames);
}

TEST_F(HostTest, PressesReachControlsOnATurnedLayer) {
  auto* target = new TvxRectangle();
  target->SetParent(middle->Root());
  target->SetBounds(130, 40, 40, 40);  // right of the layer's centre
  int hits = 0;
  target->OnClick = [&](TvxObject*) { ++hits; };
  middle->SetFloatProperty("RotateAngle.Y", 40);
  Pump();
  // Where the target's centre lands on the frame now.
  compose::LayerDraw d;
  d.rect = {0, 40, 200, 150};
  d.rotateY = 40;
  compose::Projection pr = compose::Project(d.Pose(), compose::Camera{100, 75, 1000}, true);
  double x, y;
  ASSERT_TRUE(compose::ProjectPoint(pr, 150, 60, &x, &y));
  EXPECT_LT(x, 149);  // the turn pulled it towards the axis
  Post(WM_LBUTTONDOWN, int(x), int(y), MK_LBUTTON);
  Post(WM_LBUTTONUP, int(x), int(y));
  EXPECT_EQ(hits, 1);
  // Where it stood before the turn there is nothing of it now.
  Post(WM_LBUTTONDOWN, 168, 115, MK_LBUTTON);
  Post(WM_LBUTTONUP, 168, 115);
  EXPECT_EQ(hits, 1);
}

TEST_F(HostTest, HoverGlowClicksAndDoubleClicks) {
  Post(WM_MOUSEMOVE, 30, 20);
  EXPECT_TRUE(button->IsMouseOver());
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(host->CurrentHint(), u"播放");
  // The glow shows around the button while the pointer is over it.
  Pixel halo = At(7, 20);
  EXPECT_GT(PixelR(halo), 60u);
  EXPECT_LT(PixelB(halo), 30u);

  Post(WM_LBUTTONDOWN, 30, 20, MK_LBUTTON);
  Post(WM_LBUTTONUP, 30, 20);
  EXPECT_EQ(clicks, 1);
  Post(WM_LBUTTONDBLCLK, 30, 20, MK_LBUTTON);
  Post(WM_LBUTTONUP, 30, 20);
  EXPECT_EQ(doubleClicks, 1);

  // A press that is released elsewhere is no click.
  const int clicksBefore = clicks;
  Post(WM_LBUTTONDOWN, 30, 20, MK_LBUTTON);
  Post(WM_MOUSEMOVE, 150, 20, MK_LBUTTON);
  Post(WM_LBUTTONUP, 150, 20);
  EXPECT_EQ(clicks, clicksBefore);

  Post(WM_MOUSEMOVE, 150, 20);
  EXPECT_FALSE(button->IsMouseOver());
  EXPECT_EQ(host->CurrentHint(), u"");
  EXPECT_EQ(At(7, 20), 0xFF000000u);
}

// The system is asked for the pointer's leave only while something shows the pointer over it.
TEST_F(HostTest, LeaveIsTrackedOnlyWhileThePointerIsOverSomething) {
  auto tracked = [&] {
    TRACKMOUSEEVENT t{sizeof t, TME_QUERY, nullptr, 0};
    return TrackMouseEvent(&t) && t.hwndTrack == host->Handle() && (t.dwFlags & TME_LEAVE);
  };
  Post(WM_MOUSEMOVE, 30, 20);
  ASSERT_TRUE(button->IsMouseOver());
  EXPECT_TRUE(tracked());
  // The pointer goes off the window: the button stops showing it.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
  for (int i = 0; i < 100 && button->IsMouseOver(); ++i) {
    Sleep(30);
    Pump();
  }
  EXPECT_FALSE(button->IsMouseOver());
  EXPECT_FALSE(tracked());

  Post(WM_MOUSEMOVE, 30, 20);
  EXPECT_TRUE(tracked());
  // Over a part of the scene that takes no pointer, nothing waits for the leave.
  Post(WM_MOUSEMOVE, 150, 20);
  ASSERT_EQ(top->HoverObject(), nullptr);
  EXPECT_FALSE(button->IsMouseOver());
  EXPECT_FALSE(tracked());
}

TEST_F(HostTest, WheelScrollsTheListBoxUnderThePointer) {
  EXPECT_EQ(list->ScrollPosition(), 0);
  POINT pt{30, 70};
  ClientToScreen(host->Handle(), &pt);
  SetCursorPos(pt.x, pt.y);
  PostMessageW(host->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), MAKELPARAM(pt.x, pt.y));
  Pump();
  EXPECT_GT(list->ScrollPosition(), 0);
}

// Input from the device: the wheel goes to the window with the keyboard focus, so a press on
// the scene gives the scene the focus.
TEST_F(HostTest, WheelFromTheDeviceScrollsAfterAPressOnTheScene) {
  SetForegroundWindow(parent);
  SetFocus(parent);
  Pump();
  POINT pt{30, 70};
  ClientToScreen(host->Handle(), &pt);
  SetCursorPos(pt.x, pt.y);
  auto send = [&](DWORD flags, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = data;
    SendInput(1, &in, sizeof in);
    Pump();
  };
  send(MOUSEEVENTF_LEFTDOWN);
  send(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(GetFocus(), host->Handle());
  send(MOUSEEVENTF_WHEEL, DWORD(-120));
  EXPECT_GT(list->ScrollPosition(), 0);
}

TEST_F(HostTest, ChildFollowsItsParentsClientArea) {
  host->SetFollow(SceneHost::Follow::Top, 40);
  Pump();
  EXPECT_EQ(scene.Height(), 40);
  SetWindowPos(parent, nullptr, 0, 0, 320, 260, SWP_NOMOVE | SWP_NOZORDER);
  host->SetFollow(SceneHost::Follow::Client);
  Pump();
  RECT rc;
  GetClientRect(parent, &rc);
  EXPECT_EQ(scene.Width(), rc.right);
  EXPECT_EQ(scene.Height(), rc.bottom);
  EXPECT_EQ(host->Pixels().width, rc.right);
}

TEST(LayeredHost, SeeThroughWhereNothingIsDrawnAndDraggedByTheScene) {
  StartGraphics();
  vcl::ManualLoop loop;
  TdxScene scene;
  scene.SetFill(0x00000000);
  scene.SetTransparency(true);
  scene.SetDragWindow(true);
  TdxGUIObjectLayer* layer = scene.AddLayer();
  layer->SetAlign(dxLayerClient);
  layer->SetOpacity(0.95f);
  layer->SetRoot(new TvxLayout());
  auto* panel = new TvxRectangle();
  panel->SetParent(layer->Root());
  panel->SetBounds(25, 25, 100, 50);
  panel->SetHitTest(false);
  panel->SetXRadius(6);
  panel->SetYRadius(6);
  panel->SetStrokeThickness(3);
  panel->SetFill(TvxBrush::Solid(0xFF6C6C6C));

  auto host = SceneHost::CreateLayered(scene, nullptr, 150, 100);
  ASSERT_TRUE(host);
  EXPECT_TRUE(GetWindowLongW(host->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  host->Show(true);
  MSG m;
  auto pump = [&] {
    for (int i = 0; i < 5; ++i) {
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      loop.ProcessMessages();
    }
    host->DrawNow();
  };
  pump();
  EXPECT_EQ(host->Pixels().At(2, 2), 0u);
  EXPECT_LT(int(PixelA(host->Pixels().At(25, 25))), 60);        // outside the rounded corner
  EXPECT_GT(int(PixelA(host->Pixels().At(27, 50))), 200);       // on the stroke
  EXPECT_NEAR(int(PixelA(host->Pixels().At(75, 50))), 242, 2);  // the layer's 0.95

  RECT before, after;
  GetWindowRect(host->Handle(), &before);
  PostMessageW(host->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  pump();
  PostMessageW(host->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(35, 25));
  pump();
  PostMessageW(host->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(35, 25));
  pump();
  GetWindowRect(host->Handle(), &after);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);

  // Alt+F4 asks the window to close: its owner hears of it, and the window stays the host's.
  int closes = 0;
  host->OnClose = [&] { ++closes; };
  PostMessageW(host->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  pump();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(IsWindow(host->Handle()));
}

}  // namespace
}  // namespace scene::win32
