// A plain rasteriser without fonts: solid and gradient rectangles, pictures, and flat looks for
// the other controls. Used where no platform rasteriser exists (native tests, the benchmark).
#pragma once

#include "platform/scene/compose/SceneRenderer.h"

namespace scene::compose {

class BasicRasterizer : public Rasterizer {
 public:
  bool DrawsItself(const TvxObject& object) const override;
  void Draw(const TvxObject& object, SurfaceView out, float offsetX, float offsetY) override;
};

// Fills out with a brush over a w x h shape standing at (x, y) in it.
void FillBrush(SurfaceView out, const TvxBrush& brush, float x, float y, float w, float h);
// Draws a rounded rectangle (x, y, w, h) with corner radii rx, ry filled with a brush over out,
// its edges antialiased (each pixel covered by its exact share across, four rows down). The
// brush stands over the shape (bx, by, bw, bh), as FillBrush's does.
void FillRoundRect(SurfaceView out, const TvxBrush& brush, float x, float y, float w, float h,
                   float rx, float ry, float bx, float by, float bw, float bh);
// Draws the outline a pen of the given thickness draws along that rounded rectangle: the ring
// from thickness/2 outside it to thickness/2 inside.
void StrokeRoundRect(SurfaceView out, const TvxBrush& brush, float x, float y, float w, float h,
                     float rx, float ry, float thickness, float bx, float by, float bw, float bh);
// Draws a picture scaled into the rectangle (x, y, w, h) of out (see DrawScaled).
void DrawPicture(SurfaceView out, const TvxBitmap& bitmap, float x, float y, float w, float h,
                 float opacity = 1);
// The default look of the panels (backgrounds and tool bars): a gradient from top to bottom
// and a one-pixel edge line, light along a background's top, dark along a tool bar's bottom,
// so panels stacked in the window meet in a bevel.
struct PanelLook {
  TAlphaColor top, bottom, edge;
  bool edgeAtTop;
};
PanelLook PanelLookOf(ObjectKind kind);
// The default look's fill of a list box item (straight ARGB; 0: none): the selected row in
// the theme's blue, the row under the pointer lighter, so both show on the dark pages.
TAlphaColor ItemFill(bool selected, bool hot);
// Where a picture of the given size stands in a box for a wrap mode.
RectF PictureRect(const TvxBitmap& bitmap, const RectF& box, TvxImageWrap wrap);

}  // namespace scene::compose
