/*
 * Composes frames from layers. First it brings each kept surface up to date for the layers that
 * need one. Then, for each damage rectangle, it fills the background and paints the layers bottom
 * first: items go straight onto the frame, a flat kept surface goes through Blend, and a turned or
 * moved-back one goes through Warp. A kept surface is redrawn only where the layer's contentDamage
 * says, unless it is new or its size changed. Surfaces of layers that stop needing one are erased
 * in that same Compose, so a later return starts from a full redraw.
 */
#include "platform/scene/compose/FrameComposer.h"

#include "platform/scene/compose/Blend.h"

namespace scene::compose {

LayerPose LayerDraw::Pose() const {
  LayerPose p;
  p.width = float(rect.Width());
  p.height = float(rect.Height());
  p.centerX = rect.left + p.width / 2;
  p.centerY = rect.top + p.height / 2;
  p.z = z;
  p.rotateX = rotateX;
  p.rotateY = rotateY;
  return p;
}

IRect LayerFrameBounds(const LayerDraw& layer, const Camera& camera) {
  if (!layer.visible || layer.alpha <= 0 || layer.rect.Empty()) return {};
  LayerPose pose = layer.Pose();
  if (pose.Flat()) return layer.rect;
  Projection p = Project(pose, camera, layer.twoSided);
  return p.visible ? p.bounds : IRect{};
}

void DrawItems(SurfaceView view, int originX, int originY, const std::vector<DrawItem>& items,
               int alpha, IRect clip) {
  for (const DrawItem& it : items) {
    IRect c = Intersect(clip, it.clip.Offset(originX, originY));
    if (c.Empty()) continue;
    // Combines the two 0..256 opacities with rounding: 200 and 128 give (25600 + 128) >> 8 = 100.
    int a = alpha == 256 ? it.alpha : (it.alpha * alpha + 128) >> 8;
    Blend(view, originX + it.x, originY + it.y, it.bitmap, a, c);
  }
}

void FrameComposer::UpdateSurface(Kept& kept, const LayerDraw& layer) {
  const int w = layer.rect.Width(), h = layer.rect.Height();
  // A resized surface holds no valid pixels, so all of it is redrawn below.
  if (kept.surface.Width() != w || kept.surface.Height() != h) kept.valid = false;
  kept.surface.Resize(w, h);
  SurfaceView v = kept.surface.View();
  DamageRegion todo;
  if (kept.valid) {
    todo = layer.contentDamage;
    todo.ClipTo(v.Rect());
  } else {
    todo.Add(v.Rect());
  }
  const uint32_t m = layer.modulation;
  // Maps each 0..255 channel to 0..256 so that 255 leaves pixels unchanged: 255 + 1 = 256, 128 + 1
  // = 129, 127 + 0 = 127.
  const uint32_t ma = PixelA(m) + (PixelA(m) >> 7), mr = PixelR(m) + (PixelR(m) >> 7),
                 mg = PixelG(m) + (PixelG(m) >> 7), mb = PixelB(m) + (PixelB(m) >> 7);
  for (const IRect& r : todo.Rects()) {
    // Cleared first because the items blend over whatever is there.
    Fill(v, r, 0);
    DrawItems(v, 0, 0, layer.items, 256, r);
    if (m == 0xFFFFFFFFu) continue;
    // Each channel times the modulation's (its colour channels are within its alpha once the
    // colour is scaled by the alpha, so the result stays premultiplied).
    for (int y = r.top; y < r.bottom; ++y) {
      Pixel* row = v.Row(y);
      for (int x = r.left; x < r.right; ++x) {
        const Pixel p = row[x];
        if (!p) continue;
        // Worked example: a pixel of alpha 200 and red 200 under modulation 0x80FFFFFF gives ma =
        // 129, so a = 200 * 129 >> 8 = 100, and red = ((200 * 256) >> 8) * 129 >> 8 = 100.
        const uint32_t a = (PixelA(p) * ma) >> 8;
        auto ch = [&](uint32_t c, uint32_t k) { return std::min(a, (((c * k) >> 8) * ma) >> 8); };
        row[x] = MakePixel(a, ch(PixelR(p), mr), ch(PixelG(p), mg), ch(PixelB(p), mb));
      }
    }
  }
  kept.valid = true;
}

int64_t FrameComposer::Compose(SurfaceView frame, const std::vector<LayerDraw>& layers,
                               const DamageRegion& damageIn) {
  DamageRegion damage = damageIn;
  damage.ClipTo(frame.Rect());
  // Surfaces still unmarked after the loop below are erased.
  for (auto& [id, kept] : surfaces_) kept.used = false;

  // Bring each kept layer surface up to date once, whatever the damage.
  std::vector<Kept*> kept(layers.size(), nullptr);
  for (size_t i = 0; i < layers.size(); ++i) {
    const LayerDraw& l = layers[i];
    if (!l.visible || l.alpha <= 0 || !l.NeedsSurface()) continue;
    Kept& k = surfaces_[l.id];
    k.used = true;
    UpdateSurface(k, l);
    kept[i] = &k;
  }
  // A layer drawn directly lets its kept surface go stale; forget it.
  for (auto it = surfaces_.begin(); it != surfaces_.end();)
    it = it->second.used ? std::next(it) : surfaces_.erase(it);

  // Projected once per layer, not once per damage rectangle.
  std::vector<Projection> poses(layers.size());
  for (size_t i = 0; i < layers.size(); ++i)
    if (kept[i] && !layers[i].Pose().Flat())
      poses[i] = Project(layers[i].Pose(), camera, layers[i].twoSided);

  for (const IRect& r : damage.Rects()) {
    Fill(frame, r, background);
    for (size_t i = 0; i < layers.size(); ++i) {
      const LayerDraw& l = layers[i];
      if (!l.visible || l.alpha <= 0) continue;
      // A layer without a surface is at rest, fully opaque and unmodulated, so its items go
      // straight onto the frame at full alpha, clipped to the layer's rectangle.
      if (!kept[i]) {
        IRect c = Intersect(r, l.rect);
        if (!c.Empty()) DrawItems(frame, l.rect.left, l.rect.top, l.items, 256, c);
      } else if (l.Pose().Flat()) {
        Blend(frame, l.rect.left, l.rect.top, kept[i]->surface.View(), l.alpha, r);
      } else {
        Warp(frame, r, kept[i]->surface.View(), poses[i], l.alpha);
      }
    }
  }
  // Damage rectangles do not overlap, so their summed area is the number of pixels drawn.
  return damage.Area();
}

}  // namespace scene::compose
