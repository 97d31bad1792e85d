// 32-bit premultiplied BGRA surfaces and integer rectangles: what the frame composer works on.
// A pixel is 0xAARRGGBB in a uint32_t, so in memory it is B, G, R, A, the layout of a top-down
// 32-bit DIB section; colour channels are already multiplied by alpha.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace scene::compose {

using Pixel = uint32_t;

inline constexpr uint32_t PixelA(Pixel p) {
  return p >> 24;
}
inline constexpr uint32_t PixelR(Pixel p) {
  return (p >> 16) & 0xFF;
}
inline constexpr uint32_t PixelG(Pixel p) {
  return (p >> 8) & 0xFF;
}
inline constexpr uint32_t PixelB(Pixel p) {
  return p & 0xFF;
}
inline constexpr Pixel MakePixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Straight (not premultiplied) 0xAARRGGBB, as colours are written in styles, to a pixel.
Pixel Premultiply(uint32_t argb);
// Back to straight colour; a fully transparent pixel gives 0.
uint32_t Unpremultiply(Pixel p);

// A rectangle of whole pixels; right and bottom are outside it.
struct IRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static IRect XYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  int64_t Area() const { return Empty() ? 0 : int64_t(Width()) * Height(); }
  bool Contains(const IRect& r) const {
    return r.Empty() || (left <= r.left && top <= r.top && right >= r.right && bottom >= r.bottom);
  }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  IRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  IRect Inflate(int d) const { return {left - d, top - d, right + d, bottom + d}; }
  bool operator==(const IRect&) const = default;
};

inline IRect Intersect(const IRect& a, const IRect& b) {
  IRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  return r.Empty() ? IRect{} : r;
}
inline bool Overlaps(const IRect& a, const IRect& b) {
  return !Intersect(a, b).Empty();
}
// The smallest rectangle holding both; an empty one adds nothing.
inline IRect Bounds(const IRect& a, const IRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Pixels owned elsewhere (a Surface, a DIB section). Stride is in pixels.
struct ConstView {
  const Pixel* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  const Pixel* Row(int y) const { return data + std::ptrdiff_t(y) * stride; }
  IRect Rect() const { return {0, 0, width, height}; }
  Pixel At(int x, int y) const { return Row(y)[x]; }
};

struct SurfaceView {
  Pixel* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  Pixel* Row(int y) const { return data + std::ptrdiff_t(y) * stride; }
  IRect Rect() const { return {0, 0, width, height}; }
  Pixel At(int x, int y) const { return Row(y)[x]; }
  operator ConstView() const { return {data, width, height, stride}; }
};

// A surface that owns its pixels; new pixels are transparent.
class Surface {
 public:
  Surface() = default;
  Surface(int width, int height) { Resize(width, height); }
  Surface(const Surface&) = default;
  Surface& operator=(const Surface&) = default;
  // A moved-from surface is empty.
  Surface(Surface&& o) noexcept { *this = std::move(o); }
  Surface& operator=(Surface&& o) noexcept {
    if (this != &o) {
      width_ = std::exchange(o.width_, 0);
      height_ = std::exchange(o.height_, 0);
      pixels_ = std::move(o.pixels_);
      o.pixels_.clear();
    }
    return *this;
  }

  // Clears to transparent when the size changes; keeps the pixels otherwise.
  void Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * height, 0);
  }
  void Clear() { std::fill(pixels_.begin(), pixels_.end(), 0); }
  // The given size with every pixel transparent, in one pass; the pixel memory is kept when it
  // is large enough.
  void Reset(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return Clear();
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * height, 0);
  }
  // Pixels the surface can hold without allocating.
  size_t Capacity() const { return pixels_.capacity(); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  SurfaceView View() { return {pixels_.data(), width_, height_, width_}; }
  ConstView View() const { return {pixels_.data(), width_, height_, width_}; }
  Pixel At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  Pixel* Row(int y) { return pixels_.data() + size_t(y) * width_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

}  // namespace scene::compose
