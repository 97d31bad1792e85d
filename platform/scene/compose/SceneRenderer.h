// Draws a scene's frames: keeps one premultiplied bitmap per control, drawn by the platform's
// rasteriser only when the control's look or size changed, builds each layer's list of placed
// bitmaps, turns the scene's damage into frame rectangles and lets the FrameComposer draw just
// those. Effects (glow, reflection) are made here from the drawn pixels of the control they
// belong to. Portable: the rasteriser is the only platform part.
//
// Threads: UI thread only, like the scene.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/scene/compose/Damage.h"
#include "platform/scene/compose/FrameComposer.h"
#include "platform/scene/compose/Surface.h"
#include "platform/scene/model/Scene.h"

namespace scene::compose {

// Draws the own look of a control: not its children, style copy or effects.
class Rasterizer {
 public:
  virtual ~Rasterizer() = default;
  // False for objects that draw nothing themselves (layouts); no bitmap is kept for them.
  virtual bool DrawsItself(const TvxObject& object) const = 0;
  // out is cleared and covers the object's rectangle rounded out to whole pixels; the object's
  // top left corner stands at (offsetX, offsetY) in it (the fraction cut off by the rounding).
  virtual void Draw(const TvxObject& object, SurfaceView out, float offsetX, float offsetY) = 0;
};

struct FrameStats {
  int64_t pixelsComposed = 0;  // frame pixels drawn again
  int bitmapsDrawn = 0;        // controls the rasteriser drew for this frame
  int bitmapsRecycled = 0;     // of those, drawn into the memory of a control that is gone
  int groupsDrawn = 0;         // controls with effects drawn again
};

class SceneRenderer {
 public:
  SceneRenderer(TdxScene& scene, Rasterizer& rasterizer);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // The eye looking at turned layers: in front of the scene's centre at this distance.
  float cameraDistance = 1000;

  // Draws into frame (the scene's size) what changed since the last call; nothing when the
  // scene is unchanged. A frame of a new size, or a new frame surface, is drawn whole.
  FrameStats DrawFrame(SurfaceView frame);
  // Frame pixels the last DrawFrame drew (the host shows just these).
  const DamageRegion& LastDamage() const { return lastDamage_; }
  // Marks the whole frame for drawing (the frame's pixels were lost).
  void InvalidateAll() { forceFull_ = true; }

  // Hit testing through the layers' poses: the layer point under a frame point of a layer.
  bool FrameToLayer(const TdxGUIObjectLayer& layer, float x, float y, PointF* out) const;
  // The topmost shown layer holding a frame point, preferring one with a hit-testable object
  // there; nullptr when no layer is there.
  TdxGUIObjectLayer* LayerAt(float x, float y, PointF* local) const;

 private:
  struct Cached;
  struct LayerState;
  Camera MakeCamera() const;
  void BuildLayer(size_t index, FrameStats* stats);
  // Appends the placed bitmaps of o's subtree to out (and their draw serials to serials, when
  // given, so a group knows when anything in it changed).
  void Walk(const TvxObject* o, float alpha, IRect clip, std::vector<DrawItem>* out,
            std::vector<uint64_t>* serials, bool groupRoot, FrameStats* stats);
  Cached& Entry(const TvxObject* o);
  void RefreshOwn(const TvxObject* o, Cached& c, const RectF& r, FrameStats* stats);
  void RefreshGroup(const TvxObject* o, Cached& c, const RectF& r, FrameStats* stats);
  // The list box's scroll bar, kept like a control's bitmap; returns where it stands.
  IRect RefreshBar(const TvxListBox* lb, Cached& c, const RectF& r, FrameStats* stats);
  void DropDeadEntries(bool stale);
  // Moves the kept bitmaps of controls that are gone to the spares, for the new controls of
  // this frame (a song list filled again: new rows where the old ones stood).
  void RecycleDeadEntries();
  // A spare that holds at least pixels without allocating, moved into out; false when none.
  bool TakeSpare(size_t pixels, Surface* out);

  TdxScene& scene_;
  Rasterizer& rasterizer_;
  std::map<const TvxObject*, std::unique_ptr<Cached>> cache_;
  std::vector<LayerDraw> layers_;
  std::vector<std::unique_ptr<LayerState>> layerState_;
  FrameComposer composer_;
  DamageRegion lastDamage_;
  Pixel* lastFrameData_ = nullptr;
  int lastWidth_ = -1;
  int lastHeight_ = -1;
  bool forceFull_ = true;
  int framesSinceSweep_ = 0;
  // Frames drawn so far; a cached control no frame used for kKeepFrames frames is let go.
  uint64_t frameNo_ = 0;
  static constexpr uint64_t kKeepFrames = 64;
  uint64_t serial_ = 0;   // the last draw serial given to a kept bitmap
  Surface groupScratch_;  // a group's members drawn together, before its effects
  // Bitmaps of controls gone since the last frame; what this frame does not take is freed.
  std::vector<Surface> spares_;
};

// Draws a list box's scroll bar: a faint track with round ends and a light thumb (lighter
// while dragged), both given in out's pixels.
void DrawScrollBar(SurfaceView out, const RectF& track, const RectF& thumb, bool dragging);

// Effects, exposed for tests. Draws a soft halo of color (straight ARGB) around the opaque
// pixels of src into dst (same size), under what dst holds: dst = src over halo.
void ApplyGlow(ConstView src, SurfaceView dst, uint32_t color, float radius, float opacity);
// Draws the mirror image of the lowest `length` (fraction) of rows [top, bottom) of src into
// dst, starting at row dstTop, fading from opacity to 0 downwards.
void DrawReflection(ConstView src, int top, int bottom, SurfaceView dst, int dstTop, float length,
                    float opacity);

}  // namespace scene::compose
