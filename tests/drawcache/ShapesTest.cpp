// Our own antialiased rounded rectangles: the area they cover, what lies inside and outside,
// and the gradients that run straight down.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/compose/Blend.h"

using namespace scene;
using namespace scene::compose;

namespace {

// Alpha over 255 summed over all pixels: a covered pixel adds 1, an edge pixel half covered adds
// about 0.5.
double CoveredArea(const Surface& s) {
  double a = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) a += PixelA(s.At(x, y)) / 255.0;
  return a;
}

// Each corner swaps an r by r square for a quarter circle, losing r² − πr²/4; four corners lose (4
// − π)r². For 80x40 with r 6: 3200 − 0.858 × 36 ≈ 3169.1.
double RoundRectArea(double w, double h, double r) {
  return w * h - (4 - 3.14159265358979) * r * r;
}

struct FillCase {
  float x, y, w, h, r;
};

TEST(RoundRect, FillCoversTheShapesAreaAndLeavesTheRestAlone) {
  // Square and rounded corners, half-pixel and fractional positions, a 20x20 shape of radius 10
  // that is a circle, and one filling the whole surface.
  const FillCase cases[] = {
      {10, 10, 80, 40, 0},      {10, 10, 80, 40, 6},  {10.5f, 10.5f, 79, 39, 3},
      {3.3f, 7.7f, 50, 20, 10}, {10, 10, 20, 20, 10}, {0, 0, 100, 60, 0},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.x << "," << c.y << " " << c.w << "x" << c.h << " r" << c.r);
    Surface s(100, 60);
    FillRoundRect(s.View(), TvxBrush::Solid(0xFFFFFFFF), c.x, c.y, c.w, c.h, c.r, c.r, c.x, c.y,
                  c.w, c.h);
    // The tolerance is 1% of the bounding box plus one pixel, for 80x40 about 33.
    EXPECT_NEAR(CoveredArea(s), RoundRectArea(c.w, c.h, c.r), 0.01 * c.w * c.h + 1);
    // The middle is the colour itself; far outside nothing is drawn.
    EXPECT_EQ(s.At(int(c.x + c.w / 2), int(c.y + c.h / 2)), 0xFFFFFFFFu);
    // Skipped when the shape reaches the last column, as the full-surface case does.
    if (c.x + c.w < 99) {
      EXPECT_EQ(s.At(99, 59), 0u);
    }
    // A round corner leaves the very corner pixel (nearly) empty.
    if (c.r >= 6) {
      EXPECT_LT(PixelA(s.At(int(c.x), int(c.y))), 40u);
    }
  }
}

TEST(RoundRect, FillIsDrawnOverWhatIsThere) {
  Surface s(20, 20);
  Fill(s.View(), s.View().Rect(), 0xFF000000);
  // Half-alpha white over opaque black keeps the pixel opaque with red near 128.
  FillRoundRect(s.View(), TvxBrush::Solid(0x80FFFFFF), 0, 0, 20, 20, 0, 0, 0, 0, 20, 20);
  const Pixel p = s.At(10, 10);
  EXPECT_EQ(PixelA(p), 255u);
  EXPECT_NEAR(double(PixelR(p)), 128.0, 2.0);
}

TEST(RoundRect, StrokeIsARingAlongTheOutline) {
  const float t = 2;
  Surface s(100, 60);
  StrokeRoundRect(s.View(), TvxBrush::Solid(0xFFFFFFFF), 10, 10, 80, 40, 6, 6, t, 10, 10, 80, 40);
  // A pen of width t centred on the outline reaches t/2 either side: outer 82x42 with radius 7,
  // inner 78x38 with radius 5, about 3401.9 − 2942.5 ≈ 459.
  const double outer = RoundRectArea(80 + t, 40 + t, 6 + t / 2);
  const double inner = RoundRectArea(80 - t, 40 - t, 6 - t / 2);
  EXPECT_NEAR(CoveredArea(s), outer - inner, 0.02 * (outer - inner));
  EXPECT_EQ(s.At(50, 30), 0u) << "the inside stays as it was";
  // Row 10 spans 10 to 11, inside the pen's band from 9 to 11, so it is fully covered.
  EXPECT_EQ(s.At(50, 10), 0xFFFFFFFFu) << "the pen's middle runs along the outline";
}

TEST(RoundRect, EmptyOrInvisibleShapesDrawNothing) {
  Surface s(20, 20);
  // Zero width, no brush, a fully transparent colour and a zero-width pen each leave every pixel
  // empty.
  FillRoundRect(s.View(), TvxBrush::Solid(0xFFFFFFFF), 5, 5, 0, 10, 3, 3, 5, 5, 0, 10);
  FillRoundRect(s.View(), TvxBrush::None(), 0, 0, 20, 20, 3, 3, 0, 0, 20, 20);
  FillRoundRect(s.View(), TvxBrush::Solid(0x00FFFFFF), 0, 0, 20, 20, 3, 3, 0, 0, 20, 20);
  StrokeRoundRect(s.View(), TvxBrush::Solid(0xFFFFFFFF), 0, 0, 20, 20, 3, 3, 0, 0, 0, 20, 20);
  // Partly or wholly outside the surface: clipped, no write outside it.
  FillRoundRect(s.View(), TvxBrush::Solid(0xFFFFFFFF), -50, -50, 40, 40, 3, 3, -50, -50, 40, 40);
  EXPECT_EQ(CoveredArea(s), 0);
  // The shape spans −5 to 25, covering all 400 pixels fully; its rounded corners fall outside the
  // surface.
  FillRoundRect(s.View(), TvxBrush::Solid(0xFFFFFFFF), -5, -5, 30, 30, 3, 3, -5, -5, 30, 30);
  EXPECT_NEAR(CoveredArea(s), 400, 0.5);
}

TEST(Gradient, ADownwardGradientTakesEachRowsColourAtItsCentre) {
  const TvxBrush b = TvxBrush::Gradient({{0xFF000000, 0}, {0xFFFFFFFF, 1}});
  Surface a(8, 10), r(8, 10);
  FillBrush(a.View(), b, 0, 0, 8, 10);
  FillRoundRect(r.View(), b, 0, 0, 8, 10, 0, 0, 0, 0, 8, 10);
  for (int y = 0; y < 10; ++y) {
    // Row y takes the colour at its centre, (y + 0.5) / 10 of the way down: row 0 gives 13, row 9
    // gives 242.
    const int want = int(std::lround((y + 0.5) / 10 * 255));
    EXPECT_NEAR(int(PixelR(a.At(3, y))), want, 1) << y;
    // Both ends of a row match, so the gradient runs only downward.
    EXPECT_EQ(a.At(0, y), a.At(7, y));
    EXPECT_EQ(a.At(3, y), r.At(3, y)) << "a filled rectangle takes the brush alike";
  }
}

}  // namespace
