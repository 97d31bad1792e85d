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

// Adds r to a short list of rectangles, merging overlaps; a long list collapses to its bounds.
void AddDamageRect(std::vector<RectF>& list, RectF r);

}  // namespace scene
