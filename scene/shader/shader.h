// Shade trees: the expression graphs that say what a material computes per
// vertex and per fragment.
//
// Every node is a reference-counted scene component. Leaves are constants,
// parameters and vertex streams (shader_leaves.h); function nodes apply an
// op of the catalogue (shader_ops.h) to their children. A function node
// keeps its result type, frequency and two-sided flag as computed when it
// was completed, and refers to its children by identity, so that interning
// can share equal subtrees and the generator can write each once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/core/scene_component.h"
#include "scene/shader/shader_ops.h"

namespace Tarnwick::Scene {

using Util::cRefPtr;

// How often a node is evaluated, from once to per fragment. A function node
// made with kShadeFrequencyUnset takes the frequency of its children.
enum : int {
  kShadeFrequencyUnset = 0,
  kShadeFrequencyConstant = 1,
  kShadeFrequencyUniform = 2,
  kShadeFrequencyVertex = 3,
  // Handed from the vertex to the fragment program without either computing
  // it (a face colour chosen by the rasteriser).
  kShadeFrequencyInterpolated = 4,
  kShadeFrequencyFragment = 5,
};

// Mixes one more value into a hash.
inline size_t hashCombine(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// The letter describe() prints for a frequency: I C U V T F; '?' outside.
char shadeFrequencyLetter(int frequency);
// The name of a value type id; empty for an id outside the table, as a
// damaged file can give.
std::string shadeTypeName(int id);

class cShader : public cSceneComponent {
  TW_COMPONENT(cShader)
 public:
  // The scene-component part, then the number.
  Util::cStream& serialize(Util::cStream& stream) override;

  // A new node of the same class and state, with number 0.
  virtual cRefPtr<cShader> clone() const = 0;
  // Same kind and state, as interning needs it; a null other is unequal.
  virtual bool isEqual(const cRefPtr<cShader>& other) const = 0;
  virtual bool isConstant() const { return false; }
  virtual bool isParam() const { return false; }
  virtual bool isStream() const { return false; }
  // A function node of that op (the registered type name, byte for byte).
  virtual bool isFunction(const char* op) const;
  virtual bool isFunction() const { return false; }
  virtual bool isConstantValueA(int32_t) const { return false; }
  virtual bool isConstantValueB(int32_t) const { return false; }
  // A Float constant holding exactly this value.
  virtual bool isConstantFloat(float) const { return false; }
  // A faceColour or twoSided node is this node or lies below it.
  virtual bool isTwoSided() const { return false; }
  // The result is a Vector4f or a Vector2f.
  virtual bool hasAlpha() const;
  // The result is a Float or a Vector2f.
  virtual bool isLuminance() const;
  virtual int frequency() const = 0;
  // One line of debug text.
  virtual std::string describe() const = 0;
  virtual unsigned childCount() const { return 0; }
  // Null past the last child.
  virtual cRefPtr<cShader> child(unsigned index) const;
  // Ignored past the last child.
  virtual void childSet(unsigned index, const cRefPtr<cShader>& node);
  // The value type id of the result.
  virtual int type() const = 0;
  // The same for any two nodes that isEqual: lets interning find equal
  // nodes without comparing against every pooled one.
  virtual size_t hash() const = 0;

  // The node's place in the tree last numbered for effect generation.
  uint32_t number() const { return number_; }
  void numberSet(uint32_t number) { number_ = number; }

 protected:
  explicit cShader(const char* name = nullptr);
  // "%2d %s %s": number, frequency letter, the kind's word.
  std::string describePrefix(const char* word) const;

  uint32_t number_ = 0;
};

// An op's accepted argument lists (value type ids in child order) and their
// result types.
using tOverloadTable = std::map<std::vector<int>, int>;

// Adds an entry unless the argument list is there already.
void overloadInsert(tOverloadTable& table, const tShaderOverload& overload);

class cShaderFunction : public cShader {
  TW_COMPONENT(cShaderFunction)
 public:
  ~cShaderFunction() override;

  // Number, frequency, type, flag, children, each as stored: loading
  // recomputes nothing.
  Util::cStream& serialize(Util::cStream& stream) override;

  // Exactly the same class, the same three fields and the very same child
  // objects.
  bool isEqual(const cRefPtr<cShader>& other) const override;
  bool isFunction(const char* op) const override;
  bool isFunction() const override { return true; }
  bool isTwoSided() const override { return twoSided_; }
  int frequency() const override { return frequency_; }
  // The prefix with the op name, then " : <type> <'2' or blank>".
  std::string describe() const override;
  unsigned childCount() const override { return unsigned(children_.size()); }
  cRefPtr<cShader> child(unsigned index) const override;
  void childSet(unsigned index, const cRefPtr<cShader>& node) override;
  int type() const override { return type_; }
  size_t hash() const override;

  // The op name.
  virtual std::string functionName() const;
  // The result type of the children's types by exact lookup in the table;
  // Void when it holds no such list. A null child counts as Void.
  virtual int typeResolve() const;
  // A requested frequency wins; else the largest of 1 and the children's.
  virtual int frequencyCompute() const;
  // Whether a child is two-sided.
  virtual bool twoSidedCompute() const;
  // Empty here; each op class answers its own.
  virtual const tOverloadTable& overloads() const;

  // Makes a fresh node whole: the requested frequency (0 for none) and the
  // children, then type, frequency and flag computed from them.
  void complete(int frequency, std::vector<cRefPtr<cShader>> children);

 protected:
  cShaderFunction() = default;
  // Copies the state a clone shares into a fresh node of the same class.
  cRefPtr<cShader> cloneInto(cShaderFunction* fresh) const;

  int frequency_ = kShadeFrequencyUnset;
  int type_ = Util::kValueVoid;
  bool twoSided_ = false;
  std::vector<cRefPtr<cShader>> children_;
};

// A node for an op name without a class of its own, as read from a scene
// file: it keeps the name, never resolves, and saves the name back.
class cShaderFunctionUnknown final : public cShaderFunction {
  TW_COMPONENT(cShaderFunctionUnknown)
 public:
  cShaderFunctionUnknown() = default;
  explicit cShaderFunctionUnknown(const char* op) : functionName_(op ? op : "") {}

  Util::cStream& serialize(Util::cStream& stream) override;
  cRefPtr<cShader> clone() const override;
  bool isEqual(const cRefPtr<cShader>& other) const override;
  int type() const override { return Util::kValueVoid; }
  std::string functionName() const override { return functionName_; }
  size_t hash() const override;

 private:
  std::string functionName_;
};

// The class of one catalogue op: cShaderFunction_vadd and the rest.
template <eShaderOp Op>
class cShaderFunctionOp final : public cShaderFunction {
  TW_COMPONENT(cShaderFunctionOp)
 public:
  cRefPtr<cShader> clone() const override { return cloneInto(new cShaderFunctionOp); }
  bool isTwoSided() const override { return shaderOpAlwaysTwoSided(Op) || twoSided_; }
  // Filled from the catalogue row on the first call.
  const tOverloadTable& overloads() const override {
    static tOverloadTable table;
    if (table.empty())
      for (const tShaderOverload& overload : shaderOpInfo(Op).overloads) overloadInsert(table, overload);
    return table;
  }
};

#define TW_SHADER_OP_CLASS(op, ...)                                                            \
  using cShaderFunction_##op = cShaderFunctionOp<eShaderOp::op>;                               \
  template <>                                                                                  \
  ::Tarnwick::Util::cComponentDescription cShaderFunctionOp<eShaderOp::op>::description_;      \
  extern template class cShaderFunctionOp<eShaderOp::op>;
TW_SHADER_OPS(TW_SHADER_OP_CLASS)
#undef TW_SHADER_OP_CLASS

}  // namespace Tarnwick::Scene
