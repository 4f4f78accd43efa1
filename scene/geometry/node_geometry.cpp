#include "scene/geometry/node_geometry.h"

#include <cmath>

#include "scene/render/render_context.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/value/value_types.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector3;

tAttributeTable cNodeGeometry::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("forcedMaterial", &cNodeGeometry::forcedMaterial,
                                 &cNodeGeometry::forcedMaterialSet),
  };
  return table.entries();
}

cComponentDescription cNodeGeometry::description_("Geometry", &cNode::description_, &createInstance<cNodeGeometry>,
                                                  &cNodeGeometry::attributeTable);

// Every geometry node's cut faces can be filled.
static constexpr uint32_t kClipFill = 1u << Renderer::kLayerClipFill;

cNodeGeometry::cNodeGeometry(const char* name) : cNode(name) { cSceneComponent::enabledSet(true); }

cNodeGeometry::~cNodeGeometry() = default;

void cNodeGeometry::forcedMaterialSet(const cRefPtr<cMaterial>& material) {
  forcedMaterial_ = material;
  notify(&description_, eAttrForcedMaterial);
}

uint32_t cNodeGeometry::layerMask() const {
  uint32_t mask = 0;
  for (const tGeometryPart& part : parts_)
    if (part.material) mask |= part.material->layerMask() | kClipFill;
  return mask;
}

void cNodeGeometry::updateOwned(Base::tTime) {
  for (const tGeometryPart& part : parts_)
    if (part.material) part.material->update();
}

void cNodeGeometry::partsSet(const std::vector<tGeometryPart>& parts) {
  if (&parts != &parts_) parts_ = parts;
  Base::cBounds3<float> bounds;
  for (const tGeometryPart& part : parts_)
    if (part.mesh) bounds.extend(part.mesh->bounds());
  bounds_ = bounds;
  // Flagged first, so that the preparation brings the world bounds up to
  // date with the new box.
  flags_ |= eFlagContentsChanged | eFlagBoundsChanged;
  // A tree of the old triangles would answer for meshes the node no longer
  // shows: the next query builds one over the new parts.
  tree_.reset();
  prepare();
}

void cNodeGeometry::prepare() {
  if (parent_) parent_->worldTransformUpdateUp();
  worldTransformUpdate(Base::tTime(0));
  worldTransformUpdateDown();
  worldBoundsUpdate(Base::tTime(0));
  cachedBounds_ = bounds_;
  for (const tGeometryPart& part : parts_) {
    cMesh* mesh = part.mesh.get();
    if (!mesh) continue;
    // A shared mesh keeps the box of the first node prepared with it.
    if (!mesh->referenceBoundsTaken()) {
      mesh->referenceBoundsSet(bounds_);
      mesh->referenceBoundsTakenSet(true);
    }
    mesh->instancedSet(false);
  }
}

// --- drawing --------------------------------------------------------------------------------

void cNodeGeometry::render(cRenderContext* context, bool) {
  if (!enabled_ || !context) return;
  if (firstRender_ == -1.0f) {
    firstRender_ = 0.0f;
    prepare();
  }
  cMaterial* chosen = context->overrideMaterial();
  if (!chosen) chosen = forcedMaterial_.get();
  for (size_t i = 0; i < parts_.size(); ++i) {
    const tGeometryPart& part = parts_[i];
    cMaterial* material = chosen ? chosen : part.material.get();
    // A part that a file left without a mesh or a material shows nothing.
    if (!part.mesh || !material) continue;
    part.mesh->submit(context, this, int(i), material);
  }
}

void cNodeGeometry::draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) {
  Renderer::cRenderer* renderer = context ? context->renderer() : nullptr;
  if (!renderer || !item || item->extra < 0 || size_t(item->extra) >= parts_.size()) return;
  cMesh* mesh = parts_[size_t(item->extra)].mesh.get();
  if (!mesh) return;
  renderer->passBegin(pass);
  renderer->worldSet(worldTransform_, 0);
  renderer->timeSet(animationTime());
  mesh->draw(context, item, layerBit, pass);
  renderer->passEnd(pass);
}

// --- queries --------------------------------------------------------------------------------

bool cNodeGeometry::worldInverse(cMatrix4<float>& inverse) const {
  const float det = worldTransform_.determinant();
  if (det == 0.0f || !std::isfinite(det)) return false;
  inverse = worldTransform_.inverse();
  return true;
}

void cNodeGeometry::triangleTreeBuild() {
  tree_ = std::make_unique<cTriangleTree>();
  tree_->reset();
  for (const tGeometryPart& part : parts_) {
    const cMesh* mesh = part.mesh.get();
    if (!mesh) continue;
    const uint32_t s = mesh->streamFind(Renderer::kVertexPosition);
    if (s >= mesh->streamCount()) continue;
    // Only positions stored with the mesh as three floats can be read here;
    // a skin's dynamic target lives in the renderer's buffer alone.
    if (mesh->streams()[s].dynamic || mesh->streams()[s].type != kValueVector3f) continue;
    const auto* p = reinterpret_cast<const cVector3<float>*>(mesh->streamData(s));
    const uint32_t n = mesh->vertexCount();
    for (const tFace& face : mesh->faces()) {
      const uint32_t a = face.indices[0], b = face.indices[1], c = face.indices[2];
      if (a >= n || b >= n || c >= n) continue;
      tree_->triangleAdd(p[a], p[b], p[c], this);
    }
  }
  tree_->build();
}

bool cNodeGeometry::pick(const Base::cRay<float>& ray, tRayHit& hit) {
  if (parts_.empty() || !enabled_) return false;
  cMatrix4<float> inverse;
  if (!worldInverse(inverse)) return false;
  const Base::cRay<float> local = ray * inverse;
  if (!tree_) triangleTreeBuild();
  return tree_->root() && tree_->rayIntersect(tree_->root(), local, hit, 0.0f, hit.t);
}

bool cNodeGeometry::collide(const Base::cSphere<float>& sphere, tSphereContact& contact) {
  if (parts_.empty() || !enabled_) return false;
  if (!worldBounds_.intersectsSphere(sphere.centre, sphere.radius)) return false;
  cMatrix4<float> inverse;
  if (!worldInverse(inverse)) return false;
  // The radius is measured along x: exact for the rigid and uniformly
  // scaled transforms nodes carry. No direction test applies to a node.
  tSphereQuery local;
  local.centre = transformPoint(sphere.centre, inverse);
  const cVector3<float> rim = transformPoint(sphere.centre + cVector3<float>(sphere.radius, 0, 0), inverse) - local.centre;
  local.radius = std::sqrt(dot(rim, rim));
  local.directional = false;
  if (!tree_) triangleTreeBuild();
  // The tree answers true only when it replaced the contact: a contact that
  // another node reported stays as it is, in world space.
  if (!tree_->sphereCollide(local, contact)) return false;
  // Normals go through the transpose of the inverse; renormalised, since a
  // scaled node would stretch them.
  const float* e = inverse.m;
  const cVector3<float> n = contact.normal;
  cVector3<float> normal(n.x * e[0] + n.y * e[1] + n.z * e[2], n.x * e[4] + n.y * e[5] + n.z * e[6],
                         n.x * e[8] + n.y * e[9] + n.z * e[10]);
  const float length = std::sqrt(dot(normal, normal));
  if (length > 0.0f) normal = normal * (1.0f / length);
  contact.normal = normal;
  contact.point = transformPoint(contact.point, worldTransform_);
  return true;
}

// --- stream ---------------------------------------------------------------------------------

cStream& cNodeGeometry::serialize(cStream& stream) {
  if (stream.isSaving()) bounds_ = cachedBounds_;
  cNode::serialize(stream);
  serializeRef(stream, forcedMaterial_);
  if (!stream.isLoading()) {
    stream.countWrite(int(parts_.size()));
    for (tGeometryPart& part : parts_) {
      serializeRef(stream, part.mesh);
      serializeRef(stream, part.material);
    }
    stream.blockEnd();
    return stream;
  }
  std::vector<tGeometryPart> parts(size_t(stream.countRead()));
  for (tGeometryPart& part : parts) {
    serializeRef(stream, part.mesh);
    serializeRef(stream, part.material);
  }
  stream.blockEnd();
  partsSet(parts);
  return stream;
}

}  // namespace Tarnwick::Scene
