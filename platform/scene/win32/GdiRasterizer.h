// Draws the look of each control with GDI+ (antialiased shapes and text) straight into the
// renderer's premultiplied bitmaps; pictures are scaled by the composer's own area filter.
#pragma once

#include <string>

#include "platform/scene/compose/SceneRenderer.h"

namespace scene::win32 {

// The font family a text is drawn with: the wanted one when it has a glyph for every
// character, else an installed family that has (Chinese texts in a Latin face: what font
// linking does on systems that have it); the wanted one when none has.
std::u16string TextFamily(const std::u16string& wanted, const std::u16string& text);

class GdiRasterizer : public compose::Rasterizer {
 public:
  GdiRasterizer();  // starts GDI+ when needed
  bool DrawsItself(const TvxObject& object) const override;
  void Draw(const TvxObject& object, compose::SurfaceView out, float offsetX,
            float offsetY) override;
};

}  // namespace scene::win32
