// Editable nodes: grouping nodes that stand for one object of the editing
// layers. An editable remembers the scene file its content is merged from,
// belongs to one layer whose colour and transparency it applies to the
// materials of its geometry, follows the layer's enabled state, becomes the
// application's selection when its geometry is picked, and is written to and
// read from the layers' XML as an "Editable" element.
//
// Nothing of this is stored with the scene: editables come back from the
// layers' XML.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scene/core/node_dummy.h"
#include "util/event/member_action.h"
#include "util/math/colour.h"

namespace Tarnwick::Scene {

class cLayer;
class cNodeContactPoint;
class cNodeGeometry;
class cNodePick;

class cNodeEditable : public cNodeDummy {
  TW_COMPONENT(cNodeEditable)

 public:
  // Attribute numbers within the "NodeEditable" description.
  enum : int { eAttrStick, eAttrViewstick, eAttrGizmoScale, eAttrLayer };

  explicit cNodeEditable(const char* name = nullptr, const char* file = nullptr);
  // Leaves its layer and the scene's list of editables.
  ~cNodeEditable() override;

  // The node as a dummy stores it; the layer is not stored, but a trace
  // hears it, since a layer can hold what holds this node.
  Util::cStream& serialize(Util::cStream& stream) override;

  // Follows the layer's enabled state, one frame at a time.
  void updateBegin(Base::tTime previous) override;
  // A new "Editable" element (the caller owns it): name, file, gizmo scale,
  // transform and the bounds of the geometry below, in this node's frame.
  TiXmlElement* toXml() override;
  // Reads name, file, gizmo scale and transform, then merges the file's
  // scene below this node (trying the part of the name from "Objects/" when
  // the whole name cannot be opened) and prepares it for editing. Null is
  // ignored; a file that opens under neither name merges nothing.
  void fromXml(TiXmlElement* element) override;

  // Leaves the old layer, joins the new one and takes its tint.
  void layerSet(const cRefPtr<cLayer>& layer);
  cRefPtr<cLayer> layer() const;
  // Styles every material of the collected geometry: TransparentColoured,
  // Transparent, Coloured or None, with forceOpacity = 1 - transparency and
  // forceColour = the colour's red, green and blue over 255, alpha 1.
  void layerStyleApply(bool enableColour, Base::cColour colour, float transparency);
  // Lists the contact points and geometry nodes of the subtree of `node`,
  // after what is listed already.
  void collect(const cRefPtr<cNode>& node);
  // Gives every geometry and grouping child a pick node, collects, and
  // moves the content so that its contact points, lowered by their radii,
  // meet at this node's origin.
  void editSetup();

  const std::string& file() const { return file_; }
  bool stick() const { return stick_; }
  void stickSet(bool on);
  bool viewstick() const { return viewstick_; }
  void viewstickSet(bool on);
  float gizmoScale() const { return gizmoScale_; }
  void gizmoScaleSet(float scale);

  const std::vector<cRefPtr<cNodeContactPoint>>& contactPoints() const { return contactPoints_; }
  const std::vector<cRefPtr<cNodePick>>& picks() const { return picks_; }
  const std::vector<cRefPtr<cNodeGeometry>>& geometryNodes() const { return geometryNodes_; }

  static Util::tAttributeTable attributeTable();

 private:
  using tAction = Util::cActionMember<cNodeEditable>;
  // One pick node's subscription of one of this node's handlers.
  struct tSubscription {
    Util::cEvent* event;
    std::unique_ptr<tAction> action;
  };

  // A pick of the geometry: the editable becomes the selection unless its
  // layer is locked.
  void picked(cRefPtr<Util::cContext>& context, Util::cEvent* from);
  void collisionOn(cRefPtr<Util::cContext>&, Util::cEvent*) {}
  void collisionOff(cRefPtr<Util::cContext>&, Util::cEvent*) {}
  void subscribe(Util::cEvent* event, tAction::tMethod method);

  std::vector<cRefPtr<cNodeContactPoint>> contactPoints_;
  std::vector<cRefPtr<cNodePick>> picks_;
  std::vector<cRefPtr<cNodeGeometry>> geometryNodes_;
  std::string file_;
  bool stick_ = false;
  bool viewstick_ = false;
  float gizmoScale_ = 1.0f;
  cRefPtr<cLayer> layer_;
  std::vector<tSubscription> subscriptions_;
};

}  // namespace Tarnwick::Scene
