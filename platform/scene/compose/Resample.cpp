#include "platform/scene/compose/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/scene/compose/Blend.h"

namespace scene::compose {
namespace {

// How one destination pixel along an axis takes the source: taps first..first+weights.size()-1
// with weights summing to 1, and the share of the pixel the picture covers.
struct Taps {
  int first = 0;
  std::vector<float> weights;
  float cover = 0;
};

// Destination pixels [begin, end) of an area from pos, size long, showing n source pixels.
std::vector<Taps> AxisTaps(int begin, int end, float pos, float size, int n) {
  std::vector<Taps> out(size_t(std::max(0, end - begin)));
  const float k = float(n) / size;  // source pixels per destination pixel
  for (int o = begin; o < end; ++o) {
    Taps& t = out[size_t(o - begin)];
    const float lo = std::max(float(o), pos), hi = std::min(float(o + 1), pos + size);
    t.cover = std::max(0.0f, hi - lo);
    if (t.cover <= 0) continue;
    if (k >= 1) {
      // Shrinking: each source pixel counts by how much of it the destination pixel covers.
      const float s0 = (lo - pos) * k, s1 = (hi - pos) * k;
      const int i0 = std::clamp(int(std::floor(s0)), 0, n - 1);
      const int i1 = std::clamp(int(std::ceil(s1)), i0 + 1, n);
      t.first = i0;
      float sum = 0;
      for (int i = i0; i < i1; ++i) {
        const float wgt = std::max(0.0f, std::min(s1, float(i + 1)) - std::max(s0, float(i)));
        t.weights.push_back(wgt);
        sum += wgt;
      }
      if (sum > 0)
        for (float& wgt : t.weights) wgt /= sum;
      else
        t.weights.assign(t.weights.size(), 1.0f / float(t.weights.size()));
    } else {
      // Enlarging: linear between the two source pixels around the pixel's centre.
      const float c = std::clamp(((lo + hi) / 2 - pos) * k - 0.5f, 0.0f, float(n - 1));
      const int i0 = std::min(int(c), n - 1);
      const float f = c - float(i0);
      t.first = i0;
      t.weights.push_back(1 - f);
      if (i0 + 1 < n) t.weights.push_back(f);
    }
  }
  return out;
}

}  // namespace

void DrawScaled(SurfaceView out, ConstView src, float x, float y, float w, float h, int alpha) {
  if (src.width <= 0 || src.height <= 0 || !(w > 0) || !(h > 0) || alpha <= 0) return;
  const IRect box = Intersect(
      {int(std::floor(x)), int(std::floor(y)), int(std::ceil(x + w)), int(std::ceil(y + h))},
      out.Rect());
  if (box.Empty()) return;
  const std::vector<Taps> cols = AxisTaps(box.left, box.right, x, w, src.width);
  const std::vector<Taps> rows = AxisTaps(box.top, box.bottom, y, h, src.height);

  // The source rows the destination rows read, scaled across first.
  int r0 = src.height, r1 = 0;
  for (const Taps& t : rows) {
    if (t.weights.empty()) continue;
    r0 = std::min(r0, t.first);
    r1 = std::max(r1, t.first + int(t.weights.size()));
  }
  if (r0 >= r1) return;
  const size_t nc = cols.size();
  std::vector<float> across(size_t(r1 - r0) * nc * 4, 0.0f);
  for (int sy = r0; sy < r1; ++sy) {
    const Pixel* s = src.Row(sy);
    float* a = &across[size_t(sy - r0) * nc * 4];
    for (size_t c = 0; c < nc; ++c) {
      const Taps& t = cols[c];
      float v[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < t.weights.size(); ++i) {
        const Pixel p = s[t.first + int(i)];
        const float wgt = t.weights[i];
        v[0] += wgt * float(PixelA(p));
        v[1] += wgt * float(PixelR(p));
        v[2] += wgt * float(PixelG(p));
        v[3] += wgt * float(PixelB(p));
      }
      for (int k = 0; k < 4; ++k) a[c * 4 + size_t(k)] = v[k];
    }
  }

  const float scale = float(std::min(alpha, 256)) / 256.0f;
  for (size_t r = 0; r < rows.size(); ++r) {
    const Taps& t = rows[r];
    if (t.weights.empty()) continue;
    Pixel* d = out.Row(box.top + int(r)) + box.left;
    for (size_t c = 0; c < nc; ++c) {
      if (cols[c].weights.empty()) continue;
      float v[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < t.weights.size(); ++i) {
        const float* a = &across[(size_t(t.first - r0) + i) * nc * 4 + c * 4];
        for (int k = 0; k < 4; ++k) v[k] += t.weights[i] * a[k];
      }
      const float f = scale * t.cover * cols[c].cover;
      const uint32_t pa = uint32_t(std::clamp(int(v[0] * f + 0.5f), 0, 255));
      if (pa == 0) continue;
      auto ch = [&](float value) {
        return std::min(pa, uint32_t(std::max(0, int(value * f + 0.5f))));
      };
      d[c] = Over(MakePixel(pa, ch(v[1]), ch(v[2]), ch(v[3])), d[c]);
    }
  }
}

}  // namespace scene::compose
