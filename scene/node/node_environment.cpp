/*
 * Renders the scene around a centre into a cube texture and shows it on a box around the node.
 * Activation first lists the nodes to leave out, then captures; for each item the views offer, the
 * map filter looks its node up in that list. The list is rebuilt only on activation, so a capture
 * called by itself works with the previous one. Between captures, an active node adds one item per
 * render and draws its box with the material that samples the texture. The console command finds
 * or makes the node, centres it on the view's camera and switches it.
 */
#include "scene/node/node_environment.h"

#include "scene/core/application_services.h"
#include "scene/core/notifying_setter.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/node/node_debug.h"
#include "scene/node/node_label.h"
#include "scene/node/node_surroundings.h"
#include "scene/node/user_interface.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cBounds3;
using Base::cMatrix4;
using Base::cVector3;

// ---- filters ----

void cEnvironmentFilterMap::filter(cRenderContext* context, tRenderItem* item) {
  // An item without a node is kept: null never enters the set of excluded nodes.
  if (!owner_->excluded(item->node)) context->itemStore(*item);
}

void cEnvironmentFilterScene::filter(cRenderContext* context, tRenderItem* item) {
  // The null test comes first because highlight() is called through the pointer. An item without a
  // node is dropped here, while the map filter keeps it.
  if ((item->node && item->node->highlight()) || owner_->excluded(item->node)) context->itemStore(*item);
}

// ---- the node ----

tAttributeTable cNodeEnvironment::attributeTable() {
  // The target has a getter and no setter, so it can be read but not set through its attribute.
  static const cAttributeTable table{
      attributeDescriptionCreate("material", &cNodeEnvironment::material, &cNodeEnvironment::materialSet),
      attributeDescriptionCreate("texture", &cNodeEnvironment::texture, &cNodeEnvironment::textureSet),
      attributeDescriptionCreate("camera", &cNodeEnvironment::camera, &cNodeEnvironment::cameraSet),
      attributeDescriptionCreate<1>("centre", &cNodeEnvironment::centre, &cNodeEnvironment::centreSet),
      attributeDescriptionCreate<1>("active", &cNodeEnvironment::active, &cNodeEnvironment::activeSet),
      attributeDescriptionCreate("target", &cNodeEnvironment::target),
  };
  return table.entries();
}

cComponentDescription cNodeEnvironment::description_("Environment", &cNode::description_,
                                                     &createInstance<cNodeEnvironment>,
                                                     &cNodeEnvironment::attributeTable);

cNodeEnvironment::cNodeEnvironment(const char* name)
    : cNode(name), material_(new cMaterial("EnvironmentMap", "EnvironmentMap")), texture_(new cTexture("Environment")) {
  enabledSet(true);
  flags_ |= eFlagBoundsChanged;
  bounds_ = cBounds3<float>({-kExtent, -kExtent, -kExtent}, {kExtent, kExtent, kExtent});
  texture_->formatSet(kTextureKind, kTexturePixelFormat, kTextureSize, kTextureSize, kTextureFlags);
  // The material's map and texture_ refer to the same texture object, so what a capture renders is
  // what the box shows.
  if (cRefPtr<cValue> map = material_->attributeCreate("ColourMap", kValueRef))
    map->set(cRefPtr<cRefCount>(texture_));
}

cNodeEnvironment::~cNodeEnvironment() = default;

cRefPtr<cMaterial> cNodeEnvironment::material() const { return material_; }
cRefPtr<cTexture> cNodeEnvironment::texture() const { return texture_; }
cRefPtr<cNodeCamera> cNodeEnvironment::camera() const { return camera_; }
cRefPtr<cNode> cNodeEnvironment::centre() const { return centre_; }

TW_NOTIFYING_SETTER(cNodeEnvironment, materialSet, const cRefPtr<cMaterial>&, material_, eAttrMaterial)
TW_NOTIFYING_SETTER(cNodeEnvironment, textureSet, const cRefPtr<cTexture>&, texture_, eAttrTexture)
TW_NOTIFYING_SETTER(cNodeEnvironment, cameraSet, const cRefPtr<cNodeCamera>&, camera_, eAttrCamera)
TW_NOTIFYING_SETTER(cNodeEnvironment, centreSet, const cRefPtr<cNode>&, centre_, eAttrCentre)

cStream& cNodeEnvironment::serialize(cStream& stream) {
  // The order of these calls is the stored layout, and reading goes through the same calls. Moving
  // one, or adding one in between, makes existing data unreadable.
  cNode::serialize(stream);
  serializeRef(stream, camera_);
  serializeRef(stream, centre_);
  stream.serialize(active_);
  // What the capture leaves out is held, not stored: an ancestor among it
  // would hold the node in turn.
  return serializeHeld(stream, extraExcluded_);
}

void cNodeEnvironment::invalidate(Renderer::cRenderer* renderer) {
  // The target comes from the texture's buffer. As long as target_ is set, capture does not ask
  // for another, so it has to be emptied here for a fresh one to be fetched.
  target_.reset();
  cNode::invalidate(renderer);
}

void cNodeEnvironment::render(cRenderContext* context, bool) {
  if (!active_ || !material_) return;
  Renderer::cRenderer* renderer = context->renderer();
  // The graphics resources are made at first use. A missing texture does not stop the item, but a
  // material that has no effect even after validation adds none.
  if (texture_ && !texture_->buffer()) texture_->validate(renderer);
  if (!material_->effect()) material_->validate(renderer);
  if (material_->effect()) context->itemAddDistance(material_.get(), kDistance, this, 0);
}

void cNodeEnvironment::draw(cRenderContext* context, tRenderItem*, unsigned, int pass) {
  Renderer::cRenderer* renderer = context->renderer();
  // The box is given in the node's own frame: a side of 200 before the world transform, which
  // moves, turns and scales it.
  renderer->worldSet(worldTransform_, 0);
  renderer->boxDraw(cBounds3<float>({-kBoxHalf, -kBoxHalf, -kBoxHalf}, {kBoxHalf, kBoxHalf, kBoxHalf}), pass);
}

void cNodeEnvironment::activeSet(bool active) {
  if (!active) {
    // The views keep no item collector of their own: there is nothing to
    // hand back to them.
    active_ = false;
    return;
  }
  // The order matters: the filter reads the set during the capture, so the set is filled first,
  // and render must find the node inactive while the faces are drawn.
  excludedGather();
  active_ = false;
  capture();
  // Reached also when the capture logged an error and returned; the box is then drawn with
  // whatever the texture holds.
  active_ = true;
}

void cNodeEnvironment::excludedGather() {
  // The set holds plain pointers that are compared and not followed, so it keeps no node alive.
  // Without a current scene it receives only the extra nodes.
  excluded_.clear();
  if (cScene* scene = cScene::current()) {
    for (const cRefPtr<cNode>& node : scene->nodes()) {
      cNode* n = node.get();
      // The casts match derived classes too, and this node is itself among those left out when the
      // scene lists it.
      if (dynamic_cast<cNodeUserInterface*>(n) || dynamic_cast<cNodeHandles*>(n) || dynamic_cast<cNodeLabel*>(n) ||
          dynamic_cast<cNodeGrid*>(n) || dynamic_cast<cNodeEnvironment*>(n))
        excluded_.insert(n);
    }
  }
  for (const cRefPtr<cNode>& node : extraExcluded_)
    if (node) excluded_.insert(node.get());
}

const std::vector<cNodeEnvironment::tFace>& cNodeEnvironment::faces() {
  static const std::vector<tFace> table = [] {
    constexpr float kPi = 3.14159265358979f;
    const cVector3<float> x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // A half turn about z takes (x, y, z) to (-x, -y, z). Standing on the left it acts first,
    // before the turn towards the face. For flag 6 the half turn about y follows and gives (x, -y,
    // -z). The two faces turned about x do without it.
    const cMatrix4<float> turnedOver = Base::matrixFromAxisAngle(kPi, z);
    return std::vector<tFace>{
        {2, turnedOver * Base::matrixFromAxisAngle(-kPi / 2, y)},
        {1, turnedOver * Base::matrixFromAxisAngle(kPi / 2, y)},
        {4, Base::matrixFromAxisAngle(kPi / 2, x)},
        {3, Base::matrixFromAxisAngle(-kPi / 2, x)},
        {6, turnedOver * Base::matrixFromAxisAngle(kPi, y)},
        {5, turnedOver},
    };
  }();
  return table;
}

void cNodeEnvironment::capture() {
  // A missing view leaves renderer and camera null, so one test below covers a missing view,
  // renderer or camera.
  cView* view = cApplicationServices::instance().currentView();
  Renderer::cRenderer* renderer = view ? view->renderer() : nullptr;
  const cRefPtr<cNodeCamera> viewCamera = view ? view->camera() : nullptr;
  if (!renderer || !viewCamera) {
    logError("Environment %s: no current view with a camera to capture with\n", name());
    return;
  }
  if (!centre_) {
    logError("Environment %s: no centre to capture from\n", name());
    return;
  }

  if (!camera_) {
    // Made at the first capture that gets this far and kept for later ones; a camera set from
    // outside is used instead.
    cameraSet(cRefPtr<cNodeCamera>(new cNodeCamera("Environment-Camera")));
    camera_->parentSet(cRefPtr<cNode>(this));
  }
  // Validation comes before the target is fetched, because the target is taken from the texture's
  // buffer. A target already held is used again.
  if (material_) material_->validate(renderer);
  if (texture_) texture_->validate(renderer);
  if (texture_ && texture_->buffer() && !target_) target_ = texture_->buffer()->image();
  if (!target_) {
    // Said at the first failure and then at each power of two: a scene may
    // ask for a capture at every update.
    if (logThinned(++targetFailures_))
      logError("Could not get a target for the environment texture\n");
    return;
  }

  // The render may drop the last outside reference to anything it reaches.
  const cRefPtr<cNodeCamera> camera = camera_;
  const cRefPtr<Renderer::cTarget> target = target_;
  // Only the centre's position counts: turning the centre does not turn the map.
  const cVector3<float> c = centre_->worldPosition();
  const cMatrix4<float> placing = cMatrix4<float>::translation(c.x, c.y, c.z);
  for (const tFace& face : faces()) {
    camera->hitherSet(viewCamera->hither());
    camera->yonSet(viewCamera->yon());
    // A quarter turn, pi / 2, with aspect 1: at distance d the view covers a square of side 2d, so
    // the six views meet at their edges without gaps or overlap. These settings are renewed for
    // each face, since the camera can be shared or changed from outside.
    camera->fieldOfViewSet(1.5707963f);
    camera->aspectSet(1.0f);
    // The camera sits at the centre whatever the node's own placing.
    const cMatrix4<float> world = face.orientation * placing;
    // The orientation acts first and the translation after it, so the camera turns on the spot and
    // then moves to the centre. An unchanged transform is not set again.
    if (world != camera->worldTransform()) camera->worldTransformSet(world);
    camera->worldTransformUpdate(Base::tTime(0));
    view->renderWithCamera(camera, target, face.passFlags, &mapFilter_);
  }
}

// ---- the command ----

namespace {

void sceneEnvironmentCommand(cRefPtr<cContext>& context, cEvent*) {
  bool active = true;
  if (context) {
    const cRefPtr<cValue> argument = context->argument(0);
    bool given = true;
    // A void argument, or one that cannot be read as a bool, leaves the default of true.
    if (argument && argument->typeId() != kValueVoid && argument->get(given)) active = given;
  }
  cScene* scene = cScene::current();
  cView* view = cApplicationServices::instance().currentView();
  if (!scene || !view) {
    if (context) context->errorSet(scene ? "No current view" : "No current scene");
    return;
  }
  // The scene's environment is an environment node: the one named
  // "Environment", else the first there is. A node of that name of any
  // other kind is not taken for it, and no second one is made.
  const cRefPtr<cNode> named = scene->componentFind("Environment");
  // The cast gives null both for no node of that name and for a node of another kind, and either
  // way the search below runs.
  cRefPtr<cNodeEnvironment> environment(dynamic_cast<cNodeEnvironment*>(named.get()));
  if (!environment) {
    for (const cRefPtr<cNode>& node : scene->nodes())
      if (auto* found = dynamic_cast<cNodeEnvironment*>(node.get())) {
        environment = found;
        break;
      }
  }
  if (!environment) environment = new cNodeEnvironment("Environment");
  // Taken out of the world, it is shown in it again.
  if (!environment->parentPointer()) environment->parentSet(scene->world());
  // The centre has to be set before activation, since a capture without one stops with an error.
  // With false the node is still found or made and centred; only the capture is left out.
  environment->centreSet(view->camera());
  environment->activeSet(active);
}

}  // namespace

cActionBuiltin* commandSceneEnvironment() {
  static cActionBuiltin command("sceneenvironment", "Capture scene into environment map", &sceneEnvironmentCommand);
  return &command;
}

}  // namespace Tarnwick::Scene
