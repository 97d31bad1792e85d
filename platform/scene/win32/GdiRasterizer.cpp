#include "platform/scene/win32/GdiRasterizer.h"

#include <windows.h>

// GDI+ needs the OLE types that the lean Windows header leaves out.
#include <objidl.h>
#include <ole2.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/compose/Blend.h"
#include "platform/scene/win32/GlyphText.h"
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

// What is known of an installed font family: whether it is really there (not a substitute)
// and which characters it has a glyph for. Looked up once per family and character and kept for
// the process: drawing a text must not create device contexts and fonts each time.
struct FamilyFacts {
  bool real = false;
  std::unordered_map<char16_t, bool> glyphs;
};

HDC ProbeDc() {
  static HDC dc = CreateCompatibleDC(nullptr);  // kept for the process
  return dc;
}

// A font of the family for a look at its glyphs; deleted after, so it keeps no font file mapped.
HFONT ProbeFont(const std::u16string& family) {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, W(family), LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

FamilyFacts& FactsOf(const std::u16string& family) {
  // Never freed: the process keeps them to its end.
  static auto* facts = new std::map<std::u16string, FamilyFacts>();
  auto [it, added] = facts->try_emplace(family);
  FamilyFacts& f = it->second;
  if (!added) return f;
  HFONT font = ProbeFont(family);
  HDC dc = ProbeDc();
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  f.real = lstrcmpiW(face, W(family)) == 0;  // not a substitute
  SelectObject(dc, old);
  DeleteObject(font);
  return f;
}

// Whether a font of this family has a glyph for every character of the text.
bool Covers(const std::u16string& family, const std::u16string& text) {
  FamilyFacts& f = FactsOf(family);
  if (!f.real) return false;
  std::u16string unknown;
  for (char16_t c : text)
    if (!f.glyphs.count(c) && unknown.find(c) == std::u16string::npos) unknown += c;
  if (!unknown.empty()) {
    HFONT font = ProbeFont(family);
    HDC dc = ProbeDc();
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(unknown.size());
    const bool ok = GetGlyphIndicesW(dc, W(unknown), int(unknown.size()), glyphs.data(),
                                     GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR;
    SelectObject(dc, old);
    DeleteObject(font);
    for (size_t i = 0; i < unknown.size(); ++i) {
      const char16_t c = unknown[i];
      f.glyphs[c] = ok && (glyphs[i] != 0xFFFF || c < 0x20 || (c >= 0xD800 && c < 0xE000));
    }
  }
  for (char16_t c : text)
    if (!f.glyphs[c]) return false;
  return true;
}

// The GDI+ family a text in the named family is drawn with: the named one, else the first of a
// few common ones that is installed; nullptr when none is. Kept by name.
const G::FontFamily* GdiFamily(const std::u16string& name) {
  static auto* families = new std::map<std::u16string, std::unique_ptr<G::FontFamily>>();
  auto [it, added] = families->try_emplace(name);
  if (added) {
    for (const wchar_t* n :
         {W(name), L"Tahoma", L"Microsoft Sans Serif", L"Arial", L"DejaVu Sans"}) {
      auto family = std::make_unique<G::FontFamily>(n);
      if (family->GetLastStatus() == G::Ok && family->IsAvailable()) {
        it->second = std::move(family);
        break;
      }
    }
  }
  return it->second.get();
}

const G::Font* GdiFont(const G::FontFamily* family, float size, INT style) {
  struct Key {
    const G::FontFamily* family;
    float size;
    INT style;
    bool operator<(const Key& o) const {
      return std::tie(family, size, style) < std::tie(o.family, o.size, o.style);
    }
  };
  static auto* fonts = new std::map<Key, std::unique_ptr<G::Font>>();
  auto& f = (*fonts)[Key{family, size, style}];
  if (!f) f = std::make_unique<G::Font>(family, size, style, G::UnitPixel);
  return f.get();
}

// A drawn text, kept by everything its pixels depend on, so a control drawn again (hover,
// press, a list scrolled back) or the same text elsewhere does not go through GDI+ again.
struct TextKey {
  std::u16string text, family;
  float size;
  INT style;
  TAlphaColor color;
  float x, y, w, h;  // the box, in the kept surface's pixels (its fraction of a pixel)
  int across, down;
  bool wrap;
};
struct KeptText {
  TextKey key;
  compose::Surface pixels;  // just the inked part of the box
  int dx = 0, dy = 0;       // where that part stands in the box's surface
};

// Cuts a drawn text down to its inked pixels: a row's title box is the row's width, its ink a
// fraction of it.
void Crop(KeptText& k) {
  const compose::Surface& s = k.pixels;
  int x0 = s.Width(), y0 = s.Height(), x1 = 0, y1 = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.At(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
  if (x1 <= x0 || y1 <= y0) {
    k.pixels = compose::Surface();
    return;
  }
  if (x0 == 0 && y0 == 0 && x1 == s.Width() && y1 == s.Height()) return;
  compose::Surface cut(x1 - x0, y1 - y0);
  compose::Copy(cut.View(), -x0, -y0, s.View(), cut.View().Rect());
  k.pixels = std::move(cut);
  k.dx = x0;
  k.dy = y0;
}
constexpr size_t kTextBytesKept = size_t(1) << 20;

std::list<KeptText>& TextCache() {
  static auto* kept = new std::list<KeptText>();  // most recently used first
  return *kept;
}

void DrawText(compose::SurfaceView out, float ox, float oy, const std::u16string& text,
              const TvxFont& f, TAlphaColor color, const G::RectF& box, TvxTextAlign across,
              TvxTextAlign down, bool wrap) {
  if (text.empty() || box.Width <= 0 || box.Height <= 0) return;
  // The text's pixels stand in a surface of its box rounded out to whole pixels.
  const float bx = ox + box.X, by = oy + box.Y;
  const int left = int(std::floor(bx)), top = int(std::floor(by));
  INT style = G::FontStyleRegular;
  if (f.Bold) style |= G::FontStyleBold;
  if (f.Italic) style |= G::FontStyleItalic;
  const float size = std::max(1.0f, f.Size), fx = bx - float(left), fy = by - float(top);
  auto& cache = TextCache();
  // Looked up without copying the text: drawing a kept one again allocates nothing.
  auto hit = std::find_if(cache.begin(), cache.end(), [&](const KeptText& k) {
    const TextKey& q = k.key;
    return q.text == text && q.family == f.Family && q.size == size && q.style == style &&
           q.color == color && q.x == fx && q.y == fy && q.w == box.Width && q.h == box.Height &&
           q.across == int(across) && q.down == int(down) && q.wrap == wrap;
  });
  if (hit == cache.end()) {
    const TextKey key{text, f.Family,  size,       style,       color,     fx,
                      fy,   box.Width, box.Height, int(across), int(down), wrap};
    const GlyphLine line{text,      TextFace(f.Family, text),
                         size,      f.Bold,
                         f.Italic,  color,
                         fx,        fy,
                         box.Width, box.Height,
                         across,    down,
                         wrap};
    if (line.face.empty()) return;
    KeptText k{key, compose::Surface()};
    if (!DrawGlyphLine(line, &k.pixels, &k.dx, &k.dy)) {
      k.pixels.Resize(int(std::ceil(fx + box.Width)), int(std::ceil(fy + box.Height)));
      DrawStringGdiPlus(k.pixels.View(), line);
      Crop(k);
    }
    cache.push_front(std::move(k));
    size_t bytes = 0;
    for (auto it = cache.begin(); it != cache.end();) {
      const size_t b = size_t(it->pixels.Width()) * size_t(it->pixels.Height()) * 4;
      if (it != cache.begin() && bytes + b > kTextBytesKept) {
        it = cache.erase(it);
      } else {
        bytes += b;
        ++it;
      }
    }
  } else if (hit != cache.begin()) {
    cache.splice(cache.begin(), cache, hit);
  }
  const KeptText& k = cache.front();
  compose::Blend(out, left + k.dx, top + k.dy, k.pixels.View(), 256, out.Rect());
}

const TvxFont kDefaultFont{};

}  // namespace

std::u16string TextFamily(const std::u16string& wanted, const std::u16string& text) {
  bool plain = true;
  for (char16_t c : text) plain = plain && c < 0x2E80;
  if (plain) return wanted;
  if (Covers(wanted, text)) return wanted;
  for (const char16_t* f : {u"Microsoft YaHei", u"SimSun", u"WenQuanYi Micro Hei",
                            u"Noto Sans CJK SC", u"Droid Sans Fallback", u"Arial Unicode MS"})
    if (Covers(f, text)) return f;
  return wanted;
}

std::u16string TextFace(const std::u16string& wanted, const std::u16string& text) {
  // Kept by the family asked for, like the families themselves.
  static auto* faces = new std::map<std::u16string, std::u16string>();
  auto [it, added] = faces->try_emplace(TextFamily(wanted, text));
  if (added) {
    const G::FontFamily* family = GdiFamily(it->first);
    WCHAR name[LF_FACESIZE] = {};
    if (family && family->GetFamilyName(name) == G::Ok)
      it->second = reinterpret_cast<const char16_t*>(name);
  }
  return it->second;
}

void DrawStringGdiPlus(compose::SurfaceView v, const GlyphLine& line) {
  const G::FontFamily* family = GdiFamily(line.face);
  if (!family || v.width <= 0 || v.height <= 0) return;
  INT style = G::FontStyleRegular;
  if (line.bold) style |= G::FontStyleBold;
  if (line.italic) style |= G::FontStyleItalic;
  G::Bitmap target(v.width, v.height, v.stride * 4, PixelFormat32bppPARGB,
                   reinterpret_cast<BYTE*>(v.data));
  G::Graphics g(&target);
  g.SetSmoothingMode(G::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(G::PixelOffsetModeHalf);
  g.SetTextRenderingHint(G::TextRenderingHintAntiAliasGridFit);
  g.SetCompositingQuality(G::CompositingQualityHighQuality);
  G::StringFormat fmt;
  fmt.SetAlignment(Align(line.across));
  fmt.SetLineAlignment(Align(line.down));
  fmt.SetTrimming(G::StringTrimmingNone);
  if (!line.wrap) fmt.SetFormatFlags(G::StringFormatFlagsNoWrap);
  G::SolidBrush brush(C(line.color));
  g.DrawString(W(line.text), INT(line.text.size()), GdiFont(family, line.size, style),
               G::RectF(line.x, line.y, line.w, line.h), &fmt, &brush);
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
    case ObjectKind::ListBoxItem: {
      // A plain row shows only what is on it: no bitmap of its own until it lights up.
      auto& it = static_cast<const TvxListBoxItem&>(o);
      return it.IsSelected() || it.IsHot() || !it.Text().empty();
    }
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
  // GDI+ is set up only for controls that draw shapes; texts come from the kept ones after it
  // is done with the pixels.
  std::unique_ptr<G::Bitmap> target;
  std::unique_ptr<G::Graphics> graphics;
  auto gfx = [&]() -> G::Graphics& {
    if (!graphics) {
      target =
          std::make_unique<G::Bitmap>(out.width, out.height, out.stride * 4, PixelFormat32bppPARGB,
                                      reinterpret_cast<BYTE*>(out.data));
      graphics = std::make_unique<G::Graphics>(target.get());
      graphics->SetSmoothingMode(G::SmoothingModeAntiAlias);
      graphics->SetPixelOffsetMode(G::PixelOffsetModeHalf);
      graphics->SetTextRenderingHint(G::TextRenderingHintAntiAliasGridFit);
      graphics->SetCompositingQuality(G::CompositingQualityHighQuality);
      graphics->TranslateTransform(ox, oy);
    }
    return *graphics;
  };
  struct Text {
    const std::u16string* text = nullptr;
    TvxFont font;
    TAlphaColor color = 0xFFFFFFFF;
    G::RectF box;
    TvxTextAlign across = vgTextAlignCenter, down = vgTextAlignCenter;
    bool wrap = false;
  } text;
  const float w = o.Width(), h = o.Height();
  const G::RectF all(0, 0, w, h);

  switch (o.Kind()) {
    case ObjectKind::Rectangle: {
      // Our own antialiased fill: GDI+'s is slow on large shapes where it is emulated.
      auto& r = static_cast<const TvxRectangle&>(o);
      const float t = r.Stroke().Kind == vgBrushNone ? 0 : std::max(0.0f, r.StrokeThickness());
      compose::FillRoundRect(out, r.Fill(), ox + t / 2, oy + t / 2, w - t, h - t, r.XRadius(),
                             r.YRadius(), ox, oy, w, h);
      if (t > 0)
        compose::StrokeRoundRect(out, r.Stroke(), ox + t / 2, oy + t / 2, w - t, h - t, r.XRadius(),
                                 r.YRadius(), t, ox, oy, w, h);
      break;
    }
    case ObjectKind::Text:
    case ObjectKind::Label: {
      auto& t = static_cast<const TvxText&>(o);
      text = {&t.Text(), t.Font(), t.Color(), all, t.TextAlign(), t.VertTextAlign(), t.WordWrap()};
      break;
    }
    case ObjectKind::BitmapButton:
    case ObjectKind::ToolButton: {
      auto& b = static_cast<const TvxBitmapButton&>(o);
      RectF tr = b.TextRect();
      text = {&b.Text(),     kDefaultFont,
              0xFFFFFFFF,    G::RectF(tr.Left, tr.Top, tr.Width(), tr.Height()),
              b.TextAlign(), vgTextAlignCenter,
              false};
      break;
    }
    case ObjectKind::Button: {
      auto& b = static_cast<const TvxButton&>(o);
      G::GraphicsPath path;
      RoundRectPath(path, 0.5f, 0.5f, w - 1, h - 1, 3, 3);
      G::LinearGradientBrush fill(G::PointF(0, 0), G::PointF(0, h), C(0xFF6A6A6A), C(0xFF3A3A3A));
      gfx().FillPath(&fill, &path);
      G::Pen pen(C(0xFF202020), 1);
      gfx().DrawPath(&pen, &path);
      text = {&b.Text(), kDefaultFont, 0xFFFFFFFF, all, b.TextAlign(), vgTextAlignCenter, false};
      break;
    }
    case ObjectKind::Background:
    case ObjectKind::ToolBar: {
      // Panels meet with a bevel: a tool bar ends in a dark line, a background starts with a
      // light one, so the bars and the album area join on purpose rather than at a jump.
      const compose::PanelLook look = compose::PanelLookOf(o.Kind());
      compose::FillBrush(out, TvxBrush::Gradient({{look.top, 0}, {look.bottom, 1}}), ox, oy, w,
                         std::max(h, 1.0f));
      compose::FillBrush(out, TvxBrush::Solid(look.edge), ox, look.edgeAtTop ? oy : oy + h - 1, w,
                         1);
      break;
    }
    case ObjectKind::ListBox: {
      G::SolidBrush fill(C(0x60000000));
      gfx().FillRectangle(&fill, all);
      G::Pen pen(C(0xFF505050), 1);
      gfx().DrawRectangle(&pen, 0.5f, 0.5f, w - 1, h - 1);
      break;
    }
    case ObjectKind::ListBoxItem: {
      auto& it = static_cast<const TvxListBoxItem&>(o);
      if (it.IsSelected() || it.IsHot())
        compose::FillRoundRect(out, TvxBrush::Solid(compose::ItemFill(it.IsSelected(), it.IsHot())),
                               ox + 0.5f, oy + 0.5f, w - 1, h - 1, 3, 3, ox, oy, w, h);
      text = {&it.Text(),      TvxFont{},         0xFFFFFFFF, G::RectF(4, 0, w - 8, h),
              vgTextAlignNear, vgTextAlignCenter, false};
      break;
    }
    case ObjectKind::ProgressBar: {
      auto& p = static_cast<const TvxProgressBar&>(o);
      G::GraphicsPath track;
      RoundRectPath(track, 0.5f, 0.5f, w - 1, h - 1, 3, 3);
      G::SolidBrush back(C(0xFF1E1E1E));
      gfx().FillPath(&back, &track);
      const float f = p.Max() > 0 ? std::clamp(p.Value() / p.Max(), 0.0f, 1.0f) : 0;
      if (f > 0) {
        G::GraphicsPath bar;
        RoundRectPath(bar, 2, 2, (w - 4) * f, h - 4, 2, 2);
        G::LinearGradientBrush fill(G::PointF(0, 0), G::PointF(0, h), C(0xFF5AB4FF), C(0xFF1C64B4));
        gfx().FillPath(&fill, &bar);
      }
      G::Pen pen(C(0xFF707070), 1);
      gfx().DrawPath(&pen, &track);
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
        gfx().DrawLine(&pen, cx + sx * r * 0.45f, cy + cs * r * 0.45f, cx + sx * r, cy + cs * r);
      }
      break;
    }
    default:
      break;
  }
  graphics.reset();
  target.reset();
  if (text.text)
    DrawText(out, ox, oy, *text.text, text.font, text.color, text.box, text.across, text.down,
             text.wrap);
}

}  // namespace scene::win32
