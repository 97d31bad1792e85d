// One-line texts drawn from glyph coverage masks kept per face, pixel size, style and character,
// placed the way GDI+ lays out a line in a box. GDI+ renders every glyph again on each call;
// a list filled with new titles would pay that for every row.
#pragma once

#include <cstddef>
#include <string>

#include "platform/scene/compose/Surface.h"
#include "platform/scene/model/Scene.h"

namespace scene::win32 {

struct GlyphLine {
  std::u16string text;
  std::u16string face;  // an installed family
  float size = 11;      // em height in pixels
  bool bold = false;
  bool italic = false;
  TAlphaColor color = 0xFFFFFFFF;  // straight ARGB
  // The box, in the pixels of a surface of ceil(x + w) by ceil(y + h).
  float x = 0, y = 0, w = 0, h = 0;
  TvxTextAlign across = vgTextAlignNear;
  TvxTextAlign down = vgTextAlignCenter;
  bool wrap = false;
};

// Draws the line's premultiplied pixels: `ink` gets the part of the box's surface that has ink
// and (dx, dy) where that part stands in it (an empty `ink` when nothing shows). False, with
// nothing drawn, for what only the full layout can do: more than one line, a character the face
// has no glyph for, surrogate pairs, control characters, a size between whole pixels.
// UI thread only.
bool DrawGlyphLine(const GlyphLine& line, compose::Surface* ink, int* dx, int* dy);

// The masks kept, in bytes, and their bound (least recently used glyphs go first).
size_t GlyphBytesKept();
size_t GlyphBytesBound();
void SetGlyphBytesBound(size_t bytes);

}  // namespace scene::win32
