// The perspective turn of a flat layer: the layer is a rectangle in space, turned about its own
// horizontal (X) and vertical (Y) axes through its centre and moved away by Z, seen by an eye
// in front of the frame. Drawing maps every frame pixel back onto the layer (a homography, so
// the three projective coordinates change by constant steps along a row) and samples the layer
// bilinearly.
#pragma once

#include "platform/scene/compose/Surface.h"

namespace scene::compose {

struct LayerPose {
  float width = 0;  // the layer's size in pixels
  float height = 0;
  float centerX = 0;  // where the layer's centre stands on the frame when not turned
  float centerY = 0;
  float z = 0;        // depth: positive moves the layer away from the eye
  float rotateX = 0;  // degrees; positive turns the bottom edge away
  float rotateY = 0;  // degrees; positive turns the right edge away

  // Not turned and not moved in depth: drawn 1:1 without the warp.
  bool Flat() const { return rotateX == 0 && rotateY == 0 && z == 0; }
};

// The eye: straight in front of (eyeX, eyeY) at the given distance from the frame.
struct Camera {
  float eyeX = 0;
  float eyeY = 0;
  float distance = 1000;
};

struct Projection {
  bool visible = false;     // false when edge-on, behind the eye, or a back not drawn
  bool backFacing = false;  // the layer shows its back (drawn mirrored, when two-sided)
  double forward[9] = {};   // layer pixel (u, v, 1) -> frame (X, Y, W), frame = (X/W, Y/W)
  double inverse[9] = {};   // frame (x, y, 1) -> layer (U, V, Q), layer = (U/Q, V/Q)
  float cornersX[4] = {};   // the layer's corners on the frame: top-left, top-right,
  float cornersY[4] = {};   // bottom-right, bottom-left
  IRect bounds;             // frame pixels the layer may touch (one pixel more for soft edges)
};

// Works out where the layer lands. A layer that is not two-sided is not visible from behind.
Projection Project(const LayerPose& pose, const Camera& camera, bool twoSided);

// Where the layer point (u, v) lands on the frame; false when it is behind the eye.
bool ProjectPoint(const Projection& p, double u, double v, double* x, double* y);

// Draws the layer surface src, posed as p, over dst inside clip, scaled by alpha (0..256).
// src is the layer at its own size (pose.width by pose.height).
void Warp(SurfaceView dst, IRect clip, ConstView src, const Projection& p, int alpha);

}  // namespace scene::compose
