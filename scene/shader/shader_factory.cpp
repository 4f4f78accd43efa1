#include "scene/shader/shader_factory.h"

#include <algorithm>
#include <unordered_map>

#include "util/base/format.h"
#include "util/system/log.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using Util::cValue;

// ---- names ----

std::string cShaderFactory::uniqueName(const std::string& name) {
  if (!name.empty() && name[0] != '_') return name;
  return Util::formatString("_%08x", nameCounter_++) + name;
}

// ---- function nodes ----

cRefPtr<cShaderFunction> cShaderFactory::functionCreate(int frequency, const char* op, tChildren children) {
  const std::string name = op ? op : "";
  const std::string path = cShaderFunction::description_.fullName() + "." + name;
  cRefPtr<Util::cSerializable> object = Util::cSerializable::create(path);
  cRefPtr<cShaderFunction> node(dynamic_cast<cShaderFunction*>(object.get()));
  if (!node) node = new cShaderFunctionUnknown(name.c_str());
  node->complete(frequency, std::move(children));
  return node;
}

cRefPtr<cShaderFunction> cShaderFactory::functionCreate(int frequency, const char* op, const cRefPtr<cShader>& a) {
  return functionCreate(frequency, op, tChildren{a});
}

cRefPtr<cShaderFunction> cShaderFactory::functionCreate(int frequency, const char* op, const cRefPtr<cShader>& a,
                                                        const cRefPtr<cShader>& b) {
  return functionCreate(frequency, op, tChildren{a, b});
}

cRefPtr<cShaderFunction> cShaderFactory::functionCreate(const char* op, const cRefPtr<cShader>& a) {
  return functionCreate(kShadeFrequencyUnset, op, tChildren{a});
}

cRefPtr<cShaderFunction> cShaderFactory::functionCreate(const char* op, const cRefPtr<cShader>& a,
                                                        const cRefPtr<cShader>& b) {
  return functionCreate(kShadeFrequencyUnset, op, tChildren{a, b});
}

cRefPtr<cShaderFunction> cShaderFactory::functionCreate(const char* op, const cRefPtr<cShader>& a,
                                                        const cRefPtr<cShader>& b, const cRefPtr<cShader>& c) {
  return functionCreate(kShadeFrequencyUnset, op, tChildren{a, b, c});
}

// ---- parameters ----

cRefPtr<cShaderParam> cShaderFactory::paramCreate(const std::string& name) {
  return cRefPtr<cShaderParam>(new cShaderParam(uniqueName(name)));
}

template <class T>
cRefPtr<cShaderParam> cShaderFactory::paramBound(const std::string& name, Util::cComponent* owner, int typeId,
                                                 const T& initial) {
  cRefPtr<cShaderParam> param = paramCreate(name);
  if (!owner) return param;
  const char* attribute = param->paramName().c_str();
  cRefPtr<cValue> value = owner->attributeValue(attribute, 0);
  if (!value) {
    // Only an attribute made here takes the initial value.
    value = owner->attributeCreate(attribute, typeId);
    if (value) value->set(initial);
  }
  if (value) param->valueSet(value);
  return param;
}

cRefPtr<cShaderParam> cShaderFactory::paramCreate(const std::string& name, Util::cComponent* owner, bool initial) {
  return paramBound(name, owner, Util::kValueBool, initial);
}

cRefPtr<cShaderParam> cShaderFactory::paramCreate(const std::string& name, Util::cComponent* owner, float initial) {
  return paramBound(name, owner, Util::kValueFloat, initial);
}

cRefPtr<cShaderParam> cShaderFactory::paramCreate(const std::string& name, Util::cComponent* owner,
                                                  const Base::cVector3<float>& initial) {
  return paramBound(name, owner, Util::kValueVector3f, initial);
}

cRefPtr<cShaderParam> cShaderFactory::paramCreate(const std::string& name, Util::cComponent* owner,
                                                  const Base::cVector4<float>& initial) {
  return paramBound(name, owner, Util::kValueVector4f, initial);
}

cRefPtr<cShaderParam> cShaderFactory::paramCreate(const std::string& name, Util::cComponent* owner,
                                                  const Base::cMatrix4<float>& initial) {
  return paramBound(name, owner, Util::kValueMatrix4f, initial);
}

cRefPtr<cShaderParam> cShaderFactory::paramCreate(const std::string& name, Util::cComponent* owner,
                                                  const cRefPtr<Util::cRefCount>& initial) {
  return paramBound(name, owner, Util::kValueRef, initial);
}

// ---- streams and constants ----

cRefPtr<cShaderStream> cShaderFactory::streamCreate(int code) {
  return cRefPtr<cShaderStream>(new cShaderStream(code));
}

cRefPtr<cShader> cShaderFactory::constantCreate(float value) { return new cShaderConstant<float>(value); }

cRefPtr<cShader> cShaderFactory::constantCreate(int32_t value) { return new cShaderConstant<int32_t>(value); }

cRefPtr<cShader> cShaderFactory::constantCreate(const Base::cVector3<float>& value) {
  return new cShaderConstant<Base::cVector3<float>>(value);
}

cRefPtr<cShader> cShaderFactory::constantCreate(const Base::cVector4<float>& value) {
  return new cShaderConstant<Base::cVector4<float>>(value);
}

cRefPtr<cShader> cShaderFactory::constantCreate(const char* value) {
  return new cShaderConstant<std::string>(value ? value : "");
}

// ---- well-formed trees ----

namespace {

// The number of nodes on the longest path down from `node`, or -1 when the
// node lies on a cycle or the path from the root grows past the limit.
// `heights` holds 0 for the nodes on the current path.
int treeHeight(const cShader* node, int depth, std::unordered_map<const cShader*, int>& heights) {
  if (!node) return 0;
  if (depth >= kShadeTreeDepthMax) return -1;
  if (auto known = heights.find(node); known != heights.end())
    return known->second == 0 || depth + known->second > kShadeTreeDepthMax ? -1 : known->second;
  heights.emplace(node, 0);
  int height = 0;
  for (unsigned i = 0; i < node->childCount(); ++i) {
    const int h = treeHeight(node->child(i).get(), depth + 1, heights);
    if (h < 0) return -1;
    height = std::max(height, h);
  }
  heights[node] = height + 1;
  return height + 1;
}

// The interning pool with an index over it: the pool's entries by hash, each
// list in pool order, so that the first equal entry is found as a scan from
// the pool's start would find it.
class cInternPool {
 public:
  explicit cInternPool(std::vector<cRefPtr<cShader>>& pool) : pool_(pool) {
    for (size_t i = 0; i < pool_.size(); ++i) index_[pool_[i]->hash()].push_back(i);
  }

  cRefPtr<cShader> intern(const cRefPtr<cShader>& node) {
    if (!node) return nullptr;
    // A node met again on another path interns to what it gave the first
    // time: shared subtrees cost one visit, not one per path to them.
    if (const auto done = interned_.find(node.get()); done != interned_.end()) return done->second;
    cRefPtr<cShader> result = internOnce(node);
    interned_.emplace(node.get(), result);
    return result;
  }

 private:
  cRefPtr<cShader> internOnce(const cRefPtr<cShader>& node) {
    cRefPtr<cShader> candidate = node;
    if (const unsigned n = node->childCount(); n > 0) {
      // The copy is new and held by nobody else: the given tree stays as it is.
      cRefPtr<cShader> copy = node->clone();
      for (unsigned i = 0; i < n; ++i) copy->childSet(i, intern(node->child(i)));
      if (!copy->isEqual(node)) candidate = copy;
    }
    std::vector<size_t>& bucket = index_[candidate->hash()];
    for (size_t i : bucket)
      if (pool_[i]->isEqual(candidate)) return pool_[i];
    bucket.push_back(pool_.size());
    pool_.push_back(candidate);
    return candidate;
  }

  std::vector<cRefPtr<cShader>>& pool_;
  std::unordered_map<size_t, std::vector<size_t>> index_;
  // Each node of the given tree met so far and its result. The given tree
  // holds the keys for the whole call, so no address is reused meanwhile.
  std::unordered_map<const cShader*, cRefPtr<cShader>> interned_;
};

}  // namespace

bool shadeTreeWellFormed(const cRefPtr<cShader>& root) {
  std::unordered_map<const cShader*, int> heights;
  return treeHeight(root.get(), 0, heights) >= 0;
}

cRefPtr<cShader> shaderIntern(std::vector<cRefPtr<cShader>>& pool, const cRefPtr<cShader>& node) {
  if (!shadeTreeWellFormed(node)) {
    Util::logError("Shade tree is cyclic or deeper than %d levels: not interned\n", kShadeTreeDepthMax);
    return node;
  }
  return cInternPool(pool).intern(node);
}

}  // namespace Tarnwick::Scene
