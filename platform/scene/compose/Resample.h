// Scaling pictures for the controls' kept bitmaps. A picture is scaled once, when the control's
// bitmap is drawn, so the filter may cost more than a frame could afford: shrinking averages
// every source pixel a destination pixel covers (an area filter), so the 256-pixel button
// pictures keep smooth rims at 25 pixels; enlarging interpolates linearly.
#pragma once

#include "platform/scene/compose/Surface.h"

namespace scene::compose {

// Draws the premultiplied picture src scaled onto the area (x, y, w, h) of out, over what out
// holds, scaled by alpha (0..256). Where the area's edges cut a pixel of out, the picture covers
// that pixel only in part. Nothing outside out is touched.
void DrawScaled(SurfaceView out, ConstView src, float x, float y, float w, float h,
                int alpha = 256);

}  // namespace scene::compose
