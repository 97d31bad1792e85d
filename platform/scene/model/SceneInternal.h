// Helpers shared by the model's sources; not part of its interface.
#pragma once

#include <string>
#include <string_view>

#include "platform/scene/model/Scene.h"

namespace scene {

std::string LowerAscii(std::string_view s);

// The animation clock also drives the busy indicators.
void AddAnimationTicker(TdxObject* obj);
void RemoveAnimationTicker(const TdxObject* obj);
bool SceneAnimating(const TdxScene* s);

// While one lives, moving, adding or removing objects damages nothing: a list box laying out or
// clearing its items damages its own area once instead of once per item (they are clipped to it).
class DamageMute {
 public:
  DamageMute();
  ~DamageMute();
  DamageMute(const DamageMute&) = delete;
  DamageMute& operator=(const DamageMute&) = delete;
};

}  // namespace scene
