/*
 * Software drawing for scene objects: solid and linear-gradient brush fills, antialiased rounded
 * rectangles and strokes built from per-row coverage, and pictures scaled through a small cache.
 * BasicRasterizer::DrawsItself names the object kinds painted here, and Draw dispatches on the
 * kind to these helpers with the object's offset in the output view. Gradient colours are
 * interpolated in straight colour and premultiplied per pixel, then composited with Over on top of
 * what is already there.
 */
#include "platform/scene/compose/BasicRasterizer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/Resample.h"

namespace scene::compose {
namespace {

// Each 8-bit channel is interpolated on its own and rounded half up. For example, channel values 0
// and 255 at t = 0.5 give 127.5, which becomes 128.
uint32_t LerpStraight(uint32_t a, uint32_t b, float t) {
  auto ch = [&](int s) {
    float v = float((a >> s) & 255) + (float((b >> s) & 255) - float((a >> s) & 255)) * t;
    return uint32_t(std::clamp(int(v + 0.5f), 0, 255)) << s;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

}  // namespace

// The colour of a gradient at t (0..1): points in order; beyond the ends the end colours.
static uint32_t GradientAt(const std::vector<TvxGradientPoint>& pts, float t) {
  // No points gives 0, a fully transparent colour.
  if (pts.empty()) return 0;
  if (t <= pts.front().Offset) return pts.front().Color;
  for (size_t i = 1; i < pts.size(); ++i) {
    // The first point past t closes the segment that t falls in.
    if (t < pts[i].Offset) {
      float span = pts[i].Offset - pts[i - 1].Offset;
      return LerpStraight(pts[i - 1].Color, pts[i].Color,
                          span > 0 ? (t - pts[i - 1].Offset) / span : 1);
    }
  }
  return pts.back().Color;
}

namespace {

// The premultiplied colour of a brush at pixel centres, kept by row or column for the gradients
// that run straight down or across (the panels' and the rectangles').
class BrushColors {
 public:
  BrushColors(const TvxBrush& b, float x, float y, float w, float h) : b_(b) {
    // A gradient without points counts as solid with colour 0, which Empty reports as nothing to
    // draw.
    solid_ = b.Kind == vgBrushSolid || b.Points.empty();
    if (solid_) {
      color_ = b.Kind == vgBrushSolid ? Premultiply(b.Color) : 0;
      return;
    }
    // The start and stop positions are fractions of the box: start (0,0) and stop (0,1) on a box
    // 10 high give dy = 10.
    sx_ = x + b.StartPosition.X * w;
    sy_ = y + b.StartPosition.Y * h;
    dx_ = (b.StopPosition.X - b.StartPosition.X) * w;
    dy_ = (b.StopPosition.Y - b.StartPosition.Y) * h;
    len2_ = dx_ * dx_ + dy_ * dy_;
  }
  bool Empty() const { return b_.Kind == vgBrushNone || (solid_ && color_ == 0); }
  Pixel At(int px, int py) {
    if (solid_) return color_;
    const bool down = dx_ == 0, across = dy_ == 0;
    // A gradient with no horizontal extent is constant along a row and one with no vertical extent
    // is constant along a column, so the last colour is reused there.
    if (down && py == lastY_) return last_;
    if (across && !down && px == lastX_) return last_;
    // t is the pixel centre's projection onto the start–stop line over its squared length, 0 at
    // start and 1 at stop. For example, with dy = 10 and len2 = 100, row 4's centre 4.5 gives t =
    // 0.45.
    const float t =
        len2_ > 0 ? ((float(px) + 0.5f - sx_) * dx_ + (float(py) + 0.5f - sy_) * dy_) / len2_ : 0;
    last_ = Premultiply(GradientAt(b_.Points, std::clamp(t, 0.0f, 1.0f)));
    lastX_ = px;
    lastY_ = py;
    return last_;
  }

 private:
  const TvxBrush& b_;
  bool solid_ = true;
  Pixel color_ = 0, last_ = 0;
  float sx_ = 0, sy_ = 0, dx_ = 0, dy_ = 0, len2_ = 0;
  // INT_MIN ensures the first call never matches the cache.
  int lastX_ = INT_MIN, lastY_ = INT_MIN;
};

struct RoundShape {
  float l, t, r, b, rx, ry;
};

RoundShape MakeShape(float x, float y, float w, float h, float rx, float ry) {
  // Radii are clamped to half the size (w = 10 with rx = 8 gives 5). A zero radius on either axis
  // makes both zero, giving square corners.
  rx = std::clamp(rx, 0.0f, std::max(0.0f, w / 2));
  ry = std::clamp(ry, 0.0f, std::max(0.0f, h / 2));
  if (rx <= 0 || ry <= 0) rx = ry = 0;
  return {x, y, x + std::max(0.0f, w), y + std::max(0.0f, h), rx, ry};
}

// Adds the shape's coverage of the pixels of row py, columns [x0, x0 + n), times sign, to cov
// (n + 1 entries): pixels cut by an edge directly, the runs between as steps that a running
// sum turns into values (see PaintCoverage).
constexpr int kSubRows = 4;
// Each pixel row is sampled at four sub-row centres, py + 0.125 through py + 0.875, and each
// sample contributes a quarter of the coverage.
void AddRowCoverage(const RoundShape& q, int py, int x0, std::vector<float>& cov,
                    std::vector<float>& steps, float sign) {
  const int n = int(cov.size());
  for (int s = 0; s < kSubRows; ++s) {
    const float sy = float(py) + (float(s) + 0.5f) / kSubRows;
    if (sy < q.t || sy >= q.b) continue;
    float inset = 0;
    if (q.ry > 0) {
      float k = 0;
      // Inside a corner band, k is the normalised depth into the corner ellipse and inset is the
      // ellipse edge's horizontal offset. For example, rx = ry = 4 one unit below the top gives k
      // = 0.75 and an inset of about 1.35.
      if (sy < q.t + q.ry) k = (q.t + q.ry - sy) / q.ry;
      if (sy > q.b - q.ry) k = (sy - (q.b - q.ry)) / q.ry;
      if (k > 0) inset = q.rx * (1 - std::sqrt(std::max(0.0f, 1 - k * k)));
    }
    const float l = q.l + inset, r = q.r - inset;
    if (!(l < r)) continue;
    const float share = sign / kSubRows;
    // Whole pixels [full0, full1) lie inside; the ones cut by l or r get their share.
    const int full0 = int(std::ceil(l)) - x0, full1 = int(std::floor(r)) - x0;
    auto part = [&](int c) {
      // Columns outside the row are dropped; the step indices below are clamped instead, so a
      // shape reaching past the left of the box still fills from column 0.
      if (c < 0 || c >= n) return;
      const float px = float(c + x0);
      const float over = std::min(r, px + 1) - std::max(l, px);
      if (over > 0) cov[size_t(c)] += share * std::min(over, 1.0f);
    };
    // Example with l = 2.3, r = 6.6 and x0 = 0: pixels 3 to 5 are whole and go in as steps, pixel
    // 2 gets 0.7 and pixel 6 gets 0.6.
    if (full0 < full1) {
      const int a = std::clamp(full0, 0, n), b = std::clamp(full1, 0, n);
      steps[size_t(a)] += share;
      steps[size_t(b)] -= share;
      part(full0 - 1);
      part(full1);
    } else {
      // No whole pixel lies between the edges, so each touched pixel gets its overlap. For
      // example, l = 2.2 and r = 2.8 give pixel 2 a coverage of 0.6.
      for (int c = int(std::floor(l)) - x0; c < int(std::ceil(r)) - x0; ++c) part(c);
    }
  }
}

// The inner shape's coverage is subtracted, so outer minus inner paints a ring.
void PaintCoverage(SurfaceView out, BrushColors& colors, const RoundShape& outer,
                   const RoundShape* inner) {
  const IRect box = Intersect(IRect{int(std::floor(outer.l)), int(std::floor(outer.t)),
                                    int(std::ceil(outer.r)), int(std::ceil(outer.b))},
                              out.Rect());
  if (box.Empty() || colors.Empty()) return;
  // Scratch kept between calls: a list row lighting up under the pointer allocates nothing.
  static thread_local std::vector<float> cov, steps;
  cov.resize(size_t(box.Width()));
  steps.resize(size_t(box.Width()) + 1);
  for (int py = box.top; py < box.bottom; ++py) {
    std::fill(cov.begin(), cov.end(), 0.0f);
    std::fill(steps.begin(), steps.end(), 0.0f);
    AddRowCoverage(outer, py, box.left, cov, steps, 1);
    if (inner) AddRowCoverage(*inner, py, box.left, cov, steps, -1);
    Pixel* row = out.Row(py);
    float run = 0;
    for (int c = 0; c < box.Width(); ++c) {
      run += steps[size_t(c)];
      const float f = cov[size_t(c)] + run;
      // Near-zero coverage is skipped, and near-full coverage skips scaling. Coverage 0.5 scales
      // the colour by 128/256.
      if (f <= 0.002f) continue;
      const int px = box.left + c;
      const Pixel p = colors.At(px, py);
      row[px] = Over(f >= 0.998f ? p : ScalePixel(p, uint32_t(f * 256 + 0.5f)), row[px]);
    }
  }
}

}  // namespace

void FillBrush(SurfaceView out, const TvxBrush& brush, float x, float y, float w, float h) {
  // The box snaps outward to whole pixels, so fractional edges get no antialiasing here.
  IRect box{int(std::floor(x)), int(std::floor(y)), int(std::ceil(x + w)), int(std::ceil(y + h))};
  if (brush.Kind == vgBrushNone) return;
  if (brush.Kind == vgBrushSolid) return FillOver(out, box, Premultiply(brush.Color));
  box = Intersect(box, out.Rect());
  BrushColors colors(brush, x, y, w, h);
  for (int py = box.top; py < box.bottom; ++py) {
    Pixel* row = out.Row(py);
    for (int px = box.left; px < box.right; ++px) row[px] = Over(colors.At(px, py), row[px]);
  }
}

void FillRoundRect(SurfaceView out, const TvxBrush& brush, float x, float y, float w, float h,
                   float rx, float ry, float bx, float by, float bw, float bh) {
  // The negated tests also reject NaN sizes.
  if (!(w > 0) || !(h > 0)) return;
  // The brush box may differ from the shape box, so a gradient can span an area larger than this
  // shape.
  BrushColors colors(brush, bx, by, bw, bh);
  PaintCoverage(out, colors, MakeShape(x, y, w, h, rx, ry), nullptr);
}

void StrokeRoundRect(SurfaceView out, const TvxBrush& brush, float x, float y, float w, float h,
                     float rx, float ry, float thickness, float bx, float by, float bw, float bh) {
  if (!(thickness > 0) || w < 0 || h < 0) return;
  const float a = thickness / 2;
  const RoundShape shape = MakeShape(x, y, w, h, rx, ry);
  const bool round = shape.rx > 0;
  // The stroke is centred on the edge: the outer shape grows by half the thickness and the inner
  // one shrinks by it. For example, w = 20, thickness 2 and rx = 4 give an outer width of 22 with
  // rx 5 and an inner width of 18 with rx 3.
  const RoundShape outer = MakeShape(x - a, y - a, w + thickness, h + thickness,
                                     round ? shape.rx + a : 0, round ? shape.ry + a : 0);
  const RoundShape inner =
      MakeShape(x + a, y + a, w - thickness, h - thickness,
                round ? std::max(0.0f, shape.rx - a) : 0, round ? std::max(0.0f, shape.ry - a) : 0);
  BrushColors colors(brush, bx, by, bw, bh);
  // When the thickness reaches the width or height there is no inner shape, and the whole outer
  // shape is filled.
  PaintCoverage(out, colors, outer, w > thickness && h > thickness ? &inner : nullptr);
}

PanelLook PanelLookOf(ObjectKind kind) {
  // Fields in the order Draw reads them: top, bottom, edge, and whether the edge line lies at the
  // top.
  if (kind == ObjectKind::ToolBar) return {0xFF3C3C3C, 0xFF1E1E1E, 0xFF050505, false};
  return {0xFF2A2A2A, 0xFF141414, 0xFF3E3E3E, true};
}

TAlphaColor ItemFill(bool selected, bool hot) {
  if (selected) return hot ? 0xC04A8AD0 : 0xA03A78C0;
  // Zero when neither selected nor hot; Draw then paints nothing.
  return hot ? 0x30FFFFFF : 0;
}

RectF PictureRect(const TvxBitmap& bitmap, const RectF& box, TvxImageWrap wrap) {
  if (bitmap.IsEmpty() || box.Empty()) return {};
  if (wrap == vgImageStretch) return box;
  // Every mode except stretch fits the picture, keeping its aspect ratio and centring it. For
  // example, 256×128 in a 64×64 box scales by 0.25 to 64×32, offset 16 down.
  const float s = std::min(box.Width() / bitmap.Width(), box.Height() / bitmap.Height());
  const float w = bitmap.Width() * s, h = bitmap.Height() * s;
  const float x = box.Left + (box.Width() - w) / 2, y = box.Top + (box.Height() - h) / 2;
  return {x, y, x + w, y + h};
}

namespace {

// Small scaled pictures kept by picture, size, alpha and the fraction of a pixel they start at:
// button pictures are shown at a few sizes on many controls (every row of a song list shows the
// same one), and the area filter over a 256-pixel picture costs far more than a blend.
struct ScaledPicture {
  // Weak, so a picture replaced on its control is freed; its control block stays while the
  // entry lives, so no later picture can be taken for it.
  std::weak_ptr<const std::vector<uint32_t>> pixels;
  float fx, fy, w, h;
  int alpha;
  Surface scaled;
};
constexpr size_t kScaledKept = 32;
constexpr float kScaledMaxSide = 64;

const Surface& ScaledOf(const TvxBitmap& bitmap, float fx, float fy, float w, float h, int alpha) {
  static std::vector<ScaledPicture> kept;  // UI thread only; most recently used last
  for (size_t i = kept.size(); i-- > 0;) {
    ScaledPicture& k = kept[i];
    const auto& p = bitmap.SharedPixels();
    // owner_before in both directions compares the pixel buffers' ownership, so only the same
    // shared pixels match. A hit moves to the end so the front stays least recently used.
    if (!k.pixels.owner_before(p) && !p.owner_before(k.pixels) && k.fx == fx && k.fy == fy &&
        k.w == w && k.h == h && k.alpha == alpha) {
      if (i + 1 != kept.size())
        std::rotate(kept.begin() + long(i), kept.begin() + long(i) + 1, kept.end());
      return kept.back().scaled;
    }
  }
  // Expired entries are pruned only on a miss; at 32 entries the oldest is evicted.
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [](const ScaledPicture& k) { return k.pixels.expired(); }),
             kept.end());
  if (kept.size() >= kScaledKept) kept.erase(kept.begin());
  ScaledPicture k{bitmap.SharedPixels(),
                  fx,
                  fy,
                  w,
                  h,
                  alpha,
                  Surface(int(std::ceil(fx + w)), int(std::ceil(fy + h)))};
  k.scaled.Clear();
  const ConstView src{bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width()};
  DrawScaled(k.scaled.View(), src, fx, fy, w, h, alpha);
  kept.push_back(std::move(k));
  return kept.back().scaled;
}

}  // namespace

void DrawPicture(SurfaceView out, const TvxBitmap& bitmap, float x, float y, float w, float h,
                 float opacity) {
  if (bitmap.IsEmpty()) return;
  const int alpha = OpacityToAlpha(opacity);
  if (!(w > 0) || !(h > 0) || alpha <= 0) return;
  // Small pictures split their position into whole pixels for the blend and a fraction kept in the
  // cache key. For example, x = 10.25 blends at 10 from a copy drawn at 0.25. Alpha is already
  // applied in the copy, so the blend uses 256.
  if (w <= kScaledMaxSide && h <= kScaledMaxSide) {
    const float left = std::floor(x), top = std::floor(y);
    const Surface& s = ScaledOf(bitmap, x - left, y - top, w, h, alpha);
    Blend(out, int(left), int(top), s.View(), 256, out.Rect());
    return;
  }
  const ConstView src{bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width()};
  // Larger pictures are rescaled straight into the output on every draw.
  DrawScaled(out, src, x, y, w, h, alpha);
}

bool BasicRasterizer::DrawsItself(const TvxObject& o) const {
  // Layouts, effects, texts and labels are never drawn here; buttons and list boxes only when they
  // have no style object; all other kinds always.
  switch (o.Kind()) {
    case ObjectKind::Layout:
    case ObjectKind::GlowEffect:
    case ObjectKind::ReflectionEffect:
    case ObjectKind::Text:
    case ObjectKind::Label:
      return false;
    case ObjectKind::Button:
    case ObjectKind::BitmapButton:
    case ObjectKind::ToolButton:
    case ObjectKind::ListBox:
    case ObjectKind::HorzListBox:
      return o.StyleObject() == nullptr;
    default:
      return true;
  }
}

void BasicRasterizer::Draw(const TvxObject& o, SurfaceView out, float ox, float oy) {
  const float w = o.Width(), h = o.Height();
  switch (o.Kind()) {
    case ObjectKind::Rectangle: {
      auto& r = static_cast<const TvxRectangle&>(o);
      FillBrush(out, r.Fill(), ox, oy, w, h);
      // The stroke lies inside the bounds as four bands that do not overlap at the corners. For
      // example, w = 10, h = 8 and t = 2 give top and bottom bands 2 high and side bands 4 high.
      if (r.Stroke().Kind != vgBrushNone && r.StrokeThickness() > 0) {
        const float t = r.StrokeThickness();
        FillBrush(out, r.Stroke(), ox, oy, w, t);
        FillBrush(out, r.Stroke(), ox, oy + h - t, w, t);
        FillBrush(out, r.Stroke(), ox, oy + t, t, h - 2 * t);
        FillBrush(out, r.Stroke(), ox + w - t, oy + t, t, h - 2 * t);
      }
      break;
    }
    case ObjectKind::Image: {
      auto& im = static_cast<const TvxImage&>(o);
      RectF pr = PictureRect(im.ShownBitmap(), {ox, oy, ox + w, oy + h}, im.WrapMode());
      DrawPicture(out, im.ShownBitmap(), pr.Left, pr.Top, pr.Width(), pr.Height());
      break;
    }
    case ObjectKind::BitmapButton:
    case ObjectKind::ToolButton: {
      auto& b = static_cast<const TvxBitmapButton&>(o);
      RectF br = b.BitmapRect().Offset(ox, oy);
      RectF pr = PictureRect(b.Bitmap(), br, vgImageFit);
      DrawPicture(out, b.Bitmap(), pr.Left, pr.Top, pr.Width(), pr.Height());
      break;
    }
    case ObjectKind::Background:
    case ObjectKind::ToolBar: {
      const PanelLook look = PanelLookOf(o.Kind());
      FillBrush(out, TvxBrush::Gradient({{look.top, 0}, {look.bottom, 1}}), ox, oy, w, h);
      // A one-pixel edge line at the top or bottom, depending on the look.
      FillBrush(out, TvxBrush::Solid(look.edge), ox, look.edgeAtTop ? oy : oy + h - 1, w, 1);
      break;
    }
    case ObjectKind::Button:
      FillBrush(out, TvxBrush::Gradient({{0xFF5A5A5A, 0}, {0xFF3A3A3A, 1}}), ox, oy, w, h);
      break;
    case ObjectKind::ListBox:
    case ObjectKind::HorzListBox:
      // This fills the whole output view, not a w×h box.
      FillOver(out, out.Rect(), 0x40000000u);
      break;
    case ObjectKind::ListBoxItem: {
      auto& it = static_cast<const TvxListBoxItem&>(o);
      if (it.IsSelected() || it.IsHot())
        FillOver(out, out.Rect(), Premultiply(ItemFill(it.IsSelected(), it.IsHot())));
      break;
    }
    case ObjectKind::ProgressBar: {
      auto& p = static_cast<const TvxProgressBar&>(o);
      FillOver(out, out.Rect(), 0xFF202020u);
      // With Max 0 the bar stays empty. The bar is inset one pixel on each side: Value 30, Max 120
      // and w = 102 give a 25-pixel bar.
      float f = p.Max() > 0 ? std::clamp(p.Value() / p.Max(), 0.0f, 1.0f) : 0;
      FillBrush(out, TvxBrush::Solid(0xFF3C8CDC), ox + 1, oy + 1, (w - 2) * f, h - 2);
      break;
    }
    case ObjectKind::AniIndicator: {
      auto& a = static_cast<const TvxAniIndicator&>(o);
      const float cx = ox + w / 2, cy = oy + h / 2, r = std::min(w, h) / 2;
      for (int i = 0; i < TvxAniIndicator::kFrames; ++i) {
        const float ang = float(i) * 6.2831853f / TvxAniIndicator::kFrames;
        // Dots sit on a circle of three quarters of the radius, starting at the top and going
        // clockwise. Each is 4×4 around its point, and the one at the current frame is bright.
        const float px = cx + std::sin(ang) * r * 0.75f, py = cy - std::cos(ang) * r * 0.75f;
        const uint32_t c = i == a.Frame() ? 0xFFFFFFFFu : 0x60FFFFFFu;
        FillBrush(out, TvxBrush::Solid(c), px - 2, py - 2, 4, 4);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace scene::compose
