/*
 * Turns a flat layer, rotated about X then Y and set at a depth, into frame pixels seen by a
 * pinhole eye, and draws its bitmap there. Project builds a 3x3 homogeneous matrix from layer
 * point (u, v) to frame point and keeps its inverse. It rejects edge-on poses, back faces (unless
 * twoSided) and corners behind the eye, and records the projected corners and a padded pixel box.
 * Warp walks each frame row inside clip and that box, maps pixels back through the inverse,
 * samples bilinearly and blends source-over onto dst.
 */
#include "platform/scene/compose/Warp.h"

#include <cmath>

#include "platform/scene/compose/Blend.h"

namespace scene::compose {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Row-major inverse by cofactors over the determinant; a near-zero determinant returns false and
// leaves out unwritten.
bool Invert3(const double m[9], double out[9]) {
  double c0 = m[4] * m[8] - m[5] * m[7];
  double c1 = m[5] * m[6] - m[3] * m[8];
  double c2 = m[3] * m[7] - m[4] * m[6];
  double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  if (std::fabs(det) < 1e-12) return false;
  double k = 1.0 / det;
  out[0] = c0 * k;
  out[1] = (m[2] * m[7] - m[1] * m[8]) * k;
  out[2] = (m[1] * m[5] - m[2] * m[4]) * k;
  out[3] = c1 * k;
  out[4] = (m[0] * m[8] - m[2] * m[6]) * k;
  out[5] = (m[2] * m[3] - m[0] * m[5]) * k;
  out[6] = c2 * k;
  out[7] = (m[1] * m[6] - m[0] * m[7]) * k;
  out[8] = (m[0] * m[4] - m[1] * m[3]) * k;
  return true;
}

}  // namespace

// w is the point's depth in front of the eye; at or below 1e-6 the point is on or behind the eye's
// plane, so false.
bool ProjectPoint(const Projection& p, double u, double v, double* x, double* y) {
  const double* m = p.forward;
  double w = m[6] * u + m[7] * v + m[8];
  if (w <= 1e-6) return false;
  *x = (m[0] * u + m[1] * v + m[2]) / w;
  *y = (m[3] * u + m[4] * v + m[5]) / w;
  return true;
}

// visible is set to true only after every check passes, so each early return gives a projection
// Warp does not draw.
Projection Project(const LayerPose& pose, const Camera& camera, bool twoSided) {
  Projection p;
  if (pose.width <= 0 || pose.height <= 0 || camera.distance <= 0) return p;
  const double rx = pose.rotateX * kPi / 180, ry = pose.rotateY * kPi / 180;
  const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry);
  // The layer's axes after the turn about X, then about Y (y points down, z away from the eye).
  const double a[3] = {cy, 0, sy};
  const double b[3] = {-sx * sy, cx, sx * cy};
  const double d = camera.distance, ex = camera.eyeX, ey = camera.eyeY;
  const double hw = pose.width / 2.0, hh = pose.height / 2.0;
  // The 3D position of the layer's top left corner: the centre minus half the width along a and
  // half the height along b.
  const double p0[3] = {pose.centerX - hw * a[0] - hh * b[0], pose.centerY - hw * a[1] - hh * b[1],
                        pose.z - hw * a[2] - hh * b[2]};
  // With the eye at (ex, ey, -d), a point P projects to x = (ex*Pz + d*Px) / (Pz + d), and
  // likewise for y. Expanding P = p0 + u*a + v*b gives these rows. Unturned at z = 0, w = d and x
  // = p0x + u, so the layer maps one to one.
  double* f = p.forward;
  f[0] = ex * a[2] + d * a[0];
  f[1] = ex * b[2] + d * b[0];
  f[2] = ex * p0[2] + d * p0[0];
  f[3] = ey * a[2] + d * a[1];
  f[4] = ey * b[2] + d * b[1];
  f[5] = ey * p0[2] + d * p0[1];
  f[6] = a[2];
  f[7] = b[2];
  f[8] = p0[2] + d;

  // Which side faces the eye: the normal a x b against the way from the eye to the centre.
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  const double toCentre[3] = {pose.centerX - ex, pose.centerY - ey, pose.z + d};
  const double facing = n[0] * toCentre[0] + n[1] * toCentre[1] + n[2] * toCentre[2];
  const double len =
      std::sqrt(toCentre[0] * toCentre[0] + toCentre[1] * toCentre[1] + toCentre[2] * toCentre[2]);
  // The limit scales with the eye's distance, so the edge-on test does not depend on scene units.
  if (std::fabs(facing) < 1e-6 * len) return p;  // edge-on: nothing to see
  p.backFacing = facing < 0;
  if (p.backFacing && !twoSided) return p;

  const double us[4] = {0, pose.width, pose.width, 0}, vs[4] = {0, 0, pose.height, pose.height};
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
  for (int i = 0; i < 4; ++i) {
    double x, y;
    if (!ProjectPoint(p, us[i], vs[i], &x, &y)) return p;  // reaches behind the eye
    // Each corner must stand at least one unit in front of the eye; nearer depths make the
    // division explode.
    if (f[6] * us[i] + f[7] * vs[i] + f[8] < 1) return p;
    p.cornersX[i] = float(x);
    p.cornersY[i] = float(y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  if (!Invert3(p.forward, p.inverse)) return p;
  // 2^24 keeps the bounds inside int and inside the range where float corners hold whole numbers
  // exactly.
  const double limit = 1 << 24;
  if (minX < -limit || minY < -limit || maxX > limit || maxY > limit) return p;
  p.bounds = {int(std::floor(minX)) - 1, int(std::floor(minY)) - 1, int(std::ceil(maxX)) + 1,
              int(std::ceil(maxY)) + 1};
  p.visible = true;
  return p;
}

void Warp(SurfaceView dst, IRect clip, ConstView src, const Projection& p, int alpha) {
  if (!p.visible || alpha <= 0 || src.width <= 0 || src.height <= 0) return;
  const IRect r = Intersect(Intersect(clip, dst.Rect()), p.bounds);
  if (r.Empty()) return;
  // 256 means full opacity and skips ScalePixel below.
  const uint32_t opacity = uint32_t(std::min(alpha, 256));
  const double* m = p.inverse;
  const int w = src.width, h = src.height;
  float quadTop = p.cornersY[0], quadBottom = p.cornersY[0];
  for (int i = 1; i < 4; ++i) {
    quadTop = std::min(quadTop, p.cornersY[i]);
    quadBottom = std::max(quadBottom, p.cornersY[i]);
  }

  for (int y = r.top; y < r.bottom; ++y) {
    // The row's span inside the layer's outline, one pixel wider for the soft edge.
    const float sy = std::clamp(float(y) + 0.5f, quadTop, quadBottom);
    float xMin = 1e30f, xMax = -1e30f;
    for (int i = 0; i < 4; ++i) {
      const float x0 = p.cornersX[i], y0 = p.cornersY[i];
      const float x1 = p.cornersX[(i + 1) & 3], y1 = p.cornersY[(i + 1) & 3];
      if (sy < std::min(y0, y1) || sy > std::max(y0, y1)) continue;
      // A horizontal edge adds both of its ends to the span.
      float x = y1 == y0 ? x0 : x0 + (sy - y0) * (x1 - x0) / (y1 - y0);
      xMin = std::min({xMin, x, y1 == y0 ? x1 : x});
      xMax = std::max({xMax, x, y1 == y0 ? x1 : x});
    }
    if (xMin > xMax) continue;
    const int xa = std::max(r.left, int(std::floor(xMin)) - 1);
    const int xb = std::min(r.right, int(std::ceil(xMax)) + 1);
    if (xa >= xb) continue;

    // Exact perspective every kStep pixels, straight steps in 16.16 fixed point between: over
    // so few pixels the error stays far below a 256th of a texel.
    constexpr int kStep = 16;
    const double fy = y + 0.5;
    // The inverse's row terms, worked out once per row; each pixel adds only its x terms.
    const double rowU = m[1] * fy + m[2], rowV = m[4] * fy + m[5], rowQ = m[7] * fy + m[8];
    auto layerAt = [&](int x, int64_t* u, int64_t* v) {
      const double fx = x + 0.5;
      const double q = m[6] * fx + rowQ;
      if (q <= 0) return false;
      // Relative to texel centres.
      *u = std::llround(((m[0] * fx + rowU) / q - 0.5) * 65536.0);
      *v = std::llround(((m[3] * fx + rowV) / q - 0.5) * 65536.0);
      return true;
    };
    const int64_t limitU = int64_t(w) << 16, limitV = int64_t(h) << 16;
    Pixel* out = dst.Row(y);
    int64_t u0, v0, u1, v1;
    bool ok0 = layerAt(xa, &u0, &v0);
    for (int x0 = xa; x0 < xb;) {
      const int x1 = std::min(x0 + kStep, xb);
      const bool ok1 = layerAt(x1, &u1, &v1);
      // A segment with an end behind the eye is skipped whole.
      if (!ok0 || !ok1) {
        x0 = x1;
        u0 = u1;
        v0 = v1;
        ok0 = ok1;
        continue;
      }
      const int n = x1 - x0;
      // Truncating division; its error spreads over at most kStep pixels.
      const int64_t du = (u1 - u0) / n, dv = (v1 - v0) / n;
      int64_t u = u0, v = v0;
      for (int x = x0; x < x1; ++x, u += du, v += dv) {
        // Allows one texel outside the bitmap on each side, read as transparent, so edges fade
        // over a pixel instead of cutting off.
        if (u <= -65536 || v <= -65536 || u >= limitU || v >= limitV) continue;
        const int ix = int(u >> 16), iy = int(v >> 16);
        const uint32_t ax = uint32_t(u >> 8) & 255, ay = uint32_t(v >> 8) & 255;
        Pixel p00, p10, p01, p11;
        if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
          const Pixel* s0 = src.Row(iy) + ix;
          const Pixel* s1 = s0 + src.stride;
          p00 = s0[0];
          p10 = s0[1];
          p01 = s1[0];
          p11 = s1[1];
        } else {
          auto at = [&](int uu, int vv) -> Pixel {
            return (uu >= 0 && vv >= 0 && uu < w && vv < h) ? src.Row(vv)[uu] : 0;
          };
          p00 = at(ix, iy);
          p10 = at(ix + 1, iy);
          p01 = at(ix, iy + 1);
          p11 = at(ix + 1, iy + 1);
        }
        Pixel c = LerpPixel(LerpPixel(p00, p10, ax), LerpPixel(p01, p11, ax), ay);
        if (opacity != 256) c = ScalePixel(c, opacity);
        // A fully transparent sample leaves dst as it is.
        if (c == 0) continue;
        const uint32_t ca = PixelA(c);
        // Premultiplied source over: dst keeps (256 - ca)/256 of itself under c; an opaque c just
        // replaces it.
        out[x] = ca == 255 ? c : c + ScalePixel(out[x], 256 - ca);
      }
      x0 = x1;
      u0 = u1;
      v0 = v1;
    }
  }
}

}  // namespace scene::compose
