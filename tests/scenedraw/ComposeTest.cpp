#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/Damage.h"
#include "platform/scene/compose/FrameComposer.h"
#include "platform/scene/compose/Warp.h"

namespace scene::compose {
namespace {

int ChannelDiff(Pixel a, Pixel b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8)
    d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
  return d;
}

TEST(Premultiply, RoundTripsAndScalesColourByAlpha) {
  EXPECT_EQ(Premultiply(0xFFFF8000u), 0xFFFF8000u);
  EXPECT_EQ(Premultiply(0x00FFFFFFu), 0u);
  EXPECT_EQ(Premultiply(0x80FF0000u), MakePixel(0x80, 0x80, 0, 0));
  EXPECT_EQ(Unpremultiply(MakePixel(0x80, 0x80, 0, 0)), 0x80FF0000u);
  EXPECT_EQ(Unpremultiply(0), 0u);
}

struct OverCase {
  const char* name;
  uint32_t srcStraight;
  int alpha;
  Pixel dst;
  Pixel expected;
};

TEST(Blend, SourceOverWithOpacity) {
  const OverCase cases[] = {
      {"opaque covers", 0xFF102030u, 256, 0xFFFFFFFFu, 0xFF102030u},
      {"transparent keeps", 0x00FFFFFFu, 256, 0xFF405060u, 0xFF405060u},
      {"half white on black", 0x80FFFFFFu, 256, 0xFF000000u, 0xFF808080u},
      {"white at half opacity on black", 0xFFFFFFFFu, 128, 0xFF000000u, 0xFF808080u},
      {"half white on transparent stays premultiplied", 0x80FFFFFFu, 256, 0u, 0x80808080u},
      {"zero opacity draws nothing", 0xFFFFFFFFu, 0, 0xFF000000u, 0xFF000000u},
  };
  for (const OverCase& c : cases) {
    Surface src(1, 1), dst(1, 1);
    src.Row(0)[0] = Premultiply(c.srcStraight);
    dst.Row(0)[0] = c.dst;
    Blend(dst.View(), 0, 0, src.View(), c.alpha, dst.View().Rect());
    EXPECT_LE(ChannelDiff(dst.At(0, 0), c.expected), 1)
        << c.name << ": " << std::hex << dst.At(0, 0);
    // Premultiplied: no colour channel above alpha.
    Pixel p = dst.At(0, 0);
    EXPECT_LE(PixelR(p), PixelA(p)) << c.name;
  }
}

TEST(Blend, StaysInsideClipAndSurface) {
  Surface src(4, 4), dst(6, 6);
  Fill(src.View(), src.View().Rect(), 0xFFFFFFFFu);
  Blend(dst.View(), 4, -2, src.View(), 256, IRect{0, 0, 5, 6});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(dst.At(x, y), (x == 4 && y < 2) ? 0xFFFFFFFFu : 0u) << x << "," << y;
}

// Each channel moves from a towards b by f/256, rounded down, whichever way its neighbours move.
TEST(LerpPixel, EachChannelOnItsOwn) {
  struct Case {
    Pixel a, b;
    uint32_t f;
  };
  const Case cases[] = {
      {0xFF64C8FFu, 0xFF640000u, 128},  // red stays while blue falls below it
      {0x00FF00FFu, 0xFF00FF00u, 128},  // every channel crosses its neighbour
      {0x80102030u, 0x10FFFFFFu, 1},   {0x80102030u, 0x10FFFFFFu, 255},
      {0x80102030u, 0x10FFFFFFu, 256}, {0xFFFFFFFFu, 0u, 77},
      {0u, 0xFFFFFFFFu, 77},           {0x12345678u, 0x12345678u, 200},
  };
  for (const Case& c : cases) {
    Pixel want = 0;
    for (int s = 0; s < 32; s += 8) {
      const int a = int((c.a >> s) & 255), b = int((c.b >> s) & 255);
      const int v = a + int(std::floor((b - a) * int(c.f) / 256.0));
      want |= uint32_t(v) << s;
    }
    EXPECT_EQ(LerpPixel(c.a, c.b, c.f), want) << std::hex << c.a << " " << c.b << " " << c.f;
  }
}

TEST(Fill, OverBlendsAndPlainReplaces) {
  Surface s(2, 1);
  Fill(s.View(), {0, 0, 2, 1}, 0xFF0000FFu);
  FillOver(s.View(), {1, 0, 2, 1}, Premultiply(0x80FF0000u));
  EXPECT_EQ(s.At(0, 0), 0xFF0000FFu);
  EXPECT_LE(ChannelDiff(s.At(1, 0), 0xFF80007Fu), 1);
}

// A checkered layer with a distinct colour in each quarter, so mirroring is visible.
Surface MakeLayer(int w, int h) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s.Row(y)[x] = MakePixel(255, x * 255 / w, y * 255 / h, ((x / 8 + y / 8) & 1) * 255);
  return s;
}

// The outline of what a draw left on a transparent frame: leftmost and rightmost columns and
// topmost and bottommost rows holding a pixel of at least half alpha.
IRect Outline(const Surface& s) {
  IRect r{s.Width(), s.Height(), -1, -1};
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (PixelA(s.At(x, y)) >= 128) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

LayerPose PoseAt(int x, int y, int w, int h) {
  LayerPose p;
  p.width = float(w);
  p.height = float(h);
  p.centerX = x + w / 2.0f;
  p.centerY = y + h / 2.0f;
  return p;
}

TEST(Warp, UnturnedEqualsSource) {
  const Surface layer = MakeLayer(64, 40);
  Surface frame(100, 80);
  Camera cam{50, 40, 1000};
  LayerPose pose = PoseAt(10, 20, 64, 40);
  Warp(frame.View(), frame.View().Rect(), layer.View(), Project(pose, cam, false), 256);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      bool inside = x >= 10 && x < 74 && y >= 20 && y < 60;
      ASSERT_EQ(frame.At(x, y), inside ? layer.At(x - 10, y - 20) : 0u) << x << "," << y;
    }
}

// A 200 x 100 layer at (50, 50) on a 300 x 200 frame, the eye in front of the frame's centre.
class TurnedLayer : public ::testing::Test {
 protected:
  TurnedLayer() : layer(MakeLayer(200, 100)), frame(300, 200), pose(PoseAt(50, 50, 200, 100)) {}
  void Draw(const Projection& p) { Warp(frame.View(), frame.View().Rect(), layer.View(), p, 256); }

  const Surface layer;
  Surface frame;
  LayerPose pose;
  const Camera cam{150, 100, 1000};
};

TEST_F(TurnedLayer, AboutYIsNarrowerAndKeepsItsCentre) {
  pose.rotateY = 45;
  Projection p = Project(pose, cam, false);
  ASSERT_TRUE(p.visible);
  EXPECT_FALSE(p.backFacing);
  Draw(p);
  IRect o = Outline(frame);
  EXPECT_LT(o.Width(), 200 - 40);
  EXPECT_GT(o.Width(), 100);
  // The near (left) edge grows taller than the layer, the far (right) edge shrinks.
  auto columnHeight = [&](int x) {
    int n = 0;
    for (int y = 0; y < 200; ++y) n += PixelA(frame.At(x, y)) >= 128;
    return n;
  };
  EXPECT_GT(columnHeight(o.left + 1), 100);
  EXPECT_LT(columnHeight(o.right - 2), 100);
  // The centre of the layer stays on its axis.
  double cx, cy;
  ASSERT_TRUE(ProjectPoint(p, 100, 50, &cx, &cy));
  EXPECT_NEAR(cx, 150, 1e-6);
  EXPECT_NEAR(cy, 100, 1e-6);
  EXPECT_LE(ChannelDiff(frame.At(150, 100), layer.At(100, 50)), 8);
}

TEST_F(TurnedLayer, AboutXIsShorter) {
  pose.rotateX = 60;
  Draw(Project(pose, cam, false));
  IRect o = Outline(frame);
  EXPECT_LT(o.Height(), 70);
  EXPECT_GT(o.Height(), 30);
}

TEST_F(TurnedLayer, MovedBackShrinksTowardsTheEye) {
  pose.z = 1000;  // twice as far: half the size
  Draw(Project(pose, cam, false));
  IRect o = Outline(frame);
  EXPECT_NEAR(o.Width(), 100, 1);
  EXPECT_NEAR(o.Height(), 50, 1);
  EXPECT_NEAR(o.left, 100, 1);
}

TEST_F(TurnedLayer, BackShowsMirroredOnlyWhenTwoSided) {
  pose.rotateY = 150;
  EXPECT_FALSE(Project(pose, cam, false).visible);
  Projection p = Project(pose, cam, true);
  ASSERT_TRUE(p.visible);
  EXPECT_TRUE(p.backFacing);
  // Seen from behind, the layer's left edge appears on the right.
  EXPECT_GT(p.cornersX[0], p.cornersX[1]);
  Draw(p);
  IRect o = Outline(frame);
  ASSERT_FALSE(o.Empty());
  // Red grows with the layer's x: on the frame it now grows to the left.
  int y = 100;
  EXPECT_GT(PixelR(frame.At(o.left + 3, y)), PixelR(frame.At(o.right - 4, y)));
}

TEST(Warp, EdgeOnDrawsNothing) {
  LayerPose pose = PoseAt(0, 0, 100, 100);
  pose.rotateX = 90;
  Camera cam{50, 50, 1000};  // the eye looks straight along the turned layer
  EXPECT_FALSE(Project(pose, cam, true).visible);
}

TEST(Warp, DrawsOnlyInsideClip) {
  const Surface layer = MakeLayer(100, 100);
  Camera cam{50, 50, 1000};
  LayerPose pose = PoseAt(0, 0, 100, 100);
  pose.rotateY = 30;
  Surface frame(100, 100);
  Warp(frame.View(), IRect{0, 0, 50, 100}, layer.View(), Project(pose, cam, false), 256);
  for (int y = 0; y < 100; ++y)
    for (int x = 50; x < 100; ++x) ASSERT_EQ(frame.At(x, y), 0u);
  EXPECT_FALSE(Outline(frame).Empty());
}

TEST(Damage, MergesOverlapsKeepsSeparatePieces) {
  DamageRegion d;
  d.Add({0, 0, 10, 10});
  d.Add({20, 20, 30, 30});
  EXPECT_EQ(d.Rects().size(), 2u);
  d.Add({5, 5, 15, 15});  // overlaps the first only
  ASSERT_EQ(d.Rects().size(), 2u);
  EXPECT_EQ(d.Bounds(), (IRect{0, 0, 30, 30}));
  EXPECT_TRUE(d.Contains(14, 14));
  EXPECT_FALSE(d.Contains(17, 17));
  d.Add({2, 2, 4, 4});  // inside: no change
  EXPECT_EQ(d.Rects().size(), 2u);
  d.Add(IRect{});
  EXPECT_EQ(d.Rects().size(), 2u);
  d.ClipTo({0, 0, 25, 12});  // the second piece lies wholly outside
  EXPECT_EQ(d.Rects().size(), 1u);
  EXPECT_EQ(d.Bounds(), (IRect{0, 0, 15, 12}));
  EXPECT_EQ(d.Area(), 15 * 12);
}

TEST(Damage, ManyPiecesAreBoundedAndStillCoverEverything) {
  DamageRegion d;
  std::vector<IRect> added;
  for (int i = 0; i < 40; ++i) {
    IRect r = IRect::XYWH((i * 37) % 300, (i * 53) % 200, 5, 5);
    added.push_back(r);
    d.Add(r);
  }
  EXPECT_LE(d.Rects().size(), DamageRegion::kMaxRects);
  for (const IRect& r : added) {
    EXPECT_TRUE(d.Contains(r.left, r.top));
    EXPECT_TRUE(d.Contains(r.right - 1, r.bottom - 1));
  }
}

class ComposerTest : public ::testing::Test {
 protected:
  ComposerTest() : frame(40, 30), red(10, 10), blue(10, 10) {
    Fill(red.View(), red.View().Rect(), 0xFFFF0000u);
    Fill(blue.View(), blue.View().Rect(), Premultiply(0x800000FFu));
    composer.background = 0xFF000000u;
    composer.camera = {20, 15, 1000};
    LayerDraw l;
    l.id = 1;
    l.rect = {0, 0, 40, 30};
    l.items.push_back({red.View(), 5, 5, 256, l.rect});
    l.items.push_back({blue.View(), 10, 10, 256, {0, 0, 40, 30}});
    layers.push_back(l);
  }
  DamageRegion All() {
    DamageRegion d;
    d.Add(frame.View().Rect());
    return d;
  }
  Surface frame, red, blue;
  FrameComposer composer;
  std::vector<LayerDraw> layers;
};

TEST_F(ComposerTest, DrawsItemsInOrderOverTheBackground) {
  composer.Compose(frame.View(), layers, All());
  EXPECT_EQ(frame.At(0, 0), 0xFF000000u);
  EXPECT_EQ(frame.At(6, 6), 0xFFFF0000u);
  EXPECT_LE(ChannelDiff(frame.At(12, 12), 0xFF7F0080u), 1);  // half blue over red
  EXPECT_LE(ChannelDiff(frame.At(17, 17), 0xFF000080u), 1);  // half blue over black
}

TEST_F(ComposerTest, OnlyTheDamagedRegionIsDrawn) {
  composer.Compose(frame.View(), layers, All());
  Fill(red.View(), red.View().Rect(), 0xFF00FF00u);  // the control changed...
  DamageRegion d;
  d.Add({5, 5, 8, 8});  // ...but only this part is said to be damaged
  EXPECT_EQ(composer.Compose(frame.View(), layers, d), 9);
  EXPECT_EQ(frame.At(6, 6), 0xFF00FF00u);
  EXPECT_EQ(frame.At(9, 9), 0xFFFF0000u);
  EXPECT_EQ(composer.Compose(frame.View(), layers, DamageRegion{}), 0);
}

TEST_F(ComposerTest, HiddenLayerAndClippedItemAreAbsent) {
  layers[0].items[0].clip = {0, 0, 8, 30};
  composer.Compose(frame.View(), layers, All());
  EXPECT_EQ(frame.At(7, 6), 0xFFFF0000u);
  EXPECT_EQ(frame.At(9, 6), 0xFF000000u);
  layers[0].visible = false;
  composer.Compose(frame.View(), layers, All());
  EXPECT_EQ(frame.At(7, 6), 0xFF000000u);
}

TEST_F(ComposerTest, LayerOpacityAppliesToTheLayerAsAWhole) {
  layers[0].alpha = 128;
  composer.background = 0;
  composer.Compose(frame.View(), layers, All());
  // Where blue lies over red, the layer is opaque before its opacity: half alpha, not more.
  EXPECT_LE(ChannelDiff(frame.At(12, 12), Premultiply(0x807F0080u)), 2);
}

TEST_F(ComposerTest, ModulationMultipliesTheLayersColours) {
  layers[0].modulation = 0xFF00FF80u;       // no red, all green, half blue
  layers[0].items[0].bitmap = blue.View();  // half-alpha blue at (5, 5)
  composer.background = 0;
  composer.Compose(frame.View(), layers, All());
  EXPECT_LE(ChannelDiff(frame.At(6, 6), MakePixel(0x80, 0, 0, 0x40)), 1);
  layers[0].items[0].bitmap = red.View();
  layers[0].contentDamage.Add({0, 0, 40, 30});
  composer.Compose(frame.View(), layers, All());
  EXPECT_EQ(frame.At(6, 6), 0xFF000000u);  // red without red: black, still opaque
}

TEST_F(ComposerTest, TurnedLayerKeepsItsSurfaceAndUpdatesOnlyContentDamage) {
  layers[0].rotateY = 0.0001f;  // turned a hair: drawn through the kept surface
  composer.Compose(frame.View(), layers, All());
  EXPECT_EQ(frame.At(6, 6), 0xFFFF0000u);
  Fill(red.View(), red.View().Rect(), 0xFF00FF00u);
  composer.Compose(frame.View(), layers, All());
  EXPECT_EQ(frame.At(6, 6), 0xFFFF0000u);  // content not said to be damaged: kept
  layers[0].contentDamage.Add({5, 5, 15, 15});
  composer.Compose(frame.View(), layers, All());
  EXPECT_EQ(frame.At(6, 6), 0xFF00FF00u);
}

}  // namespace
}  // namespace scene::compose
