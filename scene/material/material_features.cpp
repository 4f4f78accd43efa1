/*
 * Builds shade trees that change or supply the colour of a material. Each wrap takes a colour node
 * and returns a new node around it, with its adjustable inputs made as parameters on the owner, so
 * the arithmetic here is assembled into the tree, not carried out. To wrap a whole material, the
 * root is split into position and colour, the colour goes through the wraps, and a new root is
 * made from both. The order of wraps matters: fog put around a forced colour keeps its own colour,
 * while a forced colour put around fog tints the fog too.
 */
#include "scene/material/material_features.h"

#include <string>
#include <vector>

#include "scene/shader/cgfx_generator.h"
#include "util/renderer/renderer.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using Base::cMatrix4;
using Base::cVector3;
using Base::cVector4;
using Util::cComponent;

namespace {

// A null colour counts as having no alpha. The wraps use a colour without alpha directly as rgb
// and take one with alpha apart first.
bool hasAlpha(const tShade& colour) { return colour && colour->hasAlpha(); }

tShade position() { return makeStream(Renderer::kVertexPosition); }

tShade textureCoordinates() { return makeStream(Renderer::kVertexTexture); }

// A texture parameter of the owner, sampled in two dimensions; it holds no
// texture until someone sets one.
cRefPtr<cShaderParam> makeParamSampler2D(const cRefPtr<cComponent>& owner, const char* name) {
  cRefPtr<cShaderParam> sampler = makeParamRef(owner, name, nullptr);
  if (sampler) sampler->samplerTypeSet("2D");
  return sampler;
}

}  // namespace

// ---- colour wraps ----

tShade applyForceOpacity(const cRefPtr<cComponent>& owner, const tShade& colour) {
  tShade opacity = makeParamFloat(owner, "forceOpacity", 0.25f);
  // Existing alpha is scaled, not replaced: 0.8 with the default opacity gives 0.2. The result has
  // four components either way.
  if (hasAlpha(colour)) return makeFloat4(makePick3Rgb(colour), makeSmul(makePick1A(colour), opacity));
  return makeFloat4(colour, opacity);
}

tShade applyForceColour(const cRefPtr<cComponent>& owner, const tShade& colour) {
  tShade forced = makeParamVector4f(owner, "forceColour", cVector4<float>(1, 1, 1, 1));
  // The luminance weights 0.3, 0.59 and 0.11, scaled by a quarter.
  tShade luminance = makeDot(makeConstantVector3f(cVector3<float>(0.075f, 0.1475f, 0.0275f)), makePick3Rgb(colour));
  // Luminance adds at most a quarter to a fixed three quarters, so shading stays visible: white
  // gives the forced colour in full, black gives 0.75 of it. The alpha of forceColour is not used.
  tShade rgb = makeVadd(makeVmul(makeFloat3(luminance, luminance, luminance), makePick3Rgb(forced)),
                        makeVmul(makePick3Rgb(forced), makeConstantVector3f(cVector3<float>(0.75f, 0.75f, 0.75f))));
  return hasAlpha(colour) ? makeFloat4(rgb, makePick1A(colour)) : rgb;
}

tShade applyFog(const cRefPtr<cComponent>& owner, const tShade& colour) {
  tShade enabled = makeParamBool(owner, kFogEnabledName, false);
  tShade yon = makeParamFloat(owner, "FogYon", 1.0f);
  tShade hither = makeParamFloat(owner, "FogHither", 1.0f);
  tShade fogColour = makeParamVector4f(owner, "FogColour", cVector4<float>(1, 1, 1, 1));
  tShade worldView = makeParamMatrix4f(owner, "WorldView", cMatrix4<float>());
  // Depth in front of the eye is -z: f is 1 at FogHither and 0 at FogYon.
  tShade z = makePick1Z(makeMmul(worldView, position()));
  // With FogHither 10 and FogYon 110, a point at z = -60 gives (-110 + 60) / (-110 + 10) = 0.5.
  // The two distances must differ, or the divisor is zero; both default to 1, so set them before
  // enabling the fog.
  tShade f = makeSaturate(makeSdiv(makeSsub(makeSneg(yon), z), makeSsub(makeSneg(yon), makeSneg(hither))));
  tShade fogged = hasAlpha(colour)
                      ? makeFloat4(makeLerp(makePick3Rgb(fogColour), makePick3Rgb(colour), f), makePick1A(colour))
                      : makeLerp(makePick3Rgb(fogColour), colour, f);
  // The switch is a parameter inside the tree, so both branches are built whatever its value.
  return makeSelect(enabled, fogged, colour);
}

tShade applyCylinderFog(const cRefPtr<cComponent>& owner, const tShade& colour) {
  // The switch is the owner's to keep; the fog itself does not test it.
  makeParamBool(owner, "cylFogEnabled", true);
  tShade centre = makeParamVector3f(owner, "cylFogCentre", cVector3<float>(0, 0, 0));
  tShade start = makeParamFloat(owner, "cylFogStart", 500.0f);
  tShade range = makeParamFloat(owner, "cylFogRange", 10.0f);
  tShade densityStart = makeParamFloat(owner, "cylFogDensityStart", 0.0f);
  tShade densityRange = makeParamFloat(owner, "cylFogDensityRange", 1.0f);
  tShade fogColour = makeParamVector4f(owner, "cylFogColour", cVector4<float>(1, 1, 1, 1));
  tShade world = makeParamMatrix4f(owner, "World", cMatrix4<float>());
  tShade d = makeVsub(makePick3Xyz(makeMmul(world, position())), centre);
  // Height is dropped, so the distance is measured from a vertical axis through the centre.
  tShade flat = makeFloat3(makePick2(makeConstantString("xz"), d), makeConstantFloat(0.0f));
  tShade r = makeSqrt(kShadeFrequencyFragment, makeDot(kShadeFrequencyFragment, flat, flat));
  // With the defaults, r = 505 gives (505 - 500) / 10 = 0.5 and so density 0.5; it is 0 up to 500
  // and 1 from 510. Only the ramp is clamped, not the sum with cylFogDensityStart.
  tShade density = makeSadd(densityStart, makeSmul(makeSaturate(makeSdiv(makeSsub(r, start), range)), densityRange));
  if (hasAlpha(colour))
    return makeFloat4(makeLerp(makePick3Rgb(colour), makePick3Rgb(fogColour), density), makePick1A(colour));
  return makeLerp(colour, makePick3Rgb(fogColour), density);
}

tShade applyClipPlane(const cRefPtr<cComponent>& owner, const tShade& colour) {
  tShade plane = makeParamVector4f(owner, "clipPlane0", cVector4<float>(1, 0, 0, 0));
  tShade world = makeParamMatrix4f(owner, "World", cMatrix4<float>());
  // The plane is in world space, and its positive side is kept: the default (1, 0, 0, 0) discards
  // where world x is 0 or less.
  return makeDiscardLE0(kShadeFrequencyFragment, colour, makeDot(plane, makeMmul(world, position())));
}

tShade applyClipBox(const cRefPtr<cComponent>& owner, const tShade& colour) {
  tShade planes[6];
  for (int i = 0; i < 6; ++i)
    planes[i] = makeParamVector4f(owner, "clipPlane" + std::to_string(i), cVector4<float>(1, 0, 0, 0));
  tShade world = makeParamMatrix4f(owner, "World", cMatrix4<float>());
  tShade worldPosition = makeMmul(world, position());
  // Plane 0 innermost; only it asks for the fragment program, the rest
  // follow from it.
  tShade kept = makeDiscardLE0(kShadeFrequencyFragment, colour, makeDot(planes[0], worldPosition));
  // A fragment must be on the positive side of all six planes, so the normals point into the box.
  // A plane left at its default still cuts.
  for (int i = 1; i < 6; ++i) kept = makeDiscardLE0(kept, makeDot(planes[i], worldPosition));
  return kept;
}

// ---- billboard colours ----

tShade makeBillboardColour(const cRefPtr<cComponent>& owner) {
  tShade sprite = makeParamSampler2D(owner, "Billboard");
  // The factor removes green and passes red, blue and alpha unchanged.
  return makeVmul(makeConstantVector4f(cVector4<float>(1, 0, 1, 1)),
                  makeTex2D(kShadeFrequencyFragment, sprite, textureCoordinates()));
}

tShade makeBlendBillboardColour(const cRefPtr<cComponent>& owner) {
  tShade a = makeParamSampler2D(owner, "BillboardA");
  makeParamSampler2D(owner, "BillboardB");
  return makeTex2D(kShadeFrequencyFragment, a, textureCoordinates());
}

// ---- roots ----

bool shadeRootSplit(const tShade& tree, tShade& position, tShade& colour) {
  // On failure both outputs keep what they held, so check the result before using them. Children
  // after the second are ignored.
  if (!tree || !tree->isFunction("shade") || tree->childCount() < 2) {
    Util::logError("Top node of shader should be 'shade'\n");
    return false;
  }
  position = tree->child(0);
  colour = tree->child(1);
  return true;
}

tShade shadeTreeFinish(const tShade& tree) {
  if (!tree) return tree;
  numberShadeTree(tree);
  std::vector<tShade> pool;
  tShade root = shaderIntern(pool, tree);
  // Interning can return a different root, so the numbers are given again to the tree that is
  // handed out. The pool is local: nodes are shared within this tree only.
  numberShadeTree(root);
  return root;
}

tShade shadeRootMake(const tShade& position, const tShade& colour) {
  return shadeTreeFinish(makeShade(kShadeFrequencyFragment, position, colour));
}

}  // namespace Tarnwick::Scene
