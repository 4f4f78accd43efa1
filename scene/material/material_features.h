// The built-in features of shade trees: wraps that take the colour of a
// material's tree and return a new colour with one feature added (forced
// opacity, forced colour, distance fog, cylindrical fog, one clip plane, a
// clip box), and the colours of the billboard materials.
//
// Each wrap makes its parameters on the owner (a material) through the
// scene's shade-node factory, in a fixed order, which is the order in which
// the owner gains its parameter values. A parameter the owner already has is
// bound as it is, so its value survives any number of rebuilds. The wraps
// keep no state: every call makes new nodes, and the caller numbers and
// interns the finished tree.
#pragma once

#include "scene/shader/shader_builders.h"

namespace Tarnwick::Scene {

// The name of the distance fog's switch: a colour that is a select on this
// parameter is a fog wrap, which the view takes off before fogging again.
inline constexpr const char* kFogEnabledName = "FogEnabled";

// Alpha from "forceOpacity" (0.25): a colour without alpha becomes
// float4(colour, opacity); one with alpha has its alpha multiplied.
tShade applyForceOpacity(const cRefPtr<Util::cComponent>& owner, const tShade& colour);
// The colour of "forceColour" (1, 1, 1, 1) at three quarters, lit by a
// quarter of the colour's own luminance; alpha is kept.
tShade applyForceColour(const cRefPtr<Util::cComponent>& owner, const tShade& colour);
// Linear fog by view depth between "FogHither" and "FogYon" toward
// "FogColour", selected by "FogEnabled".
tShade applyFog(const cRefPtr<Util::cComponent>& owner, const tShade& colour);
// Fog that thickens with the horizontal distance from a vertical axis
// through "cylFogCentre".
tShade applyCylinderFog(const cRefPtr<Util::cComponent>& owner, const tShade& colour);
// Discards the fragments whose world position lies on or behind
// "clipPlane0".
tShade applyClipPlane(const cRefPtr<Util::cComponent>& owner, const tShade& colour);
// Keeps the fragments in front of all six planes "clipPlane0" to
// "clipPlane5".
tShade applyClipBox(const cRefPtr<Util::cComponent>& owner, const tShade& colour);

// The sprite texture "Billboard" at the first texture coordinates, tinted
// by (1, 0, 1, 1).
tShade makeBillboardColour(const cRefPtr<Util::cComponent>& owner);
// The sprite texture "BillboardA"; "BillboardB" is made on the owner too,
// for the sprites that set both.
tShade makeBlendBillboardColour(const cRefPtr<Util::cComponent>& owner);

// Splits a tree at its "shade" root into position (child 0) and colour
// (child 1). False, logging "Top node of shader should be 'shade'", when the
// root is not a "shade" node with at least two children.
bool shadeRootSplit(const tShade& tree, tShade& position, tShade& colour);
// The tree as effect generation takes it: numbered, interned into a fresh
// pool, and the pooled root numbered again.
tShade shadeTreeFinish(const tShade& tree);
// A new "shade" root at fragment frequency over position and colour,
// finished as above.
tShade shadeRootMake(const tShade& position, const tShade& colour);

}  // namespace Tarnwick::Scene
