// Builders of shade trees: one free function per node that code needs, each
// making its node through the current scene's factory. They neither share
// equal subtrees (the caller interns the finished tree) nor check argument
// types (a list no overload takes gives a node of type Void).
//
// Without a current scene there is no factory: a builder logs and returns
// null.
#pragma once

#include <string>

#include "scene/shader/shader_factory.h"

namespace Tarnwick::Scene {

using tShade = cRefPtr<cShader>;

tShade makeShade(int frequency, const tShade& position, const tShade& colour);
tShade makeVadd(const tShade& a, const tShade& b);
tShade makeVsub(const tShade& a, const tShade& b);
tShade makeVmul(const tShade& a, const tShade& b);
tShade makeMmul(const tShade& a, const tShade& b);
tShade makeSadd(const tShade& a, const tShade& b);
tShade makeSsub(const tShade& a, const tShade& b);
tShade makeSmul(const tShade& a, const tShade& b);
tShade makeSdiv(const tShade& a, const tShade& b);
tShade makeSneg(const tShade& a);
tShade makeLerp(const tShade& a, const tShade& b, const tShade& t);
tShade makeFloat3(const tShade& a, const tShade& b);
tShade makeFloat3(const tShade& a, const tShade& b, const tShade& c);
tShade makeFloat4(const tShade& a);
tShade makeFloat4(const tShade& a, const tShade& b);
// Child 0 the mask (a String constant), child 1 the vector.
tShade makePick2(const tShade& mask, const tShade& vector);
tShade makeDot(const tShade& a, const tShade& b);
tShade makeDot(int frequency, const tShade& a, const tShade& b);
tShade makeRow(const tShade& matrix, const tShade& row);
tShade makeTex2D(int frequency, const tShade& sampler, const tShade& coordinates);
tShade makeTexCube(int frequency, const tShade& sampler, const tShade& direction);
tShade makeSaturate(const tShade& a);
tShade makeSelect(const tShade& condition, const tShade& a, const tShade& b);
tShade makeSqrt(int frequency, const tShade& a);
tShade makeDiscardLE0(const tShade& value, const tShade& test);
tShade makeDiscardLE0(int frequency, const tShade& value, const tShade& test);

// Swizzles of a vector by a fixed mask.
tShade makePick1Z(const tShade& vector);
tShade makePick3Xyz(const tShade& vector);
tShade makePick3Rgb(const tShade& vector);
tShade makePick1A(const tShade& vector);

tShade makeConstantString(const char* text);
tShade makeConstantFloat(float value);
tShade makeConstantInt(int value);
tShade makeConstantVector3f(const Base::cVector3<float>& value);
tShade makeConstantVector4f(const Base::cVector4<float>& value);
// A vertex stream: 256 Position, 768 first texture coordinates, 1024 Normal.
tShade makeStream(int code);

// An unbound parameter with the factory's unique form of the name; the
// owner is not used.
cRefPtr<cShaderParam> makeParam(const cRefPtr<Util::cComponent>& owner, const std::string& name);
// Parameters bound to the owner's attribute of the name (created on the
// owner with the initial value when it has none); unbound without an owner.
cRefPtr<cShaderParam> makeParamBool(const cRefPtr<Util::cComponent>& owner, const std::string& name, bool initial);
cRefPtr<cShaderParam> makeParamFloat(const cRefPtr<Util::cComponent>& owner, const std::string& name, float initial);
cRefPtr<cShaderParam> makeParamVector3f(const cRefPtr<Util::cComponent>& owner, const std::string& name,
                                        const Base::cVector3<float>& initial);
cRefPtr<cShaderParam> makeParamVector4f(const cRefPtr<Util::cComponent>& owner, const std::string& name,
                                        const Base::cVector4<float>& initial);
cRefPtr<cShaderParam> makeParamMatrix4f(const cRefPtr<Util::cComponent>& owner, const std::string& name,
                                        const Base::cMatrix4<float>& initial);
cRefPtr<cShaderParam> makeParamRef(const cRefPtr<Util::cComponent>& owner, const std::string& name,
                                   const cRefPtr<Util::cRefCount>& initial);

}  // namespace Tarnwick::Scene
