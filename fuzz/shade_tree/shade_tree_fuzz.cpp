// Loads a shade tree from arbitrary stream bytes, as a scene file holds
// one, then puts every node through what the engine does with trees: type
// resolution, frequency and two-sidedness, describe and clone, interning,
// numbering, the layer mask and the effect text.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "fuzz/support/object_read.h"
#include "fuzz/support/shade_links.h"
#include "scene/core/scene.h"
#include "scene/shader/cgfx_generator.h"
#include "scene/shader/shader_factory.h"
#include "scene/shader/shader_leaves.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

// Every node reachable from the root, once each, without recursion.
std::vector<cRefPtr<cShader>> nodesOf(const cRefPtr<cShader>& root) {
  std::vector<cRefPtr<cShader>> nodes, pending{root};
  std::unordered_set<const cShader*> seen;
  while (!pending.empty()) {
    cRefPtr<cShader> node = std::move(pending.back());
    pending.pop_back();
    if (!node || !seen.insert(node.get()).second) continue;
    for (unsigned i = 0; i < node->childCount(); ++i) pending.push_back(node->child(i));
    nodes.push_back(std::move(node));
  }
  return nodes;
}

void exercise(const cRefPtr<cShader>& root) {
  for (const cRefPtr<cShader>& node : nodesOf(root)) {
    (void)node->describe();
    (void)node->type();
    (void)node->hasAlpha();
    cRefPtr<cShader> copy = node->clone();
    (void)copy->isEqual(node);
    if (auto* function = dynamic_cast<cShaderFunction*>(node.get())) {
      (void)function->typeResolve();
      (void)function->frequencyCompute();
      (void)function->twoSidedCompute();
    }
  }
  std::vector<cRefPtr<cShader>> pool;
  cRefPtr<cShader> interned = shaderIntern(pool, root);
  (void)numberShadeTree(interned);
  (void)shadeTreeLayerMask(interned);
  (void)cCgfxGenerator().generate(interned);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No support files are needed: the first generation finds none and the
  // text goes on without them.
  cRefPtr<cScene> scene = new cScene("Fuzz");
  exercise(cRefPtr<cShader>(dynamic_cast<cShader*>(Fuzz::objectRead(data, size).get())));
  Fuzz::shadeLinksCut(*scene);
  return 0;
}
