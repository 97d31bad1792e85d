#include "platform/scene/compose/BasicRasterizer.h"

#include <cmath>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/Resample.h"

namespace scene::compose {
namespace {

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
  if (pts.empty()) return 0;
  if (t <= pts.front().Offset) return pts.front().Color;
  for (size_t i = 1; i < pts.size(); ++i) {
    if (t < pts[i].Offset) {
      float span = pts[i].Offset - pts[i - 1].Offset;
      return LerpStraight(pts[i - 1].Color, pts[i].Color,
                          span > 0 ? (t - pts[i - 1].Offset) / span : 1);
    }
  }
  return pts.back().Color;
}

void FillBrush(SurfaceView out, const TvxBrush& brush, float x, float y, float w, float h) {
  IRect box{int(std::floor(x)), int(std::floor(y)), int(std::ceil(x + w)), int(std::ceil(y + h))};
  if (brush.Kind == vgBrushNone) return;
  if (brush.Kind == vgBrushSolid) return FillOver(out, box, Premultiply(brush.Color));
  box = Intersect(box, out.Rect());
  const float sx = x + brush.StartPosition.X * w, sy = y + brush.StartPosition.Y * h;
  const float ex = x + brush.StopPosition.X * w, ey = y + brush.StopPosition.Y * h;
  const float dx = ex - sx, dy = ey - sy, len2 = dx * dx + dy * dy;
  for (int py = box.top; py < box.bottom; ++py) {
    Pixel* row = out.Row(py);
    for (int px = box.left; px < box.right; ++px) {
      float t = len2 > 0 ? ((px + 0.5f - sx) * dx + (py + 0.5f - sy) * dy) / len2 : 0;
      row[px] = Over(Premultiply(GradientAt(brush.Points, std::clamp(t, 0.0f, 1.0f))), row[px]);
    }
  }
}

PanelLook PanelLookOf(ObjectKind kind) {
  if (kind == ObjectKind::ToolBar) return {0xFF3C3C3C, 0xFF1E1E1E, 0xFF050505, false};
  return {0xFF2A2A2A, 0xFF141414, 0xFF3E3E3E, true};
}

TAlphaColor ItemFill(bool selected, bool hot) {
  if (selected) return hot ? 0xC04A8AD0 : 0xA03A78C0;
  return hot ? 0x30FFFFFF : 0;
}

RectF PictureRect(const TvxBitmap& bitmap, const RectF& box, TvxImageWrap wrap) {
  if (bitmap.IsEmpty() || box.Empty()) return {};
  if (wrap == vgImageStretch) return box;
  const float s = std::min(box.Width() / bitmap.Width(), box.Height() / bitmap.Height());
  const float w = bitmap.Width() * s, h = bitmap.Height() * s;
  const float x = box.Left + (box.Width() - w) / 2, y = box.Top + (box.Height() - h) / 2;
  return {x, y, x + w, y + h};
}

void DrawPicture(SurfaceView out, const TvxBitmap& bitmap, float x, float y, float w, float h,
                 float opacity) {
  if (bitmap.IsEmpty()) return;
  const ConstView src{bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width()};
  DrawScaled(out, src, x, y, w, h, OpacityToAlpha(opacity));
}

bool BasicRasterizer::DrawsItself(const TvxObject& o) const {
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
      FillBrush(out, TvxBrush::Solid(look.edge), ox, look.edgeAtTop ? oy : oy + h - 1, w, 1);
      break;
    }
    case ObjectKind::Button:
      FillBrush(out, TvxBrush::Gradient({{0xFF5A5A5A, 0}, {0xFF3A3A3A, 1}}), ox, oy, w, h);
      break;
    case ObjectKind::ListBox:
    case ObjectKind::HorzListBox:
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
      float f = p.Max() > 0 ? std::clamp(p.Value() / p.Max(), 0.0f, 1.0f) : 0;
      FillBrush(out, TvxBrush::Solid(0xFF3C8CDC), ox + 1, oy + 1, (w - 2) * f, h - 2);
      break;
    }
    case ObjectKind::AniIndicator: {
      auto& a = static_cast<const TvxAniIndicator&>(o);
      const float cx = ox + w / 2, cy = oy + h / 2, r = std::min(w, h) / 2;
      for (int i = 0; i < TvxAniIndicator::kFrames; ++i) {
        const float ang = float(i) * 6.2831853f / TvxAniIndicator::kFrames;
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
