#include "platform/scene/win32/GdiRasterizer.h"

#include <windows.h>

// GDI+ needs the OLE types that the lean Windows header leaves out.
#include <objidl.h>
#include <ole2.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/win32/Graphics.h"

namespace scene::win32 {
namespace G = Gdiplus;
namespace {

const wchar_t* W(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

G::Color C(TAlphaColor c) {
  return G::Color(G::ARGB(c));
}

void RoundRectPath(G::GraphicsPath& path, float x, float y, float w, float h, float rx, float ry) {
  rx = std::clamp(rx, 0.0f, w / 2);
  ry = std::clamp(ry, 0.0f, h / 2);
  if (rx <= 0 || ry <= 0) {
    path.AddRectangle(G::RectF(x, y, w, h));
    return;
  }
  const float dx = 2 * rx, dy = 2 * ry;
  path.AddArc(x, y, dx, dy, 180, 90);
  path.AddArc(x + w - dx, y, dx, dy, 270, 90);
  path.AddArc(x + w - dx, y + h - dy, dx, dy, 0, 90);
  path.AddArc(x, y + h - dy, dx, dy, 90, 90);
  path.CloseFigure();
}

// A GDI+ brush for the model's brush over a shape at (x, y, w, h); nullptr for none.
std::unique_ptr<G::Brush> MakeBrush(const TvxBrush& b, float x, float y, float w, float h) {
  if (b.Kind == vgBrushNone) return nullptr;
  if (b.Kind == vgBrushSolid || b.Points.empty())
    return std::make_unique<G::SolidBrush>(C(b.Kind == vgBrushSolid ? b.Color : 0));
  // GDI+ wants rising positions from 0 to 1: a run of equal offsets keeps its first colour
  // arriving and its last leaving, and the ends are held beyond the first and last points.
  std::vector<G::Color> colors;
  std::vector<G::REAL> pos;
  const auto& p = b.Points;
  auto add = [&](TAlphaColor c, float o) {
    o = std::clamp(o, 0.0f, 1.0f);
    if (!pos.empty() && o <= pos.back()) o = std::min(1.0f, pos.back() + 1e-4f);
    if (!pos.empty() && pos.back() >= 1.0f) return;
    colors.push_back(C(c));
    pos.push_back(o);
  };
  if (p.front().Offset > 0) add(p.front().Color, 0);
  for (size_t i = 0; i < p.size(); ++i) {
    const bool runEnd = i + 1 == p.size() || p[i + 1].Offset != p[i].Offset;
    const bool runStart = i == 0 || p[i - 1].Offset != p[i].Offset;
    if (runStart || runEnd) add(p[i].Color, p[i].Offset);
  }
  if (pos.back() < 1) add(p.back().Color, 1);
  if (pos.size() < 2) return std::make_unique<G::SolidBrush>(colors.front());
  pos.front() = 0;
  pos.back() = 1;
  G::PointF s(x + b.StartPosition.X * w, y + b.StartPosition.Y * h);
  G::PointF e(x + b.StopPosition.X * w, y + b.StopPosition.Y * h);
  if (s.X == e.X && s.Y == e.Y) e.Y += 1;
  auto lg = std::make_unique<G::LinearGradientBrush>(s, e, colors.front(), colors.back());
  lg->SetInterpolationColors(colors.data(), pos.data(), INT(colors.size()));
  lg->SetWrapMode(G::WrapModeTileFlipXY);
  return lg;
}

void DrawRectangle(G::Graphics& g, const TvxRectangle& r) {
  const float w = r.Width(), h = r.Height();
  const float t = r.Stroke().Kind == vgBrushNone ? 0 : std::max(0.0f, r.StrokeThickness());
  // The fill and the middle of the stroke follow the same outline.
  G::GraphicsPath path;
  RoundRectPath(path, t / 2, t / 2, w - t, h - t, r.XRadius(), r.YRadius());
  if (auto fill = MakeBrush(r.Fill(), 0, 0, w, h)) g.FillPath(fill.get(), &path);
  if (t > 0) {
    if (auto sb = MakeBrush(r.Stroke(), 0, 0, w, h)) {
      G::Pen pen(sb.get(), t);
      g.DrawPath(&pen, &path);
    }
  }
}

G::StringAlignment Align(TvxTextAlign a) {
  switch (a) {
    case vgTextAlignNear:
      return G::StringAlignmentNear;
    case vgTextAlignFar:
      return G::StringAlignmentFar;
    default:
      return G::StringAlignmentCenter;
  }
}

// Whether a font of this family has a glyph for every character of the text.
bool Covers(const wchar_t* family, const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, family, LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  bool ok = lstrcmpiW(face, family) == 0;  // not a substitute
  if (ok) {
    std::vector<WORD> glyphs(text.size());
    ok = GetGlyphIndicesW(dc, W(text), int(text.size()), glyphs.data(),
                          GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR;
    for (size_t i = 0; ok && i < text.size(); ++i)
      ok = glyphs[i] != 0xFFFF || text[i] < 0x20 || (text[i] >= 0xD800 && text[i] < 0xE000);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return ok;
}

void DrawText(G::Graphics& g, const std::u16string& text, const TvxFont& f, TAlphaColor color,
              const G::RectF& box, TvxTextAlign across, TvxTextAlign down, bool wrap) {
  if (text.empty() || box.Width <= 0 || box.Height <= 0) return;
  // The named family, else the first of a few common ones that is installed.
  std::unique_ptr<G::FontFamily> family;
  const std::u16string wanted = TextFamily(f.Family, text);
  for (const wchar_t* name :
       {W(wanted), L"Tahoma", L"Microsoft Sans Serif", L"Arial", L"DejaVu Sans"}) {
    family = std::make_unique<G::FontFamily>(name);
    if (family->GetLastStatus() == G::Ok && family->IsAvailable()) break;
    family.reset();
  }
  if (!family) return;
  const G::FontFamily* use = family.get();
  INT style = G::FontStyleRegular;
  if (f.Bold) style |= G::FontStyleBold;
  if (f.Italic) style |= G::FontStyleItalic;
  G::Font font(use, std::max(1.0f, f.Size), style, G::UnitPixel);
  G::StringFormat fmt;
  fmt.SetAlignment(Align(across));
  fmt.SetLineAlignment(Align(down));
  fmt.SetTrimming(G::StringTrimmingNone);
  if (!wrap) fmt.SetFormatFlags(G::StringFormatFlagsNoWrap);
  G::SolidBrush brush(C(color));
  g.DrawString(W(text), INT(text.size()), &font, box, &fmt, &brush);
}

const TvxFont kDefaultFont{};

}  // namespace

std::u16string TextFamily(const std::u16string& wanted, const std::u16string& text) {
  bool plain = true;
  for (char16_t c : text) plain = plain && c < 0x2E80;
  if (plain) return wanted;
  const wchar_t* w = W(wanted);
  if (Covers(w, text)) return wanted;
  for (const char16_t* f : {u"Microsoft YaHei", u"SimSun", u"WenQuanYi Micro Hei",
                            u"Noto Sans CJK SC", u"Droid Sans Fallback", u"Arial Unicode MS"})
    if (Covers(reinterpret_cast<const wchar_t*>(f), text)) return f;
  return wanted;
}

GdiRasterizer::GdiRasterizer() {
  StartGraphics();
}

bool GdiRasterizer::DrawsItself(const TvxObject& o) const {
  switch (o.Kind()) {
    case ObjectKind::Layout:
    case ObjectKind::GlowEffect:
    case ObjectKind::ReflectionEffect:
      return false;
    case ObjectKind::Text:
    case ObjectKind::Label:
      return !static_cast<const TvxText&>(o).Text().empty();
    case ObjectKind::Button:
    case ObjectKind::BitmapButton:
    case ObjectKind::ToolButton:
      return o.StyleObject() == nullptr;
    case ObjectKind::HorzListBox:
      return false;  // the cover flow shows its items on the scene's own fill
    case ObjectKind::ListBox:
      return o.StyleObject() == nullptr;
    default:
      return true;
  }
}

void GdiRasterizer::Draw(const TvxObject& o, compose::SurfaceView out, float ox, float oy) {
  if (out.width <= 0 || out.height <= 0) return;
  // Pictures are scaled by our own area filter, before GDI+ touches the pixels: GDI+'s
  // high-quality modes are not implemented everywhere, and its fallback leaves jagged rims.
  if (o.Kind() == ObjectKind::Image) {
    auto& im = static_cast<const TvxImage&>(o);
    const RectF r = compose::PictureRect(im.ShownBitmap(),
                                         {ox, oy, ox + o.Width(), oy + o.Height()}, im.WrapMode());
    compose::DrawPicture(out, im.ShownBitmap(), r.Left, r.Top, r.Width(), r.Height());
    return;
  }
  if (o.Kind() == ObjectKind::BitmapButton || o.Kind() == ObjectKind::ToolButton) {
    auto& b = static_cast<const TvxBitmapButton&>(o);
    const RectF r = compose::PictureRect(b.Bitmap(), b.BitmapRect().Offset(ox, oy), vgImageFit);
    compose::DrawPicture(out, b.Bitmap(), r.Left, r.Top, r.Width(), r.Height());
  }
  G::Bitmap target(out.width, out.height, out.stride * 4, PixelFormat32bppPARGB,
                   reinterpret_cast<BYTE*>(out.data));
  G::Graphics g(&target);
  g.SetSmoothingMode(G::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(G::PixelOffsetModeHalf);
  g.SetTextRenderingHint(G::TextRenderingHintAntiAliasGridFit);
  g.SetCompositingQuality(G::CompositingQualityHighQuality);
  g.TranslateTransform(ox, oy);
  const float w = o.Width(), h = o.Height();
  const G::RectF all(0, 0, w, h);

  switch (o.Kind()) {
    case ObjectKind::Rectangle:
      DrawRectangle(g, static_cast<const TvxRectangle&>(o));
      break;
    case ObjectKind::Text:
    case ObjectKind::Label: {
      auto& t = static_cast<const TvxText&>(o);
      DrawText(g, t.Text(), t.Font(), t.Color(), all, t.TextAlign(), t.VertTextAlign(),
               t.WordWrap());
      break;
    }
    case ObjectKind::BitmapButton:
    case ObjectKind::ToolButton: {
      auto& b = static_cast<const TvxBitmapButton&>(o);
      RectF tr = b.TextRect();
      DrawText(g, b.Text(), kDefaultFont, 0xFFFFFFFF,
               G::RectF(tr.Left, tr.Top, tr.Width(), tr.Height()), b.TextAlign(), vgTextAlignCenter,
               false);
      break;
    }
    case ObjectKind::Button: {
      auto& b = static_cast<const TvxButton&>(o);
      G::GraphicsPath path;
      RoundRectPath(path, 0.5f, 0.5f, w - 1, h - 1, 3, 3);
      G::LinearGradientBrush fill(G::PointF(0, 0), G::PointF(0, h), C(0xFF6A6A6A), C(0xFF3A3A3A));
      g.FillPath(&fill, &path);
      G::Pen pen(C(0xFF202020), 1);
      g.DrawPath(&pen, &path);
      DrawText(g, b.Text(), kDefaultFont, 0xFFFFFFFF, all, b.TextAlign(), vgTextAlignCenter, false);
      break;
    }
    case ObjectKind::Background:
    case ObjectKind::ToolBar: {
      // Panels meet with a bevel: a tool bar ends in a dark line, a background starts with a
      // light one, so the bars and the album area join on purpose rather than at a jump.
      const compose::PanelLook look = compose::PanelLookOf(o.Kind());
      G::LinearGradientBrush fill(G::PointF(0, 0), G::PointF(0, std::max(h, 1.0f)), C(look.top),
                                  C(look.bottom));
      fill.SetWrapMode(G::WrapModeTileFlipXY);
      g.FillRectangle(&fill, all);
      G::SolidBrush edge(C(look.edge));
      g.FillRectangle(&edge, G::RectF(0, look.edgeAtTop ? 0 : h - 1, w, 1));
      break;
    }
    case ObjectKind::ListBox: {
      G::SolidBrush fill(C(0x60000000));
      g.FillRectangle(&fill, all);
      G::Pen pen(C(0xFF505050), 1);
      g.DrawRectangle(&pen, 0.5f, 0.5f, w - 1, h - 1);
      break;
    }
    case ObjectKind::ListBoxItem: {
      auto& it = static_cast<const TvxListBoxItem&>(o);
      if (it.IsSelected() || it.IsHot()) {
        G::SolidBrush fill(C(compose::ItemFill(it.IsSelected(), it.IsHot())));
        G::GraphicsPath path;
        RoundRectPath(path, 0.5f, 0.5f, w - 1, h - 1, 3, 3);
        g.FillPath(&fill, &path);
      }
      TvxFont f;
      DrawText(g, it.Text(), f, 0xFFFFFFFF, G::RectF(4, 0, w - 8, h), vgTextAlignNear,
               vgTextAlignCenter, false);
      break;
    }
    case ObjectKind::ProgressBar: {
      auto& p = static_cast<const TvxProgressBar&>(o);
      G::GraphicsPath track;
      RoundRectPath(track, 0.5f, 0.5f, w - 1, h - 1, 3, 3);
      G::SolidBrush back(C(0xFF1E1E1E));
      g.FillPath(&back, &track);
      const float f = p.Max() > 0 ? std::clamp(p.Value() / p.Max(), 0.0f, 1.0f) : 0;
      if (f > 0) {
        G::GraphicsPath bar;
        RoundRectPath(bar, 2, 2, (w - 4) * f, h - 4, 2, 2);
        G::LinearGradientBrush fill(G::PointF(0, 0), G::PointF(0, h), C(0xFF5AB4FF), C(0xFF1C64B4));
        g.FillPath(&fill, &bar);
      }
      G::Pen pen(C(0xFF707070), 1);
      g.DrawPath(&pen, &track);
      break;
    }
    case ObjectKind::AniIndicator: {
      auto& a = static_cast<const TvxAniIndicator&>(o);
      const float cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 2;
      const int n = TvxAniIndicator::kFrames;
      for (int i = 0; i < n; ++i) {
        // The lit line is brightest; the ones behind it fade out like a trail.
        const int behind = (a.Frame() - i + n) % n;
        const BYTE alpha = BYTE(std::max(40, 255 - behind * 30));
        const float ang = float(i) * 6.2831853f / n;
        const float sx = std::sin(ang), cs = -std::cos(ang);
        G::Pen pen(G::Color(alpha, 255, 255, 255), std::max(2.0f, r / 8));
        pen.SetStartCap(G::LineCapRound);
        pen.SetEndCap(G::LineCapRound);
        g.DrawLine(&pen, cx + sx * r * 0.45f, cy + cs * r * 0.45f, cx + sx * r, cy + cs * r);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace scene::win32
