#include "platform/scene/model/Scene.h"
