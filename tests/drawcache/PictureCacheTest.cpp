// Small pictures are scaled once and kept: what is drawn is what scaling draws, and a picture
// that changed is drawn anew.
#include <gtest/gtest.h>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/Resample.h"

using namespace scene;
using namespace scene::compose;

namespace {

TvxBitmap Picture(int n, uint32_t seed) {
  std::vector<uint32_t> px(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      px[size_t(y) * n + x] = Premultiply(((uint32_t(x * 7 + y * 3) * seed) & 0xFF) << 24 |
                                          ((x * 255 / n) << 16) | ((y * 255 / n) << 8) | seed);
  TvxBitmap b;
  b.SetPixels(n, n, std::move(px));
  return b;
}

// The picture drawn straight by the area filter, over the same ground.
Surface Direct(const TvxBitmap& b, float x, float y, float w, float h, float opacity) {
  Surface s(48, 48);
  Fill(s.View(), {0, 0, 48, 24}, 0xFF204060);
  const ConstView src{b.Pixels(), b.Width(), b.Height(), b.Width()};
  DrawScaled(s.View(), src, x, y, w, h, OpacityToAlpha(opacity));
  return s;
}

Surface Kept(const TvxBitmap& b, float x, float y, float w, float h, float opacity) {
  Surface s(48, 48);
  Fill(s.View(), {0, 0, 48, 24}, 0xFF204060);
  DrawPicture(s.View(), b, x, y, w, h, opacity);
  return s;
}

bool Same(const Surface& a, const Surface& b) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

struct Place {
  float x, y, w, h, opacity;
};

TEST(PictureCache, DrawsWhatTheAreaFilterDrawsAtEveryPlaceAndSize) {
  const TvxBitmap b = Picture(256, 0x5A);
  const Place places[] = {
      {4, 4, 20, 20, 1},   {4.5f, 3.25f, 20, 20, 1}, {10, 10, 25, 25, 0.5f},
      {-6, -3, 20, 20, 1}, {40, 40, 20, 20, 1},      {2.75f, 0.5f, 40, 12.5f, 1},
  };
  for (int pass = 0; pass < 2; ++pass)  // drawn, then taken from what was kept
    for (const Place& p : places) {
      SCOPED_TRACE(testing::Message()
                   << "pass " << pass << " at " << p.x << "," << p.y << " " << p.w << "x" << p.h);
      EXPECT_TRUE(
          Same(Kept(b, p.x, p.y, p.w, p.h, p.opacity), Direct(b, p.x, p.y, p.w, p.h, p.opacity)));
    }
}

TEST(PictureCache, AChangedOrOtherPictureIsNotTakenForTheKeptOne) {
  TvxBitmap b = Picture(64, 0x11);
  TvxBitmap copy = b;  // shares the pixels
  EXPECT_TRUE(Same(Kept(b, 4, 4, 20, 20, 1), Direct(b, 4, 4, 20, 20, 1)));
  EXPECT_TRUE(Same(Kept(copy, 4, 4, 20, 20, 1), Direct(b, 4, 4, 20, 20, 1)));
  b = Picture(64, 0x77);
  EXPECT_TRUE(Same(Kept(b, 4, 4, 20, 20, 1), Direct(b, 4, 4, 20, 20, 1)));
  EXPECT_FALSE(Same(Kept(b, 4, 4, 20, 20, 1), Kept(copy, 4, 4, 20, 20, 1)));
  // Pictures that come and go, more than are kept, each drawn as itself.
  for (uint32_t seed = 1; seed < 80; ++seed) {
    const TvxBitmap p = Picture(32, seed);
    ASSERT_TRUE(Same(Kept(p, 1, 1, 16, 16, 1), Direct(p, 1, 1, 16, 16, 1))) << seed;
  }
}

}  // namespace
