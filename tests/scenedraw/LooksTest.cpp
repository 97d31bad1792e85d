// The toolkit's default looks on the player's dark pages, checked in the pixels a real host
// window composes: light texts in song rows and under covers, the selected and the hot row, the
// cover flow's list panel. Set VL_SHOTS to a folder to keep the frames as BMP files for a look.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/win32/Graphics.h"
#include "platform/scene/win32/SceneHost.h"
#include "platform/vcl/ManualLoop.h"
#include "tools/bench-common/Bmp.h"

namespace scene::win32 {
namespace {

using compose::ConstView;
using compose::Pixel;
using compose::PixelB;
using compose::PixelG;
using compose::PixelR;

template <class T>
T* Add(TvxObject* parent, TvxAlign align = vaNone) {
  T* o = new T();
  o->SetParent(parent);
  o->SetAlign(align);
  return o;
}

int Luma(Pixel p) {
  return int(PixelR(p) * 3 + PixelG(p) * 6 + PixelB(p)) / 10;
}

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}

// An album page and a cover flow side by side, made the way the player makes its rows and
// covers, with no colours of their own.
class Looks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartGraphics();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SceneLooksTestParent";
    RegisterClassW(&wc);
    RECT rc{0, 0, kW, kH};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    parent = CreateWindowW(L"SceneLooksTestParent", L"looks", WS_OVERLAPPEDWINDOW, 40, 40,
                           rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    ShowWindow(parent, SW_SHOWNORMAL);
  }
  static void TearDownTestSuite() {
    DestroyWindow(parent);
    parent = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(parent);
    scene.SetFill(0xFF000000);
    layer = scene.AddLayer();
    layer->SetAlign(dxLayerClient);
    auto* root = new TvxLayout();
    layer->SetRoot(root);
    page = Add<TvxBackground>(root, vaClient);

    songs = Add<TvxListBox>(page);
    songs->SetBounds(10, 10, 220, 260);
    songs->SetItemIndex(1);
    for (int i = 0; i < kRows; ++i) {
      auto* row = Add<TvxListBoxItem>(songs);
      row->SetHeight(35);
      row->SetPadding({0, 5, 0, 0});
      row->SetHitTest(false);
      auto* no = Add<TvxLabel>(row, vaLeft);
      no->SetBindingName(u"lno");
      no->SetHitTest(false);
      no->SetWidth(23);
      no->SetText(std::u16string(1, char16_t(u'1' + i)));
      auto* title = Add<TvxLabel>(row, vaClient);
      title->SetBindingName(u"ltitle");
      title->SetHitTest(false);
      title->SetTextAlign(vgTextAlignNear);
      title->SetWordWrap(false);
      title->SetText(u"歌曲 Song");
      auto* play = Add<TvxBitmapButton>(row, vaRight);
      play->SetBindingName(u"lPlay");
      play->SetBitmapSize(20);
    }

    covers = Add<TvxHorzListBox>(page);
    covers->SetBounds(240, 40, 260, 180);
    covers->SetResource(u"listboxstyle");
    covers->SetItemIndex(-1);
    for (int i = 0; i < kCovers; ++i) {
      auto* item = Add<TvxListBoxItem>(covers);
      item->SetWidth(120);
      item->SetPadding({2, 0, 2, 0});
      auto* pic = Add<TvxImage>(item);
      pic->SetHitTest(false);
      pic->SetBindingName(u"AlbumPic");
      pic->SetWrapMode(vgImageStretch);
      pic->Bitmap().SetPixels(2, 2, {0xFF804020u, 0xFF406080u, 0xFF406080u, 0xFF804020u});
      pic->SetAlign(vaClient);
      auto* title = Add<TvxText>(item, vaBottom);
      title->SetHitTest(false);
      title->SetBindingName(u"AlbumTitle");
      title->SetHeight(20);
      title->SetText(u"专辑 Album");
    }

    host = SceneHost::CreateChild(scene, parent, 0, 0, kW, kH);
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
  void Post(UINT msg, int x, int y, WPARAM keys = 0) {
    POINT pt{x, y};
    ClientToScreen(host->Handle(), &pt);
    SetCursorPos(pt.x, pt.y);
    PostMessageW(host->Handle(), msg, keys, MAKELPARAM(x, y));
    Pump();
  }
  Pixel At(int x, int y) const { return host->Pixels().At(x, y); }
  // Pixels of a frame box light enough to read on the dark pages.
  int LightIn(const RectF& r) const {
    int n = 0;
    for (int y = int(r.Top); y < int(r.Bottom); ++y)
      for (int x = int(r.Left); x < int(r.Right); ++x) n += Luma(At(x, y)) > 170;
    return n;
  }
  RectF Frame(const TvxObject* o) const { return o->AbsoluteRect(); }  // one layer at 0, 0

  static constexpr int kW = 520, kH = 290, kRows = 9, kCovers = 3;
  vcl::ManualLoop loop;
  TdxScene scene;
  static HWND parent;
  TdxGUIObjectLayer* layer = nullptr;
  TvxBackground* page = nullptr;
  TvxListBox* songs = nullptr;
  TvxHorzListBox* covers = nullptr;
  std::unique_ptr<SceneHost> host;
};

HWND Looks::parent = nullptr;

TEST_F(Looks, RowsAndCoverTitlesAreLightAndTheSelectedAndHotRowsShow) {
  TvxListBoxItem* hot = songs->ItemByIndex(3);
  const RectF hr = Frame(hot);
  Post(WM_MOUSEMOVE, int(hr.Left + 150), int(hr.Top + 17));
  ASSERT_TRUE(hot->IsHot());
  bench::WriteShot("looks-rows-covers", host->Pixels());

  // Numbers and titles of the rows in sight, and the covers' titles, are light text.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    TvxListBoxItem* row = songs->ItemByIndex(i);
    EXPECT_GT(LightIn(Frame(row->FindBinding(u"lno"))), 6);
    EXPECT_GT(LightIn(Frame(row->FindBinding(u"ltitle"))), 40);
  }
  for (int i = 0; i < kCovers; ++i) {
    const RectF t = Frame(covers->ItemByIndex(i)->FindBinding(u"AlbumTitle"));
    if (t.Right > covers->AbsoluteRect().Right) break;
    EXPECT_GT(LightIn(t), 40) << i;
  }

  // Beside the text, on the row's free space: the selected row is clearly blue, the hot row
  // clearly lighter than a plain one.
  auto fill = [&](int index) {
    const RectF r = Frame(songs->ItemByIndex(index));
    return At(int(r.Left + 150), int(r.Top + 17));
  };
  const Pixel plain = fill(2), selected = fill(1), lit = fill(3);
  EXPECT_GT(int(PixelB(selected)) - int(PixelB(plain)), 60) << std::hex << selected << " " << plain;
  EXPECT_GT(int(PixelB(selected)), int(PixelR(selected)) + 40);
  EXPECT_GT(Luma(lit) - Luma(plain), 20) << std::hex << lit << " " << plain;

  // The cover flow's list stands on a panel of its own: darker than the page beside it.
  const RectF cr = Frame(covers);
  const int inside = Luma(At(int(cr.Left + 124), int(cr.Top + 90)));  // between two covers
  const int beside = Luma(At(int(cr.Right + 6), int(cr.Top + 90)));
  EXPECT_LT(inside + 8, beside);

  // The pointer leaves: no row is hot any more.
  Post(WM_MOUSEMOVE, kW - 5, kH - 5);
  EXPECT_FALSE(hot->IsHot());
  EXPECT_LE(std::abs(Luma(fill(3)) - Luma(plain)), 3);
}

TEST_F(Looks, ScrollBarsShowWhatIsInSightAndFollowTheMouse) {
  // Nine rows of 40 pixels in a 260-pixel list, three covers of 124 in a 260-pixel flow.
  ASSERT_TRUE(songs->ScrollBarShown());
  ASSERT_TRUE(covers->ScrollBarShown());
  bench::WriteShot("looks-scrollbars-before", host->Pixels());
  const RectF sl = Frame(songs), cf = Frame(covers);
  const int vx = int(sl.Right - 4), hy = int(cf.Bottom - 4);
  // The song list's bar: its thumb stands for the 260 of 360 pixels in sight, at the top.
  const RectF vt = songs->ScrollThumbRect().Offset(sl.Left, sl.Top);
  const int thumb = Luma(At(vx, int(vt.Top + 20))), track = Luma(At(vx, int(vt.Bottom + 20)));
  EXPECT_GT(thumb, 120);
  EXPECT_GT(thumb - track, 50);
  EXPECT_GT(track, Luma(At(vx - 20, int(vt.Bottom + 20))) - 5);  // the track shows faintly
  // The cover flow's bar runs along its bottom, the thumb on the left.
  EXPECT_GT(Luma(At(int(cf.Left + 20), hy)) - Luma(At(int(cf.Right - 20), hy)), 50);

  // Dragging the thumb 40 pixels down scrolls the rows as far as the thumb went.
  const int grab = int(vt.Top + 30);
  Post(WM_LBUTTONDOWN, vx, grab, MK_LBUTTON);
  EXPECT_TRUE(songs->ScrollDragging());
  Post(WM_MOUSEMOVE, vx, grab + 20, MK_LBUTTON);
  Post(WM_MOUSEMOVE, vx, grab + 40, MK_LBUTTON);
  Post(WM_LBUTTONUP, vx, grab + 40);
  const float travel = 260 - vt.Height();
  EXPECT_NEAR(songs->ScrollPosition(), 40 / travel * songs->MaxScroll(), 1);
  EXPECT_EQ(songs->ItemIndex(), 1);  // the press selected no row
  const RectF moved = songs->ScrollThumbRect().Offset(sl.Left, sl.Top);
  EXPECT_NEAR(moved.Top, vt.Top + 40, 1);
  EXPECT_LT(Luma(At(vx, int(vt.Top + 10))), thumb - 40);  // the thumb left the top
  EXPECT_GT(Luma(At(vx, int(moved.Bottom - 5))), 120);

  // A click on the cover flow's track right of the thumb scrolls a page: to the last cover.
  Post(WM_LBUTTONDOWN, int(cf.Right - 10), hy, MK_LBUTTON);
  Post(WM_LBUTTONUP, int(cf.Right - 10), hy);
  EXPECT_FLOAT_EQ(covers->ScrollPosition(), covers->MaxScroll());
  EXPECT_GT(Luma(At(int(cf.Right - 20), hy)) - Luma(At(int(cf.Left + 20), hy)), 50);
  bench::WriteShot("looks-scrollbars-after", host->Pixels());
}

// A window's pixels as it shows them, top row first.
std::vector<Pixel> Capture(HWND w, int* width, int* height) {
  RECT r;
  GetWindowRect(w, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, *width, -*height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  PrintWindow(w, mem, 0);
  GdiFlush();
  std::vector<Pixel> px(static_cast<const Pixel*>(bits),
                        static_cast<const Pixel*>(bits) + size_t(*width) * size_t(*height));
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  return px;
}

// The dark pixels of a picture on a light ground, cut to their bounding box, as rows of
// '#' and '.'.
std::vector<std::string> Ink(const std::vector<Pixel>& px, int w, int h) {
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  auto ink = [&](int x, int y) { return Luma(px[size_t(y) * w + x] | 0xFF000000u) < 110; };
  // Leave the window's frame out: only what lies 3 pixels inside it.
  for (int y = 3; y < h - 3; ++y)
    for (int x = 3; x < w - 3; ++x)
      if (ink(x, y)) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  std::vector<std::string> rows;
  for (int y = y0; y <= y1; ++y) {
    std::string r;
    for (int x = x0; x <= x1; ++x) r += ink(x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

// The text drawn by GDI in the given font, black on white.
std::vector<std::string> Reference(HFONT font, const std::u16string& text) {
  const int w = 200, h = 40;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  HGDIOBJ oldFont = SelectObject(mem, font);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  SetTextColor(mem, RGB(0, 0, 0));
  SetBkMode(mem, TRANSPARENT);
  RECT r{10, 10, w, h};
  DrawTextW(mem, reinterpret_cast<const wchar_t*>(text.c_str()), int(text.size()), &r,
            DT_SINGLELINE | DT_NOPREFIX);
  GdiFlush();
  std::vector<Pixel> px(static_cast<const Pixel*>(bits),
                        static_cast<const Pixel*>(bits) + size_t(w) * h);
  SelectObject(mem, oldFont);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  return Ink(px, w, h);
}

TEST_F(Looks, ChineseHintsShowTheirGlyphsInTheTooltip) {
  auto* button = Add<TvxRectangle>(page);
  button->SetBounds(250, 235, 60, 30);
  const std::u16string hint = u"专辑列表";
  button->SetHint(hint);
  button->SetShowHint(true);
  Pump();
  SetForegroundWindow(parent);
  Post(WM_MOUSEMOVE, 270, 250);
  Post(WM_MOUSEMOVE, 272, 251);
  ASSERT_EQ(host->CurrentHint(), hint);
  HWND tip = host->TipWindow();
  ASSERT_TRUE(tip);
  for (int i = 0; i < 100 && !IsWindowVisible(tip); ++i) {
    Sleep(30);
    Pump();
  }
  ASSERT_TRUE(IsWindowVisible(tip));
  Sleep(200);
  Pump();

  // The tooltip's font has a glyph for every character of the hint...
  HFONT font = HFONT(SendMessageW(tip, WM_GETFONT, 0, 0));
  ASSERT_TRUE(font);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(hint.size());
  GetGlyphIndicesW(dc, reinterpret_cast<const wchar_t*>(hint.c_str()), int(hint.size()),
                   glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  DeleteDC(dc);
  for (WORD g : glyphs) EXPECT_NE(g, 0xFFFF);

  // ...and the window shows those glyphs: its ink is the hint drawn in that font.
  int w = 0, h = 0;
  std::vector<Pixel> shot = Capture(tip, &w, &h);
  bench::WriteShot("looks-tooltip", ConstView{shot.data(), w, h, w});
  const std::vector<std::string> seen = Ink(shot, w, h), want = Reference(font, hint);
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(seen.size(), want.size());
  ASSERT_EQ(seen[0].size(), want[0].size());
  int same = 0, total = 0;
  for (size_t y = 0; y < want.size(); ++y)
    for (size_t x = 0; x < want[y].size(); ++x) {
      total += want[y][x] == '#' || seen[y][x] == '#';
      same += want[y][x] == '#' && seen[y][x] == '#';
    }
  EXPECT_GT(same, total * 8 / 10);
  std::string picture;
  for (const std::string& r : seen) picture += r + "\n";
  SCOPED_TRACE(picture);
}

}  // namespace
}  // namespace scene::win32
