// Draws the look of each control with GDI+ (antialiased shapes and text) straight into the
// renderer's premultiplied bitmaps; pictures are scaled by the composer's own area filter.
#pragma once

#include <string>

#include "platform/scene/compose/SceneRenderer.h"
#include "platform/scene/win32/GlyphText.h"

namespace scene::win32 {

// The font family a text is drawn with: the wanted one when it has a glyph for every
// character, else an installed family that has (Chinese texts in a Latin face: what font
// linking does on systems that have it); the wanted one when none has.
std::u16string TextFamily(const std::u16string& wanted, const std::u16string& text);

// The installed family a text in the wanted one is drawn with (TextFamily, else the first common
// family installed); empty when there is none.
std::u16string TextFace(const std::u16string& wanted, const std::u16string& text);

// The full GDI+ layout of a text in its box (wrapping, font fallback), over what `out` holds:
// what a text the kept glyphs cannot draw goes through.
void DrawStringGdiPlus(compose::SurfaceView out, const GlyphLine& line);

class GdiRasterizer : public compose::Rasterizer {
 public:
  GdiRasterizer();  // starts GDI+ when needed
  bool DrawsItself(const TvxObject& object) const override;
  void Draw(const TvxObject& object, compose::SurfaceView out, float offsetX,
            float offsetY) override;
};

}  // namespace scene::win32
