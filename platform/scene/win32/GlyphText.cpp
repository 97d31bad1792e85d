#include "platform/scene/win32/GlyphText.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace scene::win32 {
namespace {

// A font of one face, pixel size and style, with the line metrics GDI+ lays a line out by.
struct Face {
  std::u16string name;
  int px = 0;
  bool bold = false, italic = false;
  HFONT font = nullptr;
  int ascent = 0, height = 0;
  // Bold or italic made up by GDI from the regular outlines: GDI+ spaces and thickens those its
  // own way, so they stay with it.
  bool simulated = false;
};

// One character's coverage: 0..64 per pixel, rows of `w` bytes; the cell's origin and advance.
struct Glyph {
  uint64_t key = 0;
  bool exists = false;
  int w = 0, h = 0;
  int ox = 0, oy = 0;  // black box's top-left from the pen, y up
  int advance = 0;
  std::vector<uint8_t> mask;
  size_t Bytes() const { return sizeof(Glyph) + mask.capacity() + 32; }
};

constexpr size_t kDefaultGlyphBytes = size_t(1) << 20;

struct Kept {
  HDC dc = nullptr;
  std::vector<std::unique_ptr<Face>> faces;  // few: one per face, size and style in use
  std::list<Glyph> glyphs;                   // most recently used first
  std::unordered_map<uint64_t, std::list<Glyph>::iterator> byKey;
  size_t bytes = 0;
  size_t bound = kDefaultGlyphBytes;
};

Kept& K() {
  static auto* kept = new Kept();  // never freed: its fonts and DC live to the process's end
  if (!kept->dc) kept->dc = CreateCompatibleDC(nullptr);
  return *kept;
}

const wchar_t* W(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

struct WantedStyle {
  bool bold, italic, found;
};

int CALLBACK FindStyle(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM p) {
  auto* w = reinterpret_cast<WantedStyle*>(p);
  if ((font->lfWeight >= FW_SEMIBOLD) == w->bold && (font->lfItalic != 0) == w->italic)
    w->found = true;
  return w->found ? 0 : 1;
}

// Whether the family has its own outlines for the style (a bold or italic font file).
bool HasStyle(HDC dc, const std::u16string& name, bool bold, bool italic) {
  WantedStyle want{bold, italic, false};
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, W(name), LF_FACESIZE);
  EnumFontFamiliesExW(dc, &lf, FindStyle, LPARAM(&want), 0);
  return want.found;
}

// The face's index, its font made on first use; -1 when GDI cannot make it.
int FaceOf(const std::u16string& name, int px, bool bold, bool italic) {
  Kept& k = K();
  for (size_t i = 0; i < k.faces.size(); ++i) {
    const Face& f = *k.faces[i];
    if (f.px == px && f.bold == bold && f.italic == italic && f.name == name)
      return f.font ? int(i) : -1;
  }
  auto f = std::make_unique<Face>();
  f->name = name;
  f->px = px;
  f->bold = bold;
  f->italic = italic;
  LOGFONTW lf{};
  lf.lfHeight = -px;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  lstrcpynW(lf.lfFaceName, W(name), LF_FACESIZE);
  f->font = CreateFontIndirectW(&lf);
  if (f->font) {
    HGDIOBJ old = SelectObject(k.dc, f->font);
    TEXTMETRICW tm{};
    if (GetTextMetricsW(k.dc, &tm)) {
      f->ascent = tm.tmAscent;
      f->height = tm.tmHeight;
      f->simulated = (bold || italic) && !HasStyle(k.dc, name, bold, italic);
    } else {
      DeleteObject(f->font);
      f->font = nullptr;
    }
    SelectObject(k.dc, old);
  }
  k.faces.push_back(std::move(f));
  return k.faces.back()->font ? int(k.faces.size() - 1) : -1;
}

void Render(const Face& face, char16_t c, Glyph& g) {
  Kept& k = K();
  HGDIOBJ old = SelectObject(k.dc, face.font);
  const wchar_t ch = wchar_t(c);
  WORD index = 0;
  g.exists =
      GetGlyphIndicesW(k.dc, &ch, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index != 0xFFFF;
  if (g.exists) {
    static const MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineW(k.dc, c, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) {
      g.exists = false;
    } else {
      g.advance = gm.gmCellIncX;
      g.ox = gm.gmptGlyphOrigin.x;
      g.oy = gm.gmptGlyphOrigin.y;
      if (size > 0) {
        // Rows come padded to whole 32-bit words.
        const int w = int(gm.gmBlackBoxX), h = int(gm.gmBlackBoxY), pitch = (w + 3) & ~3;
        std::vector<uint8_t> raw(size);
        if (w > 0 && h > 0 && size_t(pitch) * size_t(h) <= size &&
            GetGlyphOutlineW(k.dc, c, GGO_GRAY8_BITMAP, &gm, size, raw.data(), &kIdentity) !=
                GDI_ERROR) {
          g.w = w;
          g.h = h;
          g.mask.resize(size_t(w) * size_t(h));
          for (int y = 0; y < h; ++y)
            std::copy_n(raw.data() + size_t(y) * size_t(pitch), w, g.mask.data() + size_t(y) * w);
        }
      }
    }
  }
  SelectObject(k.dc, old);
}

const Glyph& GlyphOf(int face, char16_t c) {
  Kept& k = K();
  const uint64_t key = (uint64_t(uint32_t(face)) << 16) | c;
  auto it = k.byKey.find(key);
  if (it != k.byKey.end()) {
    k.glyphs.splice(k.glyphs.begin(), k.glyphs, it->second);
    return k.glyphs.front();
  }
  k.glyphs.emplace_front();
  Glyph& g = k.glyphs.front();
  g.key = key;
  Render(*k.faces[size_t(face)], c, g);
  k.byKey[key] = k.glyphs.begin();
  k.bytes += g.Bytes();
  return g;
}

// Drops the least recently used glyphs until the kept ones fit the bound. Only between texts:
// a text being drawn holds its glyphs.
void Trim() {
  Kept& k = K();
  while (k.bytes > k.bound && !k.glyphs.empty()) {
    const Glyph& g = k.glyphs.back();
    k.bytes -= g.Bytes();
    k.byKey.erase(g.key);
    k.glyphs.pop_back();
  }
}

bool Drawable(char16_t c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0xD800 && c < 0xE000) && c != 0x2028 &&
         c != 0x2029 && c != 0xFEFF && !(c >= 0x200B && c <= 0x200F);
}

}  // namespace

bool DrawGlyphLine(const GlyphLine& line, compose::Surface* ink, int* dx, int* dy) {
  *ink = compose::Surface();
  *dx = *dy = 0;
  const int px = int(std::lround(line.size));
  if (px < 1 || px > 400 || std::fabs(line.size - float(px)) > 1e-3f) return false;
  if (line.text.empty() || !(line.w > 0) || !(line.h > 0)) return false;
  for (char16_t c : line.text)
    if (!Drawable(c)) return false;
  const int face = FaceOf(line.face, px, line.bold, line.italic);
  if (face < 0) return false;
  const Face& f = *K().faces[size_t(face)];
  if (f.simulated) return false;

  // GDI+ keeps a sixth of the em clear at each end of the line; a line without wrapping shows
  // the characters that fit whole (the rest of a long one is not looked at), and one that would
  // wrap is left to the full layout.
  const float pad = line.size / 6, room = line.w - 2 * pad;
  std::vector<const Glyph*> glyphs;
  glyphs.reserve(std::min<size_t>(line.text.size(), 256));
  long long advance = 0;
  bool ok = true;
  for (char16_t c : line.text) {
    const Glyph& g = GlyphOf(face, c);
    if (!g.exists) {
      ok = false;
      break;
    }
    glyphs.push_back(&g);
    advance += g.advance;
    if (float(advance) > room) {
      ok = !line.wrap;
      break;
    }
  }
  if (!ok) {
    Trim();
    return false;
  }
  while (!glyphs.empty() && float(advance) > room) {
    advance -= glyphs.back()->advance;
    glyphs.pop_back();
  }

  // The line's box: aligned by its advance across, by the font's line height down.
  float penX = line.x + pad;
  if (line.across == vgTextAlignCenter)
    penX = line.x + line.w / 2 - float(advance) / 2;
  else if (line.across == vgTextAlignFar)
    penX = line.x + line.w - pad - float(advance);
  float top = line.y;
  if (line.down == vgTextAlignCenter)
    top = line.y + (line.h - float(f.height)) / 2;
  else if (line.down == vgTextAlignFar)
    top = line.y + line.h - float(f.height);
  const int baseline = int(std::lround(top + float(f.ascent)));

  // Ink stays inside the box's surface.
  const compose::IRect clip{0, 0, int(std::ceil(line.x + line.w)), int(std::ceil(line.y + line.h))};
  std::vector<compose::IRect> at(glyphs.size());
  compose::IRect inked;
  long long pen = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = *glyphs[i];
    const int gx = int(std::lround(penX + float(pen))) + g.ox;
    at[i] = compose::IRect::XYWH(gx, baseline - g.oy, g.w, g.h);
    if (g.w > 0 && g.h > 0) inked = compose::Bounds(inked, compose::Intersect(at[i], clip));
    pen += g.advance;
  }
  if (!inked.Empty()) {
    // Coverage of the whole line first: where neighbours overlap, the stronger one shows.
    const int iw = inked.Width(), ih = inked.Height();
    std::vector<uint8_t> cover(size_t(iw) * size_t(ih), 0);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const Glyph& g = *glyphs[i];
      const compose::IRect r = compose::Intersect(at[i], inked);
      if (r.Empty()) continue;
      for (int y = r.top; y < r.bottom; ++y) {
        const uint8_t* src =
            g.mask.data() + size_t(y - at[i].top) * size_t(g.w) + size_t(r.left - at[i].left);
        uint8_t* dst =
            cover.data() + size_t(y - inked.top) * size_t(iw) + size_t(r.left - inked.left);
        for (int x = 0; x < r.Width(); ++x) dst[x] = std::max(dst[x], src[x]);
      }
    }
    compose::Pixel shade[65];
    const uint32_t alpha = line.color >> 24, rgb = line.color & 0xFFFFFFu;
    for (uint32_t l = 0; l <= 64; ++l)
      shade[l] = compose::Premultiply(((alpha * (l * 255 / 64) + 127) / 255) << 24 | rgb);
    ink->Resize(iw, ih);
    for (int y = 0; y < ih; ++y) {
      const uint8_t* src = cover.data() + size_t(y) * size_t(iw);
      compose::Pixel* dst = ink->Row(y);
      for (int x = 0; x < iw; ++x) dst[x] = shade[std::min<uint8_t>(src[x], 64)];
    }
    *dx = inked.left;
    *dy = inked.top;
  }
  Trim();
  return true;
}

size_t GlyphBytesKept() {
  return K().bytes;
}

size_t GlyphBytesBound() {
  return K().bound;
}

void SetGlyphBytesBound(size_t bytes) {
  K().bound = bytes;
  Trim();
}

}  // namespace scene::win32
