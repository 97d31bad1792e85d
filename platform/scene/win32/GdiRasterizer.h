// Draws the look of each control with GDI+ (antialiased shapes and text) straight into the
// renderer's premultiplied bitmaps; pictures are scaled by the composer's own area filter.
#pragma once

#include "platform/scene/compose/SceneRenderer.h"

namespace scene::win32 {

class GdiRasterizer : public compose::Rasterizer {
 public:
  GdiRasterizer();  // starts GDI+ when needed
  bool DrawsItself(const TvxObject& object) const override;
  void Draw(const TvxObject& object, compose::SurfaceView out, float offsetX,
            float offsetY) override;
};

}  // namespace scene::win32
