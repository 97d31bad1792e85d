// Composes a frame from the cached bitmaps of a scene's controls, layer by layer, drawing only
// the damaged parts. A layer at rest is blended 1:1; a turned or moved-back layer (or one with
// its own opacity, which must apply to the layer as a whole) is first composed at its own size
// into a layer surface that is kept between frames, then blended or warped onto the frame.
#pragma once

#include <map>
#include <vector>

#include "platform/scene/compose/Damage.h"
#include "platform/scene/compose/Surface.h"
#include "platform/scene/compose/Warp.h"

namespace scene::compose {

// One cached control bitmap placed on its layer.
struct DrawItem {
  ConstView bitmap;
  int x = 0;  // top-left corner in layer pixels
  int y = 0;
  int alpha = 256;  // 0..256: the control's opacity times its parents'
  IRect clip;       // layer pixels the item may touch (its parents' clipping)
};

struct LayerDraw {
  int id = 0;  // stable key of the layer's kept surface
  bool visible = true;
  IRect rect;  // the layer on the frame at rest
  float z = 0;
  float rotateX = 0;
  float rotateY = 0;
  int alpha = 256;
  bool twoSided = false;
  uint32_t modulation = 0xFFFFFFFF;  // straight ARGB each pixel of the layer is multiplied by
  std::vector<DrawItem> items;       // back to front
  // Layer pixels whose content changed since the last Compose (ignored while drawn directly).
  DamageRegion contentDamage;

  LayerPose Pose() const;
  // Drawn through its own surface rather than straight onto the frame.
  bool NeedsSurface() const { return !Pose().Flat() || alpha < 256 || modulation != 0xFFFFFFFFu; }
};

// Frame pixels the layer covers as posed now (empty when it shows nothing).
IRect LayerFrameBounds(const LayerDraw& layer, const Camera& camera);

class FrameComposer {
 public:
  Camera camera;
  Pixel background = 0;  // premultiplied; drawn under every layer

  // Draws the damaged parts of frame; layers are given bottom first. Returns the pixels drawn.
  int64_t Compose(SurfaceView frame, const std::vector<LayerDraw>& layers,
                  const DamageRegion& damage);
  // Forgets the kept layer surfaces (they are rebuilt on the next Compose).
  void Reset() { surfaces_.clear(); }

 private:
  struct Kept {
    Surface surface;
    bool valid = false;
    bool used = false;
  };
  void UpdateSurface(Kept& kept, const LayerDraw& layer);

  std::map<int, Kept> surfaces_;
};

// Draws a layer's items into view (its origin is the layer's top-left corner), inside clip.
void DrawItems(SurfaceView view, int originX, int originY, const std::vector<DrawItem>& items,
               int alpha, IRect clip);

}  // namespace scene::compose
