/*
 * Keeps a damage list whose rectangles neither overlap nor touch. Each added rectangle absorbs
 * every stored one it overlaps or borders, and a list longer than kMaxRects shrinks by merging its
 * cheapest pair. ClipTo and the pair merge both go back through the single-rectangle Add, so every
 * path keeps the same rules.
 */
#include "platform/scene/compose/Damage.h"

namespace scene::compose {

void DamageRegion::Add(const IRect& in) {
  if (in.Empty()) return;
  IRect r = in;
  // Merge with everything it overlaps (or touches) until nothing more overlaps.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects_.size(); ++i) {
      // Already covered, so nothing is added.
      if (rects_[i].Contains(r)) return;
      // Inflating by one also merges rectangles that only share an edge: {0,0,10,10} and
      // {10,0,20,10} become {0,0,20,10}. The grown r may now reach rectangles already passed, so
      // the scan starts again.
      if (Overlaps(rects_[i].Inflate(1), r)) {
        r = compose::Bounds(r, rects_[i]);
        rects_.erase(rects_.begin() + ptrdiff_t(i));
        merged = true;
        break;
      }
    }
  }
  rects_.push_back(r);
  while (rects_.size() > kMaxRects) {
    // The cost is the pixels the bounds add beyond the pair: 10x10 squares at x = 0 and x = 20 on
    // one row give 30x10 - 200 = 100.
    size_t bi = 0, bj = 1;
    int64_t best = -1;
    for (size_t i = 0; i < rects_.size(); ++i)
      for (size_t j = i + 1; j < rects_.size(); ++j) {
        int64_t cost =
            compose::Bounds(rects_[i], rects_[j]).Area() - rects_[i].Area() - rects_[j].Area();
        if (best < 0 || cost < best) best = cost, bi = i, bj = j;
      }
    IRect m = compose::Bounds(rects_[bi], rects_[bj]);
    // bj is greater than bi, so erasing bj first keeps bi's index valid. The merged bounds go back
    // through Add, which may absorb more rectangles they now overlap.
    rects_.erase(rects_.begin() + ptrdiff_t(bj));
    rects_.erase(rects_.begin() + ptrdiff_t(bi));
    Add(m);
  }
}

void DamageRegion::Add(const DamageRegion& other) {
  for (const IRect& r : other.rects_) Add(r);
}

void DamageRegion::ClipTo(const IRect& bounds) {
  std::vector<IRect> old;
  old.swap(rects_);
  // Add drops empty intersections.
  for (const IRect& r : old) Add(Intersect(r, bounds));
}

IRect DamageRegion::Bounds() const {
  IRect b;
  for (const IRect& r : rects_) b = compose::Bounds(b, r);
  return b;
}

int64_t DamageRegion::Area() const {
  int64_t a = 0;
  for (const IRect& r : rects_) a += r.Area();
  return a;
}

bool DamageRegion::Intersects(const IRect& r) const {
  for (const IRect& d : rects_)
    if (Overlaps(d, r)) return true;
  return false;
}

bool DamageRegion::Contains(int x, int y) const {
  for (const IRect& d : rects_)
    if (d.Contains(x, y)) return true;
  return false;
}

}  // namespace scene::compose
