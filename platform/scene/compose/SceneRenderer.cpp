/*
 * Turns a scene's layers of controls into LayerDraw lists and draws frames from them through a
 * FrameComposer. Walk goes through each layer's object tree and rasterises controls into cached
 * bitmaps: a control's own look (RefreshOwn) and a list box's scroll bar (RefreshBar). A control
 * with active effects is drawn together with its subtree into one group bitmap that carries its
 * glow and reflection (RefreshGroup). Cache entries are keyed by object pointer and checked with a
 * life token, and each redraw stamps a fresh serial that the group signatures use. DrawFrame
 * merges the scene's damage and pose changes into frame damage and drops cache entries of gone or
 * long-unseen objects. FrameToLayer and LayerAt map frame points back into layers.
 */
#include "platform/scene/compose/SceneRenderer.h"

#include <cmath>

#include "platform/scene/compose/Blend.h"

namespace scene::compose {
namespace {

// Smallest pixel rectangle holding r: {1.2, 3.7, 5.1, 6.0} gives {1, 3, 6, 6}.
IRect RoundOut(const RectF& r) {
  return {int(std::floor(r.Left)), int(std::floor(r.Top)), int(std::ceil(r.Right)),
          int(std::ceil(r.Bottom))};
}

// Where the layer stands on the frame at rest, and how it is turned and moved back.
void SetPose(const TdxGUIObjectLayer& layer, LayerDraw* d) {
  const RectF sr = layer.SceneRect();
  // Edges round to nearest rather than outwards, so a layer at 10.4..20.4 keeps its 10-pixel width
  // as 10..20.
  d->rect = {int(std::lround(sr.Left)), int(std::lround(sr.Top)), int(std::lround(sr.Right)),
             int(std::lround(sr.Bottom))};
  d->z = layer.Position().Z;
  d->rotateX = layer.RotateAngle().X;
  d->rotateY = layer.RotateAngle().Y;
  d->twoSided = layer.TwoSide();
}

uint64_t Mix(uint64_t h, uint64_t v) {
  // Mixing the same values in another order gives another hash, so signatures tell positions
  // apart.
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}
uint64_t Bits(float f) {
  uint32_t u;
  static_assert(sizeof u == sizeof f);
  // Uses the float's bit pattern, so any change of value changes the signature; 0 and -0 differ.
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}

// o as an effect that draws now (shown, its trigger met); nullptr for anything else.
const TvxEffect* ActiveEffect(const TvxObject* o) {
  if (!o->IsEffect()) return nullptr;
  const auto* e = static_cast<const TvxEffect*>(o);
  return e->Active() ? e : nullptr;
}

bool HasActiveEffect(const TvxObject* o) {
  // Only direct children are checked.
  for (const TvxObject* c : o->Children())
    if (ActiveEffect(c)) return true;
  return false;
}

// Three box passes of a running sum approximate a gaussian. tmp: scratch of a's size.
void BoxBlur(std::vector<uint16_t>& a, std::vector<uint16_t>& tmp, int w, int h, int r) {
  if (r <= 0) return;
  tmp.resize(a.size());
  // Each output is the window's sum divided by its full width, with pixels past the edge counted
  // as 0, so edges fade. With r = 1, one pass turns the row 0, 255, 0 into 85, 85, 85.
  const int win = 2 * r + 1;
  for (int pass = 0; pass < 3; ++pass) {
    // Rows go from a into tmp, then columns from tmp back into a, so each pass ends with its
    // result in a.
    for (int y = 0; y < h; ++y) {
      const uint16_t* in = &a[size_t(y) * w];
      uint16_t* out = &tmp[size_t(y) * w];
      int sum = 0;
      for (int x = -r; x <= r; ++x) sum += (x >= 0 && x < w) ? in[x] : 0;
      for (int x = 0; x < w; ++x) {
        out[x] = uint16_t(sum / win);
        int add = x + r + 1, sub = x - r;
        // Slides the window: the pixel entering on the right is added and the one leaving on the
        // left is taken off.
        sum += (add < w ? in[add] : 0) - (sub >= 0 ? in[sub] : 0);
      }
    }
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int y = -r; y <= r; ++y) sum += (y >= 0 && y < h) ? tmp[size_t(y) * w + x] : 0;
      for (int y = 0; y < h; ++y) {
        a[size_t(y) * w + x] = uint16_t(sum / win);
        int add = y + r + 1, sub = y - r;
        sum += (add < h ? tmp[size_t(add) * w + x] : 0) - (sub >= 0 ? tmp[size_t(sub) * w + x] : 0);
      }
    }
  }
}

// Draws color over the pixels of out that a rectangle with round ends covers, its edges
// antialiased (4 x 4 samples a pixel).
void FillRounded(SurfaceView out, const RectF& r, uint32_t color) {
  // Half the shorter side, so the short ends are full semicircles.
  const float rad = std::min(r.Width(), r.Height()) / 2;
  const IRect box = Intersect(RoundOut(r), out.Rect());
  const Pixel solid = Premultiply(color);
  auto inside = [&](float x, float y) {
    // The nearest point on the rectangle shrunk by rad; the sample is inside if it lies within rad
    // of that point.
    const float cx = std::clamp(x, r.Left + rad, r.Right - rad);
    const float cy = std::clamp(y, r.Top + rad, r.Bottom - rad);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
  };
  for (int y = box.top; y < box.bottom; ++y) {
    Pixel* row = out.Row(y);
    for (int x = box.left; x < box.right; ++x) {
      int n = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) n += inside(x + (i + 0.5f) / 4, y + (j + 0.5f) / 4);
      // 16 samples times 16 gives 0..256, so 8 of 16 samples inside draw the colour at 128 of 256.
      if (n) row[x] = Over(ScalePixel(solid, uint32_t(n * 16)), row[x]);
    }
  }
}

}  // namespace

void DrawScrollBar(SurfaceView out, const RectF& track, const RectF& thumb, bool dragging) {
  // The colours are straight ARGB, and FillRounded premultiplies them. A thumb being dragged is
  // drawn more opaque.
  FillRounded(out, track, 0x38FFFFFF);
  FillRounded(out, thumb, dragging ? 0xE0FFFFFF : 0x99FFFFFF);
}

void ApplyGlow(ConstView src, SurfaceView dst, uint32_t color, float radius, float opacity) {
  // Only the area both views share is read and written.
  const int w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
  if (w <= 0 || h <= 0) return;
  // Scratch kept between calls: a control lighting up under the pointer allocates nothing.
  static thread_local std::vector<uint16_t> a, tmp;
  a.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = uint16_t(PixelA(src.At(x, y)));
  // Three box passes of radius r spread roughly like a gaussian; a radius of 9 gives r = 3, and r
  // is never below 1.
  BoxBlur(a, tmp, w, h, std::max(1, int(radius / 3 + 0.5f)));
  // The halo's peak alpha: the opacity times the colour's own alpha, on a 0..255 scale.
  const uint32_t strength = uint32_t(std::clamp(opacity, 0.0f, 1.0f) * PixelA(color) + 0.5f);
  // The colour made opaque and premultiplied; each pixel below scales it by the halo alpha.
  const Pixel solid = Premultiply(color | 0xFF000000u);
  for (int y = 0; y < h; ++y) {
    Pixel* d = dst.Row(y);
    const Pixel* s = src.Row(y);
    for (int x = 0; x < w; ++x) {
      // The halo is twice as strong as the blurred coverage, so it reaches out visibly.
      uint32_t cover = std::min<uint32_t>(255, a[size_t(y) * w + x] * 2u);
      uint32_t ha = cover * strength / 255;
      // ha + (ha >> 7) maps 255 to 256, so full strength draws the colour unscaled.
      Pixel halo = ha ? ScalePixel(solid, ha + (ha >> 7)) : 0;
      // The halo goes over dst first and the source over it, so opaque source pixels hide the halo
      // beneath them.
      d[x] = Over(s[x], Over(halo, d[x]));
    }
  }
}

void DrawReflection(ConstView src, int top, int bottom, SurfaceView dst, int dstTop, float length,
                    float opacity) {
  top = std::max(top, 0);
  bottom = std::min(bottom, src.height);
  // Reflected rows: the span times length clamped to 0..1, so 40 rows at length 0.5 give 20.
  const int n = int(std::lround((bottom - top) * std::clamp(length, 0.0f, 1.0f)));
  const int w = std::min(src.width, dst.width);
  for (int i = 0; i < n; ++i) {
    // Mirrored: the first reflected row repeats the span's last row, the next one the row above
    // it, and so on.
    const int dy = dstTop + i, sy = bottom - 1 - i;
    if (dy < 0 || dy >= dst.height || sy < top) continue;
    // Fades linearly from the full opacity towards 0, so row 10 of 20 draws at half the opacity.
    const int alpha = OpacityToAlpha(opacity * (1.0f - float(i) / n));
    if (alpha <= 0) continue;
    const Pixel* s = src.Row(sy);
    Pixel* d = dst.Row(dy);
    for (int x = 0; x < w; ++x)
      if (s[x]) d[x] = Over(ScalePixel(s[x], uint32_t(alpha)), d[x]);
  }
}

// One object's cached bitmaps. The own fields start at -1, so the first RefreshOwn always draws.
// Each serial takes a fresh value of serial_ whenever its bitmap is redrawn, so groups holding
// that bitmap see the change.
struct SceneRenderer::Cached {
  // Compared with the object's life token, so an entry whose pointer now names another object is
  // replaced.
  std::weak_ptr<TdxObject::Token> token;
  Surface own;
  uint64_t ownVersion = 0;
  float ownW = -1, ownH = -1, ownFx = -1, ownFy = -1;
  uint64_t ownSerial = 0;
  Surface bar;  // a list box's scroll bar
  uint64_t barSig = 0;
  uint64_t barSerial = 0;
  Surface group;
  std::vector<DrawItem> groupItems;  // kept so drawing the group again allocates nothing
  std::vector<uint64_t> groupSerials;
  uint64_t groupSig = 0;
  int groupX = 0, groupY = 0;  // layer pixel of the group surface's top left corner
  uint64_t groupSerial = 0;
  uint64_t lastFrame = 0;  // the frame that last used the entry
};

// Per-layer state kept between frames: the frame bounds at the last compose, which are damaged
// again when the pose changes, and the surface filled with the layer's fill colour.
struct SceneRenderer::LayerState {
  IRect lastBounds;
  Surface fill;
  uint32_t fillColor = 0;
};

SceneRenderer::SceneRenderer(TdxScene& scene, Rasterizer& rasterizer)
    : scene_(scene), rasterizer_(rasterizer) {}
SceneRenderer::~SceneRenderer() = default;

Camera SceneRenderer::MakeCamera() const {
  return {scene_.Width() / 2, scene_.Height() / 2, cameraDistance};
}

SceneRenderer::Cached& SceneRenderer::Entry(const TvxObject* o) {
  auto& slot = cache_[o];
  // Replaced when new, or when the object at this address is not the one the entry was made for,
  // that is when its token has expired or differs.
  if (!slot || slot->token.lock() != o->LifeToken()) {
    slot = std::make_unique<Cached>();
    slot->token = o->LifeToken();
  }
  // Stamped with the frame number so DropDeadEntries can find entries unused for kKeepFrames
  // frames.
  slot->lastFrame = frameNo_;
  return *slot;
}

void SceneRenderer::RefreshOwn(const TvxObject* o, Cached& c, const RectF& r, FrameStats* stats) {
  // The fraction of a pixel the control stands off the pixel grid. The bitmap is drawn at that
  // offset, so a move by whole pixels redraws nothing: Left 10.25 gives fx 0.25 and a bitmap
  // placed at column 10.
  const float fx = r.Left - std::floor(r.Left), fy = r.Top - std::floor(r.Top);
  if (c.ownVersion == o->ContentVersion() && c.ownW == r.Width() && c.ownH == r.Height() &&
      c.ownFx == fx && c.ownFy == fy)
    return;
  const IRect box = RoundOut(r);
  const size_t pixels = size_t(std::max(box.Width(), 0)) * size_t(std::max(box.Height(), 0));
  // A spare is taken only when the kept surface is too small for the new size.
  if (c.own.Capacity() < pixels && TakeSpare(pixels, &c.own)) ++stats->bitmapsRecycled;
  // Cleared whether new or reused: nothing of an earlier look, or of another control, stays.
  c.own.Reset(box.Width(), box.Height());
  rasterizer_.Draw(*o, c.own.View(), fx, fy);
  c.ownVersion = o->ContentVersion();
  c.ownW = r.Width();
  c.ownH = r.Height();
  c.ownFx = fx;
  c.ownFy = fy;
  // A new serial tells any group holding this bitmap that it changed.
  c.ownSerial = ++serial_;
  ++stats->bitmapsDrawn;
}

void SceneRenderer::RefreshGroup(const TvxObject* o, Cached& c, const RectF& r, FrameStats* stats) {
  const int outset = int(std::ceil(o->EffectOutset())) + 1;
  const IRect own = RoundOut(r);

  // The subtree's items in layer pixels, unclipped by the group: children may stand outside
  // the control's rectangle, and its effects reach around all it draws.
  constexpr int kFar = 1 << 24;
  std::vector<DrawItem>& items = c.groupItems;
  std::vector<uint64_t>& serials = c.groupSerials;
  items.clear();
  serials.clear();
  // As the group's root, o's opacity is not applied here; the outer Walk applies it to the group's
  // item.
  Walk(o, 1.0f, IRect{-kFar, -kFar, kFar, kFar}, &items, &serials, true, stats);
  IRect box = own;
  for (const DrawItem& it : items)
    box = Bounds(box, Intersect(it.bitmap.Rect().Offset(it.x, it.y), it.clip));
  box = box.Inflate(outset);
  const int gx = box.left, gy = box.top, w = box.Width(), h = box.Height();

  // What the group's pixels depend on, relative to the group: moving it draws nothing again.
  uint64_t sig = Mix(Mix(uint64_t(w), uint64_t(h)), Mix(uint64_t(own.left - gx), own.top - gy));
  for (size_t i = 0; i < items.size(); ++i) {
    DrawItem& it = items[i];
    it.x -= gx;
    it.y -= gy;
    // Items move into group coordinates, and each clip is cut to the group and moved the same way.
    it.clip = Intersect(it.clip, box).Offset(-gx, -gy);
    sig = Mix(Mix(sig, serials[i]),
              Mix(uint64_t(uint32_t(it.x)) << 32 | uint32_t(it.y), uint64_t(it.alpha)));
    sig = Mix(sig, uint64_t(uint32_t(it.clip.left)) << 32 | uint32_t(it.clip.top));
    sig = Mix(sig, uint64_t(uint32_t(it.clip.right)) << 32 | uint32_t(it.clip.bottom));
  }
  for (const TvxObject* child : o->Children()) {
    const TvxEffect* e = ActiveEffect(child);
    if (!e) continue;
    // Effects change the pixels too, so their kind, version and opacity join the signature.
    sig = Mix(Mix(sig, uint64_t(e->Kind())), Mix(e->ContentVersion(), Bits(e->Opacity())));
  }
  c.groupX = gx;
  c.groupY = gy;
  // The position is set above, so a group that only moved keeps its pixels.
  if (sig == c.groupSig && c.group.Width() == w && c.group.Height() == h) return;

  // Groups inside this one were drawn by the Walk above, so one scratch serves them all.
  Surface& drawn = groupScratch_;
  drawn.Resize(w, h);
  drawn.Clear();
  // The subtree drawn plain; both the glow and the reflection are made from it.
  DrawItems(drawn.View(), 0, 0, items, 256, drawn.View().Rect());
  c.group.Resize(w, h);
  c.group.Clear();
  bool glowed = false;
  for (const TvxObject* child : o->Children()) {
    const TvxEffect* e = ActiveEffect(child);
    if (!e) continue;
    if (e->Kind() == ObjectKind::GlowEffect) {
      auto* g = static_cast<const TvxGlowEffect*>(e);
      ApplyGlow(drawn.View(), c.group.View(), g->GlowColor(), g->Radius(), g->Opacity());
      glowed = true;
    }
  }
  // Without a glow, the group is just the plain drawing.
  if (!glowed) Copy(c.group.View(), 0, 0, drawn.View(), c.group.View().Rect());
  for (const TvxObject* child : o->Children()) {
    const TvxEffect* e = ActiveEffect(child);
    if (!e) continue;
    if (e->Kind() == ObjectKind::ReflectionEffect) {
      auto* f = static_cast<const TvxReflectionEffect*>(e);
      // The control's own rows in group pixels. The reflection mirrors them, starts the effect's
      // offset below their bottom, and is drawn over the group.
      const int top = own.top - gy, bottom = own.bottom - gy;
      DrawReflection(drawn.View(), top, bottom, c.group.View(),
                     bottom + int(std::lround(f->Offset())), f->Length(), f->Opacity());
    }
  }
  c.groupSig = sig;
  c.groupSerial = ++serial_;
  ++stats->groupsDrawn;
}

void SceneRenderer::Walk(const TvxObject* o, float alpha, IRect clip, std::vector<DrawItem>* out,
                         std::vector<uint64_t>* serials, bool groupRoot, FrameStats* stats) {
  // Effects draw only through their parent's group.
  if (!o->Visible() || o->IsEffect()) return;
  const float a = groupRoot ? alpha : alpha * o->Opacity();
  if (!(a > 0)) return;
  const RectF r = o->AbsoluteRect();
  const int ia = OpacityToAlpha(a);
  auto emit = [&](ConstView bitmap, int x, int y, uint64_t serial) {
    out->push_back({bitmap, x, y, ia, clip});
    if (serials) serials->push_back(serial);
  };
  // A control with an active effect becomes one item. Its subtree is drawn inside the group and
  // not walked again here.
  if (!groupRoot && HasActiveEffect(o)) {
    Cached& c = Entry(o);
    RefreshGroup(o, c, r, stats);
    emit(c.group.View(), c.groupX, c.groupY, c.groupSerial);
    return;
  }
  // Not drawn (nor rasterised) where its clip hides it: rows scrolled out of a list box.
  const bool shown = Overlaps(RoundOut(r), clip);
  if (shown && r.Width() > 0 && r.Height() > 0 && rasterizer_.DrawsItself(*o)) {
    Cached& c = Entry(o);
    RefreshOwn(o, c, r, stats);
    // Placed at the floor of its position, matching the fraction RefreshOwn drew it at.
    emit(c.own.View(), int(std::floor(r.Left)), int(std::floor(r.Top)), c.ownSerial);
  }
  // The style comes before the children, so the children's items come later and draw over it.
  if (const TvxObject* style = o->StyleObject()) Walk(style, a, clip, out, serials, false, stats);
  IRect childClip = clip;
  // ClipChildren cuts the children to the control's rectangle; an empty clip skips them entirely.
  if (o->ClipChildren()) childClip = Intersect(clip, RoundOut(r));
  if (!childClip.Empty()) {
    for (const TvxObject* child : o->Children())
      Walk(child, a, childClip, out, serials, false, stats);
  }
  // The scroll bar is emitted after the rows, so it draws on top.
  if (shown && (o->Kind() == ObjectKind::ListBox || o->Kind() == ObjectKind::HorzListBox)) {
    const auto* lb = static_cast<const TvxListBox*>(o);
    if (lb->ScrollBarShown()) {
      Cached& c = Entry(o);
      const IRect box = RefreshBar(lb, c, r, stats);
      emit(c.bar.View(), box.left, box.top, c.barSerial);
    }
  }
}

IRect SceneRenderer::RefreshBar(const TvxListBox* lb, Cached& c, const RectF& r,
                                FrameStats* stats) {
  // The track in layer pixels. The bar's bitmap covers it rounded out, and track and thumb are
  // drawn relative to that box.
  const RectF track = lb->ScrollTrackRect().Offset(r.Left, r.Top);
  const IRect box = RoundOut(track);
  const RectF t = track.Offset(-float(box.left), -float(box.top));
  const RectF th = lb->ScrollThumbRect().Offset(r.Left - float(box.left), r.Top - float(box.top));
  // The exact float positions of track and thumb, plus the drag state, decide the bitmap; the
  // box's own position does not.
  uint64_t sig = Mix(Mix(Bits(t.Left), Bits(t.Top)), Mix(Bits(t.Right), Bits(t.Bottom)));
  sig = Mix(sig, Mix(Mix(Bits(th.Left), Bits(th.Top)), Mix(Bits(th.Right), Bits(th.Bottom))));
  sig = Mix(sig, lb->ScrollDragging());
  if (sig == c.barSig && c.bar.Width() == box.Width() && c.bar.Height() == box.Height()) return box;
  c.bar.Resize(box.Width(), box.Height());
  c.bar.Clear();
  DrawScrollBar(c.bar.View(), t, th, lb->ScrollDragging());
  c.barSig = sig;
  c.barSerial = ++serial_;
  ++stats->bitmapsDrawn;
  return box;
}

void SceneRenderer::BuildLayer(size_t i, FrameStats* stats) {
  TdxGUIObjectLayer* layer = scene_.Layers(i);
  LayerDraw& d = layers_[i];
  LayerState& st = *layerState_[i];
  // Ids start at 1 and key the composer's kept surface for this layer.
  d.id = int(i) + 1;
  SetPose(*layer, &d);
  d.visible = layer->Visible() && scene_.Root()->Visible();
  d.alpha = OpacityToAlpha(layer->Opacity() * scene_.Root()->Opacity());
  // The modulation multiplies every pixel of the kept surface, so a change redraws the whole
  // layer.
  if (d.modulation != layer->ModulationColor()) {
    d.modulation = layer->ModulationColor();
    d.contentDamage.Add(IRect{0, 0, d.rect.Width(), d.rect.Height()});
  }
  d.items.clear();
  if (!d.visible || d.rect.Empty()) return;
  const IRect local{0, 0, d.rect.Width(), d.rect.Height()};
  // A fill of 0 draws nothing. Otherwise the filled surface is kept and refilled only when the
  // layer's size or colour changes, which damages the whole layer.
  if (layer->Fill() != 0) {
    if (st.fill.Width() != local.right || st.fill.Height() != local.bottom ||
        st.fillColor != layer->Fill()) {
      st.fill.Resize(local.right, local.bottom);
      Fill(st.fill.View(), local, Premultiply(layer->Fill()));
      st.fillColor = layer->Fill();
      d.contentDamage.Add(local);
    }
    // The fill is the first item, so everything else draws over it.
    d.items.push_back({st.fill.View(), 0, 0, 256, local});
  }
  // Clipped to the layer's own pixels; no serials are collected for a layer.
  if (TvxObject* root = layer->Root()) Walk(root, 1.0f, local, &d.items, nullptr, false, stats);
}

void SceneRenderer::RecycleDeadEntries() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (!it->second->token.expired()) {
      ++it;
      continue;
    }
    // The dead entry's own bitmap becomes a spare for controls rasterised in this frame.
    if (it->second->own.Capacity() > 0) spares_.push_back(std::move(it->second->own));
    it = cache_.erase(it);
  }
}

bool SceneRenderer::TakeSpare(size_t pixels, Surface* out) {
  // The smallest that is large enough, so a small control leaves the large spares to others;
  // none much larger than wanted, so a small control does not hold a large one's memory.
  auto best = spares_.end();
  for (auto it = spares_.begin(); it != spares_.end(); ++it) {
    const size_t cap = it->Capacity();
    // The capacity must lie within [pixels, 2 * pixels + 1024], so a request for 1000 pixels
    // accepts spares of 1000 to 3024.
    if (cap < pixels || cap > 2 * pixels + 1024) continue;
    if (best == spares_.end() || cap < best->Capacity()) best = it;
  }
  if (best == spares_.end()) return false;
  *out = std::move(*best);
  spares_.erase(best);
  return true;
}

void SceneRenderer::DropDeadEntries(bool stale) {
  // Entries of objects gone (at once: a song list filled again leaves a screenful of them), and
  // now and then of objects no frame drew for a while (rows scrolled far out of a list box), so
  // the cache holds what is on screen, not every control there was.
  for (auto it = cache_.begin(); it != cache_.end();) {
    // An entry counts as stale only on a sweep frame, and only when unused for more than
    // kKeepFrames frames.
    const bool old = stale && it->second->lastFrame + kKeepFrames < frameNo_;
    it = it->second->token.expired() || old ? cache_.erase(it) : std::next(it);
  }
}

FrameStats SceneRenderer::DrawFrame(SurfaceView frame) {
  FrameStats stats;
  // A new size or buffer holds none of the earlier frame's pixels, so everything is drawn.
  if (frame.width != lastWidth_ || frame.height != lastHeight_ || frame.data != lastFrameData_)
    forceFull_ = true;
  SceneDamage sd = scene_.TakeDamage();
  lastDamage_.Clear();
  // Nothing changed: no frame is counted, and lastDamage_ stays empty.
  if (!forceFull_ && sd.Empty()) return stats;
  ++frameNo_;
  // Runs before BuildLayer, so controls drawn in this frame can reuse the bitmaps of gone objects.
  RecycleDeadEntries();

  const size_t n = scene_.LayerCount();
  if (layers_.size() != n) {
    layers_.resize(n);
    while (layerState_.size() < n) layerState_.push_back(std::make_unique<LayerState>());
    layerState_.resize(n);
    forceFull_ = true;
  }
  composer_.camera = MakeCamera();
  composer_.background = Premultiply(scene_.Fill());

  DamageRegion damage;
  if (forceFull_ || sd.Full) damage.Add(frame.Rect());
  for (size_t i = 0; i < n; ++i) BuildLayer(i, &stats);

  std::vector<IRect> bounds(n);
  for (size_t i = 0; i < n; ++i) bounds[i] = LayerFrameBounds(layers_[i], composer_.camera);
  for (const LayerDamage& ld : sd.Layers) {
    size_t i = 0;
    while (i < n && scene_.Layers(i) != ld.Layer) ++i;
    if (i == n) continue;
    LayerDraw& d = layers_[i];
    const bool flat = d.Pose().Flat();
    for (const RectF& r : ld.Rects) {
      // Rounded out, plus one pixel on each side.
      IRect ir = RoundOut(r).Inflate(1);
      d.contentDamage.Add(ir);
      // A flat layer's damage maps onto the frame by the layer's offset and is cut to its
      // rectangle.
      if (flat) damage.Add(Intersect(ir.Offset(d.rect.left, d.rect.top), d.rect));
    }
    // A turned layer's damage can land anywhere in its projection, so its whole bounds are
    // damaged.
    if (!ld.Rects.empty() && !flat) damage.Add(bounds[i]);
    // A moved or turned layer uncovers its old bounds and covers its new ones.
    if (ld.PoseChanged) {
      damage.Add(layerState_[i]->lastBounds);
      damage.Add(bounds[i]);
    }
  }
  for (size_t i = 0; i < n; ++i) layerState_[i]->lastBounds = bounds[i];

  stats.pixelsComposed = composer_.Compose(frame, layers_, damage);
  lastDamage_ = damage;
  lastDamage_.ClipTo(frame.Rect());
  // The kept surfaces are now up to date, so the next frame starts with no content damage.
  for (LayerDraw& d : layers_) d.contentDamage.Clear();
  lastFrameData_ = frame.data;
  lastWidth_ = frame.width;
  lastHeight_ = frame.height;
  forceFull_ = false;
  // Every 64th drawn frame also drops entries of objects unseen for a while.
  const bool sweep = ++framesSinceSweep_ >= 64;
  if (sweep) framesSinceSweep_ = 0;
  DropDeadEntries(sweep);
  // Unused spares are freed; they serve only the frame that collected them.
  spares_.clear();
  return stats;
}

bool SceneRenderer::FrameToLayer(const TdxGUIObjectLayer& layer, float x, float y,
                                 PointF* out) const {
  LayerDraw d;
  SetPose(layer, &d);
  if (d.rect.Empty()) return false;
  PointF p;
  // At rest the layer is only offset: with the layer rect at left 100, top 50, the point (130, 70)
  // maps to (30, 20).
  if (d.Pose().Flat()) {
    p = {x - d.rect.left, y - d.rect.top};
  } else {
    Projection pr = Project(d.Pose(), MakeCamera(), d.twoSided);
    if (!pr.visible) return false;
    const double* m = pr.inverse;
    // The inverse projection as a 3x3 matrix stored by rows. A non-positive w puts the point
    // behind the camera.
    double q = m[6] * x + m[7] * y + m[8];
    if (q <= 0) return false;
    p = {float((m[0] * x + m[1] * y + m[2]) / q), float((m[3] * x + m[4] * y + m[5]) / q)};
  }
  if (!layer.LocalRect().Contains(p)) return false;
  *out = p;
  return true;
}

TdxGUIObjectLayer* SceneRenderer::LayerAt(float x, float y, PointF* local) const {
  if (!scene_.Root()->Visible()) return nullptr;
  TdxGUIObjectLayer* found = nullptr;
  // Walks from the top layer down.
  for (size_t i = scene_.LayerCount(); i-- > 0;) {
    TdxGUIObjectLayer* l = scene_.Layers(i);
    PointF p;
    if (!l->Visible() || !FrameToLayer(*l, x, y, &p)) continue;
    // A layer with an object under the point wins at once. Otherwise the topmost layer whose
    // rectangle holds the point is kept as a fallback, along with its local point.
    if (l->ObjectAtPoint(p)) {
      *local = p;
      return l;
    }
    if (!found) {
      found = l;
      *local = p;
    }
  }
  return found;
}

}  // namespace scene::compose
