// Reads up to six objects of an object stream from arbitrary bytes, as
// scene files hold lights, popups, watermarks and spatial indices, then
// uses them as a scene does: the nodes join the scene under World and are
// restored on the null renderer, the indices join the scene's index list,
// are offered every node read and answer rays, spheres and the listener.
// Whatever the stream says, the scene goes away cleanly afterwards.
#include <cstdint>
#include <vector>

#include "fuzz/support/object_read.h"
#include "scene/core/index.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/node/node_light.h"
#include "scene/node/node_popup.h"
#include "util/renderer/renderer_null.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

void ask(cIndex& index, const std::vector<cRefPtr<cNode>>& nodes) {
  const Base::cRay<float> ray({0.5f, 1, 10}, {0, -0.1f, -20});
  const tSphereQuery sphere{{0, 0, 0}, 3.0f, true, {0, 0, -1}};
  tRayHit hit;
  hit.t = 1.0f;
  tSphereContact contact;
  contact.distance = 3.0f;
  if (auto* visibility = dynamic_cast<cIndexVisibilitySimple*>(&index)) {
    visibility->pick(ray, hit);
    visibility->collide(sphere, contact);
  } else if (auto* collision = dynamic_cast<cIndexCollisionSimple*>(&index)) {
    collision->pick(ray, hit);
    collision->collide(sphere, contact);
  } else if (auto* audio = dynamic_cast<cIndexAudioSimple*>(&index)) {
    for (const cRefPtr<cNode>& node : nodes) audio->listenerUpdate(node.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Renderer::cRendererNull renderer;
  cRefPtr<cScene> scene(new cScene("Fuzz"));
  std::vector<cRefPtr<cNode>> nodes;
  std::vector<cRefPtr<cIndex>> indices;
  Fuzz::objectsRead(data, size, 6, [&](const cRefPtr<Util::cSerializable>& object) {
    if (auto* node = dynamic_cast<cNode*>(object.get()))
      nodes.emplace_back(node);
    else if (auto* index = dynamic_cast<cIndex*>(object.get()))
      indices.emplace_back(index);
  });
  for (const cRefPtr<cIndex>& index : indices) scene->indices().push_back(index);
  for (const cRefPtr<cNode>& node : nodes) {
    node->parentSet(scene->world());
    node->restore(&renderer);
  }
  scene->update();
  for (const cRefPtr<cIndex>& index : indices) {
    for (const cRefPtr<cNode>& node : nodes) index->nodeAdd(node);
    ask(*index, nodes);
    for (const cRefPtr<cNode>& node : nodes) index->nodeRemove(node.get());
  }
  for (const cRefPtr<cNode>& node : nodes) node->parentSet(nullptr);
  scene->update();
  for (const cRefPtr<cIndex>& index : indices) scene->indexRemove(index);
  return 0;
}
