// Reads up to four objects of a scene file's object stream from arbitrary
// bytes, then uses the nodes among them as the engine does: they join a
// scene, whose update offers them to a visibility and a collision index,
// and rays and spheres go through both indices and to every node read.
#include <cstdint>
#include <vector>

#include "fuzz/support/object_read.h"
#include "scene/core/scene.h"
#include "scene/geometry/index_simple.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"

using namespace Tarnwick;
using namespace Tarnwick::Scene;
using Util::cRefPtr;

namespace {

// Keeps the readable node types in the program.
[[maybe_unused]] const void* const types[] = {&cNodeGeometry::description_, &cNodeCollision::description_,
                                              &cNodePick::description_, &cNodeTrigger::description_};

void ask(cIndexVisibilitySimple& visibility, cIndexCollisionSimple& collision, const std::vector<cRefPtr<cNode>>& nodes) {
  const Base::cVector3<float> from[] = {{0, 0, 10}, {3, -2, 1}, {0.1f, 0.2f, -7}};
  for (const Base::cVector3<float>& o : from) {
    const Base::cRay<float> ray(o, o * -2.0f);
    tRayHit hit;
    hit.t = 1.0f;
    visibility.pick(ray, hit);
    hit.t = 1.0f;
    collision.pick(ray, hit);
    const tSphereQuery sphere{o * 0.1f, 2.0f, false, {0, 0, 0}};
    tSphereContact contact;
    contact.distance = 1.0f;
    visibility.collide(sphere, contact);
    contact.distance = 1.0f;
    collision.collide(sphere, contact);
    for (const cRefPtr<cNode>& node : nodes) {
      hit.t = 1.0f;
      node->pick(ray, hit);
      contact.distance = 1.0f;
      node->collide(Base::cSphere<float>(sphere.centre, sphere.radius), contact);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cRefPtr<cScene> scene(new cScene("Fuzz"));
  cRefPtr<cIndexVisibilitySimple> visibility(new cIndexVisibilitySimple);
  cRefPtr<cIndexCollisionSimple> collision = cIndexCollisionSimple::create("IndexCollision", 0xE0000);
  scene->indices().push_back(visibility);
  scene->indices().push_back(collision);
  std::vector<cRefPtr<cNode>> nodes;
  Fuzz::objectsRead(data, size, 4, [&](const cRefPtr<Util::cSerializable>& object) {
    if (auto* node = dynamic_cast<cNode*>(object.get())) nodes.emplace_back(node);
  });
  for (const cRefPtr<cNode>& node : nodes) {
    if (!node->parent()) node->parentSet(scene->world());
    node->enabledSet(true);
  }
  scene->update();
  ask(*visibility, *collision, nodes);
  for (const cRefPtr<cNode>& node : nodes) node->parentSet(nullptr);
  scene->update();
  ask(*visibility, *collision, nodes);
  return 0;
}
