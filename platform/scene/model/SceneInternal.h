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

}  // namespace scene
