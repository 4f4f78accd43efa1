// Saved places of a scene.
//
// A snapshot node stands for a saved view: it owns a camera ("Snapshot
// Camera") whose settings and position record the view, a description, a
// marker model ("Snapshot Marker") merged from the support file
// "gizmo_snapshot.vexa", and draws its name with a cross at its position in
// the Front layer. It is what the application's snapshot XML exports hold.
//
// A start point marks a place the viewer may start at or jump to; the
// host's start-point menu lists it when its name is in the application's
// retained start-point list.
#pragma once

#include <string>

#include "scene/core/node_dummy.h"

namespace Tarnwick::Scene {

class cMaterial;
class cNodeCamera;

class cNodeSnapshot : public cNodeDummy {
  TW_COMPONENT(cNodeSnapshot)

 public:
  // The Front render layer.
  static constexpr uint32_t kLayerMask = 0x100;
  static constexpr const char* kGizmoFile = "gizmo_snapshot.vexa";

  enum : int { eAttrSnapshotDescription, eAttrMaterial, eAttrCamera, eAttrRendering };

  // Joins the scene's snapshot registry, makes the material, the camera and
  // the marker as children. A missing or unreadable gizmo file is logged
  // and leaves the marker empty.
  explicit cNodeSnapshot(const char* name = nullptr);
  // Read from a stream, which holds the camera and the marker among the
  // node's children: joins the registry and makes the material only.
  explicit cNodeSnapshot(tStreamMade);
  ~cNodeSnapshot() override;

  // The node part, the description, the material and camera references,
  // rendering.
  Util::cStream& serialize(Util::cStream& stream) override;
  // "NodeSnapshot" with name, description, transform and the camera's
  // fieldOfView, aspect, hither and yon; reading sets the camera's values
  // through its setters in that order.
  TiXmlElement* toXml() override;
  void fromXml(TiXmlElement* element) override;

  uint32_t layerMask() const override { return kLayerMask; }
  // Queues one item at the node's world position once the material has
  // its effect.
  void render(cRenderContext* context, bool fullyInside) override;
  // The name and a cross at the node's screen position, unless the
  // position lies behind the camera or before its near clip depth.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  const std::string& snapshotDescription() const { return snapshotDescription_; }
  void snapshotDescriptionSet(const std::string& description);
  cRefPtr<cMaterial> material() const;
  cRefPtr<cNodeCamera> camera() const;
  void cameraSet(const cRefPtr<cNodeCamera>& camera);
  // Kept and stored only.
  int rendering() const { return rendering_; }
  void renderingSet(int rendering);
  // The name given at construction or read from XML.
  const std::string& snapshotName() const { return snapshotName_; }

  static Util::tAttributeTable attributeTable();

 private:
  std::string snapshotDescription_;
  cRefPtr<cMaterial> material_;
  cRefPtr<cNodeCamera> camera_;
  int32_t rendering_ = 0;
  std::string snapshotName_;
};

class cNodeStartPoint : public cNodeDummy {
  TW_COMPONENT(cNodeStartPoint)

 public:
  enum : int { eAttrShowInMenu };

  // Joins the scene's start-point registry.
  explicit cNodeStartPoint(const char* name = nullptr);
  ~cNodeStartPoint() override;

  // The node part, then showInMenu; saving first sets showInMenu to whether
  // the application's retained start-point list holds the name (without
  // the application's lists it stays as it is).
  Util::cStream& serialize(Util::cStream& stream) override;

  bool showInMenu() const { return showInMenu_; }
  void showInMenuSet(bool show);

  static Util::tAttributeTable attributeTable();

 private:
  bool showInMenu_ = true;
};

}  // namespace Tarnwick::Scene
