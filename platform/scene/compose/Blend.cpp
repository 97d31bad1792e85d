/*
 * Premultiplied pixel arithmetic for the composer: conversion between straight and premultiplied
 * colour, and rectangle fills, blends and copies. Each operation first clips to dst.Rect() and,
 * where given, the caller's clip, so the loops index rows without further checks. Opacities come
 * on the 0..256 scale, and 256 lets Blend take a path that never scales the source.
 */
#include "platform/scene/compose/Blend.h"

#include <cstring>

namespace scene::compose {

Pixel Premultiply(uint32_t argb) {
  uint32_t a = PixelA(argb);
  if (a == 255) return argb;
  // Rounds to nearest: straight 0x80FF0000 has a = 128 and red (255 * 128 + 127) / 255 = 128.
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return MakePixel(a, mul(PixelR(argb)), mul(PixelG(argb)), mul(PixelB(argb)));
}

uint32_t Unpremultiply(Pixel p) {
  uint32_t a = PixelA(p);
  if (a == 0) return 0;
  if (a == 255) return p;
  // Dividing back rounds and clamps to 255: red 128 at a = 128 gives (128 * 255 + 64) / 128 = 255.
  // At a = 0 no colour is left, so the result is 0.
  auto div = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return MakePixel(a, div(PixelR(p)), div(PixelG(p)), div(PixelB(p)));
}

int OpacityToAlpha(float opacity) {
  // NaN and negatives fail this test and give 0; otherwise the result is rounded, so 0.5 gives
  // 128.
  if (!(opacity > 0)) return 0;
  if (opacity >= 1) return 256;
  return int(opacity * 256 + 0.5f);
}

void Fill(SurfaceView dst, IRect r, Pixel color) {
  r = Intersect(r, dst.Rect());
  for (int y = r.top; y < r.bottom; ++y)
    std::fill(dst.Row(y) + r.left, dst.Row(y) + r.right, color);
}

void FillOver(SurfaceView dst, IRect r, Pixel color) {
  if (PixelA(color) == 255) return Fill(dst, r, color);
  if (color == 0) return;
  r = Intersect(r, dst.Rect());
  // The colour is premultiplied, so the destination keeps 256 minus its alpha. Opaque colours took
  // the plain Fill above, and 0 changes nothing.
  uint32_t keep = 256 - PixelA(color);
  for (int y = r.top; y < r.bottom; ++y) {
    Pixel* d = dst.Row(y);
    for (int x = r.left; x < r.right; ++x) d[x] = color + ScalePixel(d[x], keep);
  }
}

void Blend(SurfaceView dst, int x, int y, ConstView src, int alpha, IRect clip) {
  if (alpha <= 0) return;
  // r is in dst pixels; shifting it by (-x, -y) gives the matching src pixels.
  IRect r = Intersect(Intersect(clip, dst.Rect()), src.Rect().Offset(x, y));
  if (r.Empty()) return;
  const uint32_t f = uint32_t(std::min(alpha, 256));
  for (int row = r.top; row < r.bottom; ++row) {
    Pixel* d = dst.Row(row) + r.left;
    const Pixel* s = src.Row(row - y) + (r.left - x);
    const int n = r.Width();
    if (f == 256) {
      for (int i = 0; i < n; ++i) {
        Pixel sp = s[i];
        uint32_t a = PixelA(sp);
        // Opaque source pixels replace dst; alpha 0 leaves it as it is.
        if (a == 255) {
          d[i] = sp;
        } else if (a != 0) {
          d[i] = sp + ScalePixel(d[i], 256 - a);
        }
      }
    } else {
      for (int i = 0; i < n; ++i) {
        Pixel sp = s[i];
        // A zero pixel stays zero after scaling, so it is skipped.
        if (sp == 0) continue;
        sp = ScalePixel(sp, f);
        d[i] = sp + ScalePixel(d[i], 256 - PixelA(sp));
      }
    }
  }
}

void Copy(SurfaceView dst, int x, int y, ConstView src, IRect clip) {
  IRect r = Intersect(Intersect(clip, dst.Rect()), src.Rect().Offset(x, y));
  for (int row = r.top; row < r.bottom; ++row)
    std::memcpy(dst.Row(row) + r.left, src.Row(row - y) + (r.left - x),
                sizeof(Pixel) * size_t(r.Width()));
}

}  // namespace scene::compose
