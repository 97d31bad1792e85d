// The parts of a frame that must be drawn again: a short list of rectangles. Overlapping
// rectangles are merged into their bounds, and when the list grows long the pair whose merge
// costs the fewest extra pixels is merged, so a frame never walks many small pieces.
#pragma once

#include <vector>

#include "platform/scene/compose/Surface.h"

namespace scene::compose {

class DamageRegion {
 public:
  static constexpr size_t kMaxRects = 8;

  void Add(const IRect& r);
  void Add(const DamageRegion& other);
  void Clear() { rects_.clear(); }
  // Drops what lies outside bounds.
  void ClipTo(const IRect& bounds);

  bool Empty() const { return rects_.empty(); }
  const std::vector<IRect>& Rects() const { return rects_; }
  IRect Bounds() const;
  int64_t Area() const;  // pixels covered (the rectangles do not overlap after Add)
  bool Intersects(const IRect& r) const;
  bool Contains(int x, int y) const;

 private:
  std::vector<IRect> rects_;
};

}  // namespace scene::compose
