// Editing layers: named, scene-level groups of editable nodes with a colour
// that can tint their members, lock and label switches, a time range and a
// free description. Layers form a tree (a folder holds child layers), are
// stored with the scene, and export and import themselves, their members and
// their child layers as one "Layer" XML element.
//
// A layer lists its members as plain pointers: each member holds the layer
// and leaves its list when it goes or changes layer.
#pragma once

#include <string>
#include <vector>

#include "scene/core/scene_component.h"
#include "util/math/colour.h"

namespace Tarnwick::Scene {

class cNodeEditable;

class cLayer : public cSceneComponent {
  TW_COMPONENT(cLayer)

 public:
  // Attribute numbers within the "Layer" description.
  enum : int {
    eAttrFolder, eAttrLayerDescription, eAttrLocked, eAttrShowLabels, eAttrEnableColour, eAttrColour,
    eAttrTransparency, eAttrModified, eAttrLocalTimeLow, eAttrLocalTimeHigh, eAttrExpanded, eAttrActive,
  };

  explicit cLayer(const char* name = nullptr, bool folder = false);
  // Child layers lose their parent; members are left alone.
  ~cLayer() override;

  // The scene-component part, then the attributes in table order; children,
  // extras, members and the parent are not stored (a trace hears the
  // children and the extras).
  Util::cStream& serialize(Util::cStream& stream) override;
  // A new "Layer" element (the caller owns it): the attributes (only the
  // folder's own for a folder), then the extras, the members and the child
  // layers.
  TiXmlElement* toXml() override;
  // Reads every attribute, whatever the folder flag, silently and without
  // tinting; then child "Layer" elements become child layers and "Editable"
  // elements become editables under World that join this layer. Null is
  // ignored.
  void fromXml(TiXmlElement* element) override;

  // Appends the child and becomes its parent.
  void childAdd(const cRefPtr<cLayer>& child);
  const std::vector<cRefPtr<cLayer>>& children() const { return children_; }
  cLayer* parent() const { return parent_; }
  const std::string& layerName() const { return layerName_; }

  // The editables join through their own layer setter.
  void editableAdd(cNodeEditable* editable);
  // Every occurrence.
  void editableRemove(cNodeEditable* editable);
  const std::vector<cNodeEditable*>& members() const { return members_; }
  // Components written into the element after the attributes.
  std::vector<cRefPtr<cSceneComponent>>& extras() { return extras_; }

  // Applies enableColour, colour and transparency to every member in order.
  void membersTint();

  bool folder() const { return folder_; }
  std::string layerDescription() const { return layerDescription_; }
  void layerDescriptionSet(const std::string& text);
  bool locked() const { return locked_; }
  void lockedSet(bool on);
  bool showLabels() const { return showLabels_; }
  void showLabelsSet(bool on);
  bool enableColour() const { return enableColour_; }
  void enableColourSet(bool on);
  Base::cColour colour() const { return colour_; }
  void colourSet(const Base::cColour& colour);
  float transparency() const { return transparency_; }
  void transparencySet(float transparency);
  std::string modified() const { return modified_; }
  void modifiedSet(const std::string& text);
  uint32_t localTimeLow() const { return localTimeLow_; }
  void localTimeLowSet(uint32_t time);
  uint32_t localTimeHigh() const { return localTimeHigh_; }
  void localTimeHighSet(uint32_t time);
  bool expanded() const { return expanded_; }
  void expandedSet(bool on);
  bool active() const { return active_; }
  void activeSet(bool on);

  static Util::tAttributeTable attributeTable();

 private:
  void set(bool& member, bool value, int index) {
    member = value;
    notify(&description_, index);
  }

  bool folder_;
  std::string layerDescription_;
  bool locked_ = false;
  bool showLabels_ = false;
  bool enableColour_ = false;
  Base::cColour colour_{0, 0, 0, 255};
  float transparency_ = 0.0f;
  std::string modified_ = "-default-";
  uint32_t localTimeLow_ = 0;
  uint32_t localTimeHigh_ = 0;
  bool expanded_ = false;
  bool active_ = false;

  std::vector<cRefPtr<cLayer>> children_;
  std::vector<cNodeEditable*> members_;
  std::vector<cRefPtr<cSceneComponent>> extras_;
  cLayer* parent_ = nullptr;
  std::string layerName_;
};

}  // namespace Tarnwick::Scene
