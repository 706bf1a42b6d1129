// The player character's drawing: its mesh, lit and unskinned, and a screen-space overlay of its
// animated skeleton on top, so that the animation shows.
#pragma once

#include "model/model.h"

namespace frame {

// Draws the model placed by sceneWorld (scaled, turned from the file's z-up to y-up) through the
// bound mesh program, then its skeleton overlay. Nothing for a model without positions. Builds
// the mesh's arrays on the first call.
void drawModel(model::Model& model);
// Joints as 4-pixel squares (blue, green at end joints; the root's only when in front of the
// camera), bones as blue screen-space lines. Draws with the colour program and rebinds the
// program that was bound before, also when the skeleton is not ready.
void drawSkeletonOverlay(const model::Model& model);

}  // namespace frame
