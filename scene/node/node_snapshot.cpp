/*
 * Keeps snapshots and start points registered with their scene, stores them, and draws the
 * snapshot's mark on screen. Both kinds join a registry in the constructor and leave it in the
 * destructor. A snapshot made in code builds its camera and marker itself, while one made for a
 * stream gets its camera from serialize. Render queues an item once the material has an effect,
 * and draw then projects the node's origin and paints the name and cross there. The XML methods
 * carry the view's values as text.
 */
#include "scene/node/node_snapshot.h"

#include <tinyxml.h>

#include "scene/core/application_services.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/node_retained.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cColour;
using Base::cMatrix4;
using Base::cVector2;
using Base::cVector3;
using Base::cVector4;

// ---- snapshot nodes ----

tAttributeTable cNodeSnapshot::attributeTable() {
  // The rows stand in the order of the eAttr enum, whose values the setters pass to notify, so
  // keep the two in step. The material has no setter and is read-only by name.
  static const cAttributeTable table{
      attributeDescriptionCreate("snapshotDescription", &cNodeSnapshot::snapshotDescription,
                                 &cNodeSnapshot::snapshotDescriptionSet),
      attributeDescriptionCreate("material", &cNodeSnapshot::material),
      attributeDescriptionCreate("camera", &cNodeSnapshot::camera, &cNodeSnapshot::cameraSet),
      attributeDescriptionCreate("rendering", &cNodeSnapshot::rendering, &cNodeSnapshot::renderingSet),
  };
  return table.entries();
}

cComponentDescription cNodeSnapshot::description_("NodeSnapshot", &cNodeDummy::description_,
                                                  &createInstance<cNodeSnapshot>, &cNodeSnapshot::attributeTable, 0,
                                                  &createStreamMade<cNodeSnapshot>);

// camera_ stays null until serialize fills it. Making a camera and a marker here as well would
// leave the node with two of each once its stored children arrive.
cNodeSnapshot::cNodeSnapshot(tStreamMade) : cNodeDummy(nullptr) {
  if (cScene* joined = scene()) joined->snapshotAdd(this);
  material_ = new cMaterial("Snapshot", "Label");
}

cNodeSnapshot::cNodeSnapshot(const char* name) : cNodeDummy(name) {
  if (cScene* joined = scene()) joined->snapshotAdd(this);
  // The children hold references to this node while it is being made.
  cComponentHold hold(this);
  // Released before the hold, which was declared earlier, so dropping this reference cannot delete
  // the node inside its own constructor.
  const cRefPtr<cNode> self(this);
  material_ = new cMaterial("Snapshot", "Label");
  camera_ = new cNodeCamera("Snapshot Camera");
  camera_->parentSet(self);
  if (name) snapshotName_ = name;

  cRefPtr<cNode> marker(new cNodeDummy("Snapshot Marker"));
  if (const cRefPtr<cFile> file = cFileManager::instance()->open(kGizmoFile, 0, 0)) {
    // The gizmo's merged-scene node goes under the marker.
    cRefPtr<cNodeMergedScene> gizmo;
    if (!cApplicationServices::instance().sceneMerge(file, nullptr, kGizmoFile, &gizmo))
      logError("Could not load gizmo %s\n", kGizmoFile);
    // The merge result only decides the log line; the pointer decides whether there is a model to
    // attach.
    if (gizmo) gizmo->parentSet(marker);
  } else {
    logError("Could not open gizmo %s\n", kGizmoFile);
  }
  marker->parentSet(self);
}

cNodeSnapshot::~cNodeSnapshot() {
  // The registry was given a bare this, so an entry left behind would point at a dead node.
  if (cScene* joined = scene()) joined->snapshotRemove(this);
}

void cNodeSnapshot::snapshotDescriptionSet(const std::string& description) {
  snapshotDescription_ = description;
  notify(&description_, eAttrSnapshotDescription);
}

cRefPtr<cMaterial> cNodeSnapshot::material() const { return material_; }
cRefPtr<cNodeCamera> cNodeSnapshot::camera() const { return camera_; }

void cNodeSnapshot::cameraSet(const cRefPtr<cNodeCamera>& camera) {
  camera_ = camera;
  notify(&description_, eAttrCamera);
}

void cNodeSnapshot::renderingSet(int rendering) {
  rendering_ = rendering;
  notify(&description_, eAttrRendering);
}

cStream& cNodeSnapshot::serialize(cStream& stream) {
  cNode::serialize(stream);
  stream.serialize(snapshotDescription_);
  serializeRef(stream, material_);
  serializeRef(stream, camera_);
  return stream.serialize(rendering_);
}

TiXmlElement* cNodeSnapshot::toXml() {
  auto* element = new TiXmlElement("NodeSnapshot");
  element->SetAttribute("name", name_);
  element->SetAttribute("description", snapshotDescription_);
  element->SetAttribute("transform", toString(transform_));
  // Without a camera the four values are written as 0, so a reader still finds every attribute.
  const float none = 0.0f;
  element->SetAttribute("fieldOfView", toString(camera_ ? camera_->fieldOfView() : none));
  element->SetAttribute("aspect", toString(camera_ ? camera_->aspect() : none));
  element->SetAttribute("hither", toString(camera_ ? camera_->hither() : none));
  element->SetAttribute("yon", toString(camera_ ? camera_->yon() : none));
  return element;
}

void cNodeSnapshot::fromXml(TiXmlElement* element) {
  if (!element) return;
  snapshotName_ = fromString<std::string>(element->Attribute("name"));
  nameSet(snapshotName_);
  snapshotDescription_ = fromString<std::string>(element->Attribute("description"));
  transformSet(fromString<cMatrix4<float>>(element->Attribute("transform")));
  // Name, description and transform are taken even by a node without a camera; just the four
  // camera values need one.
  if (!camera_) return;
  camera_->fieldOfViewSet(fromString<float>(element->Attribute("fieldOfView")));
  camera_->aspectSet(fromString<float>(element->Attribute("aspect")));
  camera_->hitherSet(fromString<float>(element->Attribute("hither")));
  camera_->yonSet(fromString<float>(element->Attribute("yon")));
}

void cNodeSnapshot::render(cRenderContext* context, bool) {
  if (!material_) return;
  // Validation runs only while the effect is missing. If it brings none, the next line queues
  // nothing and a later render tries again.
  if (!material_->effect()) material_->validate(context->renderer());
  if (material_->effect()) context->itemAdd(material_.get(), worldPosition(), this, 0);
}

void cNodeSnapshot::draw(cRenderContext* context, tRenderItem*, unsigned, int) {
  Renderer::cRenderer* renderer = context->renderer();
  cVector4<float> clip;
  // The depth is tested on the clip vector because projectObject below returns only x and y, which
  // cannot tell a point behind the camera from one before it.
  renderer->transformWorld(clip, worldPosition());
  // Behind the eye, or nearer than the depth the projection maps to 0.
  if (clip.z < 0.0f) return;

  // Must precede projectObject, which maps the object-space origin through this transform.
  renderer->worldSet(worldTransform_, 0);
  cVector2<float> screen;
  renderer->projectObject(screen, cVector3<float>(0.0f, 0.0f, 0.0f));
  const float sx = screen.x, sy = screen.y;
  // Colours in storage order: blue, green, red, alpha.
  renderer->textDrawScreen(cVector2<float>(sx + 6.0f, sy + 4.0f), 1.0f, cColour(0, 0, 0, 1), name());
  // Drawn over the dark copy, which sits one unit off as a shadow. With the origin at (100, 200)
  // the copy goes to (106, 204) and the red name to (105, 205).
  renderer->textDrawScreen(cVector2<float>(sx + 5.0f, sy + 5.0f), 1.0f, cColour(40, 40, 240, 255), name());
  const cColour cross(40, 240, 240, 255);
  // For an origin at (100, 200) the two yellow strokes run from x 90 to 110 and from y 190 to 210.
  renderer->lineDrawScreen(cVector2<float>(sx - 10.0f, sy), cVector2<float>(sx + 10.0f, sy), cross);
  renderer->lineDrawScreen(cVector2<float>(sx, sy - 10.0f), cVector2<float>(sx, sy + 10.0f), cross);
}

// ---- start points ----


tAttributeTable cNodeStartPoint::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate<1>("showInMenu", &cNodeStartPoint::showInMenu, &cNodeStartPoint::showInMenuSet),
  };
  return table.entries();
}

cComponentDescription cNodeStartPoint::description_("NodeStartPoint", &cNodeDummy::description_,
                                                    &createInstance<cNodeStartPoint>,
                                                    &cNodeStartPoint::attributeTable);

cNodeStartPoint::cNodeStartPoint(const char* name) : cNodeDummy(name) {
  if (cScene* joined = scene()) joined->startPointAdd(this);
}

cNodeStartPoint::~cNodeStartPoint() {
  if (cScene* joined = scene()) joined->startPointRemove(this);
}

void cNodeStartPoint::showInMenuSet(bool show) {
  showInMenu_ = show;
  notify(&description_, eAttrShowInMenu);
}

cStream& cNodeStartPoint::serialize(cStream& stream) {
  if (stream.isSaving()) {
    // The flag is written directly, so this refresh sends no notification. Loading skips it and
    // takes the stored flag.
    if (cNodeRetained* lists = cApplicationServices::instance().retainedLists())
      showInMenu_ = lists->listsStartPoint(name());
  }
  cNode::serialize(stream);
  return stream.serialize(showInMenu_);
}

}  // namespace Tarnwick::Scene
