/*
 * Free functions that build shade nodes through the factory of whichever scene is current at the
 * moment of the call. An op builder passes its op name and its arguments, in child order, to
 * function() or pick(); the constant, stream and parameter builders call the factory directly.
 * Without a current scene a builder logs its own name and returns null, so callers composing a
 * tree must expect null results.
 */
#include "scene/shader/shader_builders.h"

#include "scene/core/scene.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

namespace {

// The scene is looked up on every call and nothing is cached, so a tree built across a change of
// current scene would mix nodes from two factories. The caller does not own the returned pointer.
cShaderFactory* factory(const char* builder) {
  cScene* scene = cScene::current();
  if (!scene) {
    Util::logError("%s: no current scene to build shade nodes in\n", builder);
    return nullptr;
  }
  return &scene->shaderFactory();
}

// The builder name serves only the log. Null children are not filtered out here; they go to the
// factory as they are.
tShade function(const char* builder, int frequency, const char* op, cShaderFactory::tChildren children) {
  cShaderFactory* f = factory(builder);
  return f ? tShade(f->functionCreate(frequency, op, std::move(children))) : nullptr;
}

// The mask becomes a constant string node and the first child, the vector the second, the same
// order as in makePick2. Both nodes come from the one factory fetched here.
tShade pick(const char* builder, const char* op, const char* mask, const tShade& vector) {
  cShaderFactory* f = factory(builder);
  if (!f) return nullptr;
  return f->functionCreate(op, f->constantCreate(mask), vector);
}

}  // namespace

// Position must stay child 0 and colour child 1, since effect generation takes the vertex output
// from the first and the fragment output from the second.
tShade makeShade(int frequency, const tShade& position, const tShade& colour) {
  return function("makeShade", frequency, "shade", {position, colour});
}
// The 0 here and below is kShadeFrequencyUnset: the node takes the highest frequency among its
// children, so a uniform (2) added to a vertex value (3) gives 3.
tShade makeVadd(const tShade& a, const tShade& b) { return function("makeVadd", 0, "vadd", {a, b}); }
tShade makeVsub(const tShade& a, const tShade& b) { return function("makeVsub", 0, "vsub", {a, b}); }
tShade makeVmul(const tShade& a, const tShade& b) { return function("makeVmul", 0, "vmul", {a, b}); }
// Overloads are looked up by child types in order, so a matrix followed by a vector is a different
// key from a vector followed by a matrix.
tShade makeMmul(const tShade& a, const tShade& b) { return function("makeMmul", 0, "mmul", {a, b}); }
tShade makeSadd(const tShade& a, const tShade& b) { return function("makeSadd", 0, "sadd", {a, b}); }
tShade makeSsub(const tShade& a, const tShade& b) { return function("makeSsub", 0, "ssub", {a, b}); }
tShade makeSmul(const tShade& a, const tShade& b) { return function("makeSmul", 0, "smul", {a, b}); }
tShade makeSdiv(const tShade& a, const tShade& b) { return function("makeSdiv", 0, "sdiv", {a, b}); }
tShade makeSneg(const tShade& a) { return function("makeSneg", 0, "sneg", {a}); }
tShade makeLerp(const tShade& a, const tShade& b, const tShade& t) {
  return function("makeLerp", 0, "lerp", {a, b, t});
}
// Both float3 forms use one op name; the number and types of the children select the overload, a
// key of two type ids here and of three below.
tShade makeFloat3(const tShade& a, const tShade& b) { return function("makeFloat3", 0, "float3", {a, b}); }
tShade makeFloat3(const tShade& a, const tShade& b, const tShade& c) {
  return function("makeFloat3", 0, "float3", {a, b, c});
}
tShade makeFloat4(const tShade& a) { return function("makeFloat4", 0, "float4", {a}); }
tShade makeFloat4(const tShade& a, const tShade& b) { return function("makeFloat4", 0, "float4", {a, b}); }
tShade makePick2(const tShade& mask, const tShade& vector) {
  return function("makePick2", 0, "pick2", {mask, vector});
}
tShade makeDot(const tShade& a, const tShade& b) { return function("makeDot", 0, "dot", {a, b}); }
// An explicit frequency overrides the children's: 5 over two vertex values makes a per-fragment
// dot, where the form above would settle on 3.
tShade makeDot(int frequency, const tShade& a, const tShade& b) {
  return function("makeDot", frequency, "dot", {a, b});
}
tShade makeRow(const tShade& matrix, const tShade& row) { return function("makeRow", 0, "row", {matrix, row}); }
// The caller has to choose the frequency. Passing 0 with a uniform sampler (2) and vertex
// coordinates (3) would give 3, a lookup per vertex, so a per-fragment lookup needs 5.
tShade makeTex2D(int frequency, const tShade& sampler, const tShade& coordinates) {
  return function("makeTex2D", frequency, "tex2D", {sampler, coordinates});
}
tShade makeTexCube(int frequency, const tShade& sampler, const tShade& direction) {
  return function("makeTexCube", frequency, "texCUBE", {sampler, direction});
}
tShade makeSaturate(const tShade& a) { return function("makeSaturate", 0, "saturate", {a}); }
tShade makeSelect(const tShade& condition, const tShade& a, const tShade& b) {
  return function("makeSelect", 0, "select", {condition, a, b});
}
tShade makeSqrt(int frequency, const tShade& a) { return function("makeSqrt", frequency, "sqrt", {a}); }
tShade makeDiscardLE0(const tShade& value, const tShade& test) {
  return function("makeDiscardLE0", 0, "discardLE0", {value, test});
}
tShade makeDiscardLE0(int frequency, const tShade& value, const tShade& test) {
  return function("makeDiscardLE0", frequency, "discardLE0", {value, test});
}

tShade makePick1Z(const tShade& vector) { return pick("makePick1Z", "pick1", "z", vector); }
tShade makePick3Xyz(const tShade& vector) { return pick("makePick3Xyz", "pick3", "xyz", vector); }
// The masks "xyz" and "rgb" are different constants, so this node and that of makePick3Xyz are not
// equal even for the same vector.
tShade makePick3Rgb(const tShade& vector) { return pick("makePick3Rgb", "pick3", "rgb", vector); }
tShade makePick1A(const tShade& vector) { return pick("makePick1A", "pick1", "a", vector); }

tShade makeConstantString(const char* text) {
  cShaderFactory* f = factory("makeConstantString");
  return f ? f->constantCreate(text) : nullptr;
}
tShade makeConstantFloat(float value) {
  cShaderFactory* f = factory("makeConstantFloat");
  return f ? f->constantCreate(value) : nullptr;
}
tShade makeConstantInt(int value) {
  cShaderFactory* f = factory("makeConstantInt");
  // constantCreate is overloaded on the argument's type, so the cast settles which kind of
  // constant results; makeConstantFloat(1) makes a float constant, since its parameter has already
  // converted the 1.
  return f ? f->constantCreate(int32_t(value)) : nullptr;
}
tShade makeConstantVector3f(const Base::cVector3<float>& value) {
  cShaderFactory* f = factory("makeConstantVector3f");
  return f ? f->constantCreate(value) : nullptr;
}
tShade makeConstantVector4f(const Base::cVector4<float>& value) {
  cShaderFactory* f = factory("makeConstantVector4f");
  return f ? f->constantCreate(value) : nullptr;
}
tShade makeStream(int code) {
  cShaderFactory* f = factory("makeStream");
  return f ? tShade(f->streamCreate(code)) : nullptr;
}

// The owner is not used: only the name reaches the factory, while the typed builders below also
// pass the owner and an initial value.
cRefPtr<cShaderParam> makeParam(const cRefPtr<Util::cComponent>&, const std::string& name) {
  cShaderFactory* f = factory("makeParam");
  return f ? f->paramCreate(name) : nullptr;
}

// T fixes both the builder's signature and the paramCreate overload chosen through initial.
// #builder turns the function's name into the text logged when no scene is current.
#define TW_SHADER_PARAM_BUILDER(builder, T)                                                                   \
  cRefPtr<cShaderParam> builder(const cRefPtr<Util::cComponent>& owner, const std::string& name, T initial) { \
    cShaderFactory* f = factory(#builder);                                                                    \
    return f ? f->paramCreate(name, owner.get(), initial) : nullptr;                                          \
  }
TW_SHADER_PARAM_BUILDER(makeParamBool, bool)
TW_SHADER_PARAM_BUILDER(makeParamFloat, float)
TW_SHADER_PARAM_BUILDER(makeParamVector3f, const Base::cVector3<float>&)
TW_SHADER_PARAM_BUILDER(makeParamVector4f, const Base::cVector4<float>&)
TW_SHADER_PARAM_BUILDER(makeParamMatrix4f, const Base::cMatrix4<float>&)
TW_SHADER_PARAM_BUILDER(makeParamRef, const cRefPtr<Util::cRefCount>&)
#undef TW_SHADER_PARAM_BUILDER

}  // namespace Tarnwick::Scene
