// The catalogue of shade-tree ops: one row per op, in registration order,
// with how the generated effect computes it and the argument lists it
// accepts. The op classes, their registrations and their overload tables are
// all generated from this one list.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>

#include "util/value/value_types.h"

namespace Tarnwick::Scene {

// How an op reaches the generated effect text:
//   Header   a Cg function of the op's name that "shaderheader.fx" defines
//            for every overload;
//   Cg       Cg's own library function or type constructor of that name;
//   Special  never called: the generator writes it in a form of its own
//            (the root, swizzles, the face colour interpolator).
enum class eShaderOpKind { Header, Cg, Special };

// One accepted argument list (0 to 4 value type ids, in child order) and the
// type of the result.
struct tShaderOverload {
  static constexpr int kArgumentsMax = 4;

  int result;
  int count;
  int arguments[kArgumentsMax];

  constexpr tShaderOverload(int resultType, std::initializer_list<int> argumentTypes)
      : result(resultType), count(0), arguments{} {
    if (argumentTypes.size() > kArgumentsMax) throw "an op takes at most four arguments";
    for (int type : argumentTypes) arguments[count++] = type;
  }
};

// The value types that shade trees use, by the names the catalogue reads.
namespace ShaderOpTypes {
inline constexpr int Void = Util::kValueVoid;
inline constexpr int Bool = Util::kValueBool;
inline constexpr int Int = Util::kValueInt;
inline constexpr int Float = Util::kValueFloat;
inline constexpr int String = Util::kValueString;
inline constexpr int Vector2f = Util::kValueVector2f;
inline constexpr int Vector3f = Util::kValueVector3f;
inline constexpr int Vector4f = Util::kValueVector4f;
inline constexpr int Matrix2f = Util::kValueMatrix2f;
inline constexpr int Matrix3f = Util::kValueMatrix3f;
inline constexpr int Matrix4f = Util::kValueMatrix4f;
inline constexpr int Matrix32f = Util::kValueMatrix32f;
// A texture parameter (a sampler in the effect).
inline constexpr int Ref = Util::kValueRef;
}  // namespace ShaderOpTypes

// X(op, kind, overloads...): each overload is {result, {argument types}}.
// An argument list missing from an op's row resolves to Void.
// clang-format off
#define TW_SHADER_OPS(X) \
  /* The root: child 0 the position the vertex program outputs, child 1 the  */ \
  /* colour the fragment program outputs, child 2 an unwritten depth.        */ \
  X(shade, Special, {Void, {Vector4f, Vector4f, Float}}, {Void, {Vector4f, Vector3f, Float}}, \
                    {Void, {Vector4f, Vector4f}}, {Void, {Vector4f, Vector3f}}) \
  /* Cg mul: matrix by column vector, row vector by matrix, matrix by matrix. */ \
  X(mmul, Header, {Vector2f, {Matrix2f, Vector2f}}, {Vector3f, {Matrix3f, Vector3f}}, \
                  {Vector4f, {Matrix4f, Vector4f}}, {Vector4f, {Matrix4f, Vector3f}}, \
                  {Vector2f, {Matrix32f, Vector3f}}, {Vector2f, {Vector2f, Matrix2f}}, \
                  {Vector3f, {Vector3f, Matrix3f}}, {Vector4f, {Vector4f, Matrix4f}}, \
                  {Vector4f, {Vector3f, Matrix4f}}, {Vector3f, {Vector2f, Matrix32f}}, \
                  {Matrix2f, {Matrix2f, Matrix2f}}, {Matrix3f, {Matrix3f, Matrix3f}}, \
                  {Matrix4f, {Matrix4f, Matrix4f}}) \
  X(sadd, Header, {Float, {Float, Float}}) \
  X(ssub, Header, {Float, {Float, Float}}) \
  X(smul, Header, {Float, {Float, Float}}) \
  X(sdiv, Header, {Float, {Float, Float}}) \
  X(sneg, Header, {Float, {Float}}) \
  X(lerp, Cg, {Float, {Float, Float, Float}}, {Vector2f, {Vector2f, Vector2f, Float}}, \
              {Vector3f, {Vector3f, Vector3f, Float}}, {Vector4f, {Vector4f, Vector4f, Float}}) \
  /* A lerp of colours; a Vector3f colour is widened with alpha 1. */ \
  X(lerpMaterial, Header, {Vector3f, {Vector3f, Vector3f, Float}}, {Vector4f, {Vector3f, Vector4f, Float}}, \
                          {Vector4f, {Vector4f, Vector3f, Float}}, {Vector4f, {Vector4f, Vector4f, Float}}) \
  X(luminance, Header, {Float, {Float}}, {Float, {Vector3f}}, {Float, {Vector4f}}) \
  X(smoothstep, Cg, {Float, {Float, Float, Float}}) \
  X(normalize, Cg, {Vector2f, {Vector2f}}, {Vector3f, {Vector3f}}, {Vector4f, {Vector4f}}) \
  /* Stands in shade's unwritten depth place: no function exists. */ \
  X(defaultDepth, Special, {Float, {}}) \
  X(step, Cg, {Float, {Float, Float}}) \
  X(float2, Cg, {Vector2f, {Float}}, {Vector2f, {Float, Float}}) \
  X(float3, Cg, {Vector3f, {Float}}, {Vector3f, {Float, Float}}, {Vector3f, {Float, Float, Float}}, \
                {Vector3f, {Vector2f, Float}}) \
  X(float4, Cg, {Vector4f, {Float}}, {Vector4f, {Float, Float}}, {Vector4f, {Float, Float, Float}}, \
                {Vector4f, {Float, Float, Float, Float}}, {Vector4f, {Vector2f, Float}}, \
                {Vector4f, {Vector2f, Float, Float}}, {Vector4f, {Vector2f, Vector2f}}, \
                {Vector4f, {Vector3f, Float}}) \
  X(matrix3, Header, {Matrix3f, {Vector3f, Vector3f, Vector3f}}, {Matrix3f, {Matrix4f}}) \
  /* Swizzles: child 0 a String constant holding the mask, child 1 the vector. */ \
  X(pick1, Special, {Float, {String, Vector2f}}, {Float, {String, Vector3f}}, {Float, {String, Vector4f}}) \
  X(pick2, Special, {Vector2f, {String, Vector2f}}, {Vector2f, {String, Vector3f}}, \
                    {Vector2f, {String, Vector4f}}) \
  X(pick3, Special, {Vector3f, {String, Vector2f}}, {Vector3f, {String, Vector3f}}, \
                    {Vector3f, {String, Vector4f}}) \
  X(pick4, Special, {Vector4f, {String, Vector2f}}, {Vector4f, {String, Vector3f}}, \
                    {Vector4f, {String, Vector4f}}) \
  /* Front on front faces, back on back faces: read from COLOR0. */ \
  X(faceColour, Special, {Float, {Float, Float}}, {Vector2f, {Vector2f, Vector2f}}, \
                         {Vector3f, {Vector3f, Vector3f}}, {Vector4f, {Vector4f, Vector4f}}) \
  X(frontColour, Header, {Float, {Float}}, {Vector2f, {Vector2f}}, {Vector3f, {Vector3f}}, \
                         {Vector4f, {Vector4f}}) \
  X(backColour, Header, {Float, {Float}}, {Vector2f, {Vector2f}}, {Vector3f, {Vector3f}}, \
                        {Vector4f, {Vector4f}}) \
  /* b laid over a. */ \
  X(comp, Header, {Vector4f, {Vector4f, Vector4f}}) \
  X(dot, Cg, {Float, {Vector2f, Vector2f}}, {Float, {Vector3f, Vector3f}}, {Float, {Vector4f, Vector4f}}) \
  X(row, Header, {Vector2f, {Matrix2f, Int}}, {Vector3f, {Matrix3f, Int}}, {Vector4f, {Matrix4f, Int}}) \
  X(vmul, Header, {Vector2f, {Vector2f, Float}}, {Vector3f, {Vector3f, Float}}, {Vector4f, {Vector4f, Float}}, \
                  {Vector2f, {Vector2f, Vector2f}}, {Vector3f, {Vector3f, Vector3f}}, \
                  {Vector4f, {Vector4f, Vector4f}}) \
  X(vadd, Header, {Vector2f, {Vector2f, Vector2f}}, {Vector3f, {Vector3f, Vector3f}}, \
                  {Vector4f, {Vector4f, Vector4f}}) \
  X(vsub, Header, {Vector2f, {Vector2f, Vector2f}}, {Vector3f, {Vector3f, Vector3f}}, \
                  {Vector4f, {Vector4f, Vector4f}}) \
  X(reflect, Cg, {Vector3f, {Vector3f, Vector3f}}) \
  X(abs, Cg, {Float, {Float}}) \
  X(pow, Cg, {Float, {Float, Float}}, {Vector2f, {Vector2f, Float}}, {Vector3f, {Vector3f, Float}}, \
             {Vector4f, {Vector4f, Float}}) \
  X(smax, Header, {Float, {Float, Float}}) \
  X(smin, Header, {Float, {Float, Float}}) \
  X(transpose, Cg, {Matrix2f, {Matrix2f}}, {Matrix3f, {Matrix3f}}, {Matrix4f, {Matrix4f}}) \
  /* Its argument unchanged; marks the effect two-sided. */ \
  X(twoSided, Header, {Float, {Float}}, {Vector2f, {Vector2f}}, {Vector3f, {Vector3f}}, {Vector4f, {Vector4f}}) \
  X(sin, Cg, {Float, {Float}}) \
  X(cos, Cg, {Float, {Float}}) \
  X(tan, Cg, {Float, {Float}}) \
  X(asin, Cg, {Float, {Float}}) \
  X(acos, Cg, {Float, {Float}}) \
  X(atan2, Cg, {Float, {Float, Float}}) \
  X(envExpand, Header, {Vector2f, {Float, Vector2f}}) \
  /* Coverage of uv under the u and v clamp flags. */ \
  X(textureKill, Header, {Float, {Vector2f, Bool, Bool}}) \
  X(saturate, Cg, {Float, {Float}}) \
  X(clamp, Cg, {Float, {Float, Float, Float}}) \
  X(select, Header, {Float, {Bool, Float, Float}}, {Vector2f, {Bool, Vector2f, Vector2f}}, \
                    {Vector3f, {Bool, Vector3f, Vector3f}}, {Vector4f, {Bool, Vector4f, Vector4f}}) \
  X(sqrt, Cg, {Float, {Float}}) \
  X(rsqrt, Cg, {Float, {Float}}) \
  /* Discards the fragment when the second argument is 0 or less. */ \
  X(discardLE0, Header, {Float, {Float, Float}}, {Vector2f, {Vector2f, Float}}, {Vector3f, {Vector3f, Float}}, \
                        {Vector4f, {Vector4f, Float}}) \
  X(tex2D, Cg, {Vector4f, {Ref, Vector2f}}) \
  X(tex3D, Cg, {Vector4f, {Ref, Vector3f}}) \
  X(texCUBE, Cg, {Vector4f, {Ref, Vector3f}})
// clang-format on

// The ops by catalogue position.
enum class eShaderOp : int {
#define TW_SHADER_OP_ENUM(op, ...) op,
  TW_SHADER_OPS(TW_SHADER_OP_ENUM)
#undef TW_SHADER_OP_ENUM
};

namespace ShaderOpRows {
using namespace ShaderOpTypes;
#define TW_SHADER_OP_OVERLOADS(op, kind, ...) inline constexpr tShaderOverload op[] = {__VA_ARGS__};
TW_SHADER_OPS(TW_SHADER_OP_OVERLOADS)
#undef TW_SHADER_OP_OVERLOADS
}  // namespace ShaderOpRows

struct tShaderOpInfo {
  const char* name;
  eShaderOpKind kind;
  std::span<const tShaderOverload> overloads;
};

inline constexpr tShaderOpInfo kShaderOps[] = {
#define TW_SHADER_OP_INFO(op, kind, ...) {#op, eShaderOpKind::kind, ShaderOpRows::op},
    TW_SHADER_OPS(TW_SHADER_OP_INFO)
#undef TW_SHADER_OP_INFO
};

inline constexpr int kShaderOpCount = int(std::size(kShaderOps));

constexpr const tShaderOpInfo& shaderOpInfo(eShaderOp op) { return kShaderOps[int(op)]; }

// The two ops whose nodes are always two-sided, whatever their children.
constexpr bool shaderOpAlwaysTwoSided(eShaderOp op) { return op == eShaderOp::faceColour || op == eShaderOp::twoSided; }

// No op lists one argument list twice: a table holds one result per list.
constexpr bool shaderOpsHaveDistinctOverloads() {
  for (const tShaderOpInfo& info : kShaderOps)
    for (size_t i = 0; i < info.overloads.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        const tShaderOverload& a = info.overloads[i];
        const tShaderOverload& b = info.overloads[j];
        bool same = a.count == b.count;
        for (int k = 0; same && k < a.count; ++k) same = a.arguments[k] == b.arguments[k];
        if (same) return false;
      }
  return true;
}
static_assert(shaderOpsHaveDistinctOverloads(), "an op lists one argument list twice");

}  // namespace Tarnwick::Scene
