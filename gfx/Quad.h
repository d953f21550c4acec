// Pieces of immediate-mode drawing shared by the quad operations and the
// scenes that draw their own quads.
#pragma once

// The square from (-1, -1, -1) to (1, 1, -1) in colour (1, 1, 1, alpha),
// texture t = 0 along its top edge: with identity matrices it covers the
// viewport exactly, at the near plane.
void emitViewportQuad(float alpha);

// Model-view and projection both pushed and set to identity, in that order;
// popTransforms restores both and leaves the matrix mode at model-view.
void pushIdentityTransforms();
void popTransforms();
