// Pixel operations of the frame composer on premultiplied surfaces. Opacity is given as an
// alpha of 0 to 256 (256 = unchanged) so the inner loops stay integer.
#pragma once

#include "platform/scene/compose/Surface.h"

namespace scene::compose {

// 0..1 to the 0..256 scale of the blend functions (clamped).
int OpacityToAlpha(float opacity);

// Scales all four channels of p by f/256 (f from 0 to 256).
inline Pixel ScalePixel(Pixel p, uint32_t f) {
  uint32_t rb = (((p & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((p >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// a + (b - a) * f / 256 (f from 0 to 256), two channels at a time; the wrap-around of the
// unsigned difference cancels out in the masked sum.
inline Pixel LerpPixel(Pixel a, Pixel b, uint32_t f) {
  if (a == b || f == 0) return a;
  const uint32_t rbA = a & 0x00FF00FFu, rbB = b & 0x00FF00FFu;
  const uint32_t agA = (a >> 8) & 0x00FF00FFu, agB = (b >> 8) & 0x00FF00FFu;
  const uint32_t rb = (rbA + (((rbB - rbA) * f) >> 8)) & 0x00FF00FFu;
  const uint32_t ag = (agA + (((agB - agA) * f) >> 8)) & 0x00FF00FFu;
  return rb | (ag << 8);
}

// Source over destination, both premultiplied.
inline Pixel Over(Pixel src, Pixel dst) {
  return src + ScalePixel(dst, 256 - PixelA(src));
}

// Sets every pixel of r (clipped to dst) to color.
void Fill(SurfaceView dst, IRect r, Pixel color);
// Draws color over the pixels of r (clipped to dst).
void FillOver(SurfaceView dst, IRect r, Pixel color);
// Draws src with its top-left corner at (x, y) over dst, scaled by alpha, only inside clip.
void Blend(SurfaceView dst, int x, int y, ConstView src, int alpha, IRect clip);
// Copies src with its top-left corner at (x, y) into dst, inside clip, replacing what was there.
void Copy(SurfaceView dst, int x, int y, ConstView src, IRect clip);

}  // namespace scene::compose
