// Texts drawn from kept glyph masks against the same texts through GDI+: the ink stands in the
// same place (within a pixel) with a similar weight, what only GDI+ can lay out is left to it,
// and the kept masks stay within their bound. Set VL_SHOTS to a folder to keep each case as a
// BMP file: GDI+ on top, the kept glyphs below.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/win32/GdiRasterizer.h"
#include "platform/scene/win32/GlyphText.h"
#include "platform/scene/win32/Graphics.h"
#include "tools/bench-common/Bmp.h"

namespace scene::win32 {
namespace {

using compose::Pixel;
using compose::PixelA;
using compose::Surface;

struct Ink {
  compose::IRect box;  // pixels of at least a quarter coverage
  double weight = 0;   // sum of alpha
};

Ink InkOf(const Surface& s) {
  Ink ink;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const uint32_t a = PixelA(s.At(x, y));
      ink.weight += a;
      if (a >= 64) ink.box = compose::Bounds(ink.box, compose::IRect::XYWH(x, y, 1, 1));
    }
  return ink;
}

Surface BoxSurface(const GlyphLine& l) {
  return Surface(int(std::ceil(l.x + l.w)), int(std::ceil(l.y + l.h)));
}

Surface ThroughGdiPlus(const GlyphLine& l) {
  Surface s = BoxSurface(l);
  DrawStringGdiPlus(s.View(), l);
  return s;
}

// The kept glyphs' drawing put back in the box's surface; false when they refused.
bool ThroughGlyphs(const GlyphLine& l, Surface* out) {
  Surface ink;
  int dx = -1, dy = -1;
  if (!DrawGlyphLine(l, &ink, &dx, &dy)) return false;
  *out = BoxSurface(l);
  compose::Copy(out->View(), dx, dy, ink.View(), out->View().Rect());
  return true;
}

// GDI+ on top, the kept glyphs below, for a look.
void WriteShot(const std::string& name, const Surface& top, const Surface& bottom) {
  const int w = std::max(top.Width(), bottom.Width()), h = top.Height() + bottom.Height() + 2;
  Surface page(w, h);
  compose::Fill(page.View(), page.View().Rect(), 0xFF202020);
  compose::Fill(page.View(), compose::IRect::XYWH(0, top.Height(), w, 2), 0xFF803030);
  compose::Blend(page.View(), 0, 0, top.View(), 256, page.View().Rect());
  compose::Blend(page.View(), 0, top.Height() + 2, bottom.View(), 256, page.View().Rect());
  bench::WriteShot(name, page.View());
}

class GlyphText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartGraphics(); }
};

GlyphLine Line(const std::u16string& text, float size, bool bold, TvxTextAlign across,
               TvxTextAlign down, float x, float y, float w, float h) {
  GlyphLine l;
  l.text = text;
  l.face = TextFace(u"Tahoma", text);
  l.size = size;
  l.bold = bold;
  l.color = 0xFFFFFFFF;
  l.x = x;
  l.y = y;
  l.w = w;
  l.h = h;
  l.across = across;
  l.down = down;
  return l;
}

std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

GlyphLine Italic(GlyphLine l) {
  l.italic = true;
  return l;
}

GlyphLine Wrapped(GlyphLine l) {
  l.wrap = true;
  return l;
}

TEST_F(GlyphText, InkStandsWhereGdiPlusPutsItWithASimilarWeight) {
  const auto N = vgTextAlignNear, C = vgTextAlignCenter, F = vgTextAlignFar;
  struct Case {
    const char* name;
    GlyphLine line;
  } cases[] = {
      // A song row's title and number, as the list draws them.
      {"row-title", Line(u"歌曲 17+3", 11, false, N, C, 4.0f, 0, 180, 30)},
      {"row-number", Line(u"17", 11, false, C, C, 0.5f, 0.25f, 23, 30)},
      {"latin-9", Line(u"Song of the Day", 9, false, N, N, 0.3f, 0.6f, 140, 20)},
      {"latin-12-far", Line(u"Veloro Player 2.0", 12, false, F, F, 0.75f, 0.5f, 160, 24)},
      {"latin-16-bold", Line(u"Album Title", 16, true, C, C, 2.5f, 1.5f, 150, 30)},
      {"digits-14", Line(u"02:03 / 05:00", 14, false, F, C, 0, 0, 120, 22)},
      {"chinese-12", Line(u"分享音乐 分享快乐", 12, false, C, N, 0.4f, 0.4f, 150, 24)},
      {"chinese-16-far", Line(u"专辑列表", 16, false, N, F, 1.0f, 0, 100, 40)},
      {"italic-12", Italic(Line(u"Italic Song 12", 12, false, N, C, 0.5f, 0, 120, 20))},
      {"mixed-14-wrap-fits", Wrapped(Line(u"歌曲 Song 7", 14, false, N, C, 0, 0, 160, 40))},
      // Wider than its box: the characters that fit whole, as GDI+ shows them, no ellipsis.
      {"too-wide", Line(u"A title much wider than its box", 11, false, N, C, 0, 0, 60, 20)},
      {"too-wide-centred", Line(u"歌曲 wider than its box", 12, false, C, N, 0.5f, 0, 70, 20)},
      {"too-wide-far", Line(u"A title much wider than its box", 11, false, F, C, 0, 0, 60, 20)},
      {"very-long", Line(Repeat(u"歌曲 Song ", 400), 11, false, N, C, 0.5f, 0, 200, 30)},
      {"taller-than-its-box", Line(u"Song 9", 14, false, N, C, 0, 0.5f, 80, 10)},
      {"taller-far", Line(u"Song 9", 14, false, C, F, 0, 0, 80, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface old = ThroughGdiPlus(c.line);
    Surface now;
    ASSERT_TRUE(ThroughGlyphs(c.line, &now));
    WriteShot(std::string("glyph-") + c.name, old, now);
    const Ink a = InkOf(old), b = InkOf(now);
    ASSERT_FALSE(a.box.Empty());
    EXPECT_NEAR(b.box.left, a.box.left, 1);
    EXPECT_NEAR(b.box.right, a.box.right, 1);
    EXPECT_NEAR(b.box.top, a.box.top, 1);
    EXPECT_NEAR(b.box.bottom, a.box.bottom, 1);
    EXPECT_NEAR(b.weight / a.weight, 1.0, 0.15);
  }
}

TEST_F(GlyphText, ColourIsPremultipliedAndScaledByItsAlpha) {
  GlyphLine l = Line(u"Hi", 16, true, vgTextAlignNear, vgTextAlignNear, 0, 0, 40, 24);
  l.color = 0x80FF4000;
  Surface s;
  ASSERT_TRUE(ThroughGlyphs(l, &s));
  uint32_t most = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const Pixel p = s.At(x, y);
      most = std::max(most, PixelA(p));
      EXPECT_LE(compose::PixelR(p), PixelA(p));
      EXPECT_EQ(compose::PixelB(p), 0u);
    }
  EXPECT_NEAR(int(most), 0x80, 1);
}

TEST_F(GlyphText, WhatOnlyTheFullLayoutDoesIsLeftToGdiPlus) {
  const auto N = vgTextAlignNear, C = vgTextAlignCenter;
  struct Case {
    const char* name;
    std::u16string text;
    bool wrap;
    float size;
    bool bold = false;
  } cases[] = {
      {"line break", u"one\ntwo", false, 11},
      {"carriage return", u"one\rtwo", false, 11},
      {"tab", u"a\tb", false, 11},
      {"surrogate pair", u"note \U0001D11E", false, 11},
      {"wraps", u"a title that cannot stay on one line", true, 11},
      {"size between pixels", u"Song", false, 11.5f},
      {"no glyph in the face", u"\uE000\uE001", false, 11},
      // GDI+ spaces and thickens a bold made up from regular outlines its own way.
      {"bold the face has no outlines for", u"专辑列表", false, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphLine l = Line(c.text, c.size, c.bold, N, C, 0, 0, 80, 40);
    l.wrap = c.wrap;
    Surface ink;
    int dx = 0, dy = 0;
    EXPECT_FALSE(DrawGlyphLine(l, &ink, &dx, &dy));
    EXPECT_TRUE(ink.Empty());
  }
}

TEST_F(GlyphText, KeptMasksStayWithinTheirBoundAndDrawTheSameAfterBeingDropped) {
  const size_t was = GlyphBytesBound();
  SetGlyphBytesBound(16 * 1024);
  const GlyphLine first =
      Line(u"歌曲 Song", 16, false, vgTextAlignNear, vgTextAlignCenter, 0.5f, 0, 120, 30);
  Surface before, after;
  ASSERT_TRUE(ThroughGlyphs(first, &before));
  // Many distinct characters: far more masks than the bound holds.
  for (char16_t c = 0x4E00; c < 0x4E00 + 400; c += 8) {
    std::u16string text;
    for (char16_t d = 0; d < 8; ++d) text += char16_t(c + d);
    GlyphLine l = Line(text, 16, false, vgTextAlignNear, vgTextAlignCenter, 0, 0, 200, 30);
    Surface s;
    if (!ThroughGlyphs(l, &s)) continue;
    EXPECT_LE(GlyphBytesKept(), GlyphBytesBound());
  }
  EXPECT_LE(GlyphBytesKept(), GlyphBytesBound());
  ASSERT_TRUE(ThroughGlyphs(first, &after));
  ASSERT_EQ(before.Width(), after.Width());
  ASSERT_EQ(before.Height(), after.Height());
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) ASSERT_EQ(before.At(x, y), after.At(x, y));
  SetGlyphBytesBound(0);
  EXPECT_EQ(GlyphBytesKept(), 0u);
  SetGlyphBytesBound(was);
}

// Through the rasterizer, as a control is drawn: kept glyphs for a one-line label, GDI+ for a
// wrapped one; either way the pixels stand where GDI+ alone puts them, at a fractional origin.
TEST_F(GlyphText, LabelsDrawnByTheRasterizerMatchGdiPlusAtAFractionalOrigin) {
  struct Case {
    const char* name;
    std::u16string text;
    bool wrap;
    TvxTextAlign across;
  } cases[] = {
      {"one line", u"歌曲 23 Song", false, vgTextAlignNear},
      {"centred", u"分享音乐", false, vgTextAlignCenter},
      {"wrapped", u"a title long enough to take two lines", true, vgTextAlignNear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TvxLabel label;
    label.SetBounds(0, 0, 120, 40);
    label.SetText(c.text);
    label.SetWordWrap(c.wrap);
    label.SetTextAlign(c.across);
    label.SetColor(0xFFE0E0E0);
    const float ox = 3.25f, oy = 2.5f;
    Surface drawn(130, 50), want(130, 50);
    GdiRasterizer().Draw(label, drawn.View(), ox, oy);
    GlyphLine l;
    l.text = c.text;
    l.face = TextFace(label.Font().Family, c.text);
    l.size = label.Font().Size;
    l.color = label.Color();
    l.x = ox;
    l.y = oy;
    l.w = 120;
    l.h = 40;
    l.across = c.across;
    l.down = label.VertTextAlign();
    l.wrap = c.wrap;
    // GDI+ alone, the box at the same place.
    Surface box = ThroughGdiPlus(l);
    compose::Copy(want.View(), 0, 0, box.View(), want.View().Rect());
    const Ink a = InkOf(want), b = InkOf(drawn);
    ASSERT_FALSE(a.box.Empty());
    EXPECT_EQ(b.box, a.box);
    EXPECT_NEAR(b.weight / a.weight, 1.0, 0.02);
  }
}

}  // namespace
}  // namespace scene::win32
