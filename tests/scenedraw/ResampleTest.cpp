// Scaling pictures into the controls' kept bitmaps: an area filter when shrinking, linear when
// enlarging, partial coverage where the area's edges cut a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/Resample.h"

namespace scene::compose {
namespace {

int ChannelDiff(Pixel a, Pixel b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8)
    d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
  return d;
}

ConstView ViewOf(const std::vector<Pixel>& px, int w, int h) {
  return {px.data(), w, h, w};
}

// A hard-edged opaque white disc filling an n x n picture.
std::vector<Pixel> Disc(int n) {
  std::vector<Pixel> px(size_t(n) * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) < n / 2.0 - 1)
        px[size_t(y) * n + x] = 0xFFFFFFFFu;
  return px;
}

TEST(DrawScaled, ShrinkingByAWholeFactorAveragesEachBlockOfSourcePixels) {
  // 256 to 32: every destination pixel is the mean of an 8 x 8 block, so the rim of a disc
  // comes out in steps of coverage, not in all-or-nothing stairs.
  const int n = 256, k = 8, m = n / k;
  const std::vector<Pixel> src = Disc(n);
  Surface out(m, m);
  DrawScaled(out.View(), ViewOf(src, n, n), 0, 0, float(m), float(m));
  int partial = 0;
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < m; ++x) {
      int sum = 0;
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) sum += int(PixelA(src[size_t(y * k + j) * n + x * k + i]));
      const int want = (sum + k * k / 2) / (k * k);
      ASSERT_NEAR(int(PixelA(out.At(x, y))), want, 1) << x << "," << y;
      ASSERT_EQ(PixelR(out.At(x, y)), PixelA(out.At(x, y)));  // stays premultiplied white
      partial += want > 10 && want < 245;
    }
  EXPECT_GT(partial, 40);  // a smooth rim all round
}

struct CoverCase {
  const char* name;
  float x, y, w, h;
  int alpha;
  Pixel at00, at11, at33;  // destination pixels (0,0), (1,1), (3,3)
};

TEST(DrawScaled, PlacesAndCoversTheAreaAndItsCutPixels) {
  // A flat opaque red picture: what counts is where it lands and how much of each pixel.
  const std::vector<Pixel> red(16 * 16, 0xFFFF0000u);
  const CoverCase cases[] = {
      {"whole pixels", 1, 1, 2, 2, 256, 0, 0xFFFF0000u, 0},
      {"half a pixel in", 0.5f, 0.5f, 3, 3, 256, MakePixel(64, 64, 0, 0), 0xFFFF0000u,
       MakePixel(64, 64, 0, 0)},
      {"at half opacity", 1, 1, 2, 2, 128, 0, MakePixel(128, 128, 0, 0), 0},
      {"partly outside", -2, -2, 4, 4, 256, 0xFFFF0000u, 0xFFFF0000u, 0},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    Surface out(4, 4);
    DrawScaled(out.View(), ViewOf(red, 16, 16), c.x, c.y, c.w, c.h, c.alpha);
    EXPECT_LE(ChannelDiff(out.At(0, 0), c.at00), 1) << std::hex << out.At(0, 0);
    EXPECT_LE(ChannelDiff(out.At(1, 1), c.at11), 1) << std::hex << out.At(1, 1);
    EXPECT_LE(ChannelDiff(out.At(3, 3), c.at33), 1) << std::hex << out.At(3, 3);
  }
}

TEST(DrawScaled, EnlargingInterpolatesBetweenNeighbours) {
  // Black and white side by side, four times enlarged: the middle pixels blend linearly.
  const std::vector<Pixel> src = {0xFF000000u, 0xFFFFFFFFu};
  Surface out(8, 1);
  DrawScaled(out.View(), ViewOf(src, 2, 1), 0, 0, 8, 1);
  const int want[8] = {0, 0, 32, 96, 159, 223, 255, 255};
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(int(PixelR(out.At(x, 0))), want[x], 1) << x;
}

TEST(DrawScaled, DrawsOverWhatIsThereAndNothingOutside) {
  const std::vector<Pixel> half(4 * 4, MakePixel(128, 0, 0, 128));  // half-transparent blue
  Surface out(6, 6);
  Fill(out.View(), out.View().Rect(), 0xFF00FF00u);
  DrawScaled(out.View(), ViewOf(half, 4, 4), 1, 1, 2, 2);
  EXPECT_EQ(out.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(out.At(3, 3), 0xFF00FF00u);
  EXPECT_LE(ChannelDiff(out.At(1, 1), MakePixel(255, 0, 127, 128)), 1) << std::hex << out.At(1, 1);
  // Nothing to draw: an empty picture or area leaves the pixels alone.
  DrawScaled(out.View(), ViewOf(half, 0, 0), 0, 0, 6, 6);
  DrawScaled(out.View(), ViewOf(half, 4, 4), 0, 0, 0, 6);
  EXPECT_EQ(out.At(4, 4), 0xFF00FF00u);
}

}  // namespace
}  // namespace scene::compose
