/*
 * Keeps meshes with their bone palettes, checks the palettes against the node's bones, and hands
 * the meshes to the renderer. Setting parts or bones runs partsCheck, whose verdict for each part
 * partSkinned then reports. render queues a part under its index, and draw looks the mesh up again
 * by the index in the item. Loading reads bones straight into the node and passes the parts
 * through partsSet at the very end.
 */
#include "scene/geometry/node_skin.h"

#include "scene/render/render_context.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value_vector.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeSkin::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("forcedMaterial", &cNodeSkin::forcedMaterial, &cNodeSkin::forcedMaterialSet),
  };
  return table.entries();
}

cComponentDescription cNodeSkin::description_("Skin", &cNode::description_, &createInstance<cNodeSkin>,
                                              &cNodeSkin::attributeTable);

cNodeSkin::cNodeSkin(const char* name) : cNode(name) { cSceneComponent::enabledSet(true); }

cNodeSkin::~cNodeSkin() = default;

void cNodeSkin::forcedMaterialSet(const cRefPtr<cMaterial>& material) {
  forcedMaterial_ = material;
  notify(&description_, eAttrForcedMaterial);
}

float cNodeSkin::valueArrayFloat(size_t j) const {
  float value = 0.0f;
  if (j >= weights_.size() || !weights_[j] || !weights_[j]->get(value)) return 0.0f;
  return value;
}

void cNodeSkin::updateOwned(Base::tTime) {
  for (const tSkinPart& part : parts_)
    if (part.material) part.material->update();
}

void cNodeSkin::partsSet(const std::vector<tSkinPart>& parts) {
  if (&parts != &parts_) parts_ = parts;
  // Unlike a geometry node, a skin leaves the meshes' instancing boxes
  // alone: skinned meshes are never repeated.
  Base::cBounds3<float> bounds;
  for (const tSkinPart& part : parts_)
    if (part.mesh) bounds.extend(part.mesh->bounds());
  bounds_ = bounds;
  flags_ |= eFlagContentsChanged | eFlagBoundsChanged;
  partsCheck();
}

void cNodeSkin::bonesSet(const std::vector<tSkinBone>& bones) {
  bones_ = bones;
  // The bone count decides which palettes fit: going from 8 bones to 5 makes a palette entry of 6
  // invalid, so the old verdicts cannot stand.
  partsCheck();
}

// What a mesh or a file gives is checked once here rather than at every
// draw: a channel or a binding that would read or write past the streams is
// named in the log, and drawing leaves it out.
void cNodeSkin::partsCheck() {
  // Every part starts as unskinned, so each continue below leaves that verdict in place.
  skinned_.assign(parts_.size(), false);
  for (size_t p = 0; p < parts_.size(); ++p) {
    const tSkinPart& part = parts_[p];
    const cMesh* mesh = part.mesh.get();
    if (!mesh) continue;
    // An unusable channel is only reported here: it does not change the part's skinning verdict.
    for (size_t c = 0; c < mesh->morphChannels().size(); ++c)
      if (!mesh->morphChannelUsable(mesh->morphChannels()[c]))
        logError("Skin '%s': part %zu: morph channel %zu of mesh '%s' cannot be blended; it is skipped\n",
                 name_.c_str(), p, c, mesh->name());
    const tSkinBinding& skin = mesh->skinBinding();
    // No pairs at all means there is nothing to skin, which is no error and is not logged.
    if (skin.positionPairs.empty() && skin.normalPairs.empty()) continue;
    if (!mesh->skinBindingUsable()) {
      logError("Skin '%s': part %zu: the skin binding of mesh '%s' names streams it cannot skin\n", name_.c_str(),
               p, mesh->name());
      continue;
    }
    bool fits = true;
    // A vertex names a palette entry and the entry names a bone, so both steps are checked. With 8
    // bones and the palette {4, 7} both entries pass, and the vertices may then use only indices 0
    // and 1.
    for (uint32_t b : part.boneIndices) {
      if (b >= bones_.size()) {
        logError("Skin '%s': part %zu: bone %u of %zu\n", name_.c_str(), p, b, bones_.size());
        fits = false;
        break;
      }
    }
    if (fits && !mesh->skinIndicesBelow(part.boneIndices.size())) {
      logError("Skin '%s': part %zu: mesh '%s' uses bones beyond its palette of %zu\n", name_.c_str(), p,
               mesh->name(), part.boneIndices.size());
      fits = false;
    }
    skinned_[p] = fits;
  }
}

// --- drawing --------------------------------------------------------------------------------

void cNodeSkin::render(cRenderContext* context, bool) {
  if (!context) return;
  cMaterial* chosen = context->overrideMaterial();
  if (!chosen) chosen = forcedMaterial_.get();
  for (size_t i = 0; i < parts_.size(); ++i) {
    const tSkinPart& part = parts_[i];
    cMaterial* material = chosen ? chosen : part.material.get();
    if (!part.mesh || !material) continue;
    part.mesh->submit(context, this, int(i), material);
  }
}

void cNodeSkin::draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) {
  Renderer::cRenderer* renderer = context ? context->renderer() : nullptr;
  // The part list may have been replaced by a shorter one since the item was queued, so the index
  // is checked against the present size.
  if (!renderer || !item || item->extra < 0 || size_t(item->extra) >= parts_.size()) return;
  cMesh* mesh = parts_[size_t(item->extra)].mesh.get();
  if (!mesh) return;
  // Bone matrices already carry the vertices into the world, and the node's transform on top would
  // move them twice. Having bones decides this for the whole node, not part by part.
  if (!bones_.empty()) {
    renderer->worldReset();
  } else {
    renderer->worldSet(worldTransform_, 0);
  }
  renderer->timeSet(animationTime());
  mesh->draw(context, item, layerBit, pass);
}

// --- stream ---------------------------------------------------------------------------------

namespace {

// Writes or reads a count, the values and a block end. A stored count of 100000 reserves only 4096
// entries, and push_back grows the list from there.
void serializeUIntList(cStream& stream, std::vector<uint32_t>& list) {
  if (stream.isLoading()) {
    list.clear();
    const int count = stream.countRead();
    // The count comes from the file: grow as the values really arrive.
    list.reserve(size_t(std::min(count, 4096)));
    for (int i = 0; i < count; ++i) {
      uint32_t v = 0;
      stream.serialize(v);
      list.push_back(v);
    }
  } else {
    stream.countWrite(int(list.size()));
    for (uint32_t& v : list) stream.serialize(v);
  }
  stream.blockEnd();
}

}  // namespace

cStream& cNodeSkin::serialize(cStream& stream) {
  cNode::serialize(stream);
  serializeRef(stream, forcedMaterial_);
  const bool loading = stream.isLoading();

  std::vector<tSkinPart> loaded;
  // Saving works on the node's own list; loading fills a local one, so parts_ stays as it was
  // until partsSet.
  std::vector<tSkinPart>& parts = loading ? loaded : parts_;
  const int partCount = loading ? stream.countRead() : int(parts.size());
  if (!loading) stream.countWrite(partCount);
  for (int i = 0; i < partCount; ++i) {
    if (loading) loaded.emplace_back();
    // Taken after the list has grown, since growing can move the elements.
    tSkinPart& part = parts[size_t(i)];
    serializeRef(stream, part.mesh);
    serializeRef(stream, part.material);
    serializeUIntList(stream, part.boneIndices);
    serializeUIntList(stream, part.auxIndices);
    stream.serialize(part.auxValue);
  }
  stream.blockEnd();

  const int boneCount = loading ? stream.countRead() : int(bones_.size());
  if (loading) {
    bones_.clear();
  } else {
    stream.countWrite(boneCount);
  }
  for (int i = 0; i < boneCount; ++i) {
    if (loading) bones_.emplace_back();  // identity offset until read
    tSkinBone& bone = bones_[size_t(i)];
    serializeRef(stream, bone.bone);
    stream.serialize(bone.offset);
  }
  stream.blockEnd();

  serializeValueVector(stream, weights_);
  // Must come after the bones are read: partsCheck compares each palette with bones_, and would
  // otherwise judge the parts by an incomplete list.
  if (loading) partsSet(loaded);
  return stream;
}

}  // namespace Tarnwick::Scene
