// The shade-node factory through which code builds shade trees, and the
// interning that makes the equal subtrees of one tree a single shared node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/shader/shader.h"
#include "scene/shader/shader_leaves.h"
#include "util/math/math.h"

namespace Tarnwick::Scene {

// Every scene holds one. Each node made is new and comes back with the
// caller's reference; the only state is the counter of generated names.
class cShaderFactory {
 public:
  using tChildren = std::vector<cRefPtr<cShader>>;

  // The name itself when it is not empty and does not begin with '_';
  // otherwise "_%08x" of the counter followed by the name, and the counter
  // goes up.
  std::string uniqueName(const std::string& name);

  // A node of the op's class, or an unknown-op node keeping the name when
  // the catalogue has no such op; completed from the requested frequency (0
  // for none) and the children.
  cRefPtr<cShaderFunction> functionCreate(int frequency, const char* op, tChildren children);
  cRefPtr<cShaderFunction> functionCreate(int frequency, const char* op, const cRefPtr<cShader>& a);
  cRefPtr<cShaderFunction> functionCreate(int frequency, const char* op, const cRefPtr<cShader>& a,
                                          const cRefPtr<cShader>& b);
  cRefPtr<cShaderFunction> functionCreate(const char* op, const cRefPtr<cShader>& a);
  cRefPtr<cShaderFunction> functionCreate(const char* op, const cRefPtr<cShader>& a, const cRefPtr<cShader>& b);
  cRefPtr<cShaderFunction> functionCreate(const char* op, const cRefPtr<cShader>& a, const cRefPtr<cShader>& b,
                                          const cRefPtr<cShader>& c);

  // An unbound parameter with the unique form of the name.
  cRefPtr<cShaderParam> paramCreate(const std::string& name);
  // A parameter bound to the owner's attribute of its name, created on the
  // owner with the initial value when the owner has none; unbound when the
  // owner is null or can neither find nor create it. An existing attribute
  // keeps its value.
  cRefPtr<cShaderParam> paramCreate(const std::string& name, Util::cComponent* owner, bool initial);
  cRefPtr<cShaderParam> paramCreate(const std::string& name, Util::cComponent* owner, float initial);
  cRefPtr<cShaderParam> paramCreate(const std::string& name, Util::cComponent* owner,
                                    const Base::cVector3<float>& initial);
  cRefPtr<cShaderParam> paramCreate(const std::string& name, Util::cComponent* owner,
                                    const Base::cVector4<float>& initial);
  cRefPtr<cShaderParam> paramCreate(const std::string& name, Util::cComponent* owner,
                                    const Base::cMatrix4<float>& initial);
  cRefPtr<cShaderParam> paramCreate(const std::string& name, Util::cComponent* owner,
                                    const cRefPtr<Util::cRefCount>& initial);

  cRefPtr<cShaderStream> streamCreate(int code);

  cRefPtr<cShader> constantCreate(float value);
  cRefPtr<cShader> constantCreate(int32_t value);
  cRefPtr<cShader> constantCreate(const Base::cVector3<float>& value);
  cRefPtr<cShader> constantCreate(const Base::cVector4<float>& value);
  cRefPtr<cShader> constantCreate(const char* value);

  uint32_t nameCounter() const { return nameCounter_; }

 private:
  template <class T>
  cRefPtr<cShaderParam> paramBound(const std::string& name, Util::cComponent* owner, int typeId, const T& initial);

  uint32_t nameCounter_ = 1;
};

// The pooled node equal to the tree: post-order, each node with children
// first cloned and its children interned into the clone; the node itself
// stands when the clone equals it, and the first equal node of the pool
// wins over the candidate, which is appended otherwise. A node shared by
// several parents is interned once and gives each the same result. The
// given tree is never changed, and one without repeated subtrees comes back
// as the same objects. A tree that refers to itself or is deeper than
// kShadeTreeDepthMax is refused (logged, returned as it is).
cRefPtr<cShader> shaderIntern(std::vector<cRefPtr<cShader>>& pool, const cRefPtr<cShader>& node);

// Trees from files are bounded: deeper ones, and ones with a cycle, are
// refused by the walks that recurse over them.
inline constexpr int kShadeTreeDepthMax = 1024;
// True when no node of the tree is its own descendant and no path from the
// root is longer than kShadeTreeDepthMax nodes. Null children are skipped.
bool shadeTreeWellFormed(const cRefPtr<cShader>& root);

}  // namespace Tarnwick::Scene
